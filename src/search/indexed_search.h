// The fast form of the search: the same enumeration as the reference search, with per-class
// plans of the moves, per-state masks of the moves with room, an occupancy index in place of
// the map, and a bit set as the frontier.
#pragma once

#include <cstdint>
#include <cstdio>

#include "input/swept_paths.h"
#include "lattice/lattice_records.h"
#include "occupancy/occupancy_index.h"
#include "queue/binary-heap.h"
#include "search/search_tables.h"

/// True when every class holds at most 32767 moves, which the indexed search numbers in 16 bits.
bool fits_indexed_search(const move_tables_t& moves);

/// Runs the search from whatever the frontier holds (the start) with the fast forms, adding its
/// work to stats. It reads the given index, or else one it builds from map before its first
/// probe. Without count_tests it skips the copies and tests that cannot lead to an arrival, and
/// its counters leave them out. It leaves the links of graph_mapping that kept asks for.
/// False (after a message) when memory runs out.
bool search_indexed(const move_tables_t& moves, const swept_summary_tables_t& paths,
                    const occupancy_index_t* given_index, const uint64_t* map, BinaryHeap* frontier,
                    search_tables_t& tables, FILE* out, FILE* err, bool count_tests,
                    kept_links_t kept, search_stats_t& stats);
