#include "time_space_lattice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

uint32_t encode_index(uint16_t v, uint16_t y, uint16_t t, uint16_t x, uint16_t c) {
  return uint32_t{v} * V_COEFF + uint32_t{y} * Y_COEFF + uint32_t{t} * T_COEFF +
         uint32_t{x} * X_COEFF + uint32_t{c} * C_COEFF;
}

int32_t get_neighbour(uint32_t node_index, space_time_connection_t move) {
  uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
  decode_index(node_index, &v, &y, &t, &x, &c);
  // The copy digit is dropped; a final class outside 0..4 gives -1 like a state off the lattice.
  return neighbour_of_digits(y, t, x, move);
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

// Calls word(place, cells) for each word of the map that the bits first..last touch, with the
// bits of the range it holds.
template <typename Word>
void for_each_range_word(uint64_t first, uint64_t last, Word word) {
  uint64_t place = first / 64;
  const uint64_t last_place = last / 64;
  const uint64_t head = ~uint64_t{0} << (first % 64);
  const uint64_t tail = ~uint64_t{0} >> (63 - last % 64);
  if (place == last_place) {
    word(place, head & tail);
    return;
  }
  word(place, head);
  for (++place; place < last_place; ++place) word(place, ~uint64_t{0});
  word(last_place, tail);
}

// Calls word(place, cells) for the cells x - half_width .. x + half_width of row y in layer t
// that lie inside the map. Within a row the cell index grows with x (column 2000 being the next
// row's column 0), so the span is one run of bits; at t = -1 the run's start may encode below 0
// and is cut there.
template <typename Word>
void for_each_row_span_word(int64_t x, int64_t y, int64_t t, int64_t half_width, Word word) {
  if (y < 0 || y > MAP_MAX_Y || t > MAP_MAX_T || t < MAP_MIN_T) return;
  const int64_t low_x = std::max<int64_t>(x - half_width, 0);
  const int64_t high_x = std::min<int64_t>(x + half_width, MAP_MAX_X);
  if (low_x > high_x) return;
  const int64_t row = int64_t{MAP_ROW_STRIDE} * y + int64_t{MAP_LAYER_STRIDE} * t;
  const int64_t first = std::max<int64_t>(row + low_x, 0);
  const int64_t last = row + high_x;
  if (first > last) return;
  for_each_range_word(static_cast<uint64_t>(first), static_cast<uint64_t>(last), word);
}

// Calls span(dy, half_width) for every row of the disc that an outline describes: the rows
// within the outline's heights, then the caps above and below, each mirrored through the
// centre's row. Rows where two entries meet come twice.
template <typename Span>
void for_each_disc_row(const int32_t* circle_pts, int32_t size, Span span) {
  int64_t previous_y = 0;
  for (int32_t i = 0; i < size; ++i) {
    const int64_t half_width = circle_pts[2 * i];
    const int64_t top = circle_pts[2 * i + 1];
    for (int64_t j = previous_y; j <= top; ++j) {
      span(j, half_width);
      span(-j, half_width);
    }
    previous_y = top;
  }
  for (int32_t i = size - 1; i >= 0; --i) {
    const int64_t d = circle_pts[2 * i];
    const int64_t half_width = circle_pts[2 * i + 1];
    span(d, half_width);
    span(-d, half_width);
  }
}

// Calls word(place, cells) for the map words that the disc of an obstacle at (x, y, t) covers:
// each row of the disc is one run of cells, clipped to the map. A word may come more than once.
template <typename Word>
void for_each_disc_word(int32_t x, int32_t y, int32_t t, const int32_t* circle_pts, int32_t size,
                        Word word) {
  for_each_disc_row(circle_pts, size, [&](int64_t dy, int64_t half_width) {
    for_each_row_span_word(x, int64_t{y} + dy, t, half_width, word);
  });
}

}  // namespace

