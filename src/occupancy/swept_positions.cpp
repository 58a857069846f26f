#include "occupancy/swept_positions.h"

#include <algorithm>
#include <bit>
#include <new>

#include "occupancy/map_cells.h"
#include "occupancy/probe_times.h"

namespace {

// A distinct position and all the times of its points there (bit t - first).
struct position_times_t {
  int32_t x, y;
  time_mask_t times;
};

// The distinct positions of the list with their times, found by a hash of (x, y) into a table
// at most half full (-1: empty); a map of them took most of the swept-path stage's time.
std::vector<position_times_t> distinct_positions(const int32_t* points, int32_t count,
                                                 int32_t first) {
  std::vector<position_times_t> found;
  found.reserve(static_cast<std::size_t>(count));
  std::size_t slots = 16;
  while (slots < 2 * static_cast<std::size_t>(count)) slots *= 2;
  std::vector<int32_t> place_of(slots, -1);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = points[3 * i], y = points[3 * i + 1];
    const uint64_t key = uint64_t{static_cast<uint32_t>(x)} << 32 | static_cast<uint32_t>(y);
    std::size_t slot = (key * 0x9e3779b97f4a7c15u) >> 40 & (slots - 1);
    while (place_of[slot] >= 0 && (found[place_of[slot]].x != x || found[place_of[slot]].y != y)) {
      slot = (slot + 1) & (slots - 1);
    }
    if (place_of[slot] < 0) {
      place_of[slot] = static_cast<int32_t>(found.size());
      found.push_back({.x = x, .y = y, .times = {}});
    }
    const int32_t bit = points[3 * i + 2] - first;
    found[place_of[slot]].times.word[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  return found;
}

// Bits offset .. offset + 63 of a mask (zero beyond it).
uint64_t window_of(const time_mask_t& mask, int64_t offset) {
  const auto w = static_cast<std::size_t>(offset / 64);
  const auto r = static_cast<int>(offset % 64);
  const uint64_t low = mask.word[w] >> r;
  return r == 0 || w == 3 ? low : low | mask.word[w + 1] << (64 - r);
}

}  // namespace

swept_positions_t swept_positions_of(const int32_t* points, int32_t count) {
  swept_positions_t path;
  path.count = std::max(count, 0);
  if (count <= 0) return path;
  const probe_times_t times = probe_times_of(points, count);
  path.first = times.first;
  path.span = times.span;
  if (path.span > MAX_PROBE_SPAN) return path;  // its times cannot all lie on the map
  path.low_x = path.high_x = points[0];
  path.low_y = path.high_y = points[1];
  for (int32_t i = 1; i < count; ++i) {
    path.low_x = std::min(path.low_x, points[3 * i]);
    path.high_x = std::max(path.high_x, points[3 * i]);
    path.low_y = std::min(path.low_y, points[3 * i + 1]);
    path.high_y = std::max(path.high_y, points[3 * i + 1]);
  }
  for (const position_times_t& position : distinct_positions(points, count, path.first)) {
    // A word of times at a time: from the lowest time not yet taken.
    time_mask_t left = position.times;
    for (int w = 0; w < 4; ++w) {
      while (left.word[w] != 0) {
        const int32_t offset = 64 * w + std::countr_zero(left.word[w]);
        const uint64_t word = window_of(left, offset);
        path.positions.push_back(
            {.x = position.x, .y = position.y, .offset = offset, .times = word});
        // Take the word's times out of left: bits offset .. offset + 63.
        const int r = offset % 64;
        left.word[w] &= ~(word << r);
        if (r != 0 && w < 3) left.word[w + 1] &= ~(word >> (64 - r));
      }
    }
  }
  return path;
}

bool is_swept_path_free_reference(const uint64_t* map, const int32_t* ndata, int32_t size_ndata,
                                  uint16_t x_offset, uint16_t y_offset, uint16_t t_offset,
                                  uint64_t* probes) {
  const int64_t X = static_cast<uint16_t>(x_offset * CELLS_PER_X_STEP);
  const int64_t Y = static_cast<uint16_t>(y_offset * CELLS_PER_Y_STEP);
  const int64_t T = static_cast<uint16_t>(t_offset * CELLS_PER_T_STEP);
  uint64_t made = 0;
  bool free = true;
  for (int32_t i = 0; i < size_ndata && free; ++i) {
    const int32_t index =
        encode_mapdata_wide(X + ndata[3 * i], Y + ndata[3 * i + 1], T + ndata[3 * i + 2]);
    // A negative index (outside, or time -1 below the shared row) is off the map.
    if (index < 0) {
      free = false;
    } else {
      ++made;
      free = !get_bit(map, static_cast<uint64_t>(index));
    }
  }
  if (probes != nullptr) *probes += made;
  return free;
}

namespace {

constexpr std::size_t POSITIONS = MAP_LAYER_STRIDE + MAP_MAX_X + 1;  // cell indices 0..202000

// Bits offset .. offset + 63 of a mask of four words (zero beyond them).
uint64_t window_of(uint64_t word, uint64_t next, int64_t offset) {
  const auto r = static_cast<int>(offset % 64);
  return r == 0 ? word : word >> r | next << (64 - r);
}

void set_time_bit(position_masks_t& masks, std::size_t position, uint32_t bit) {
  masks.words[bit / 64][position] |= uint64_t{1} << (bit % 64);
  masks.nonzero[bit / 64][position / 64] |= uint64_t{1} << (position % 64);
}

// Word w of the position's mask, through its bit set first.
uint64_t mask_word(const position_masks_t& masks, std::size_t w, std::size_t position) {
  if (w > 3 || (masks.nonzero[w][position / 64] >> (position % 64) & 1) == 0) return 0;
  return masks.words[w][position];
}

}  // namespace

bool build_position_masks(const occupancy_index_t& index, position_masks_t& masks) {
  for (std::size_t w = 0; w < 4; ++w) {
    masks.words[w] = allocate_zeroed<uint64_t>(POSITIONS);
    masks.nonzero[w] = allocate_zeroed<uint64_t>((POSITIONS + 63) / 64);
    if (!masks.words[w] || !masks.nonzero[w]) return false;
  }
  // Column c holds the cells of positions 64 c .. 64 c + 63 of a layer; a cell of layer L is
  // time L - 1 at its position and, for the positions of row 0 and column 2000 of row 99 (the
  // cells 0..2000), time L - 2 at the shared position 200000 above it.
  for (std::size_t column = 0; column + 1 < index.column_start.size(); ++column) {
    for (uint32_t next = index.column_start[column]; next < index.column_start[column + 1];
         ++next) {
      const uint32_t bit = index.column_mask_bits[next];  // layer + 1
      for (uint64_t cells = index.column_cells[next]; cells != 0; cells &= cells - 1) {
        const std::size_t position =
            64 * column + static_cast<std::size_t>(std::countr_zero(cells));
        set_time_bit(masks, position, bit);
        if (position <= MAP_MAX_X && bit >= 2)
          set_time_bit(masks, position + MAP_LAYER_STRIDE, bit - 1);
      }
    }
  }
  return true;
}

bool is_swept_path_free_indexed(const occupancy_index_t& index, const swept_positions_t& path,
                                uint16_t x_offset, uint16_t y_offset, uint16_t t_offset,
                                uint64_t* probes, const position_masks_t* masks) {
  if (path.count == 0) return true;
  const probe_times_t times{
      .count = path.count, .first = path.first, .span = path.span, .mask = {}};
  const int64_t low = lowest_probe_time(times, static_cast<uint16_t>(t_offset * CELLS_PER_T_STEP));
  if (low == INT64_MIN) return false;  // a point's time lies off the map
  const int64_t X = static_cast<uint16_t>(x_offset * CELLS_PER_X_STEP);
  const int64_t Y = static_cast<uint16_t>(y_offset * CELLS_PER_Y_STEP);
  // Optimisation: a point off the map is known from the points' extent, before any is read.
  if (X + path.low_x < 0 || X + path.high_x > MAP_MAX_X || Y + path.low_y < 0 ||
      Y + path.high_y > MAP_MAX_Y) {
    return false;
  }
  uint64_t read = 0;
  bool free = true;
  for (const swept_position_t& position : path.positions) {
    const int64_t x = X + position.x, y = Y + position.y;  // on the map, by the extent
    ++read;
    const int64_t start = low + 1 + position.offset;  // the bit of the position's first time
    uint64_t blocked = 0;
    if (masks != nullptr && start > 0) {
      // Optimisation: two words of the kept masks, most often known to be zero from their bits.
      const auto cell = static_cast<std::size_t>(x + int64_t{MAP_ROW_STRIDE} * y);
      const auto w = static_cast<std::size_t>(start / 64);
      blocked = window_of(mask_word(*masks, w, cell), mask_word(*masks, w + 1, cell), start);
    } else {
      const time_mask_t mask = blocked_times(index, x, y);
      const auto w = static_cast<std::size_t>(start / 64);
      blocked = window_of(mask.word[w], w == 3 ? 0 : mask.word[w + 1], start);
    }
    if ((blocked & position.times) != 0) {
      free = false;
      break;
    }
  }
  if (probes != nullptr) *probes += read;
  return free;
}

bool build_swept_positions(const swept_path_tables_t& paths, swept_positions_tables_t& positions) {
  try {
    for (int v = 0; v < NUM_OF_V; ++v) {
      positions[v].clear();
      positions[v].reserve(paths[v].size());
      for (const point_list_t& path : paths[v]) {
        positions[v].push_back(
            swept_positions_of(path.data(), static_cast<int32_t>(path.size() / 3)));
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
