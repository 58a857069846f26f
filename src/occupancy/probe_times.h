// SPDX-License-Identifier: Apache-2.0
// The times at which the collision test probes for a move: the times of its swept points,
// relative to the first of them, placed at the time of the node it starts from.
#pragma once

#include <cstdint>

#include "lattice/lattice_dimensions.h"
#include "occupancy/time_mask.h"

namespace stplan::core {

// The times of a swept path's points relative to the first (smallest) of them.
struct probe_times_t {
  int32_t count;     // points in the list
  int32_t first;     // smallest t
  int64_t span;      // largest t minus smallest
  time_mask_t mask;  // bit t - first for each point's t (empty when span exceeds 241)
  friend bool operator==(const probe_times_t&, const probe_times_t&) = default;
};

/// The probe times of a swept-path list of size_ndata points.
probe_times_t probe_times_of(const int32_t* ndata, int32_t size_ndata);

/// probe_times_of point by point into the mask in memory; the reference it is checked against.
probe_times_t probe_times_of_reference(const int32_t* ndata, int32_t size_ndata);

/// Lowest probe time of a move started at time cell T, or INT64_MIN when the move's times cannot
/// all lie within -1..240 (so every probe position is blocked at one of them). Inline, as the
/// full test asks it once a test.
inline int64_t lowest_probe_time(int64_t first, int64_t span, int64_t T) {
  if (span > MAX_PROBE_SPAN) return INT64_MIN;
  const int64_t low = T + first;
  if (low < -1 || low + span > MAP_MAX_T) return INT64_MIN;
  return low;
}
inline int64_t lowest_probe_time(const probe_times_t& times, int64_t T) {
  return lowest_probe_time(times.first, times.span, T);
}

/// The probe times of a move with the given times started at lattice t_offset, as a time mask,
/// into wanted; false when one of them lies outside -1..240, where every probe is blocked.
bool probe_times_at(const probe_times_t& times, uint16_t t_offset, time_mask_t& wanted);

}  // namespace stplan::core