void write_obstacle_reference(uint64_t* map, int32_t x, int32_t y, int32_t t,
                              const int32_t* circle_pts, int32_t size) {
  if (size <= 0 || circle_pts == nullptr) {
    return;
  }
  const int64_t r = circle_pts[0];
  const int64_t cx = x;
  const int64_t cy = y;
  const int64_t ct = t;

  // The probes stand 10 r cells from the centre: when all four are inside, so is the whole disc,
  // and its cells can be written by offset from the centre's index with no test.
  const bool inside = r >= 0 && encode_mapdata_wide(cx + 10 * r, cy, ct) >= 0 &&
                      encode_mapdata_wide(cx - 10 * r, cy, ct) >= 0 &&
                      encode_mapdata_wide(cx, cy - 10 * r, ct) >= 0 &&
                      encode_mapdata_wide(cx, cy + 10 * r, ct) >= 0;
  const int64_t index = inside ? encode_mapdata(x, y, t) : 0;
  for_each_disc_row(circle_pts, size, [&](int64_t dy, int64_t half_width) {
    for (int64_t k = -half_width; k <= half_width; ++k) {
      if (inside) {
        write_bit(map, static_cast<uint64_t>(index + k + MAP_ROW_STRIDE * dy));
      } else {
        paint_cell(map, cx + k, cy + dy, ct);  // cells outside the map are skipped
      }
    }
  });
}

void write_obstacle(uint64_t* map, int32_t x, int32_t y, int32_t t, const int32_t* circle_pts,
                    int32_t size) {
#ifdef STPLAN_REFERENCE
  write_obstacle_reference(map, x, y, t, circle_pts, size);
#else
  if (size <= 0 || circle_pts == nullptr) {
    return;
  }
  for_each_disc_word(x, y, t, circle_pts, size,
                     [map](uint64_t place, uint64_t cells) { map[place] |= cells; });
#endif
}

void paint_obstacles(uint64_t* map, const std::vector<int32_t>& obstacles,
                     const int32_t* circle_pts, int32_t size) {
  for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
    write_obstacle(map, obstacles[i], obstacles[i + 1], obstacles[i + 2], circle_pts, size);
  }
}

namespace {

// Probe times -1..240 are bits 0..241 of a time mask.
constexpr int32_t MAX_PROBE_SPAN = MAP_MAX_T + 1;  // 241: probe times -1 .. 240

constexpr time_mask_t ALL_PROBE_TIMES{
    {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, (uint64_t{1} << (MAX_PROBE_SPAN + 1 - 192)) - 1}};

// The positions shared by column 2000 or row 100 read the next layer from position base - 200000.
constexpr int64_t SHARED_POSITIONS = MAP_LAYER_STRIDE;

// mask shifted towards higher bits by 0 <= shift < 256; bits beyond the fourth word drop out.
time_mask_t shifted_up(const time_mask_t& mask, int64_t shift) {
  // Four zero words below the mask give every word a lower neighbour.
  const uint64_t padded[8] = {0, 0, 0, 0, mask.word[0], mask.word[1], mask.word[2], mask.word[3]};
  const auto words = static_cast<int>(shift / 64);
  const auto bits = static_cast<int>(shift % 64);
  time_mask_t result{};
  for (int w = 0; w < 4; ++w) {
    const uint64_t high = padded[4 + w - words];
    const uint64_t low = padded[3 + w - words];
    // Two shifts, so that a shift by 0 moves in nothing from the lower word.
    result.word[w] = (high << bits) | ((low >> 1) >> (63 - bits));
  }
  return result;
}

time_mask_t shifted_down_one(const time_mask_t& mask) {
  time_mask_t result{};
  for (int w = 0; w < 4; ++w) {
    result.word[w] = mask.word[w] >> 1;
    if (w < 3) result.word[w] |= mask.word[w + 1] << 63;
  }
  return result;
}

// Lowest probe time of a move started at time cell T, or INT64_MIN when the move's times cannot
// all lie within -1..240 (so every probe position is blocked at one of them).
int64_t lowest_probe_time(const probe_times_t& times, int64_t T) {
  if (times.span > MAX_PROBE_SPAN) return INT64_MIN;
  const int64_t low = T + times.first;
  if (low < -1 || low + times.span > MAP_MAX_T) return INT64_MIN;
  return low;
}

}  // namespace

