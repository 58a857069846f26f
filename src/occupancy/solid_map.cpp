#include "occupancy/solid_map.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "support/forms.h"

namespace {

// The row of layer t and map row y, as row_words numbers them.
std::size_t row_of(int64_t y, int64_t t) {
  return static_cast<std::size_t>(t * SOLID_ROWS + y);
}

// Sets the cells first..last (on the map, first <= last) of a row of layer t.
void set_run(solid_map_t& map, int64_t y, int64_t t, int64_t first, int64_t last) {
  const std::size_t row = row_of(y, t);
  uint64_t* const words = &map.words[row * SOLID_ROW_WORDS];
  for (int64_t w = first / 64; w <= last / 64; ++w) {
    const int64_t low = std::max(first, 64 * w) - 64 * w;
    const int64_t high = std::min(last, 64 * w + 63) - 64 * w;
    const uint64_t upto = high == 63 ? ~uint64_t{0} : (uint64_t{1} << (high + 1)) - 1;
    words[w] |= upto & ~((uint64_t{1} << low) - 1);
    map.row_words[row] |= uint32_t{1} << w;
  }
}

// The obstacle triples whose layer lies on the map, as (x, y, t) calls.
template <typename Disc>
void for_each_disc_on_layers(const std::vector<int32_t>& obstacles, Disc disc) {
  for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
    const int64_t t = obstacles[i + 2];
    if (t >= 0 && t <= MAP_MAX_T) disc(int64_t{obstacles[i]}, int64_t{obstacles[i + 1]}, t);
  }
}

}  // namespace

bool allocate_solid_map(solid_map_t& map) {
  map.words = allocate_zeroed<uint64_t>(SOLID_WORDS);
  map.row_words = allocate_zeroed<uint32_t>(std::size_t{SOLID_ROWS} * SOLID_LAYERS);
  return map.words && map.row_words;
}

void set_solid_cell(solid_map_t& map, int64_t x, int64_t y, int64_t t) {
  set_run(map, y, t, x, x);
}

bool solid_cell_occupied(const solid_map_t& map, int64_t x, int64_t y, int64_t t) {
  if (x < 0 || x > MAP_MAX_X || y < 0 || y > MAP_MAX_Y || t < 0 || t > MAP_MAX_T) return false;
  return solid_blocked_at(map, solid_position(x, y), static_cast<uint32_t>(t + 1));
}

double disc_radius_with(double margin) {
  return std::min(DISC_RADIUS_CELLS + margin, WIDEST_DISC_CELLS);
}

bool disc_covers(int64_t ox, int64_t oy, int64_t x, int64_t y, double margin) {
  const double radius = disc_radius_with(margin);
  const auto dx = static_cast<double>(x - ox), dy = static_cast<double>(y - oy);
  return dx * dx + dy * dy <= radius * radius;
}

std::vector<int32_t> disc_half_widths(double margin) {
  const double radius = disc_radius_with(margin);
  const double squared = radius * radius;
  std::vector<int32_t> half;
  for (int64_t dy = 0; static_cast<double>(dy * dy) <= squared; ++dy) {
    // The square root's rounding is corrected by the exact test on either side.
    auto dx = static_cast<int64_t>(std::sqrt(squared - static_cast<double>(dy * dy)));
    while (static_cast<double>((dx + 1) * (dx + 1) + dy * dy) <= squared) ++dx;
    while (dx > 0 && static_cast<double>(dx * dx + dy * dy) > squared) --dx;
    half.push_back(static_cast<int32_t>(dx));
  }
  return half;
}

bool build_solid_map(const std::vector<int32_t>& obstacles, double margin, solid_map_t& map) {
  if (USE_REFERENCE_FORMS) return build_solid_map_reference(obstacles, margin, map);
  if (!allocate_solid_map(map)) return false;
  std::vector<int32_t> half;
  try {
    half = disc_half_widths(margin);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const auto reach = static_cast<int64_t>(half.size()) - 1;
  for_each_disc_on_layers(obstacles, [&](int64_t x, int64_t y, int64_t t) {
    // Optimisation: each row of the disc that lies on the map as one run of bits.
    for (int64_t row = std::max<int64_t>(0, y - reach); row <= std::min<int64_t>(MAP_MAX_Y, y + reach);
         ++row) {
      const int64_t width = half[static_cast<std::size_t>(std::abs(row - y))];
      const int64_t first = std::max<int64_t>(0, x - width);
      const int64_t last = std::min<int64_t>(MAP_MAX_X, x + width);
      if (first <= last) set_run(map, row, t, first, last);
    }
  });
  return true;
}

bool build_solid_map_reference(const std::vector<int32_t>& obstacles, double margin,
                               solid_map_t& map) {
  if (!allocate_solid_map(map)) return false;
  const auto reach = static_cast<int64_t>(std::ceil(disc_radius_with(margin)));
  for_each_disc_on_layers(obstacles, [&](int64_t ox, int64_t oy, int64_t t) {
    for (int64_t y = std::max<int64_t>(0, oy - reach); y <= std::min<int64_t>(MAP_MAX_Y, oy + reach);
         ++y) {
      for (int64_t x = std::max<int64_t>(0, ox - reach);
           x <= std::min<int64_t>(MAP_MAX_X, ox + reach); ++x) {
        if (disc_covers(ox, oy, x, y, margin)) set_solid_cell(map, x, y, t);
      }
    }
  });
  return true;
}
