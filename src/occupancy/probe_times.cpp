// SPDX-License-Identifier: Apache-2.0
#include "occupancy/probe_times.h"

#include <algorithm>
#include <utility>

#include "lattice/lattice_dimensions.h"
#include "support/forms.h"

namespace stplan::core {

probe_times_t probe_times_of_reference(const int32_t* ndata, int32_t size_ndata) {
  probe_times_t times{.count = std::max(size_ndata, 0), .first = 0, .span = 0, .mask = {}};
  if (size_ndata <= 0) {
    return times;
  }
  int32_t low = ndata[2];
  int32_t high = ndata[2];
  for (int32_t i = 1; i < size_ndata; ++i) {
    low = std::min(low, ndata[3 * i + 2]);
    high = std::max(high, ndata[3 * i + 2]);
  }
  times.first = low;
  times.span = int64_t{high} - low;
  if (times.span <= MAX_PROBE_SPAN) {
    for (int32_t i = 0; i < size_ndata; ++i) {
      const int32_t bit = ndata[3 * i + 2] - low;
      times.mask.word[bit / 64] |= uint64_t{1} << (bit % 64);
    }
  }
  return times;
}

namespace {

// The smallest and largest time of a list of count > 0 points. Optimisation: the lists come in
// time order, and a pass that checks the order finds them as the first and the last, a point at
// a time. (A plain minimum and maximum the compiler reads four times at a time with vector loads,
// which the stores of the list, just written by the reader, cannot forward to: the loads wait.)
std::pair<int32_t, int32_t> time_extent(const int32_t* points, int32_t count) {
  int32_t i = 1;
  while (i < count && points[3 * i + 2] >= points[3 * i - 1]) ++i;
  if (i == count) return {points[2], points[3 * count - 1]};
  int32_t low = points[2];
  int32_t high = points[2];
  for (i = 1; i < count; ++i) {
    low = std::min(low, points[3 * i + 2]);
    high = std::max(high, points[3 * i + 2]);
  }
  return {low, high};
}

}  // namespace

probe_times_t probe_times_of(const int32_t* ndata, int32_t size_ndata) {
  if (USE_REFERENCE_FORMS) return probe_times_of_reference(ndata, size_ndata);
  probe_times_t times{.count = std::max(size_ndata, 0), .first = 0, .span = 0, .mask = {}};
  if (size_ndata <= 0) return times;
  const auto [low, high] = time_extent(ndata, size_ndata);
  times.first = low;
  times.span = int64_t{high} - low;
  if (times.span > MAX_PROBE_SPAN) return times;
  // Optimisation: the bits of one word gathered in a register, and the word stored when a time
  // falls in another (in a list in time order, once a word): a store to the mask for each point
  // would wait on the one before.
  uint32_t at = 0;  // the word of the bits gathered
  uint64_t bits = 0;
  for (int32_t i = 0; i < size_ndata; ++i) {
    const auto bit = static_cast<uint32_t>(ndata[3 * i + 2] - low);  // 0..241
    if (bit / 64 != at) {
      times.mask.word[at] |= bits;
      bits = 0;
      at = bit / 64;
    }
    bits |= uint64_t{1} << (bit % 64);
  }
  times.mask.word[at] |= bits;
  return times;
}

bool probe_times_at(const probe_times_t& times, uint16_t t_offset, time_mask_t& wanted) {
  const int64_t low = lowest_probe_time(times, static_cast<uint16_t>(t_offset * CELLS_PER_T_STEP));
  if (low == INT64_MIN) {
    return false;
  }
  wanted = shifted_up(times.mask, low + 1);
  return true;
}

}  // namespace stplan::core
