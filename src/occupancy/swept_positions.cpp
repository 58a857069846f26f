#include "occupancy/swept_positions.h"

#include <algorithm>
#include <bit>
#include <new>

#include "occupancy/map_cells.h"
#include "occupancy/probe_times.h"
#include "support/forms.h"

namespace {

using position_times_t = swept_positions_scratch_t::found_t;

// The distinct positions of the list with their times into scratch.found, found by a hash of
// (x, y) into a table at most half full; a map of them took most of the swept-path stage's time.
void distinct_positions(const int32_t* points, int32_t count, int32_t first,
                        swept_positions_scratch_t& scratch) {
  std::vector<position_times_t>& found = scratch.found;
  found.clear();
  std::size_t slots = 16;
  while (slots < 2 * static_cast<std::size_t>(count)) slots *= 2;
  std::vector<int32_t>& place_of = scratch.place_of;
  place_of.assign(slots, -1);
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
}

// Bits offset .. offset + 63 of a mask (zero beyond it).
uint64_t window_of(const time_mask_t& mask, int64_t offset) {
  const auto w = static_cast<std::size_t>(offset / 64);
  const auto r = static_cast<int>(offset % 64);
  const uint64_t low = mask.word[w] >> r;
  return r == 0 || w == 3 ? low : low | mask.word[w + 1] << (64 - r);
}

// Calls word(offset, bits) for the words of times that cover the mask, from its lowest time
// up: bit k of bits is time offset + k.
template <typename Word>
void for_each_time_word(time_mask_t left, Word word) {
  for (int w = 0; w < 4; ++w) {
    while (left.word[w] != 0) {
      const int32_t offset = 64 * w + std::countr_zero(left.word[w]);
      const uint64_t bits = window_of(left, offset);
      word(offset, bits);
      // Take the word's times out of left: bits offset .. offset + 63.
      const int r = offset % 64;
      left.word[w] &= ~(bits << r);
      if (r != 0 && w < 3) left.word[w + 1] &= ~(bits >> (64 - r));
    }
  }
}

// The tile of a position relative to the node's, whose cell x starts a tile.
int32_t tile_of(int32_t x) {
  return x >= 0 ? x / TILE_WIDTH : -((-int64_t{x} + TILE_WIDTH - 1) / TILE_WIDTH);
}

// The tiles of the sorted positions found.
void make_tiles(const std::vector<position_times_t>& found, const std::vector<uint32_t>& begin_of,
                swept_positions_t& path) {
  for (std::size_t i = 0; i < found.size();) {
    const int32_t y = found[i].y, column = tile_of(found[i].x);
    time_mask_t times{};
    std::size_t j = i;
    for (; j < found.size() && found[j].y == y && tile_of(found[j].x) == column; ++j) {
      add_times(times, found[j].times);
    }
    for_each_time_word(times, [&](int32_t offset, uint64_t word) {
      path.tiles.push_back({.y = y,
                            .column = column,
                            .offset = offset,
                            .times = word,
                            .begin = begin_of[i],
                            .end = begin_of[j]});
    });
    i = j;
  }
}

}  // namespace

