// SPDX-License-Identifier: Apache-2.0
#include "occupancy/map_cells.h"

namespace stplan::core {

int32_t encode_mapdata(int32_t x, int32_t y, int32_t t) {
  if (x < 0 || x > MAP_MAX_X || y < 0 || y > MAP_MAX_Y || t > MAP_MAX_T || t < MAP_MIN_T) {
    return -1;
  }
  // Below t = 0 an inside point can still encode negative: (0, 0, -1) gives -200000, while (0,
  // 100, -1) gives 0.
  return x + MAP_ROW_STRIDE * y + MAP_LAYER_STRIDE * t;
}

int32_t encode_mapdata_wide(int64_t x, int64_t y, int64_t t) {
  // Tested before narrowing, since an x of 2^32 would otherwise wrap to column 0.
  if (x < 0 || x > MAP_MAX_X || y < 0 || y > MAP_MAX_Y || t > MAP_MAX_T || t < MAP_MIN_T) {
    return -1;
  }
  return encode_mapdata(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(t));
}

void decode_mapdata(int32_t index, int32_t* x, int32_t* y, int32_t* t) {
  *t = index / MAP_LAYER_STRIDE;
  // Remainders stay below the strides, so index 2000 decodes to (0, 1, 0), not (2000, 0, 0).
  const int32_t rest = index % MAP_LAYER_STRIDE;
  *y = rest / MAP_ROW_STRIDE;
  *x = rest % MAP_ROW_STRIDE;
}

}  // namespace stplan::core
