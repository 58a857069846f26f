#include "occupancy/probe_times.h"

#include <algorithm>

#include "lattice/lattice_dimensions.h"

probe_times_t probe_times_of(const int32_t* ndata, int32_t size_ndata) {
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

bool probe_times_at(const probe_times_t& times, uint16_t t_offset, time_mask_t& wanted) {
  const int64_t low = lowest_probe_time(times, static_cast<uint16_t>(t_offset * CELLS_PER_T_STEP));
  if (low == INT64_MIN) {
    return false;
  }
  wanted = shifted_up(times.mask, low + 1);
  return true;
}