bool is_freeway(const uint64_t* map, const int32_t* odata, int32_t size_odata, const int32_t* ndata,
                int32_t size_ndata, uint16_t x_offset, uint16_t y_offset, uint16_t t_offset) {
  if (size_ndata <= 0) {
    return true;
  }
  const int64_t X = static_cast<uint16_t>(x_offset * CELLS_PER_X_STEP);
  const int64_t Y = static_cast<uint16_t>(y_offset * CELLS_PER_Y_STEP);
  const int64_t T = static_cast<uint16_t>(t_offset * CELLS_PER_T_STEP);

  // Every position is probed at the same times, so each distinct time is probed once.
  const probe_times_t times = probe_times_of(ndata, size_ndata);
  const int64_t low = lowest_probe_time(times, T);
  if (low == INT64_MIN) {
    return false;
  }
  auto position_free = [&](int64_t x, int64_t y) {
    if (x < 0 || x > MAP_MAX_X || y < 0 || y > MAP_MAX_Y) return false;
    const int64_t base = x + int64_t{MAP_ROW_STRIDE} * y;
    for (int w = 0; w < 4; ++w) {
      for (uint64_t bits = times.mask.word[w]; bits != 0; bits &= bits - 1) {
        const int64_t probe_t = low + 64 * w + std::countr_zero(bits);
        const int64_t index = base + int64_t{MAP_LAYER_STRIDE} * probe_t;
        if (index < 0 || get_bit(map, static_cast<uint64_t>(index))) return false;
      }
    }
    return true;
  };

  const int32_t arriving_count = std::clamp(size_odata, 0, ARRIVING_PROBE_POINTS);
  for (int32_t j = size_odata - arriving_count; j < size_odata; ++j) {
    if (!position_free(X + odata[3 * j], Y + odata[3 * j + 1])) return false;
  }
  return position_free(X + ndata[0], Y + ndata[1]);
}

bool is_freeway_reference(const uint64_t* map, const int32_t* odata, int32_t size_odata,
                          const int32_t* ndata, int32_t size_ndata, uint16_t x_offset,
                          uint16_t y_offset, uint16_t t_offset, uint64_t* probes) {
  const int64_t X = static_cast<uint16_t>(x_offset * CELLS_PER_X_STEP);
  const int64_t Y = static_cast<uint16_t>(y_offset * CELLS_PER_Y_STEP);
  const int64_t T = static_cast<uint16_t>(t_offset * CELLS_PER_T_STEP);

  // The probe positions: the arriving move's last 15 points (all of them when it has fewer),
  // then the new move's first point.
  const int32_t arriving_count = std::clamp(size_odata, 0, ARRIVING_PROBE_POINTS);
  const int32_t first_arriving = size_odata - arriving_count;

  uint64_t made = 0;
  const bool free = [&] {
    for (int32_t i = 0; i < size_ndata; ++i) {
      const int64_t probe_t = T + ndata[3 * i + 2];
      for (int32_t j = first_arriving; j < size_odata; ++j) {
        const int32_t index = encode_mapdata_wide(X + odata[3 * j], Y + odata[3 * j + 1], probe_t);
        if (index < 0) return false;
        ++made;
        if (get_bit(map, static_cast<uint64_t>(index))) return false;
      }
      const int32_t index = encode_mapdata_wide(X + ndata[0], Y + ndata[1], probe_t);
      if (index < 0) return false;
      ++made;
      if (get_bit(map, static_cast<uint64_t>(index))) return false;
    }
    return true;
  }();
  if (probes != nullptr) *probes += made;
  return free;
}

