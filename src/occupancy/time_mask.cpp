// SPDX-License-Identifier: Apache-2.0
#include "occupancy/time_mask.h"

namespace stplan::core {

time_mask_t shifted_up(const time_mask_t& mask, int64_t shift) {
  // Four zero words below the mask give every word a lower neighbour.
  const uint64_t padded[8] = {0, 0, 0, 0, mask.word[0], mask.word[1], mask.word[2], mask.word[3]};
  const auto words = static_cast<int>(shift / 64);
  const auto bits = static_cast<int>(shift % 64);
  time_mask_t result{};
  for (int w = 0; w < 4; ++w) {
    const uint64_t high = padded[4 + w - words];
    const uint64_t low = padded[3 + w - words];
    // Two shifts, so that a shift by 0 moves in nothing from the lower word.
    result.word[w] = (high << bits) | ((low >> 1) >> (63 - bits));
  }
  return result;
}

time_mask_t shifted_down_one(const time_mask_t& mask) {
  time_mask_t result{};
  for (int w = 0; w < 4; ++w) {
    result.word[w] = mask.word[w] >> 1;
    if (w < 3) result.word[w] |= mask.word[w + 1] << 63;
  }
  return result;
}

}  // namespace stplan::core
