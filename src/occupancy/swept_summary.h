// SPDX-License-Identifier: Apache-2.0
// What the collision test reads of a swept path, kept in place of its whole point list.
#pragma once

#include <array>
#include <cstdint>

#include "occupancy/probe_times.h"

namespace stplan::core {

// An arriving move's list is probed by this many of its last points (all of them when it has
// fewer).
inline constexpr int ARRIVING_PROBE_POINTS = 15;

// What the indexed collision test reads of a swept path: its probe times, its first point, and
// its last ARRIVING_PROBE_POINTS points (all of them when it has fewer), the ones probed when it
// is the arriving move.
struct swept_summary_t {
  probe_times_t times{};
  std::array<int32_t, 2> first{};
  int32_t tail_count = 0;
  std::array<int32_t, 3 * ARRIVING_PROBE_POINTS> tail{};
  // The smallest and largest x and y of the tail's points (zero without points).
  int32_t tail_low_x = 0, tail_high_x = 0, tail_low_y = 0, tail_high_y = 0;
  friend bool operator==(const swept_summary_t&, const swept_summary_t&) = default;
};

/// The summary of a swept-path list of count points.
swept_summary_t summarize_swept_path(const int32_t* points, int32_t count);

}  // namespace stplan::core
