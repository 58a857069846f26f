// SPDX-License-Identifier: Apache-2.0
// The fast form of the search: the same enumeration as the reference search, with per-class
// plans of the moves, per-state masks of the moves with room, an occupancy index in place of the
// map, and a node set as the frontier.
//
// Invariants that the fast form rests on:
// - Each node is queued at most once (a copy is made once, by the arrival that takes it), so
//   taking the smallest node index out of a set is the order of a minimum-first heap.
// - Arrival counters only grow: the moves found with room at their targets for one copy of a
//   state include all that have room for a later copy (each is checked again before its test).
// - The verdict of the collision test is the AND of a part shared by the copies of a state (the
//   new move's first point free at its probe times) and a part of the copy (its arriving move's
//   probe positions free then), so the first is found once per state and move.
// - A copy's arriving move is the first move of its class equal to the one taken, which is what
//   the reference's scan finds; its summary is that move's.
// - A copy's probe verdicts depend on its state and arriving move alone (the union is the
//   arriving move's at the state's x and y, the rest is the state's), so a copy that follows one
//   of the same state and arriving move passes exactly the moves that passed for it, and only
//   the targets' room is checked.
// - A probe position off the map blocks every time, so a copy whose arriving move probes off the
//   map passes only moves without points, and where its class has none it is never queued.
// - With the full test a move's verdict depends on the state alone (every point of its swept
//   path at the node, no arriving move), so it is found once per state and move, by the state's
//   first copy, which tests every move with room (the room alone then keeps it); the arriving
//   move is still looked up (a copy without one is not expanded). A move whose swept path leaves
//   the map from a place is out of that place's masks, and a copy of a state with no move left
//   in them can pass none, so it is not queued. A move into a state whose counter is full before
//   the loop (one that cannot lead to the goal) can never arrive, so the full test's masks leave
//   it out where its target's x, y or t holds no state with room.
// - Room only shrinks, so a state whose copy leaves no room is marked, and its later copies end
//   before their link is read (a queued copy was linked by an arrival: its move is there); its
//   copies queued by then are taken out of the frontier, as their pops would do nothing.
// - The work counters count this form's own work; they never change what it does.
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
#include "search/search_tables.h"

namespace stplan::core {

/// True when every class holds at most 32767 moves, which the indexed search numbers in 16 bits.
bool fits_indexed_search(const move_tables_t& moves);

/// Runs the search from whatever the frontier holds (the start) with the fast forms over the
/// index, adding its work to stats, and leaves the links of graph_mapping that kept asks for
/// (for the report: those of the problem's goal position and of the first one's chain).
/// The full swept-path test when full_paths is given (the positions of every move's list, tested
/// against the solid discs of solid, which must then be given; the summaries and the index are
/// then not read, and may be empty), else the probe test over the summaries and the index.
/// With layers, the full test reads its map instead of solid, painted a layer at a time as the
/// states whose moves read a layer are first expanded (the same verdicts as with the whole map).
/// With extent toward_goal, only the states that can lead to the problem's goal position are
/// reached (when that can be told in one pass; else every state).
/// False (after a message) when memory runs out.
bool search_indexed(const move_tables_t& moves, const swept_summary_tables_t& paths,
                    const swept_positions_tables_t* full_paths, const occupancy_index_t& index,
                    BinaryHeap* frontier, search_tables_t& tables, FILE* out, FILE* err,
                    kept_links_t kept, search_stats_t& stats, const solid_map_t* solid = nullptr,
                    const problem_t& problem = DEFAULT_PROBLEM, solid_layers_t* layers = nullptr,
                    search_extent_t extent = search_extent_t::every_reachable_state);

}  // namespace stplan::core
