// SPDX-License-Identifier: Apache-2.0
#include "occupancy/probe_times.h"

#include <algorithm>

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

// The mask of a list of count > 0 points whose times lie within MAX_PROBE_SPAN from the first
// time up: the bits of one word gathered in a register, and the word stored when a time falls in
// another (a store to the mask for each point would wait on the one before; in a list in time
// order, as they come, that is once a word). The first time is then the smallest and the span
// the highest bit. False, with times left as they were, at the first time outside that range.
bool times_above_first_of(const int32_t* points, int32_t count, probe_times_t& times) {
  const int64_t low = points[2];
  time_mask_t mask{};
  uint64_t at = 0;  // the word of the bits gathered
  uint64_t bits = 0;
  for (int32_t i = 0; i < count; ++i) {
    const auto bit = static_cast<uint64_t>(points[3 * i + 2] - low);
    if (bit > MAX_PROBE_SPAN) return false;
    if (bit / 64 != at) {
      mask.word[at] |= bits;
      bits = 0;
      at = bit / 64;
    }
    bits |= uint64_t{1} << (bit % 64);
  }
  mask.word[at] |= bits;
  int32_t top = 3;
  while (mask.word[top] == 0) --top;  // the first time's bit is set
  times.first = static_cast<int32_t>(low);
  times.span = 64 * top + 63 - __builtin_clzll(mask.word[top]);
  times.mask = mask;
  return true;
}

}  // namespace

probe_times_t probe_times_of(const int32_t* ndata, int32_t size_ndata) {
  if (USE_REFERENCE_FORMS) return probe_times_of_reference(ndata, size_ndata);
  // Optimisation: a list's first time is most often its smallest (they come in time order), and
  // then one pass gathers the mask, which gives the span; any other list takes the reference's
  // two passes.
  probe_times_t times{.count = std::max(size_ndata, 0), .first = 0, .span = 0, .mask = {}};
  if (size_ndata <= 0) return times;
  if (times_above_first_of(ndata, size_ndata, times)) return times;
  return probe_times_of_reference(ndata, size_ndata);
}

bool probe_times_at(const probe_times_t& times, uint16_t t_offset, time_mask_t& wanted) {
  const int64_t low = lowest_probe_time(times, static_cast<uint16_t>(t_offset * CELLS_PER_T_STEP));
  if (low == INT64_MIN) {
    return false;
  }
  // Bit 0 stands for time -1, hence the 1: with low 9, mask bit 0 moves to bit 10.
  wanted = shifted_up(times.mask, low + 1);
  return true;
}

}  // namespace stplan::core