namespace {

// The list's count, times and extent; false when its times cannot all lie on the map (no
// positions are kept then).
bool start_positions(const int32_t* points, int32_t count, swept_positions_t& path) {
  path.count = std::max(count, 0);
  if (count <= 0) return false;
  const probe_times_t times = probe_times_of(points, count);
  path.first = times.first;
  path.span = times.span;
  if (path.span > MAX_PROBE_SPAN) return false;
  path.low_x = path.high_x = points[0];
  path.low_y = path.high_y = points[1];
  for (int32_t i = 1; i < count; ++i) {
    path.low_x = std::min(path.low_x, points[3 * i]);
    path.high_x = std::max(path.high_x, points[3 * i]);
    path.low_y = std::min(path.low_y, points[3 * i + 1]);
    path.high_y = std::max(path.high_y, points[3 * i + 1]);
  }
  return true;
}

// The entries of the sorted positions found, and their tiles.
void add_entries(swept_positions_scratch_t& scratch, swept_positions_t& path) {
  const std::vector<position_times_t>& found = scratch.found;
  std::vector<uint32_t>& begin_of = scratch.begin_of;
  begin_of.clear();
  path.positions.reserve(found.size());
  for (const position_times_t& position : found) {
    begin_of.push_back(static_cast<uint32_t>(path.positions.size()));
    for_each_time_word(position.times, [&](int32_t offset, uint64_t word) {
      path.positions.push_back({.x = position.x, .y = position.y, .offset = offset, .times = word});
    });
  }
  begin_of.push_back(static_cast<uint32_t>(path.positions.size()));
  make_tiles(found, begin_of, path);
}

// A point as one sortable word: its row, x and time from the list's lowest, in 13, 11 and 8
// bits, so that sorting the words sorts the points by row, x and time.
constexpr int KEY_TIME_BITS = 8, KEY_X_BITS = 11, KEY_ROW_BITS = 13;
static_assert(MAX_PROBE_SPAN < (1 << KEY_TIME_BITS));
static_assert(KEY_TIME_BITS + KEY_X_BITS + KEY_ROW_BITS == 32);

// True when every point of the list has a key.
bool keys_fit(const swept_positions_t& path) {
  return int64_t{path.high_x} - path.low_x < (1 << KEY_X_BITS) &&
         int64_t{path.high_y} - path.low_y < (1 << KEY_ROW_BITS);
}

// Adds bits, times offset .. offset + 63, to the mask.
void add_time_word(time_mask_t& mask, int32_t offset, uint64_t bits) {
  const auto w = static_cast<std::size_t>(offset / 64);
  const int r = offset % 64;
  mask.word[w] |= bits << r;
  if (r != 0 && w < 3) mask.word[w + 1] |= bits >> (64 - r);
}

// The tiles of the entries, made from the entries themselves (as make_tiles makes them from the
// positions found).
void make_tiles_of_entries(const std::vector<swept_position_t>& entries,
                           std::vector<swept_tile_t>& tiles) {
  tiles.clear();
  for (std::size_t i = 0; i < entries.size();) {
    const int32_t y = entries[i].y, column = tile_of(entries[i].x);
    time_mask_t times{};
    std::size_t j = i;
    for (; j < entries.size() && entries[j].y == y && tile_of(entries[j].x) == column; ++j) {
      add_time_word(times, entries[j].offset, entries[j].times);
    }
    for_each_time_word(times, [&](int32_t offset, uint64_t word) {
      tiles.push_back({.y = y,
                       .column = column,
                       .offset = offset,
                       .times = word,
                       .begin = static_cast<uint32_t>(i),
                       .end = static_cast<uint32_t>(j)});
    });
    i = j;
  }
}

// The entries and tiles of the path from the sorted keys of its points: each run of one place
// gives its times in order, split greedily into words from the lowest time not yet taken. They
// are made in scratch and copied out, so that the path's tables take only the room they need.
void add_entries_by_keys(swept_positions_scratch_t& scratch, swept_positions_t& path) {
  const std::vector<uint32_t>& keys = scratch.keys;
  std::vector<swept_position_t>& entries = scratch.entries;
  entries.clear();
  for (std::size_t i = 0; i < keys.size();) {
    const uint32_t place = keys[i] >> KEY_TIME_BITS;
    const int32_t x = path.low_x + static_cast<int32_t>(place & ((1u << KEY_X_BITS) - 1));
    const int32_t y = path.low_y + static_cast<int32_t>(place >> KEY_X_BITS);
    int32_t offset = -1;
    uint64_t word = 0;
    for (; i < keys.size() && keys[i] >> KEY_TIME_BITS == place; ++i) {
      const auto time = static_cast<int32_t>(keys[i] & ((1u << KEY_TIME_BITS) - 1));
      if (offset >= 0 && time - offset >= 64) {
        entries.push_back({.x = x, .y = y, .offset = offset, .times = word});
        offset = -1;
      }
      if (offset < 0) {
        offset = time;
        word = 0;
      }
      word |= uint64_t{1} << (time - offset);
    }
    entries.push_back({.x = x, .y = y, .offset = offset, .times = word});
  }
  make_tiles_of_entries(entries, scratch.tiles);
  path.positions.assign(entries.begin(), entries.end());
  path.tiles.assign(scratch.tiles.begin(), scratch.tiles.end());
}

// The points as sorted keys.
void sorted_keys(const int32_t* points, int32_t count, const swept_positions_t& path,
                 std::vector<uint32_t>& keys) {
  keys.resize(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const auto dx = static_cast<uint32_t>(points[3 * i] - path.low_x);
    const auto dy = static_cast<uint32_t>(points[3 * i + 1] - path.low_y);
    const auto dt = static_cast<uint32_t>(points[3 * i + 2] - path.first);
    keys[i] = dy << (KEY_X_BITS + KEY_TIME_BITS) | dx << KEY_TIME_BITS | dt;
  }
  std::sort(keys.begin(), keys.end());
}

}  // namespace

