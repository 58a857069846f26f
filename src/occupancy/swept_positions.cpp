// SPDX-License-Identifier: Apache-2.0
#include "occupancy/swept_positions.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <new>
#include <tuple>
#include <utility>

#include "occupancy/map_cells.h"
#include "occupancy/probe_times.h"
#include "support/forms.h"

namespace stplan::core {

namespace {

// Bits offset .. offset + 63 of a mask (zero beyond it).
uint64_t window_of(const time_mask_t& mask, int64_t offset) {
  const auto w = static_cast<std::size_t>(offset / 64);
  const auto r = static_cast<int>(offset % 64);
  const uint64_t low = mask.word[w] >> r;
  return r == 0 || w == 3 ? low : low | mask.word[w + 1] << (64 - r);
}

// The offset of a tile entry whose lowest time is time.
int32_t entry_offset(int32_t time) {
  return time / swept_tile_t::OFFSET_STEP * swept_tile_t::OFFSET_STEP;
}

// Calls word(offset, bits) for the windows of times (of a tile entry's width, from a multiple
// of 8) that cover the mask, from its lowest time up: bit k of bits is time offset + k.
template <typename Word>
void for_each_time_word(time_mask_t left, Word word) {
  constexpr uint64_t WINDOW = (uint64_t{1} << swept_tile_t::TIME_WINDOW) - 1;
  for (int w = 0; w < 4; ++w) {
    while (left.word[w] != 0) {
      const int32_t offset = entry_offset(64 * w + std::countr_zero(left.word[w]));
      const uint64_t bits = window_of(left, offset) & WINDOW;
      word(offset, bits);
      // Take the window's times out of left.
      const int r = offset % 64;
      left.word[w] &= ~(bits << r);
      if (r != 0 && w < 3) left.word[w + 1] &= ~(bits >> (64 - r));
    }
  }
}

// The tile column of a position relative to the node's, whose cell x starts a tile.
int32_t tile_of(int32_t x) {
  return x >= 0 ? x / TILE_WIDTH : -((-int64_t{x} + TILE_WIDTH - 1) / TILE_WIDTH);
}

// The row of tiles of a position relative to the node's, whose cell y starts one.
int32_t tile_row_of(int32_t y) {
  return y >= 0 ? y / TILE_ROWS : -((-int64_t{y} + TILE_ROWS - 1) / TILE_ROWS);
}

// The smallest and largest x, y and t of a list's points, from its first on.
struct extent_t {
  int32_t low_x, high_x, low_y, high_y, low_t, high_t;
  explicit extent_t(const int32_t* first)
      : low_x(first[0]),
        high_x(first[0]),
        low_y(first[1]),
        high_y(first[1]),
        low_t(first[2]),
        high_t(first[2]) {}
  void add(int32_t x, int32_t y, int32_t t) {
    low_x = std::min(low_x, x);
    high_x = std::max(high_x, x);
    low_y = std::min(low_y, y);
    high_y = std::max(high_y, y);
    low_t = std::min(low_t, t);
    high_t = std::max(high_t, t);
  }
  // The path's extent and times.
  void give(swept_positions_t& path) const {
    path.low_x = low_x;
    path.high_x = high_x;
    path.low_y = low_y;
    path.high_y = high_y;
    path.first = low_t;
    path.span = int64_t{high_t} - low_t;
  }
};

// True when the list, its times and extent found, can lie on the map from some node: its times
// span at most the map's, and its extent is no wider than the map and reaches it from a node.
bool can_lie_on_map(const swept_positions_t& path) {
  return path.span <= MAX_PROBE_SPAN && path.low_x >= -MAP_MAX_X && path.high_x <= MAP_MAX_X &&
         int64_t{path.high_x} - path.low_x <= MAP_MAX_X && path.low_y >= -MAP_MAX_Y &&
         path.high_y <= MAP_MAX_Y && int64_t{path.high_y} - path.low_y <= MAP_MAX_Y;
}

// The list's count, times and extent, in one pass over its points; false when it can lie on
// the map from no node (no points are kept then).
bool start_positions(const int32_t* points, int32_t count, swept_positions_t& path) {
  path.count = std::max(count, 0);
  if (count <= 0) return false;
  extent_t extent(points);
  for (int32_t i = 1; i < count; ++i)
    extent.add(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
  extent.give(path);
  return can_lie_on_map(path);
}

// Point i of the list as the test reads it.
swept_point_t point_of(const int32_t* points, int32_t i, const swept_positions_t& path) {
  const int32_t x = points[3 * i], y = points[3 * i + 1];
  return swept_point_t::of(x - TILE_WIDTH * tile_of(x), y - TILE_ROWS * tile_row_of(y),
                           points[3 * i + 2] - path.first);
}

// Four values of a list side by side, and the lower and the higher of two such, lane by lane:
// vector operations on any target (optimisation: plain code compiles to scalar ones where the
// target lacks a vector minimum).
using four_values_t = int32_t __attribute__((vector_size(16)));
four_values_t four_values_at(const int32_t* values) {
  four_values_t four;
  std::memcpy(&four, values, sizeof four);
  return four;
}
four_values_t lower_of(four_values_t a, four_values_t b) {
  return a < b ? a : b;
}
four_values_t higher_of(four_values_t a, four_values_t b) {
  return a > b ? a : b;
}

// The extent of a list of count (at least 1) points: four points (twelve values, three vectors)
// at a time, each value against its own lowest and highest so far, and the rest one by one.
extent_t extent_of_words(const int32_t* points, int32_t count) {
  extent_t extent(points);
  int32_t i = 1;
  if (count >= 4) {
    std::array<four_values_t, 3> low{}, high{};
    for (int v = 0; v < 3; ++v) low[v] = high[v] = four_values_at(points + 4 * v);
    for (i = 4; i + 4 <= count; i += 4) {
      for (int v = 0; v < 3; ++v) {
        const four_values_t four = four_values_at(points + 3 * i + 4 * v);
        low[v] = lower_of(low[v], four);
        high[v] = higher_of(high[v], four);
      }
    }
    // Value j of the twelve is lane j % 4 of vector j / 4: x, y and t of point j / 3.
    for (int j = 0; j < 12; j += 3) {
      extent.add(low[j / 4][j % 4], low[(j + 1) / 4][(j + 1) % 4], low[(j + 2) / 4][(j + 2) % 4]);
      extent.add(high[j / 4][j % 4], high[(j + 1) / 4][(j + 1) % 4],
                 high[(j + 2) / 4][(j + 2) % 4]);
    }
  }
  for (; i < count; ++i) extent.add(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
  return extent;
}

#if defined(__SSE2__) && defined(__GNUC__)
// Eight values of 16 bits side by side: the target's lowest and highest of such take one
// instruction each, where those of 32-bit values take four (optimisation).
using eight_halves_t = int16_t __attribute__((vector_size(16)));
eight_halves_t eight_halves_at(const int32_t* values) {
  // Each value clamped to -32768..32767.
  return __builtin_ia32_packssdw128(four_values_at(values), four_values_at(values + 4));
}

// extent_of_words from the values clamped to 16 bits, eight points (24 values, three vectors)
// at a time, for a list of 64 points or more: clamping keeps the order of values, so the extremes of the clamped values are those
// of the values clamped, and they are the values' own unless one reached a clamp, which a list
// that can lie on the map never does (then the list is read again as 32-bit values).
extent_t extent_of(const int32_t* points, int32_t count) {
  // Shorter lists spend less in the loop than the 24 lanes cost to put together.
  if (count < 64) return extent_of_words(points, count);
  std::array<eight_halves_t, 3> low{}, high{};
  for (int v = 0; v < 3; ++v) low[v] = high[v] = eight_halves_at(points + 8 * v);
  int32_t i = 8;
  for (; i + 8 <= count; i += 8) {
    for (int v = 0; v < 3; ++v) {
      const eight_halves_t eight = eight_halves_at(points + 3 * i + 8 * v);
      low[v] = low[v] < eight ? low[v] : eight;
      high[v] = high[v] > eight ? high[v] : eight;
    }
  }
  // Value j of the 24 is lane j % 8 of vector j / 8: x, y and t of point j / 3.
  extent_t extent(points);
  const auto value = [](const std::array<eight_halves_t, 3>& of, int j) -> int32_t {
    return of[static_cast<std::size_t>(j / 8)][j % 8];
  };
  for (int j = 0; j < 24; j += 3) {
    extent.add(value(low, j), value(low, j + 1), value(low, j + 2));
    extent.add(value(high, j), value(high, j + 1), value(high, j + 2));
  }
  for (; i < count; ++i) extent.add(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
  const auto clamped = [](int32_t a, int32_t b) {
    return a <= INT16_MIN || b >= INT16_MAX;
  };
  if (clamped(extent.low_x, extent.high_x) || clamped(extent.low_y, extent.high_y) ||
      clamped(extent.low_t, extent.high_t)) {
    return extent_of_words(points, count);
  }
  return extent;
}
#else
extent_t extent_of(const int32_t* points, int32_t count) {
  return extent_of_words(points, count);
}
#endif

// A list that can lie on the map is at most 2001 cells wide, and its grid of tiles starts at
// most 39 cells before it, so a cell's offset from the grid's first column has a tile column.
static_assert(MAP_MAX_X + TILE_WIDTH <= TILE_COLUMN_OFFSETS);

// The tiles that a list's extent covers, as buckets of a counting sort by tile (row, then
// column), for a list that can lie on the map: at most 52 columns and 27 rows of tiles, a row
// of buckets 64 columns wide (optimisation: a bucket gives its row and column without a
// division).
struct tile_grid_t {
  static constexpr int32_t MAX_COLUMNS = MAP_MAX_X / TILE_WIDTH + 2;
  static constexpr int32_t MAX_ROWS = MAP_MAX_Y / TILE_ROWS + 2;
  static constexpr int COLUMN_BITS = 6;
  static_assert(MAX_COLUMNS <= 1 << COLUMN_BITS);
  int32_t first_row = 0, first_column = 0;
  int32_t low_x = 0, low_y = 0;  // the first tile's lowest cell

  static tile_grid_t of(const swept_positions_t& path) {
    tile_grid_t grid;
    grid.first_row = tile_row_of(path.low_y);
    grid.first_column = tile_of(path.low_x);
    grid.low_x = TILE_WIDTH * grid.first_column;
    grid.low_y = TILE_ROWS * grid.first_row;
    return grid;
  }
  // The bucket of a point of the list: offsets from the first tile's corner, never negative, whose
  // divisions compile to multiplications (optimisation).
  uint32_t bucket_of(int32_t x, int32_t y) const {
    const auto dx = static_cast<uint32_t>(x - low_x);
    const auto dy = static_cast<uint32_t>(y - low_y);
    return dy / TILE_ROWS << COLUMN_BITS | tile_column_of(dx);
  }
  // Point i of the list as the test reads it (point_of's): its offsets from the grid's first
  // tile give its cell within its tile without a floor division or any division (optimisation).
  swept_point_t point_of(const int32_t* points, int32_t i, const swept_positions_t& path) const {
    const auto dx = static_cast<uint32_t>(points[3 * i] - low_x);
    const auto dy = static_cast<uint32_t>(points[3 * i + 1] - low_y);
    return swept_point_t::of(static_cast<int32_t>(column_in_tile(dx)),
                             static_cast<int32_t>(dy % TILE_ROWS), points[3 * i + 2] - path.first);
  }
  int32_t tile_of_bucket(uint32_t bucket) const {
    const auto row = static_cast<int32_t>(bucket >> COLUMN_BITS);
    const auto column = static_cast<int32_t>(bucket & ((1u << COLUMN_BITS) - 1));
    return TILES_PER_ROW * (first_row + row) + first_column + column;
  }
};
inline constexpr std::size_t MAX_TILE_BUCKETS = std::size_t{tile_grid_t::MAX_ROWS}
                                                << tile_grid_t::COLUMN_BITS;

// The order of a list's tiles: the latest time of their first point (in list order) first, then
// by row and column (the bucket). A swept path meets an obstacle most often late in the move, far
// from where the vehicle stands, so a blocked path is found in fewer tiles (optimisation).
inline constexpr uint32_t BUCKET_BITS = 0xffff;
static_assert(MAX_TILE_BUCKETS <= BUCKET_BITS + 1 && MAX_PROBE_SPAN < 256);
uint32_t tile_order_key(int32_t time_of_first_point, uint32_t bucket) {
  return static_cast<uint32_t>(255 - time_of_first_point) << 16 | bucket;
}

// Sorts keys that come nearly in descending order, as a list in time order gives its buckets'
// keys (a later first time, a smaller key): reversed, then by insertion, which takes few steps
// then (optimisation); a sort of keys in another order falls back to std::sort.
void sort_nearly_descending(uint32_t* keys, std::size_t count) {
  std::reverse(keys, keys + count);
  std::size_t steps = 0;
  const std::size_t most_steps = 4 * count;
  for (std::size_t k = 1; k < count; ++k) {
    const uint32_t key = keys[k];
    std::size_t at = k;
    for (; at > 0 && keys[at - 1] > key && steps < most_steps; --at, ++steps)
      keys[at] = keys[at - 1];
    keys[at] = key;
    if (steps >= most_steps) {
      std::sort(keys, keys + count);
      return;
    }
  }
}

// Zeroes the counts of the buckets used, for the next list.
void clear_buckets(swept_positions_scratch_t& scratch) {
  for (std::size_t k = 0; k < scratch.buckets_used; ++k)
    scratch.place_of_bucket[scratch.used[k] & BUCKET_BITS] = 0;
  scratch.buckets_used = 0;
}

// The list's count, times and extent, and, when it can lie on the map from some node (else
// false), the tile of each point as a bucket of the grid of its extent, the buckets used in
// order, and where each one's points begin (scratch.start, with the end), its place_of_bucket
// set to that beginning.
bool count_by_tile(const int32_t* points, int32_t count, swept_positions_t& path, tile_grid_t& grid,
                   swept_positions_scratch_t& scratch) {
  path.count = std::max(count, 0);
  if (count <= 0) return false;
  extent_of(points, count).give(path);
  if (!can_lie_on_map(path)) return false;
  grid = tile_grid_t::of(path);
  if (scratch.place_of_bucket.empty()) scratch.place_of_bucket.assign(MAX_TILE_BUCKETS, 0);
  // Grown only: a vector resized down and up again fills its new part (optimisation).
  if (scratch.bucket_of_point.size() < static_cast<std::size_t>(count)) {
    scratch.bucket_of_point.resize(static_cast<std::size_t>(count));
    scratch.used.resize(static_cast<std::size_t>(count));
  }
  // Plain pointers, as stores through the vectors' own might alias their sizes (optimisation).
  uint32_t* const place = scratch.place_of_bucket.data();  // zero between lists
  uint32_t* const bucket_of_point = scratch.bucket_of_point.data();
  uint32_t* const used = scratch.used.data();
  std::size_t buckets_used = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t b = grid.bucket_of(points[3 * i], points[3 * i + 1]);
    bucket_of_point[i] = b;
    // Without a branch, as a bucket's first point comes in no order a branch could predict
    // (optimisation): the key is written each time, and kept only by a bucket's first.
    used[buckets_used] = tile_order_key(points[3 * i + 2] - path.first, b);
    buckets_used += place[b]++ == 0 ? 1 : 0;
  }
  scratch.buckets_used = buckets_used;
  sort_nearly_descending(used, buckets_used);
  scratch.start.resize(buckets_used + 1);
  uint32_t at = 0;
  for (std::size_t k = 0; k < buckets_used; ++k) {
    scratch.start[k] = at;
    at += std::exchange(place[scratch.used[k] & BUCKET_BITS], at);
  }
  scratch.start[buckets_used] = at;
  return true;
}

// A list's points and tile entries as they are made.
struct staged_positions_t {
  std::vector<swept_point_t>& points;  // the first point_count
  std::vector<swept_tile_t>& tiles;
  std::size_t point_count = 0;
};

// A tile entry: tile and offset fit, as a list that can lie on the map has at most 101 rows of
// 51 tiles and times spanning at most 241, and the offset is a multiple of 8; and so does the
// begin, as a list has at most 65535 points.
void add_tile_word(staged_positions_t& staged, int32_t tile, int32_t offset, uint64_t word,
                   uint32_t begin) {
  staged.tiles.push_back(swept_tile_t::of(tile, offset, word, begin));
}

// The tile entries of the staged points begin .. end, which lie in one tile.
void add_tile(staged_positions_t& staged, int32_t tile, uint32_t begin, uint32_t end) {
  const std::vector<swept_point_t>& points = staged.points;
  // Fast path: a list's points most often come in time order, so the tile's first point has its
  // lowest time (or one as low, to a multiple of 8), and its times span less than a window,
  // which is then its one entry: one pass.
  const int32_t first = entry_offset(points[begin].time());
  // The latest time from the window's start (a time before it wraps high) and the times' bits,
  // of even and odd points apart (optimisation: two chains of dependent steps in place of one).
  uint64_t even_word = 0, odd_word = 0;
  uint32_t even_latest = 0, odd_latest = 0;
  static_assert(swept_tile_t::TIME_WINDOW <= 64);
  const auto since = [&](uint32_t p) { return static_cast<uint32_t>(points[p].time() - first); };
  uint32_t p = begin;
  for (; p + 2 <= end; p += 2) {
    const uint32_t even = since(p), odd = since(p + 1);
    even_latest = std::max(even_latest, even);
    odd_latest = std::max(odd_latest, odd);
    even_word |= uint64_t{1} << (even & 63);
    odd_word |= uint64_t{1} << (odd & 63);
  }
  if (p < end) {
    even_latest = std::max(even_latest, since(p));
    even_word |= uint64_t{1} << (since(p) & 63);
  }
  const uint64_t first_word = even_word | odd_word;
  if (std::max(even_latest, odd_latest) < swept_tile_t::TIME_WINDOW) {
    add_tile_word(staged, tile, first, first_word, begin);
    return;
  }
  time_mask_t times{};
  for (uint32_t p = begin; p < end; ++p) {
    const int32_t time = points[p].time();
    times.word[time / 64] |= uint64_t{1} << (time % 64);
  }
  for_each_time_word(times, [&](int32_t offset, uint64_t word) {
    add_tile_word(staged, tile, offset, word, begin);
  });
}

// The header, the staged entries and the points into the path's one allocation, for a list
// that can lie on the map (its extent and times fit the header, and it has points).
void pack(const staged_positions_t& staged, swept_positions_t& path) {
  const std::size_t tiles = staged.tiles.size();
  path.tile_count = static_cast<uint32_t>(tiles);
  const swept_header_t header{.first = path.first,
                              .span = static_cast<uint16_t>(path.span),
                              .tile_count = static_cast<uint16_t>(tiles),
                              .point_count = static_cast<uint16_t>(staged.point_count),
                              .low_x = static_cast<int16_t>(path.low_x),
                              .high_x = static_cast<int16_t>(path.high_x),
                              .low_y = static_cast<int16_t>(path.low_y),
                              .high_y = static_cast<int16_t>(path.high_y),
                              .unused = {}};
  path.words.resize(HEADER_WORDS + 4 * tiles + staged.point_count);
  uint16_t* const words = path.words.data();
  std::memcpy(words, &header, sizeof header);
  std::memcpy(words + HEADER_WORDS, staged.tiles.data(), tiles * sizeof(swept_tile_t));
  std::memcpy(words + HEADER_WORDS + 4 * tiles, staged.points.data(),
              staged.point_count * sizeof(swept_point_t));
}
static_assert(MAP_MAX_X <= INT16_MAX && MAP_MAX_Y <= INT16_MAX && MAX_PROBE_SPAN <= UINT16_MAX);
static_assert(sizeof(swept_tile_t) == 4 * sizeof(uint16_t) && sizeof(swept_point_t) == 2);

}  // namespace

swept_positions_t swept_positions_of_reference(const int32_t* points, int32_t count) {
  swept_positions_t path;
  if (!start_positions(points, count, path)) return path;
  // The points in list order, sorted stably by their tile's order: the time of its first
  // point, latest first, then row and tile column.
  std::vector<int32_t> order(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) order[i] = i;
  const auto row_and_column = [&](int32_t i) {
    return std::pair{tile_row_of(points[3 * i + 1]), tile_of(points[3 * i])};
  };
  std::map<std::pair<int32_t, int32_t>, int32_t> time_of_first;
  for (int32_t i = 0; i < count; ++i)
    time_of_first.try_emplace(row_and_column(i), points[3 * i + 2]);
  const auto tile_order = [&](int32_t i) {
    return std::tuple{-time_of_first.at(row_and_column(i)), row_and_column(i)};
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return tile_order(a) < tile_order(b); });
  const auto tile = [&](int32_t i) {
    const auto [row, column] = row_and_column(i);
    return TILES_PER_ROW * row + column;
  };
  std::vector<swept_point_t> sorted;
  std::vector<swept_tile_t> tiles;
  for (const int32_t i : order) sorted.push_back(point_of(points, i, path));
  staged_positions_t staged{sorted, tiles, sorted.size()};
  for (uint32_t begin = 0, end = 0; begin < order.size(); begin = end) {
    while (end < order.size() && tile(order[end]) == tile(order[begin])) ++end;
    add_tile(staged, tile(order[begin]), begin, end);
  }
  pack(staged, path);
  return path;
}

swept_positions_t swept_positions_of(const int32_t* points, int32_t count) {
  swept_positions_scratch_t scratch;
  return swept_positions_of(points, count, scratch);
}

swept_positions_t swept_positions_of(const int32_t* points, int32_t count,
                                     swept_positions_scratch_t& scratch) {
  if (USE_REFERENCE_FORMS) return swept_positions_of_reference(points, count);
  swept_positions_t path;
  // Optimisation: a counting sort of the points over the tiles they fall in, which are few, in
  // place of a comparison sort (it is stable, as the reference's sort).
  tile_grid_t grid{};
  if (!count_by_tile(points, count, path, grid, scratch)) return path;
  uint32_t* const place = scratch.place_of_bucket.data();
  const uint32_t* const bucket_of_point = scratch.bucket_of_point.data();
  if (scratch.points.size() < static_cast<std::size_t>(count))
    scratch.points.resize(static_cast<std::size_t>(count));
  swept_point_t* const sorted = scratch.points.data();
  for (int32_t i = 0; i < count; ++i)
    sorted[place[bucket_of_point[i]]++] = grid.point_of(points, i, path);
  scratch.tiles.clear();
  staged_positions_t staged{scratch.points, scratch.tiles, static_cast<std::size_t>(count)};
  for (std::size_t k = 0; k < scratch.buckets_used; ++k) {
    add_tile(staged, grid.tile_of_bucket(scratch.used[k] & BUCKET_BITS), scratch.start[k],
             scratch.start[k + 1]);
  }
  pack(staged, path);
  clear_buckets(scratch);
  return path;
}

bool is_swept_path_free_reference(const solid_map_t& map, const int32_t* ndata, int32_t size_ndata,
                                  uint16_t x_offset, uint16_t y_offset, uint16_t t_offset,
                                  uint64_t* probes) {
  const int64_t X = static_cast<uint16_t>(x_offset * CELLS_PER_X_STEP);
  const int64_t Y = static_cast<uint16_t>(y_offset * CELLS_PER_Y_STEP);
  const int64_t T = static_cast<uint16_t>(t_offset * CELLS_PER_T_STEP);
  uint64_t made = 0;
  bool free = true;
  for (int32_t i = 0; i < size_ndata && free; ++i) {
    ++made;
    free = !solid_point_blocked(map, X + ndata[3 * i], Y + ndata[3 * i + 1], T + ndata[3 * i + 2]);
  }
  if (probes != nullptr) *probes += made;
  return free;
}

namespace {

// A list's words as the tests read them, its counts from its header.
struct list_view_t {
  swept_words_t words;
  uint32_t tile_count = 0, points_end = 0;
  const uint16_t* points = nullptr;

