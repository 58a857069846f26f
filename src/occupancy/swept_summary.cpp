// SPDX-License-Identifier: Apache-2.0
#include "occupancy/swept_summary.h"

#include <algorithm>

namespace stplan::core {

// Condenses a list of x, y, t triples into its probe times, first point and last few points with
// their x/y extent; an empty list leaves the first point, tail and extent zero.
swept_summary_t summarize_swept_path(const int32_t* points, int32_t count) {
  swept_summary_t summary;
  summary.times = probe_times_of(points, count);
  if (count > 0) summary.first = {points[0], points[1]};
  summary.tail_count = std::clamp(count, 0, ARRIVING_PROBE_POINTS);
  // With count 20, tail_count is 15, so copying starts at triple 5.
  std::copy_n(points + 3 * (count - summary.tail_count), 3 * summary.tail_count,
              summary.tail.begin());
  for (int32_t j = 0; j < summary.tail_count; ++j) {
    const int32_t x = summary.tail[3 * j], y = summary.tail[3 * j + 1];
    // The first point seeds the extent, since the initial zeros would otherwise count as a point.
    summary.tail_low_x = j == 0 ? x : std::min(summary.tail_low_x, x);
    summary.tail_high_x = j == 0 ? x : std::max(summary.tail_high_x, x);
    summary.tail_low_y = j == 0 ? y : std::min(summary.tail_low_y, y);
    summary.tail_high_y = j == 0 ? y : std::max(summary.tail_high_y, y);
  }
  return summary;
}

}  // namespace stplan::core