swept_positions_t swept_positions_of_reference(const int32_t* points, int32_t count) {
  swept_positions_t path;
  if (!start_positions(points, count, path)) return path;
  swept_positions_scratch_t scratch;
  distinct_positions(points, count, path.first, scratch);
  std::sort(scratch.found.begin(), scratch.found.end(),
            [](const position_times_t& a, const position_times_t& b) {
              return a.y != b.y ? a.y < b.y : a.x < b.x;
            });
  add_entries(scratch, path);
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
  if (!start_positions(points, count, path)) return path;
  // Optimisation: the points sorted as words give the distinct positions in order with their
  // times, with no hash and no sort of whole masks; a list too wide for the words (never on the
  // map) takes the reference.
  if (!keys_fit(path)) return swept_positions_of_reference(points, count);
  sorted_keys(points, count, path, scratch.keys);
  add_entries_by_keys(scratch, path);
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

constexpr std::size_t TILES_PER_ROW = MAP_MAX_X / TILE_WIDTH + 1;  // 51: x 0..2000
constexpr std::size_t TILES = TILES_PER_ROW * (MAP_MAX_Y + 1);

std::size_t tile_index(int64_t x, int64_t y) {
  return static_cast<std::size_t>(y) * TILES_PER_ROW + static_cast<std::size_t>(x / TILE_WIDTH);
}

// Sets time bit of the cell index position in its mask and in the masks of the tiles of the
// positions that read it ((x, y), and (2000, y - 1) for the cell of column 0).
void set_time_bit(position_masks_t& masks, std::size_t position, uint32_t bit) {
  const uint64_t time = uint64_t{1} << (bit % 64);
  masks.words[bit / 64][position] |= time;
  masks.nonzero[bit / 64][position / 64] |= uint64_t{1} << (position % 64);
  const auto x = static_cast<int64_t>(position % MAP_ROW_STRIDE);
  const auto y = static_cast<int64_t>(position / MAP_ROW_STRIDE);
  if (y <= MAP_MAX_Y) masks.tile_words[4 * tile_index(x, y) + bit / 64] |= time;
  if (x == 0 && y >= 1) masks.tile_words[4 * tile_index(MAP_MAX_X, y - 1) + bit / 64] |= time;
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
  masks.tile_words = allocate_zeroed<uint64_t>(4 * TILES);
  if (!masks.tile_words) return false;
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

namespace {

// True when the positions begin .. end of the path, placed at cells (X, Y) with its times from
// low, are free; adds the positions read to read.
bool positions_free(const occupancy_index_t& index, const position_masks_t* masks,
                    const swept_positions_t& path, uint32_t begin, uint32_t end, int64_t X,
                    int64_t Y, int64_t low, uint64_t& read) {
  for (uint32_t p = begin; p < end; ++p) {
    const swept_position_t& position = path.positions[p];
    const int64_t x = X + position.x, y = Y + position.y;  // on the map, by the extent
    ++read;
    const int64_t start = low + 1 + position.offset;  // the bit of the position's first time
    const auto w = static_cast<std::size_t>(start / 64);
    uint64_t blocked = 0;
    if (masks != nullptr && start > 0) {
      // Optimisation: two words of the kept masks, most often known to be zero from their bits.
      const auto cell = static_cast<std::size_t>(x + int64_t{MAP_ROW_STRIDE} * y);
      blocked = window_of(mask_word(*masks, w, cell), mask_word(*masks, w + 1, cell), start);
    } else {
      const time_mask_t mask = blocked_times(index, x, y);
      blocked = window_of(mask.word[w], w == 3 ? 0 : mask.word[w + 1], start);
    }
    if ((blocked & position.times) != 0) return false;
  }
  return true;
}

}  // namespace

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
  if (masks == nullptr || low < 0) {
    free = positions_free(index, masks, path, 0, static_cast<uint32_t>(path.positions.size()), X, Y,
                          low, read);
  } else {
    // Optimisation: a tile whose union of masks meets none of the times of the positions in it
    // has them all free, so most positions are never read.
    for (const swept_tile_t& tile : path.tiles) {
      const std::size_t at = tile_index(X + int64_t{TILE_WIDTH} * tile.column, Y + tile.y);
      const int64_t start = low + 1 + tile.offset;
      const auto w = static_cast<std::size_t>(start / 64);
      const uint64_t* tile_mask = &masks->tile_words[4 * at];
      const uint64_t blocked = window_of(tile_mask[w], w == 3 ? 0 : tile_mask[w + 1], start);
      if ((blocked & tile.times) != 0 &&
          !positions_free(index, masks, path, tile.begin, tile.end, X, Y, low, read)) {
        free = false;
        break;
      }
    }
  }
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