namespace {

constexpr uint32_t POSITIONS_PER_GROUP = 16;
// Columns of at most this many words are read straight by each probe, without masks.
constexpr uint32_t DIRECT_SCAN_WORDS = 64;

bool is_short_column(const occupancy_index_t& index, uint32_t column) {
  return index.column_start[column + 1] - index.column_start[column] <= DIRECT_SCAN_WORDS;
}

// The number of set bits (the planner is built for the baseline instruction set, which has no
// population count instruction).
uint32_t bit_count(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<uint32_t>((x * 0x0101010101010101u) >> 56);
}

// A layer is 200000 bits, 3125 whole words, so word w of the map holds the 64 positions of
// column w mod 3125 (positions 64 (w mod 3125) .. +63) in layer w / 3125; layer 241 holds the
// single cell 48202000.
constexpr uint32_t WORDS_PER_LAYER = MAP_LAYER_STRIDE / 64;
constexpr uint32_t GROUPS_PER_COLUMN = 64 / POSITIONS_PER_GROUP;

// Makes the masks of one group of 16 positions from the non-zero map words of its column: they
// are gathered in a small table, then their non-zero words are stored in position order. Groups
// are made one at a time because the probes of a run meet few of the positions of a column.
void make_group(const occupancy_index_t& index, uint32_t group) {
  const uint32_t column = group / GROUPS_PER_COLUMN;
  const uint32_t shift = POSITIONS_PER_GROUP * (group % GROUPS_PER_COLUMN);
  uint64_t masks[4][POSITIONS_PER_GROUP] = {};  // word k of each position's mask
  uint64_t touched = 0;                         // positions of the group with a bit
  for (uint32_t next = index.column_start[column]; next < index.column_start[column + 1]; ++next) {
    const uint64_t cells = index.column_cells[next] >> shift & 0xffff;
    if (cells == 0) continue;
    touched |= cells;
    const uint32_t bit = index.column_mask_bits[next];
    const uint64_t layer_bit = uint64_t{1} << (bit % 64);
    const uint32_t layer_word = bit / 64;
    // Painted cells come in runs (the rows of discs), so the bits are taken a run at a time.
    for (uint64_t bits = cells; bits != 0;) {
      const int first = std::countr_zero(bits);
      const int length = std::countr_one(bits >> first);
      for (int p = first; p < first + length; ++p) masks[layer_word][p] |= layer_bit;
      bits &= ~uint64_t{0} << (first + length);  // first + length <= 16
    }
  }
  index.first_word[group] = static_cast<uint32_t>(index.words.size());
  for (uint64_t bits = touched; bits != 0; bits &= bits - 1) {
    const auto i = static_cast<uint32_t>(std::countr_zero(bits));
    for (uint32_t k = 0; k < 4; ++k) {
      if (masks[k][i] == 0) continue;
      index.present[group] |= uint64_t{1} << (4 * i + k);
      index.words.push_back(masks[k][i]);  // within the reserved room
    }
  }
  index.group_made[group / 64] |= uint64_t{1} << (group % 64);
}

// The last cell of the map is 48202000, bit 16 of word 753156.
constexpr uint32_t CELLS_IN_LAST_LAYER = MAP_MAX_X + 1;
constexpr uint32_t LAST_WORD = (MAP_MAX_T + 1) * WORDS_PER_LAYER + (CELLS_IN_LAST_LAYER - 1) / 64;
constexpr uint64_t LAST_WORD_CELLS = (uint64_t{1} << (CELLS_IN_LAST_LAYER % 64)) - 1;

// Sets up an empty index and the counters of its column sort.
void start_index(occupancy_index_t& index) {
  index = {};
  index.column_start.assign(WORDS_PER_LAYER + 1, 0);
}

// Sets up the tables of the groups' masks, which only columns of more words than a probe reads
// straight need: room for four words a position of such columns.
void start_groups(occupancy_index_t& index) {
  uint32_t long_columns = 0;
  for (uint32_t column = 0; column < WORDS_PER_LAYER; ++column) {
    long_columns += !is_short_column(index, column);
  }
  if (long_columns == 0) return;
  constexpr uint32_t groups = MAP_LAYER_STRIDE / POSITIONS_PER_GROUP;
  index.present = allocate_zeroed<uint64_t>(groups);
  index.first_word = allocate_zeroed<uint32_t>(groups);
  index.group_made = allocate_zeroed<uint64_t>((groups + 63) / 64);
  if (!index.present || !index.first_word || !index.group_made) throw std::bad_alloc();
  // Pages of the room that stay unused are never touched.
  index.words.reserve(std::size_t{4} * 64 * long_columns);
}

// Makes the index of a map whose set cells are those of the words that visit passes to the
// function it is given, as word(place, cells): parts of map words, in any order, a place
// possibly more than once. visit is called twice and must pass the same words each time: they
// are counted by column, then stored in column order, and room is reserved for the mask words.
// False when memory runs out.
template <typename Visit>
bool build_index_of_words(Visit visit, occupancy_index_t& index) try {
  start_index(index);
  std::vector<uint32_t>& words_at = index.column_start;
  std::size_t count = 0;
  visit([&](uint32_t place, uint64_t) {
    ++words_at[place % WORDS_PER_LAYER + 1];
    ++count;
  });
  for (uint32_t b = 0; b < WORDS_PER_LAYER; ++b) words_at[b + 1] += words_at[b];
  index.column_cells.resize(count);
  index.column_mask_bits.resize(count);
  std::vector<uint32_t> next(words_at.begin(), words_at.end() - 1);
  visit([&](uint32_t place, uint64_t cells) {
    const uint32_t at = next[place % WORDS_PER_LAYER]++;
    index.column_cells[at] = cells;
    // Layer L is bit L + 1 of a mask, at most 242.
    index.column_mask_bits[at] = static_cast<uint8_t>(place / WORDS_PER_LAYER + 1);
  });
  start_groups(index);
  return true;
} catch (const std::bad_alloc&) {
  index = {};
  return false;
}

}  // namespace