  static list_view_t of(swept_words_t words) {
    const swept_header_t header = words.header();
    return {words, header.tile_count, header.point_count, words.points(header.tile_count)};
  }
  swept_tile_t tile(std::size_t k) const { return words.tile(k); }
  uint32_t tile_begin(std::size_t k) const { return tile(k).begin(); }
  swept_point_t point(std::size_t p) const { return {points[p]}; }
  uint32_t point_count() const { return points_end; }
};

// The first entry of the next tile after that of entry k (past its other entries), or the
// number of entries.
std::size_t tile_end_entry(const list_view_t& path, std::size_t k) {
  std::size_t next = k + 1;
  while (next < path.tile_count && path.tile_begin(next) == path.tile_begin(k)) ++next;
  return next;
}

// Where the points of tile entry k end: at the next tile's begin, or at the list's end.
uint32_t tile_end(const list_view_t& path, std::size_t k) {
  const std::size_t next = tile_end_entry(path, k);
  return next < path.tile_count ? path.tile_begin(next) : path.point_count();
}

// True when time bit (1..255) is clear in the mask of the block of the point in tile at.
bool block_clear(const position_masks_t& masks, std::size_t at, swept_point_t point, uint32_t bit) {
  const std::size_t slot = masks.block_slots[4 * at + bit / 64];
  const auto block = static_cast<std::size_t>(block_in_tile(point));
  return (masks.block_words[slot * TILE_BLOCKS + block] >> (bit % 64) & 1) == 0;
}

// True when the point of tile at (whose first cell is corner) is blocked at time bit - 1 (bit
// 1..255, a time the masks keep): its block's mask first (optimisation: the block is most often
// free then, so the map is not read).
bool point_blocked_at(const solid_map_t& map, const position_masks_t& masks, std::size_t at,
                      int64_t corner, swept_point_t point, uint32_t bit) {
  if (block_clear(masks, at, point, bit)) return false;
  return solid_blocked_at(map, corner + point.from_tile_corner(), bit);  // the cell is on the map
}

// point_blocked_at for any time bit, and without the masks: then from the map alone.
bool point_blocked(const solid_map_t& map, const position_masks_t* masks, std::size_t at,
                   int64_t corner, swept_point_t point, int64_t bit) {
  if (masks != nullptr && bit > 0)
    return point_blocked_at(map, *masks, at, corner, point, static_cast<uint32_t>(bit));
  return solid_blocked_at(map, corner + point.from_tile_corner(), static_cast<uint32_t>(bit));
}

// True when every point of the path, placed at the node's tile node_tile with its times from
// low, is free; adds the points read to read.
bool points_free(const solid_map_t& map, const position_masks_t* masks,
                 const list_view_t& path, int64_t node_tile, int64_t low, uint64_t& read) {
  for (std::size_t k = 0; k < path.tile_count; k = tile_end_entry(path, k)) {
    const auto at = static_cast<std::size_t>(node_tile + path.tile(k).tile());
    const int64_t corner = tile_corner_cell(static_cast<int64_t>(at));
    const uint32_t end = tile_end(path, k);
    for (uint32_t p = path.tile_begin(k); p < end; ++p) {
      ++read;
      const swept_point_t point = path.point(p);
      if (point_blocked(map, masks, at, corner, point, low + 1 + point.time())) return false;
    }
  }
  return true;
}

// A test of a path's tiles at one node.
struct tile_test_t {
  const solid_map_t& map;
  const position_masks_t& masks;
  const list_view_t path;  // a copy, which no store can change
  int64_t node_tile, low;
  // Where the node's tile's masks and the time low + 1 are, to the byte, and the bit of that
  // time in its byte (low is at least 0).
  const unsigned char* node_bytes = reinterpret_cast<const unsigned char*>(masks.tile_words.get()) +
                                    TILE_MASK_BYTES * node_tile + (low + 1) / 8;
  unsigned node_shift = static_cast<unsigned>((low + 1) % 8);

