// SPDX-License-Identifier: Apache-2.0
// A set of probe times -1..240 as the bits of four words, the form in which the occupancy index
// answers and the collision tests compare.
#pragma once

#include <array>
#include <cstdint>

#include "occupancy/map_cells.h"

namespace stplan::core {

// A set of probe times -1..240 held as bits 0..241 (probe time p is bit p + 1) of four words.
struct time_mask_t {
  std::array<uint64_t, 4> word;
  friend bool operator==(const time_mask_t&, const time_mask_t&) = default;
};

// Probe times -1..240 are bits 0..241 of a time mask.
inline constexpr int32_t MAX_PROBE_SPAN = MAP_MAX_T + 1;  // 241: probe times -1 .. 240

inline constexpr time_mask_t ALL_PROBE_TIMES{
    {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, (uint64_t{1} << (MAX_PROBE_SPAN + 1 - 192)) - 1}};

/// True when the mask holds every probe time -1..240, so that it meets any non-empty set of them.
inline bool holds_every_time(const time_mask_t& mask) {
  return (mask.word[0] & mask.word[1] & mask.word[2]) == ~uint64_t{0} &&
         (mask.word[3] & ((uint64_t{1} << (MAP_MAX_T + 2 - 192)) - 1)) ==
             (uint64_t{1} << (MAP_MAX_T + 2 - 192)) - 1;
}

/// True when the two masks share a time.
inline bool times_meet(const time_mask_t& a, const time_mask_t& b) {
  return ((a.word[0] & b.word[0]) | (a.word[1] & b.word[1]) | (a.word[2] & b.word[2]) |
          (a.word[3] & b.word[3])) != 0;
}

/// The union of two masks, into into.
inline void add_times(time_mask_t& into, const time_mask_t& more) {
  for (int w = 0; w < 4; ++w) into.word[w] |= more.word[w];
}

/// mask shifted towards higher bits by 0 <= shift < 256; bits beyond the fourth word drop out.
time_mask_t shifted_up(const time_mask_t& mask, int64_t shift);

/// mask shifted one bit towards lower bits; bit 0 drops out.
time_mask_t shifted_down_one(const time_mask_t& mask);

}  // namespace stplan::core
