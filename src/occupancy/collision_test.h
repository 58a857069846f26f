// SPDX-License-Identifier: Apache-2.0
// The swept-path collision test: may a move start at a node, given the move that arrived there?
// It probes 16 positions (the arriving move's last 15 points and the new move's first point,
// all placed at the node) at each time of the new move's points; an occupied or off-map probe
// blocks the move. The forms: probe by probe on the bitmap (the reference), on the bitmap with
// each distinct time probed once, and on the occupancy index.
#pragma once

#include <cstdint>

#include "occupancy/occupancy_index.h"
#include "occupancy/probe_times.h"
#include "occupancy/time_mask.h"

namespace stplan::core {

/// True when the move with swept points ndata may start at lattice (x_offset, y_offset,
/// t_offset): 16 positions (the arriving move's last 15 points and the new move's first) probed
/// at each time of the new move; an occupied or off-map probe blocks it.
bool is_freeway(const uint64_t* map, const int32_t* odata, int32_t size_odata, const int32_t* ndata,
                int32_t size_ndata, uint16_t x_offset, uint16_t y_offset, uint16_t t_offset);

/// is_freeway probe by probe: each of the 16 positions at each point's time in turn, stopping at
/// the first blocked probe. When probes is given, the number of bits read is added to it.
bool is_freeway_reference(const uint64_t* map, const int32_t* odata, int32_t size_odata,
                          const int32_t* ndata, int32_t size_ndata, uint16_t x_offset,
                          uint16_t y_offset, uint16_t t_offset, uint64_t* probes = nullptr);

/// is_freeway from the index: arriving is arriving_blocked_times of the arriving move at this
/// node and times is probe_times_of the new move's list ndata.
bool is_freeway_indexed(const occupancy_index_t& index, const time_mask_t& arriving,
                        const probe_times_t& times, const int32_t* ndata, uint16_t x_offset,
                        uint16_t y_offset, uint16_t t_offset, uint64_t* probes = nullptr);

}  // namespace stplan::core
