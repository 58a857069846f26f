#include "time_space_lattice.h"

#include <algorithm>
#include <cmath>
#include <new>

uint32_t encode_index(uint16_t v, uint16_t y, uint16_t t, uint16_t x, uint16_t c) {
  return uint32_t{v} * V_COEFF + uint32_t{y} * Y_COEFF + uint32_t{t} * T_COEFF +
         uint32_t{x} * X_COEFF + uint32_t{c} * C_COEFF;
}

void decode_index(uint32_t index, uint16_t* v, uint16_t* y, uint16_t* t, uint16_t* x, uint16_t* c) {
  uint32_t rest = index;
  *v = static_cast<uint16_t>(rest / V_COEFF);
  rest %= V_COEFF;
  *y = static_cast<uint16_t>(rest / Y_COEFF);
  rest %= Y_COEFF;
  *t = static_cast<uint16_t>(rest / T_COEFF);
  rest %= T_COEFF;
  *x = static_cast<uint16_t>(rest / X_COEFF);
  *c = static_cast<uint16_t>(rest % X_COEFF);
}

int32_t get_neighbour(uint32_t node_index, space_time_connection_t move) {
  uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
  decode_index(node_index, &v, &y, &t, &x, &c);
  const int32_t new_y = int32_t{y} + move.dy;
  const int32_t new_x = int32_t{x} + move.dx;
  const int32_t new_t = int32_t{t} + move.dt;
  if (new_y < 0 || new_y >= NUM_OF_Y || new_x < 0 || new_x >= NUM_OF_X || new_t < 0 ||
      new_t >= NUM_OF_T) {
    return -1;
  }
  // A final class outside the lattice would index past every node table.
  if (move.v_f < 0 || move.v_f >= NUM_OF_V) {
    return -1;
  }
  return static_cast<int32_t>(
      encode_index(static_cast<uint16_t>(move.v_f), static_cast<uint16_t>(new_y),
                   static_cast<uint16_t>(new_t), static_cast<uint16_t>(new_x), 0));
}

int32_t compint(const void* a, const void* b) {
  const uint32_t first = *static_cast<const uint32_t*>(a);
  const uint32_t second = *static_cast<const uint32_t*>(b);
  if (first < second) return -1;
  if (first > second) return 1;
  return 0;
}

// Below this time 200000 * t no longer fits 32 bits; such points are outside. Division truncates
// toward zero, so this is the smallest t whose product still fits.
constexpr int32_t MAP_MIN_T = INT32_MIN / MAP_LAYER_STRIDE;  // -10737
static_assert(MAP_MIN_T == -10737 && int64_t{MAP_MIN_T} * MAP_LAYER_STRIDE >= INT32_MIN);

int32_t encode_mapdata(int32_t x, int32_t y, int32_t t) {
  if (x < 0 || x > MAP_MAX_X || y < 0 || y > MAP_MAX_Y || t > MAP_MAX_T || t < MAP_MIN_T) {
    return -1;
  }
  return x + MAP_ROW_STRIDE * y + MAP_LAYER_STRIDE * t;
}

int32_t encode_mapdata_wide(int64_t x, int64_t y, int64_t t) {
  if (x < 0 || x > MAP_MAX_X || y < 0 || y > MAP_MAX_Y || t > MAP_MAX_T || t < MAP_MIN_T) {
    return -1;
  }
  return encode_mapdata(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(t));
}

void decode_mapdata(int32_t index, int32_t* x, int32_t* y, int32_t* t) {
  *t = index / MAP_LAYER_STRIDE;
  const int32_t rest = index % MAP_LAYER_STRIDE;
  *y = rest / MAP_ROW_STRIDE;
  *x = rest % MAP_ROW_STRIDE;
}

int32_t draw_circle(float radius, std::vector<int32_t>& pts, FILE* err) {
  pts.clear();
  const float R = 10.0f * radius;
  if (!(radius > 0.0f) || radius > MAX_DISC_RADIUS) {
    return 0;
  }
  // Factor: the single-precision value nearest 1 - 1/sqrt(2) (0x3e95f61a).
  const auto number_of_pts = static_cast<int32_t>(std::ceil(0.29289323f * R));
  try {
    pts.assign(2 * static_cast<std::size_t>(number_of_pts), 0);
  } catch (const std::bad_alloc&) {
    std::fputs("Memory allocation failure", err);
    return -1;
  }

  // Midpoint walk over one octant, from the x axis to the diagonal. F is the squared distance of
  // the midpoint (x - 1/2, y + 1) from the centre, less R squared. It can produce more entries
  // than number_of_pts; only the first number_of_pts are kept.
  const auto r = static_cast<int32_t>(std::ceil(R));
  int32_t x = r;
  int32_t y = 0;
  int32_t entries = 0;
  float F = static_cast<float>(int64_t{r - 1} * r) - R * R;
  F = F + 1.25f;
  while (y <= x) {
    if (F > 0.0f) {
      F = F + static_cast<float>(2 * y - 2 * x + 5);
      ++y;
      if (entries < number_of_pts) {
        pts[2 * entries] = x;
        pts[2 * entries + 1] = y;
      }
      ++entries;
      --x;
    } else {
      F = F + static_cast<float>(2 * y + 3);
      ++y;
    }
  }
  return number_of_pts;
}

namespace {

// Sets the bit of a cell given by 64-bit coordinates, skipping cells outside the map.
void paint_cell(uint64_t* map, int64_t x, int64_t y, int64_t t) {
  const int32_t index = encode_mapdata_wide(x, y, t);
  if (index >= 0) {
    write_bit(map, static_cast<uint64_t>(index));
  }
}

}  // namespace