bool build_occupancy_index(const uint64_t* map, occupancy_index_t& index) {
  // Each pass is one streaming read of the map that finds the non-zero words, eight at a time.
  return build_index_of_words(
      [map](auto word) {
        uint32_t w = 0;
        for (; w + 8 <= LAST_WORD; w += 8) {
          if ((map[w] | map[w + 1] | map[w + 2] | map[w + 3] | map[w + 4] | map[w + 5] |
               map[w + 6] | map[w + 7]) == 0) {
            continue;
          }
          for (uint32_t u = w; u < w + 8; ++u) {
            if (map[u] != 0) word(u, map[u]);
          }
        }
        for (; w < LAST_WORD; ++w) {
          if (map[w] != 0) word(w, map[w]);
        }
        if ((map[LAST_WORD] & LAST_WORD_CELLS) != 0)
          word(LAST_WORD, map[LAST_WORD] & LAST_WORD_CELLS);
      },
      index);
}

bool build_occupancy_index_of_obstacles(const std::vector<int32_t>& obstacles,
                                        const int32_t* circle_pts, int32_t size,
                                        occupancy_index_t& index) {
  const bool outline = size > 0 && circle_pts != nullptr;
  // The disc's rows, each once: an outline gives some rows twice, and a row's cells are then
  // the run of the wider of its half-widths.
  std::vector<std::pair<int64_t, int64_t>> rows;  // row offset, half-width
  try {
    if (outline) {
      for_each_disc_row(circle_pts, size,
                        [&](int64_t dy, int64_t half_width) { rows.emplace_back(dy, half_width); });
    }
  } catch (const std::bad_alloc&) {
    index = {};
    return false;
  }
  std::sort(rows.begin(), rows.end());
  std::size_t kept = 0;
  for (const auto& row : rows) {
    if (kept > 0 && rows[kept - 1].first == row.first) {
      rows[kept - 1].second = row.second;  // sorted, so the wider half-width comes last
    } else {
      rows[kept++] = row;
    }
  }
  rows.resize(kept);
  // At most this many words a disc, counting each row at its full width.
  std::size_t words_of_disc = 0;
  for (const auto& row : rows) {
    words_of_disc +=
        static_cast<std::size_t>(std::clamp<int64_t>(row.second, 0, MAP_MAX_X)) / 32 + 2;
  }
  const std::size_t discs = rows.empty() ? 0 : obstacles.size() / 3;
  if (discs > 0 && discs > MAP_WORDS / 2 / words_of_disc) {
    // The words would take more room than the map itself: paint a map instead.
    zeroed_array_t<uint64_t> map = allocate_zeroed<uint64_t>(MAP_WORDS);
    if (!map) return false;
    paint_obstacles(map.get(), obstacles, circle_pts, size);
    return build_occupancy_index(map.get(), index);
  }
  // A disc that lies wholly inside the map has no row clipped: each row's cells are then the
  // ones between two fixed offsets from the centre's cell.
  std::vector<std::pair<int64_t, int64_t>> row_cells;  // first and last, from the centre
  int64_t reach_x = 0, reach_y = 0;
  try {
    for (const auto& [dy, half_width] : rows) {
      if (half_width < 0) continue;  // an empty row
      row_cells.emplace_back(MAP_ROW_STRIDE * dy - half_width, MAP_ROW_STRIDE * dy + half_width);
      reach_x = std::max(reach_x, half_width);
      reach_y = std::max(reach_y, dy < 0 ? -dy : dy);
    }
  } catch (const std::bad_alloc&) {
    index = {};
    return false;
  }
  // Painting the discs twice costs less than keeping their words in a second table.
  return build_index_of_words(
      [&](auto word) {
        // Painted cells lie within the map, so every place is at most LAST_WORD.
        auto to_word = [&](uint64_t place, uint64_t cells) {
          word(static_cast<uint32_t>(place), cells);
        };
        for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
          const int64_t x = obstacles[i], y = obstacles[i + 1], t = obstacles[i + 2];
          if (x >= reach_x && x + reach_x <= MAP_MAX_X && y >= reach_y &&
              y + reach_y <= MAP_MAX_Y && t >= 0 && t <= MAP_MAX_T) {
            const int64_t centre = x + int64_t{MAP_ROW_STRIDE} * y + int64_t{MAP_LAYER_STRIDE} * t;
            for (const auto& [first, last] : row_cells) {
              for_each_range_word(static_cast<uint64_t>(centre + first),
                                  static_cast<uint64_t>(centre + last), to_word);
            }
            continue;
          }
          for (const auto& [dy, half_width] : rows) {
            for_each_row_span_word(x, y + dy, t, half_width, to_word);
          }
        }
      },
      index);
}

