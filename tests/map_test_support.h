// SPDX-License-Identifier: Apache-2.0
// Helpers of the map, painter and collision-test unit tests: a heap bitmap as the driver
// allocates it, bit counts over its cells, rows and layers, and the driver's disc outline.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "occupancy/disc_painter.h"
#include "occupancy/map_cells.h"

inline constexpr int64_t kLayer = 200000;  // cell-index stride of t
inline constexpr int64_t kRow = 2000;      // cell-index stride of y

// A zero-filled occupancy bitmap of MAP_WORDS words on the heap, as the driver allocates it.
struct Bitmap {
  std::unique_ptr<uint64_t[]> words{new uint64_t[stplan::core::MAP_WORDS]()};
  uint64_t* get() { return words.get(); }
  const uint64_t* get() const { return words.get(); }
  bool operator==(const Bitmap& other) const {
    return std::equal(words.get(), words.get() + stplan::core::MAP_WORDS, other.words.get());
  }
};

// The bits of the whole bitmap that are set.
inline uint64_t count_bits(const uint64_t* map) {
  uint64_t n = 0;
  for (std::size_t w = 0; w < stplan::core::MAP_WORDS; ++w)
    n += static_cast<uint64_t>(std::popcount(map[w]));
  return n;
}

// The bits set among the bit indices begin .. end - 1.
inline uint64_t count_range(const uint64_t* map, int64_t begin, int64_t end) {
  begin = std::max<int64_t>(begin, 0);
  end = std::min<int64_t>(end, static_cast<int64_t>(stplan::core::MAP_WORDS) * 64);
  uint64_t n = 0;
  for (int64_t b = begin; b < end; ++b)
    n += stplan::core::get_bit(map, static_cast<uint64_t>(b)) ? 1 : 0;
  return n;
}

// The bits set in time layer t (canonical cells x 0..1999, y 0..99).
inline uint64_t count_layer(const uint64_t* map, int64_t t) {
  return count_range(map, t * kLayer, (t + 1) * kLayer);
}

// The bits set in row y of layer t (canonical cells x 0..1999).
inline uint64_t count_row(const uint64_t* map, int64_t y, int64_t t) {
  return count_range(map, t * kLayer + y * kRow, t * kLayer + y * kRow + kRow);
}

// The bits set in columns x_lo .. x_hi of row y of layer t.
inline uint64_t count_cols(const uint64_t* map, int64_t y, int64_t t, int64_t x_lo, int64_t x_hi) {
  const int64_t base = t * kLayer + y * kRow;
  return count_range(map, base + x_lo, base + x_hi + 1);
}

// True when row y of layer t holds exactly the cells x_lo .. x_hi (canonical columns 0..1999).
inline ::testing::AssertionResult row_is_span(const uint64_t* map, int64_t y, int64_t t,
                                              int64_t x_lo, int64_t x_hi) {
  const uint64_t in_row = count_row(map, y, t);
  const uint64_t in_span = count_cols(map, y, t, x_lo, x_hi);
  const auto wanted = static_cast<uint64_t>(x_hi - x_lo + 1);
  if (in_row == wanted && in_span == wanted) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "row y " << y << " t " << t << ": " << in_row << " bits, " << in_span
         << " of them in x " << x_lo << ".." << x_hi << " (want exactly that span)";
}

inline void set_at(uint64_t* map, int32_t x, int32_t y, int32_t t) {
  const int32_t index = stplan::core::encode_mapdata(x, y, t);
  ASSERT_GE(index, 0) << x << "," << y << "," << t;
  stplan::core::write_bit(map, static_cast<uint64_t>(index));
}

// The module has no clearing operation; tests clear bits of their own bitmap directly.
inline void clear_at(uint64_t* map, int32_t x, int32_t y, int32_t t) {
  const int32_t index = stplan::core::encode_mapdata(x, y, t);
  ASSERT_GE(index, 0);
  map[index / 64] &= ~(uint64_t{1} << (index % 64));
}

// Sets every bit of the layers t_lo .. t_hi.
inline void fill_layers(uint64_t* map, int64_t t_lo, int64_t t_hi) {
  for (int64_t b = t_lo * kLayer; b < (t_hi + 1) * kLayer; ++b) {
    stplan::core::write_bit(map, static_cast<uint64_t>(b));
  }
}

// The driver's outline: radius 1.3017082, four entries.
inline std::vector<int32_t> driver_outline() {
  std::vector<int32_t> pts;
  EXPECT_EQ(stplan::core::draw_circle(stplan::core::OBSTACLE_RADIUS, pts), 4);
  return pts;
}

// Half-width of the row at distance d from the centre for the driver's outline (its shape
// table), or -1 when the row stays empty.
inline int half_width(int d) {
  static constexpr int kHalfWidth[15] = {14, 14, 13, 13, 13, 12, 12, 12, 11, -1, -1, 8, 7, 4, 1};
  const int distance = d < 0 ? -d : d;
  return distance < 15 ? kHalfWidth[distance] : -1;
}

// A heap copy of exactly n points (3n integers), so that a read past it is a heap overflow.
inline std::unique_ptr<int32_t[]> exact_points(const std::vector<int32_t>& triples) {
  auto copy = std::make_unique<int32_t[]>(triples.size());
  std::copy(triples.begin(), triples.end(), copy.get());
  return copy;
}

inline int32_t count_of(const std::vector<int32_t>& triples) {
  return static_cast<int32_t>(triples.size() / 3);
}
