// SPDX-License-Identifier: Apache-2.0
// The multi-path lattice search: from the start, every node reachable without collision, up to
// ten arrivals (copies) per state, each with its predecessor, in ascending node-index order; no
// cost and no goal test. Ends with "End of loop!".
#pragma once

#include <cstdint>
#include <cstdio>

#include "input/swept_paths.h"
#include "lattice/lattice_records.h"
#include "lattice/problem.h"
#include "occupancy/occupancy_index.h"
#include "occupancy/solid_map.h"
#include "occupancy/swept_positions.h"
#include "queue/binary-heap.h"
#include "search/collision_mode.h"
#include "search/search_tables.h"
#include "support/forms.h"

namespace stplan::core {

// Whether the search runs its fast form, which reads the occupancy index and the swept paths'
// summaries (else the reference form reads the painted bitmap and the point lists). run_search
// chooses by the same rule.
inline constexpr bool SEARCH_READS_INDEX = !USE_REFERENCE_FORMS;

/// Enumerates every node reachable from the problem's start without collision, keeping up to
/// ten arrivals per state, and prints "End of loop!" and an empty line. False when the frontier
/// cannot grow or the search's own tables cannot be allocated. Adds its work to stats when given.
/// The collision test is mode's: the probe test reads the painted bitmap map, the full test the
/// solid discs of solid (which it needs).
bool run_search(const move_tables_t& moves, const swept_path_tables_t& paths, const uint64_t* map,
                BinaryHeap* frontier, search_tables_t& tables, FILE* out = stdout,
                FILE* err = stderr, search_stats_t* stats = nullptr,
                collision_mode_t mode = collision_mode_t::probes,
                const solid_map_t* solid = nullptr, const problem_t& problem = DEFAULT_PROBLEM);

/// run_search over the occupancy index of the map instead of the map and over the summaries of
/// the swept paths instead of the paths, always with the indexed search, keeping the links
/// asked for; false (after a message) also when a class holds more than 32767 moves. The full
/// swept-path test when full_paths (the positions of every move's list) is given, against the
/// solid discs of solid, which reads neither the summaries nor the index (both may then be
/// empty), else the probe test. With layers, the full test paints their map as it reads it
/// instead of reading solid. With extent toward_goal, only the states that can lead to the
/// goal position get arrivals (see goal_reach.h).
bool run_search_indexed(const move_tables_t& moves, const swept_summary_tables_t& paths,
                        const occupancy_index_t& index, BinaryHeap* frontier,
                        search_tables_t& tables, FILE* out = stdout, FILE* err = stderr,
                        search_stats_t* stats = nullptr,
                        kept_links_t kept = kept_links_t::every_node,
                        const swept_positions_tables_t* full_paths = nullptr,
                        const solid_map_t* solid = nullptr,
                        const problem_t& problem = DEFAULT_PROBLEM,
                        solid_layers_t* layers = nullptr,
                        search_extent_t extent = search_extent_t::every_reachable_state);

}  // namespace stplan::core