void write_obstacle(uint64_t* map, int32_t x, int32_t y, int32_t t, const int32_t* circle_pts,
                    int32_t size) {
  if (size <= 0 || circle_pts == nullptr) {
    return;
  }
  const int64_t r = circle_pts[0];
  const int64_t cx = x;
  const int64_t cy = y;
  const int64_t ct = t;

  // The probes stand 10 r cells from the centre: when all four are inside, so is the whole disc.
  const bool inside = r >= 0 && encode_mapdata_wide(cx + 10 * r, cy, ct) >= 0 &&
                      encode_mapdata_wide(cx - 10 * r, cy, ct) >= 0 &&
                      encode_mapdata_wide(cx, cy - 10 * r, ct) >= 0 &&
                      encode_mapdata_wide(cx, cy + 10 * r, ct) >= 0;

  if (inside) {
    const int64_t index = encode_mapdata(x, y, t);
    int64_t previous_y = 0;
    for (int32_t i = 0; i < size; ++i) {
      const int64_t half_width = circle_pts[2 * i];
      const int64_t top = circle_pts[2 * i + 1];
      for (int64_t j = previous_y; j <= top; ++j) {
        for (int64_t k = -half_width; k <= half_width; ++k) {
          write_bit(map, static_cast<uint64_t>(index + k + MAP_ROW_STRIDE * j));
          write_bit(map, static_cast<uint64_t>(index + k - MAP_ROW_STRIDE * j));
        }
      }
      previous_y = top;
    }
    for (int32_t i = size - 1; i >= 0; --i) {
      const int64_t d = circle_pts[2 * i];
      const int64_t half_width = circle_pts[2 * i + 1];
      for (int64_t k = -half_width; k <= half_width; ++k) {
        write_bit(map, static_cast<uint64_t>(index + k + MAP_ROW_STRIDE * d));
        write_bit(map, static_cast<uint64_t>(index + k - MAP_ROW_STRIDE * d));
      }
    }
    return;
  }

  int64_t previous_y = 0;
  for (int32_t i = 0; i < size; ++i) {
    const int64_t half_width = circle_pts[2 * i];
    const int64_t top = circle_pts[2 * i + 1];
    for (int64_t j = previous_y; j <= top; ++j) {
      for (int64_t k = -half_width; k <= half_width; ++k) {
        paint_cell(map, cx + k, cy + j, ct);
        paint_cell(map, cx - k, cy - j, ct);
      }
    }
    previous_y = top;
  }
  for (int32_t i = size - 1; i >= 0; --i) {
    const int64_t d = circle_pts[2 * i];
    const int64_t half_width = circle_pts[2 * i + 1];
    for (int64_t k = -half_width; k <= half_width; ++k) {
      paint_cell(map, cx + k, cy + d, ct);
      paint_cell(map, cx - k, cy - d, ct);
    }
  }
}

bool is_freeway(const uint64_t* map, const int32_t* odata, int32_t size_odata, const int32_t* ndata,
                int32_t size_ndata, uint16_t x_offset, uint16_t y_offset, uint16_t t_offset) {
  const int64_t X = static_cast<uint16_t>(x_offset * CELLS_PER_X_STEP);
  const int64_t Y = static_cast<uint16_t>(y_offset * CELLS_PER_Y_STEP);
  const int64_t T = static_cast<uint16_t>(t_offset * CELLS_PER_T_STEP);

  // The probe positions: the arriving move's last 15 points (all of them when it has fewer),
  // then the new move's first point.
  const int32_t arriving_count = std::clamp(size_odata, 0, ARRIVING_PROBE_POINTS);
  const int32_t first_arriving = size_odata - arriving_count;

  for (int32_t i = 0; i < size_ndata; ++i) {
    const int64_t probe_t = T + ndata[3 * i + 2];
    for (int32_t j = first_arriving; j < size_odata; ++j) {
      const int32_t index = encode_mapdata_wide(X + odata[3 * j], Y + odata[3 * j + 1], probe_t);
      if (index < 0 || get_bit(map, static_cast<uint64_t>(index))) {
        return false;
      }
    }
    const int32_t index = encode_mapdata_wide(X + ndata[0], Y + ndata[1], probe_t);
    if (index < 0 || get_bit(map, static_cast<uint64_t>(index))) {
      return false;
    }
  }
  return true;
}

void print_final_path(FILE* fp, uint32_t end_node, const uint32_t* graph,
                      const uint16_t* velocity_arr) {
  uint32_t node = end_node;
  // A chain visits each node at most once, so SIZE_OF_GRAPH steps bound any well-formed one.
  for (int steps = 0; node < SIZE_OF_GRAPH && graph[node] != node && steps < SIZE_OF_GRAPH;
       ++steps) {
    uint16_t ccv = 0, ccy = 0, cct = 0, ccx = 0, ccc = 0;
    decode_index(node, &ccv, &ccy, &cct, &ccx, &ccc);
    const auto x = static_cast<uint16_t>(ccx * PRINTED_X_PER_STEP);
    const auto y = static_cast<uint16_t>(ccy * PRINTED_Y_PER_STEP);
    const auto t = static_cast<uint16_t>(cct * PRINTED_T_PER_STEP);
    const uint16_t v = ccv < NUM_OF_V ? velocity_arr[ccv] : 0;
    std::fprintf(fp, "Node: (x: %hd, y: %hd, t: %hd, v: %hd)\n", static_cast<int16_t>(x),
                 static_cast<int16_t>(y), static_cast<int16_t>(t), static_cast<int16_t>(v));
    std::fputs("<<\n", fp);
    node = graph[node];
  }
}

void free_loaded_stucts(move_tables_t& graph_moves, swept_path_tables_t& obstacle_pts) {
  for (int i = 0; i < NUM_OF_V; ++i) {
    graph_moves[i] = {};
    obstacle_pts[i] = {};
  }
}