namespace {

// The layers of a short column's words that hold any of the given cells, as mask bits; bit 0
// stays clear.
time_mask_t column_times(const occupancy_index_t& index, uint32_t column, uint64_t cells_wanted) {
  time_mask_t mask{};
  const uint64_t* cells = index.column_cells.data();
  const uint8_t* mask_bits = index.column_mask_bits.data();
  for (uint32_t next = index.column_start[column]; next < index.column_start[column + 1]; ++next) {
    const uint32_t mask_bit = mask_bits[next];
    mask.word[mask_bit / 64] |= uint64_t{(cells[next] & cells_wanted) != 0} << (mask_bit % 64);
  }
  return mask;
}

}  // namespace

time_mask_t blocked_times(const occupancy_index_t& index, int64_t x, int64_t y) {
  if (x < 0 || x > MAP_MAX_X || y < 0 || y > MAP_MAX_Y) {
    return ALL_PROBE_TIMES;
  }
  const int64_t base = x + int64_t{MAP_ROW_STRIDE} * y;
  // Probe time p at a shared position reads layer p + 1 of position base - 200000, and time -1
  // reads layer 0, so no time is off the map there.
  const bool shared = base >= SHARED_POSITIONS;
  const auto position = static_cast<uint32_t>(shared ? base - SHARED_POSITIONS : base);
  const uint32_t column = position / 64;
  time_mask_t mask{};
  if (is_short_column(index, column)) {
    // A short column is read straight, which costs a probe less than making its group's masks
    // would: the probes of a run read few positions more than once.
    mask = column_times(index, column, uint64_t{1} << (position % 64));
  } else {
    const uint32_t group = position / POSITIONS_PER_GROUP;
    if ((index.group_made[group / 64] >> (group % 64) & 1) == 0) {
      make_group(index, group);
    }
    const uint32_t shift = 4 * (position % POSITIONS_PER_GROUP);
    const uint64_t present = index.present[group];
    if ((present >> shift & 15) != 0) {
      uint32_t place = index.first_word[group] + bit_count(present & ((uint64_t{1} << shift) - 1));
      for (uint32_t k = 0; k < 4; ++k) {
        if ((present >> (shift + k) & 1) != 0) mask.word[k] |= index.words[place++];
      }
    }
  }
  mask.word[0] |= 1;  // time -1
  return shared ? shifted_down_one(mask) : mask;
}

