// What the full swept-path test reads of a move's list: its distinct (x, y) positions, each
// with the times of the list's points there, so that a position's whole time mask is tested
// against the occupancy index in a few word operations.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lattice/lattice_dimensions.h"
#include "lattice/lattice_records.h"
#include "occupancy/occupancy_index.h"
#include "occupancy/time_mask.h"
#include "support/zeroed_array.h"

// One distinct position of a list and the times of its points there, as a word: bit k is time
// first + offset + k. A position whose times span more than 64 comes as several entries.
struct swept_position_t {
  int32_t x = 0, y = 0;
  int32_t offset = 0;
  uint64_t times = 0;
  friend bool operator==(const swept_position_t&, const swept_position_t&) = default;
};

// A tile of the map is 40 columns of one row (x 40 k .. 40 k + 39); a lattice x is 80 cells, so
// a node's cell x starts a tile. The positions of a list that fall in one tile: their range in
// the list's positions, the tile relative to the node's, and a word of the union of their times
// (bit k: time first + offset + k; a union spanning more than 64 comes as several entries).
inline constexpr int32_t TILE_WIDTH = 40;
static_assert(CELLS_PER_X_STEP % TILE_WIDTH == 0);

struct swept_tile_t {
  int32_t y = 0;       // the row, relative to the node's
  int32_t column = 0;  // the tile, relative to the node's
  int32_t offset = 0;
  uint64_t times = 0;
  uint32_t begin = 0, end = 0;
  friend bool operator==(const swept_tile_t&, const swept_tile_t&) = default;
};

// A list's positions (sorted by row and x), its tiles and the range of its times.
struct swept_positions_t {
  int32_t count = 0;  // points in the list
  int32_t first = 0;  // smallest t
  int64_t span = 0;   // largest t minus smallest; beyond 241 no mask is kept
  int32_t low_x = 0, high_x = 0, low_y = 0, high_y = 0;  // the points' extent (zero without)
  std::vector<swept_position_t> positions;
  std::vector<swept_tile_t> tiles;
  friend bool operator==(const swept_positions_t&, const swept_positions_t&) = default;
};

// The positions of every swept path, by class and move index.
using swept_positions_tables_t = std::array<std::vector<swept_positions_t>, NUM_OF_V>;

// What swept_positions_of works in, kept from one list to the next so that a run of lists
// allocates it once.
struct swept_positions_scratch_t {
  struct found_t {
    int32_t x, y;
    time_mask_t times;
  };
  std::vector<found_t> found;      // the distinct positions with their times
  std::vector<int32_t> place_of;   // the hash of (x, y) into found (-1: empty)
  std::vector<uint32_t> begin_of;  // where each found position's entries begin
  std::vector<uint32_t> keys;      // the points as sortable words
  std::vector<swept_position_t> entries;
  std::vector<swept_tile_t> tiles;
};

/// The positions of a swept-path list of count points, by a hash of the points' places; the
/// reference of swept_positions_of.
swept_positions_t swept_positions_of_reference(const int32_t* points, int32_t count);

/// The positions of a swept-path list of count points.
swept_positions_t swept_positions_of(const int32_t* points, int32_t count);

/// swept_positions_of working in scratch (the same positions, fewer allocations).
swept_positions_t swept_positions_of(const int32_t* points, int32_t count,
                                     swept_positions_scratch_t& scratch);

/// True when every point of the list (ndata, size_ndata points), placed at lattice (x_offset,
/// y_offset, t_offset), is inside the map and on a free cell; point by point on the bitmap, the
/// reference of the full test. When probes is given, the number of bits read is added to it.
bool is_swept_path_free_reference(const uint64_t* map, const int32_t* ndata, int32_t size_ndata,
                                  uint16_t x_offset, uint16_t y_offset, uint16_t t_offset,
                                  uint64_t* probes = nullptr);

// The blocked times of every collision position at times 0..240, made from the index once per
// run, by the position's cell index x + 2000 y (0..202000: column 2000 is the next row's column 0,
// and from 200000 on, row 100 reads the next layer's cells of row 0). Bit p + 1 of a mask is
// time p, as in blocked_times; bit 0 (time -1) is left out. The masks are kept word by word, and
// beside them a bit per position and word tells whether that word has any bit, so that a test
// mostly reads those small bit sets alone.
// The tiles' masks are the unions of their positions' masks, by row and tile, the four words of
// a tile side by side (a test reads two neighbouring words of one tile: one cache line).
struct position_masks_t {
  std::array<zeroed_array_t<uint64_t>, 4> words;
  std::array<zeroed_array_t<uint64_t>, 4> nonzero;
  zeroed_array_t<uint64_t> tile_words;
};

/// The masks of every position of the index; false when memory runs out.
bool build_position_masks(const occupancy_index_t& index, position_masks_t& masks);

/// is_swept_path_free_reference from the index: per position, its blocked times against the
/// times of its points, read from the position masks when they are given. When probes is
/// given, the number of positions read is added to it.
bool is_swept_path_free_indexed(const occupancy_index_t& index, const swept_positions_t& path,
                                uint16_t x_offset, uint16_t y_offset, uint16_t t_offset,
                                uint64_t* probes = nullptr,
                                const position_masks_t* masks = nullptr);

/// The positions of every swept path of the tables (class by class, move by move); false when
/// memory runs out.
bool build_swept_positions(const swept_path_tables_t& paths, swept_positions_tables_t& positions);
