// SPDX-License-Identifier: Apache-2.0
// Collision cells and the occupancy bitmap: one bit per cell index x + 2000 y + 200000 t, and -1
// for a point outside the map.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lattice/lattice_dimensions.h"

namespace stplan::core {

// Occupancy map extent (inclusive) and strides of the cell index x + 2000 y + 200000 t. The strides
// are 2000 and 2000 * 100, so column 2000 shares its cells with column 0 of the next row, and row
// 100 with row 0 of the next time layer.
inline constexpr int32_t MAP_MAX_X = (NUM_OF_X - 1) * CELLS_PER_X_STEP;  // 2000
inline constexpr int32_t MAP_MAX_Y = (NUM_OF_Y - 1) * CELLS_PER_Y_STEP;  // 100
inline constexpr int32_t MAP_MAX_T = (NUM_OF_T - 1) * CELLS_PER_T_STEP;  // 240
inline constexpr int32_t MAP_ROW_STRIDE = MAP_MAX_X;
inline constexpr int32_t MAP_LAYER_STRIDE = MAP_MAX_X * MAP_MAX_Y;
inline constexpr int32_t SIZE_OF_MAP = 53948400;  // bits held; the highest cell index is 48202000
inline constexpr std::size_t MAP_WORDS = (SIZE_OF_MAP + 63) / 64;  // 842944 words of 64 bits

// Below this time 200000 * t no longer fits 32 bits; such points are outside. Division truncates
// toward zero, so this is the smallest t whose product still fits.
inline constexpr int32_t MAP_MIN_T = INT32_MIN / MAP_LAYER_STRIDE;  // -10737
static_assert(MAP_MIN_T == -10737 && int64_t{MAP_MIN_T} * MAP_LAYER_STRIDE >= INT32_MIN);

/// Cell index of (x, y, t), or -1 when the point is outside the map.
int32_t encode_mapdata(int32_t x, int32_t y, int32_t t);

/// Cell index of a point given in 64-bit coordinates (sums of offsets), or -1 when outside.
int32_t encode_mapdata_wide(int64_t x, int64_t y, int64_t t);

/// Canonical coordinates of a cell index.
void decode_mapdata(int32_t index, int32_t* x, int32_t* y, int32_t* t);

/// True when the bit of bit_index is set.
inline bool get_bit(const uint64_t* map, uint64_t bit_index) {
  return ((map[bit_index / 64] >> (bit_index % 64)) & 1u) != 0;
}

/// Sets the bit of bit_index.
inline void write_bit(uint64_t* map, uint64_t bit_index) {
  map[bit_index / 64] |= uint64_t{1} << (bit_index % 64);
}

}  // namespace stplan::core
