// SPDX-License-Identifier: Apache-2.0
// The tiles of the map that the full swept-path test reads, and the blocks of cells within
// them: their sizes, and where a cell's tile and block lie.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "lattice/lattice_dimensions.h"
#include "occupancy/map_cells.h"
#include "occupancy/solid_map.h"

namespace stplan::core {

// A tile of the map is 40 columns of 4 rows (x 40 k .. 40 k + 39, y 4 j .. 4 j + 3), 51 a row of
// tiles; a lattice x is 80 cells and a lattice y 20, so a node's cell starts a tile.
inline constexpr int32_t TILE_WIDTH = 40;
inline constexpr int32_t TILE_ROWS = 4;
inline constexpr int32_t TILES_PER_ROW = MAP_MAX_X / TILE_WIDTH + 1;  // 51: x 0..2000
static_assert(CELLS_PER_X_STEP % TILE_WIDTH == 0 && CELLS_PER_Y_STEP % TILE_ROWS == 0);

// A tile's row of 40 cells is 5 blocks of 8 (in-tile row y, columns 8 b .. 8 b + 7: block 5 y +
// b), whose masks a test reads before the occupancy index.
inline constexpr int32_t MASK_BLOCK_CELLS = 8;
inline constexpr int32_t TILE_ROW_BLOCKS = TILE_WIDTH / MASK_BLOCK_CELLS;  // blocks a tile row
inline constexpr int32_t TILE_BLOCKS = TILE_ROWS * TILE_ROW_BLOCKS;
static_assert(TILE_WIDTH % MASK_BLOCK_CELLS == 0);

// The tiles of the map (x 0..2000, y 0..100).
inline constexpr std::size_t MASK_TILES = std::size_t{TILES_PER_ROW} * (MAP_MAX_Y / TILE_ROWS + 1);

/// The tile of map cell (x, y) (x 0..2000, y 0..100).
inline std::size_t tile_index(int64_t x, int64_t y) {
  return static_cast<std::size_t>(y / TILE_ROWS) * TILES_PER_ROW +
         static_cast<std::size_t>(x / TILE_WIDTH);
}

// Per column offset 0..2047 (from the map's first column or from a tile's), its tile column in
// the high byte and its place within that tile in the low one (optimisation: a load in place of
// a division by the tile's width where a loop divides every cell).
inline constexpr uint32_t TILE_COLUMN_OFFSETS = 2048;
struct tile_columns_t {
  std::array<uint16_t, TILE_COLUMN_OFFSETS> of{};
};
constexpr tile_columns_t make_tile_columns() {
  tile_columns_t columns;
  for (uint32_t x = 0; x < TILE_COLUMN_OFFSETS; ++x) {
    columns.of[x] = static_cast<uint16_t>(x / TILE_WIDTH << 8 | x % TILE_WIDTH);
  }
  return columns;
}
inline constexpr tile_columns_t TILE_COLUMNS = make_tile_columns();
static_assert(MAP_MAX_X < TILE_COLUMN_OFFSETS && TILE_COLUMN_OFFSETS / TILE_WIDTH < 256);

/// The tile column of column offset x (0..2047): x / TILE_WIDTH.
inline uint32_t tile_column_of(uint32_t x) {
  return TILE_COLUMNS.of[x] >> 8;
}

/// The place within its tile of column offset x (0..2047): x % TILE_WIDTH.
inline uint32_t column_in_tile(uint32_t x) {
  return TILE_COLUMNS.of[x] & 0xffu;
}

/// The first block, within its tile, of the tile row of map row y.
inline std::size_t row_first_block(int64_t y) {
  return static_cast<std::size_t>(y % TILE_ROWS * TILE_ROW_BLOCKS);
}

/// The block of a cell of a tile, at x 0..39 and y 0..3 within it.
inline int32_t block_of_cell(int32_t x_in_tile, int32_t y_in_tile) {
  return x_in_tile / MASK_BLOCK_CELLS + TILE_ROW_BLOCKS * y_in_tile;
}

/// The place of the first cell of tile at in a layer of the solid discs' map (x + 2048 y).
inline int64_t tile_corner_cell(int64_t at) {
  return at / TILES_PER_ROW * (int64_t{TILE_ROWS} * SOLID_ROW_STRIDE) +
         at % TILES_PER_ROW * TILE_WIDTH;
}

}  // namespace stplan::core