time_mask_t arriving_blocked_times(const occupancy_index_t& index, const int32_t* odata,
                                   int32_t size_odata, uint16_t x_offset, uint16_t y_offset,
                                   uint64_t* probes) {
  const int64_t X = static_cast<uint16_t>(x_offset * CELLS_PER_X_STEP);
  const int64_t Y = static_cast<uint16_t>(y_offset * CELLS_PER_Y_STEP);
  const int32_t arriving_count = std::clamp(size_odata, 0, ARRIVING_PROBE_POINTS);
  if (probes != nullptr) *probes += static_cast<uint64_t>(arriving_count);
  time_mask_t result{};
  // The positions that lie in short columns (most of them, and a path's points share few
  // columns) are gathered by column, so that one pass over a column's words tests them all.
  std::array<uint32_t, ARRIVING_PROBE_POINTS> columns{};
  std::array<uint64_t, ARRIVING_PROBE_POINTS> cells{};
  int32_t gathered = 0;
  for (int32_t j = size_odata - arriving_count; j < size_odata; ++j) {
    const int64_t x = X + odata[3 * j], y = Y + odata[3 * j + 1];
    const int64_t base = x + int64_t{MAP_ROW_STRIDE} * y;
    const auto column = static_cast<uint32_t>(base / 64);
    const bool on_map = x >= 0 && x <= MAP_MAX_X && y >= 0 && y <= MAP_MAX_Y;
    if (!on_map || base >= SHARED_POSITIONS || !is_short_column(index, column)) {
      const time_mask_t blocked = blocked_times(index, x, y);
      for (int w = 0; w < 4; ++w) result.word[w] |= blocked.word[w];
      continue;
    }
    int32_t k = 0;
    while (k < gathered && columns[k] != column) ++k;
    if (k == gathered) {
      columns[k] = column;
      cells[k] = 0;
      ++gathered;
    }
    cells[k] |= uint64_t{1} << (base % 64);
  }
  for (int32_t k = 0; k < gathered; ++k) {
    const time_mask_t blocked = column_times(index, columns[k], cells[k]);
    for (int w = 0; w < 4; ++w) result.word[w] |= blocked.word[w];
  }
  if (gathered > 0) result.word[0] |= 1;  // time -1
  return result;
}

probe_times_t probe_times_of(const int32_t* ndata, int32_t size_ndata) {
  probe_times_t times{.count = std::max(size_ndata, 0), .first = 0, .span = 0, .mask = {}};
  if (size_ndata <= 0) {
    return times;
  }
  int32_t low = ndata[2];
  int32_t high = ndata[2];
  for (int32_t i = 1; i < size_ndata; ++i) {
    low = std::min(low, ndata[3 * i + 2]);
    high = std::max(high, ndata[3 * i + 2]);
  }
  times.first = low;
  times.span = int64_t{high} - low;
  if (times.span <= MAX_PROBE_SPAN) {
    for (int32_t i = 0; i < size_ndata; ++i) {
      const int32_t bit = ndata[3 * i + 2] - low;
      times.mask.word[bit / 64] |= uint64_t{1} << (bit % 64);
    }
  }
  return times;
}

swept_summary_t summarize_swept_path(const int32_t* points, int32_t count) {
  swept_summary_t summary;
  summary.times = probe_times_of(points, count);
  if (count > 0) summary.first = {points[0], points[1]};
  summary.tail_count = std::clamp(count, 0, ARRIVING_PROBE_POINTS);
  std::copy_n(points + 3 * (count - summary.tail_count), 3 * summary.tail_count,
              summary.tail.begin());
  for (int32_t j = 0; j < summary.tail_count; ++j) {
    const int32_t x = summary.tail[3 * j], y = summary.tail[3 * j + 1];
    summary.tail_low_x = j == 0 ? x : std::min(summary.tail_low_x, x);
    summary.tail_high_x = j == 0 ? x : std::max(summary.tail_high_x, x);
    summary.tail_low_y = j == 0 ? y : std::min(summary.tail_low_y, y);
    summary.tail_high_y = j == 0 ? y : std::max(summary.tail_high_y, y);
  }
  return summary;
}

bool probe_times_at(const probe_times_t& times, uint16_t t_offset, time_mask_t& wanted) {
  const int64_t low = lowest_probe_time(times, static_cast<uint16_t>(t_offset * CELLS_PER_T_STEP));
  if (low == INT64_MIN) {
    return false;
  }
  wanted = shifted_up(times.mask, low + 1);
  return true;
}

bool is_freeway_indexed(const occupancy_index_t& index, const time_mask_t& arriving,
                        const probe_times_t& times, const int32_t* ndata, uint16_t x_offset,
                        uint16_t y_offset, uint16_t t_offset, uint64_t* probes) {
  if (times.count == 0) {
    return true;
  }
  time_mask_t wanted{};
  if (!probe_times_at(times, t_offset, wanted)) {
    return false;
  }
  const int64_t X = static_cast<uint16_t>(x_offset * CELLS_PER_X_STEP);
  const int64_t Y = static_cast<uint16_t>(y_offset * CELLS_PER_Y_STEP);
  const time_mask_t blocked = blocked_times(index, X + ndata[0], Y + ndata[1]);
  if (probes != nullptr) ++*probes;
  return !times_meet(arriving, wanted) && !times_meet(blocked, wanted);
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
