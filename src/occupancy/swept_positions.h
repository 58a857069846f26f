// What the full swept-path test reads of a move's list: its points grouped by tiles of the map,
// each tile with the union of its points' times, so that a tile's whole time mask is tested
// against the occupancy index in a few word operations.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lattice/lattice_dimensions.h"
#include "lattice/lattice_records.h"
#include "occupancy/map_cells.h"
#include "occupancy/occupancy_index.h"
#include "occupancy/time_mask.h"
#include "support/zeroed_array.h"

// One point of a list as the full test reads it: its cell relative to the node's, x + 2000 y
// (how the masks are kept), and its time from the list's lowest.
struct swept_point_t {
  int32_t cell = 0;
  int32_t time = 0;
  friend bool operator==(const swept_point_t&, const swept_point_t&) = default;
};

// A tile of the map is 40 columns of one row (x 40 k .. 40 k + 39); a lattice x is 80 cells, so
// a node's cell x starts a tile. The positions of a list that fall in one tile: the tile's index
// (51 a row) relative to the node's, a word of the union of their times (bit k: time first +
// offset + k; a union spanning more than 64 comes as several entries) and their range in the
// list's points.
inline constexpr int32_t TILE_WIDTH = 40;
inline constexpr int32_t TILES_PER_ROW = MAP_MAX_X / TILE_WIDTH + 1;  // 51: x 0..2000
static_assert(CELLS_PER_X_STEP % TILE_WIDTH == 0);

struct swept_tile_t {
  int32_t tile = 0;
  int32_t offset = 0;
  uint64_t times = 0;
  uint32_t begin = 0, end = 0;
  friend bool operator==(const swept_tile_t&, const swept_tile_t&) = default;
};

// A list's points sorted by tile (row, then column; in list order within a tile), its tiles and
// the range of its times. A list that can lie on the map from no node (its times or its extent
// too wide) keeps no points.
struct swept_positions_t {
  int32_t count = 0;  // points in the list
  int32_t first = 0;  // smallest t
  int64_t span = 0;   // largest t minus smallest
  int32_t low_x = 0, high_x = 0, low_y = 0, high_y = 0;  // the points' extent (zero without)
  std::vector<swept_point_t> points;
  std::vector<swept_tile_t> tiles;
  friend bool operator==(const swept_positions_t&, const swept_positions_t&) = default;
};

// The positions of every swept path, by class and move index.
using swept_positions_tables_t = std::array<std::vector<swept_positions_t>, NUM_OF_V>;

// What swept_positions_of works in, kept from one list to the next so that a run of lists
// allocates it once.
struct swept_positions_scratch_t {
  // The counting sort of the points by tile: each point's tile (a bucket of the list's extent),
  // the buckets used in order, where each one's points begin (and the end), and the count or
  // next free place of each bucket (zero between lists).
  std::vector<uint32_t> bucket_of_point, used, start, place_of_bucket;
};

/// The positions of a swept-path list of count points, by a stable sort of the points; the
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

/// is_swept_path_free_reference from the index: per tile, its blocked times against the times of
/// its points, and per point of a tile that meets them, its blocked times, read from the
/// position masks when they are given (without them, point by point from the index). When
/// probes is given, the number of points read is added to it.
bool is_swept_path_free_indexed(const occupancy_index_t& index, const swept_positions_t& path,
                                uint16_t x_offset, uint16_t y_offset, uint16_t t_offset,
                                uint64_t* probes = nullptr,
                                const position_masks_t* masks = nullptr);

/// The positions of every swept path of the tables (class by class, move by move); false when
/// memory runs out.
bool build_swept_positions(const swept_path_tables_t& paths, swept_positions_tables_t& positions);
