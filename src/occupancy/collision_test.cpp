// SPDX-License-Identifier: Apache-2.0
#include "occupancy/collision_test.h"

#include <algorithm>
#include <bit>

#include "lattice/lattice_dimensions.h"
#include "occupancy/map_cells.h"
#include "occupancy/swept_summary.h"

namespace stplan::core {

// Decides whether a move placed at a lattice node is free, by testing a few positions at the times
// of the new move's swept points. The positions are the tail of the arriving move and the new
// move's first point. One form walks a mask of distinct times over the bitmap, one reads the
// bitmap point by point and counts its reads, and one intersects time masks from an occupancy
// index. They share no state, and a set bit or a rejected position or time means not free.
bool is_freeway(const uint64_t* map, const int32_t* odata, int32_t size_odata, const int32_t* ndata,
                int32_t size_ndata, uint16_t x_offset, uint16_t y_offset, uint16_t t_offset) {
  // An empty move is free; returning here also keeps ndata[0] below from being read.
  if (size_ndata <= 0) {
    return true;
  }
  // The products wrap at 16 bits; lattice offsets stay far below that, x 25 giving cell 2000.
  const int64_t X = static_cast<uint16_t>(x_offset * CELLS_PER_X_STEP);
  const int64_t Y = static_cast<uint16_t>(y_offset * CELLS_PER_Y_STEP);
  const int64_t T = static_cast<uint16_t>(t_offset * CELLS_PER_T_STEP);

  // Every position is probed at the same times, so each distinct time is probed once.
  const probe_times_t times = probe_times_of(ndata, size_ndata);
  const int64_t low = lowest_probe_time(times, T);
  if (low == INT64_MIN) {
    return false;
  }
  auto position_free = [&](int64_t x, int64_t y) {
    // Checked per axis, because an x past its row would otherwise alias a cell of another row.
    if (x < 0 || x > MAP_MAX_X || y < 0 || y > MAP_MAX_Y) return false;
    const int64_t base = x + int64_t{MAP_ROW_STRIDE} * y;
    for (int w = 0; w < 4; ++w) {
      // Each pass clears the lowest set bit; bit 3 of word 1 stands for time low + 67.
      for (uint64_t bits = times.mask.word[w]; bits != 0; bits &= bits - 1) {
        const int64_t probe_t = low + 64 * w + std::countr_zero(bits);
        const int64_t index = base + int64_t{MAP_LAYER_STRIDE} * probe_t;
        if (index < 0 || get_bit(map, static_cast<uint64_t>(index))) return false;
      }
    }
    return true;
  };

  // With 20 arriving points and a limit of 15, j runs from 5 to 19; a size of zero or less skips
  // the loop.
  const int32_t arriving_count = std::clamp(size_odata, 0, ARRIVING_PROBE_POINTS);
  for (int32_t j = size_odata - arriving_count; j < size_odata; ++j) {
    if (!position_free(X + odata[3 * j], Y + odata[3 * j + 1])) return false;
  }
  return position_free(X + ndata[0], Y + ndata[1]);
}

bool is_freeway_reference(const uint64_t* map, const int32_t* odata, int32_t size_odata,
                          const int32_t* ndata, int32_t size_ndata, uint16_t x_offset,
                          uint16_t y_offset, uint16_t t_offset, uint64_t* probes) {
  const int64_t X = static_cast<uint16_t>(x_offset * CELLS_PER_X_STEP);
  const int64_t Y = static_cast<uint16_t>(y_offset * CELLS_PER_Y_STEP);
  const int64_t T = static_cast<uint16_t>(t_offset * CELLS_PER_T_STEP);

  // The probe positions: the arriving move's last 15 points (all of them when it has fewer),
  // then the new move's first point.
  const int32_t arriving_count = std::clamp(size_odata, 0, ARRIVING_PROBE_POINTS);
  const int32_t first_arriving = size_odata - arriving_count;

  // Counts only bits really read, so the total depends on the loop order and the early exits.
  uint64_t made = 0;
  const bool free = [&] {
    for (int32_t i = 0; i < size_ndata; ++i) {
      const int64_t probe_t = T + ndata[3 * i + 2];
      for (int32_t j = first_arriving; j < size_odata; ++j) {
        const int32_t index = encode_mapdata_wide(X + odata[3 * j], Y + odata[3 * j + 1], probe_t);
        if (index < 0) return false;
        ++made;
        if (get_bit(map, static_cast<uint64_t>(index))) return false;
      }
      const int32_t index = encode_mapdata_wide(X + ndata[0], Y + ndata[1], probe_t);
      if (index < 0) return false;
      ++made;
      if (get_bit(map, static_cast<uint64_t>(index))) return false;
    }
    return true;
  }();
  if (probes != nullptr) *probes += made;
  return free;
}

bool is_freeway_indexed(const occupancy_index_t& index, const time_mask_t& arriving,
                        const probe_times_t& times, const int32_t* ndata, uint16_t x_offset,
                        uint16_t y_offset, uint16_t t_offset, uint64_t* probes) {
  // Must precede the read of ndata[0].
  if (times.count == 0) {
    return true;
  }
  time_mask_t wanted{};
  if (!probe_times_at(times, t_offset, wanted)) {
    return false;
  }
  const int64_t X = static_cast<uint16_t>(x_offset * CELLS_PER_X_STEP);
  const int64_t Y = static_cast<uint16_t>(y_offset * CELLS_PER_Y_STEP);
  const time_mask_t blocked = blocked_times(index, X + ndata[0], Y + ndata[1]);
  if (probes != nullptr) ++*probes;
  // Arriving must already hold the blocked times of the arriving positions, on the same time scale
  // as wanted; one shared bit is a collision.
  return !times_meet(arriving, wanted) && !times_meet(blocked, wanted);
}

}  // namespace stplan::core
