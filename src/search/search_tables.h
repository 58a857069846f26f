// SPDX-License-Identifier: Apache-2.0
// The per-node tables of the multi-path search, its frontier and its work counters.
#pragma once

#include <cstdint>
#include <memory>

#include "lattice/lattice_dimensions.h"
#include "queue/binary-heap.h"
#include "support/zeroed_array.h"

namespace stplan::core {

// Per-node tables of the search.
struct search_tables_t {
  // Predecessor of each node; 0 means no arrival, and the virtual predecessor is its own.
  zeroed_array_t<uint32_t> graph_mapping;
  // Accepted arrivals (copies) per state index, 0..10.
  zeroed_array_t<uint8_t> multiroad_graph_indecies;
  // Storage of the frontier elements: each node is queued at most once, so node n's element is
  // slot n, holding n.
  zeroed_array_t<uint32_t> frontier_elements;
};

/// True when node has an arrival: a predecessor other than 0, or it is the start (node start),
/// whose virtual predecessor may be node 0 itself.
inline bool has_arrival(const uint32_t* graph_mapping, uint32_t node, uint32_t start) {
  return graph_mapping[node] != 0 || node == start;
}

/// Allocates zero-filled search tables; false when memory runs out.
bool allocate_search_tables(search_tables_t& tables);

struct heap_deleter {
  void operator()(BinaryHeap* heap) const { binary_heap_free(heap); }
};
using frontier_ptr = std::unique_ptr<BinaryHeap, heap_deleter>;

// Work counters of one search, for measuring it.
struct search_stats_t {
  uint64_t nodes_expanded = 0;   // copies whose moves were tried
  uint64_t moves_tried = 0;      // moves taken from the tables of expanded copies
  uint64_t collision_tests = 0;  // moves that reached the collision test
  uint64_t probes = 0;           // bitmap bits read, or index entries read by the indexed test
  // Copies passed over because their arriving move was not found, each told on the console
  // with LOST_ARRIVING_MOVE_TEXT.
  uint64_t lost_arriving_moves = 0;
};

// What the search writes on its console for each copy whose arriving move was not found.
inline constexpr const char* LOST_ARRIVING_MOVE_TEXT = "BUG: last move was not found!\n";

/// Adds the counters of more to into.
void add_stats(search_stats_t& into, const search_stats_t& more);

// Which links of graph_mapping a search leaves filled in: every node's, or only those that
// report_path reads (the goal position's nodes and the chain of the first of them reached),
// which spares the pages of all the others.
enum class kept_links_t { every_node, for_report };

// How much of the lattice a search enumerates: every state it can reach, or only those from
// which the moves can lead to the goal position (see goal_reach.h), which leaves the same links
// at the goal position's nodes and their chains, so the same report and verdict; the arrival
// counters of the states left out stay 0.
enum class search_extent_t { every_reachable_state, toward_goal };

}  // namespace stplan::core
