// SPDX-License-Identifier: Apache-2.0
// The multi-path search in its straightforward form, against which the indexed search is
// checked: the frontier a binary heap, the arriving move found by a scan, the neighbour by
// decoding and encoding, and the collision test probe by probe on the bitmap.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lattice/lattice_records.h"
#include "occupancy/solid_map.h"
#include "queue/binary-heap.h"
#include "search/collision_mode.h"
#include "search/search_tables.h"

namespace stplan::core {

/// Runs the search from whatever the frontier holds (the seeded start) until it is empty, with
/// the collision test of mode (the probe test on the painted bitmap map, the full test on the
/// solid discs of solid, which it then needs), adding its work to stats. False (after a
/// message) when the frontier cannot grow.
bool search_reference(const move_tables_t& moves, const swept_path_tables_t& paths,
                      const uint64_t* map, collision_mode_t mode, BinaryHeap* frontier,
                      search_tables_t& tables, FILE* out, FILE* err, search_stats_t& stats,
                      const solid_map_t* solid = nullptr);

}  // namespace stplan::core