  // The times of tile entry k that its tile's blocked times meet. The mask words have one word
  // of room past the last tile, and times past 255 are never set, so the bytes after a tile's
  // last are read without a test.
  uint64_t times_met(std::size_t k) const {
    const swept_tile_t tile = path.tile(k);
    if constexpr (std::endian::native == std::endian::little) {
      // Fast path: the window's bits in one load from the masks' bytes at the entry's place
      // from the node's, as 57 bits from the byte of its first cover the 28 of a window; the
      // entry's offset, a multiple of 8, leaves the shift to the node's time.
      static_assert(swept_tile_t::TIME_WINDOW <= 57);
      uint64_t bits = 0;
      std::memcpy(&bits, node_bytes + tile.mask_bytes(), sizeof bits);
      return bits >> node_shift & tile.times();
    }
    const auto at = static_cast<std::size_t>(node_tile + tile.tile());
    const auto start = static_cast<uint64_t>(low + 1 + tile.offset());
    const uint64_t* word = &masks.tile_words[4 * at + start / 64];
    const unsigned r = start % 64;
    return (word[0] >> r | (word[1] << 1) << (63 - r)) & tile.times();
  }

  // True when tile entry k's times meet none of its tile's blocked times, or its points are
  // free; adds the points read to read.
  bool tile_free(std::size_t k, uint64_t& read) const {
    const uint64_t met = times_met(k);
    return met == 0 || points_free_at(k, met, read);
  }

