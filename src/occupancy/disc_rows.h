// SPDX-License-Identifier: Apache-2.0
// The rows of a disc as runs of map bits, shared by the painter and the occupancy index: a row of
// cells within the map is one run of bits, since the cell index grows with x along a row.
#pragma once

#include <algorithm>
#include <cstdint>

#include "occupancy/map_cells.h"

namespace stplan::core {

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

}  // namespace stplan::core
