// SPDX-License-Identifier: Apache-2.0
#include "occupancy/disc_painter.h"

#include <cmath>
#include <new>

#include "occupancy/disc_rows.h"
#include "occupancy/map_cells.h"
#include "support/forms.h"

namespace stplan::core {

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
    if (err != nullptr) std::fputs("Memory allocation failure", err);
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
  if constexpr (USE_REFERENCE_FORMS) {
    write_obstacle_reference(map, x, y, t, circle_pts, size);
    return;
  }
  if (size <= 0 || circle_pts == nullptr) {
    return;
  }
  for_each_disc_word(x, y, t, circle_pts, size,
                     [map](uint64_t place, uint64_t cells) { map[place] |= cells; });
}

void paint_obstacles(uint64_t* map, const std::vector<int32_t>& obstacles,
                     const int32_t* circle_pts, int32_t size) {
  for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
    write_obstacle(map, obstacles[i], obstacles[i + 1], obstacles[i + 2], circle_pts, size);
  }
}

}  // namespace stplan::core