  // True when the points of tile entry k are free at the times met (its times that meet the
  // tile's blocked times); adds the points read to read. A point at another time is free
  // without a read (optimisation): its tile is free then, or the time is another entry's.
  bool points_free_at(std::size_t k, uint64_t met, uint64_t& read) const {
    const swept_tile_t tile = path.tile(k);
    const int32_t offset = tile.offset();
    const auto at = static_cast<std::size_t>(node_tile + tile.tile());
    const int64_t corner = tile_corner_cell(static_cast<int64_t>(at));
    const uint32_t end = tile_end(path, k);
    for (uint32_t p = path.tile_begin(k); p < end; ++p) {
      const swept_point_t point = path.point(p);
      const auto since = static_cast<uint32_t>(point.time() - offset);
      if (since >= 64 || (met >> since & 1) == 0) continue;
      ++read;
      const auto bit = static_cast<uint32_t>(low + 1 + point.time());  // low is at least 0 here
      if (point_blocked_at(map, masks, at, corner, point, bit)) return false;
    }
    return true;
  }

  // The first tile entry from k on that is not free, or the number of entries. The entries
  // whose times meet their tile's are found 8 at a time without a branch, then only those are
  // read point by point (optimisation: most entries meet none, in no order a branch could
  // predict).
  std::size_t first_blocked(std::size_t k, uint64_t& read) const {
    const std::size_t tiles = path.tile_count;
    for (; k < tiles; k += 8) {
      const std::size_t n = std::min<std::size_t>(8, tiles - k);
      uint32_t meeting = 0;
      for (std::size_t j = 0; j < n; ++j) meeting |= uint32_t{times_met(k + j) != 0} << j;
      for (; meeting != 0; meeting &= meeting - 1) {
        const std::size_t j = k + static_cast<std::size_t>(std::countr_zero(meeting));
        if (!points_free_at(j, times_met(j), read)) return j;
      }
    }
    return tiles;
  }
};

}  // namespace

namespace {

// Where a list (its header) lies from the node at lattice x, y and t: its lowest time, at least
// -1, and the node's tile; false when one of its points lies off the map or its time off the
// layers (optimisation: known from the points' extent and times, before any point is read).
bool place_list(const swept_header_t& header, uint16_t x_offset, uint16_t y_offset,
                uint16_t t_offset, int64_t& low, int64_t& node_tile) {
  low = lowest_probe_time(header.first, header.span,
                          static_cast<uint16_t>(t_offset * CELLS_PER_T_STEP));
  if (low == INT64_MIN) return false;
  const int64_t X = static_cast<uint16_t>(x_offset * CELLS_PER_X_STEP);
  const int64_t Y = static_cast<uint16_t>(y_offset * CELLS_PER_Y_STEP);
  if (X + header.low_x < 0 || X + header.high_x > MAP_MAX_X || Y + header.low_y < 0 ||
      Y + header.high_y > MAP_MAX_Y) {
    return false;
  }
  node_tile = TILES_PER_ROW * (Y / TILE_ROWS) + X / TILE_WIDTH;
  return true;
}

// The test with the masks at a lowest time of at least 0. A tile whose union of masks meets none
// of the times of the points in it has them all free, so most points are never read; and the
// tile that last found a point blocked most often finds one again at the next node tested, so
// it is tried first (first_tile, set to the one that finds the path blocked).
bool tiles_free(const tile_test_t& test, uint16_t& first_tile, uint64_t& read) {
  const std::size_t tiles = test.path.tile_count;
  if (first_tile < tiles && !test.tile_free(first_tile, read)) return false;
  // The first tile is tested again among the others: that is cheaper than leaving it out.
  const std::size_t blocked = test.first_blocked(0, read);
  if (blocked == tiles) return true;
  first_tile = static_cast<uint16_t>(std::min<std::size_t>(blocked, UINT16_MAX));
  return false;
}

}  // namespace

bool is_swept_words_free(const solid_map_t& map, const position_masks_t& masks,
                         swept_words_t words, uint16_t x_offset, uint16_t y_offset,
                         uint16_t t_offset, uint64_t* probes, uint16_t& first_tile) {
  int64_t low = 0, node_tile = 0;
  if (!place_list(words.header(), x_offset, y_offset, t_offset, low, node_tile)) return false;
  const list_view_t path = list_view_t::of(words);
  uint64_t read = 0;
  const bool free =
      low < 0
          ? points_free(map, &masks, path, node_tile, low, read)
          : tiles_free(
                {.map = map, .masks = masks, .path = path, .node_tile = node_tile, .low = low},
                first_tile, read);
  if (probes != nullptr) *probes += read;
  return free;
}

bool is_swept_path_free_indexed(const solid_map_t& map, const swept_positions_t& path,
                                uint16_t x_offset, uint16_t y_offset, uint16_t t_offset,
                                uint64_t* probes, const position_masks_t* masks,
                                uint16_t* first_tile) {
  if (path.count == 0) return true;
  // A list that keeps no points lies off the map, or its times off its layers, from every node.
  if (path.words.empty()) return false;
  const swept_words_t words{path.words.data()};
  if (masks != nullptr) {
    uint16_t tried_first = first_tile != nullptr ? *first_tile : UINT16_MAX;
    const bool free = is_swept_words_free(map, *masks, words, x_offset, y_offset, t_offset,
                                          probes, tried_first);
    if (first_tile != nullptr) *first_tile = tried_first;
    return free;
  }
  int64_t low = 0, node_tile = 0;
  if (!place_list(words.header(), x_offset, y_offset, t_offset, low, node_tile)) return false;
  uint64_t read = 0;
  const bool free = points_free(map, nullptr, list_view_t::of(words), node_tile, low, read);
  if (probes != nullptr) *probes += read;
  return free;
}

bool build_swept_positions(const swept_path_tables_t& paths, swept_positions_tables_t& positions) {
  try {
    swept_positions_scratch_t scratch;
    for (int v = 0; v < NUM_OF_V; ++v) {
      positions[v].clear();
      positions[v].reserve(paths[v].size());
      for (const point_list_t& path : paths[v]) {
        positions[v].push_back(
            swept_positions_of(path.data(), static_cast<int32_t>(path.size() / 3), scratch));
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace stplan::core
