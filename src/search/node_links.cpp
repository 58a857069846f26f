// SPDX-License-Identifier: Apache-2.0
#include "search/node_links.h"

#include <algorithm>

#include "lattice/node_index.h"

namespace stplan::core {

// Stores for each reached node where it was reached from and by which move, in one of two layouts
// fixed here for the whole search. If the largest class has fewer than COMPACT_LINK_MOVES moves,
// one packed word per node holds both, and graph_mapping entries are rebuilt from it after the
// search. Otherwise only the arriving move is kept here, beside predecessors written straight to
// graph_mapping. Call allocate before seed, and fill_graph_mapping once the search has ended.
bool node_links_t::allocate(const move_tables_t& moves, uint32_t* mapping) {
  graph_mapping = mapping;
  std::size_t most = 0;
  for (const auto& table : moves) most = std::max(most, table.size());
  if (most < COMPACT_LINK_MOVES) {
    compact = allocate_zeroed<uint16_t>(SIZE_OF_GRAPH);
    return compact != nullptr;
  }
  arriving = allocate_zeroed<uint16_t>(SIZE_OF_GRAPH);
  return arriving != nullptr;
}

void node_links_t::seed(uint32_t node, int32_t move) {
  // The node keeps a stored 0, so arriving_move gives -1 and predecessor falls back to
  // graph_mapping.
  if (move < 0) return;
  const uint32_t from = graph_mapping[node];
  if (compact) {
    link(node, from, from / V_COEFF, from % NUM_OF_C, move, true);
  } else {
    arriving[node] = static_cast<uint16_t>(move + 1);
  }
}

uint32_t node_links_t::predecessor(const move_tables_t& moves, uint32_t node) const {
  if (!compact || compact[node] == 0) return graph_mapping[node];
  // Class 2, move 5, copy 3 is stored as 8192 + 80 + 3 + 1 = 8276; the 1 comes off before
  // unpacking.
  const compact_link_t link = unpack_compact_link(compact[node]);
  const space_time_connection_t m = moves[link.predecessor_class][link.arriving_move];
  uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
  decode_index(node, &v, &y, &t, &x, &c);
  return encode_index(static_cast<uint16_t>(link.predecessor_class),
                      static_cast<uint16_t>(y - m.dy), static_cast<uint16_t>(t - m.dt),
                      static_cast<uint16_t>(x - m.dx),
                      static_cast<uint16_t>(link.predecessor_copy));
}

// Every node's link, or only where report_path reads them: the goal position's nodes, and the
// chain of the first of them that was reached, in the order it looks for one.
void node_links_t::fill_graph_mapping(const move_tables_t& moves, kept_links_t kept,
                                      const problem_t& problem) const {
  // In the other layout link has already written graph_mapping.
  if (!compact) return;
  if (kept == kept_links_t::every_node) {
    for (uint32_t node = 0; node < SIZE_OF_GRAPH; ++node) {
      if (compact[node] != 0) graph_mapping[node] = predecessor(moves, node);
    }
    return;
  }
  uint32_t first_reached = SIZE_OF_GRAPH;
  const uint32_t start = node_of_state(problem.start);
  for (uint16_t t = 0; t < NUM_OF_T; ++t) {
    for (uint16_t c = 0; c < NUM_OF_C; ++c) {
      const uint32_t goal = encode_index(problem.goal.v, problem.goal.y, t, problem.goal.x, c);
      // An unreached goal node gets its own value back.
      graph_mapping[goal] = predecessor(moves, goal);
      if (first_reached == SIZE_OF_GRAPH && has_arrival(graph_mapping, goal, start)) {
        first_reached = goal;
      }
    }
  }
  // As print_final_path walks it: up to the node that is its own predecessor.
  uint32_t node = first_reached;
  // With no goal node reached, node is still SIZE_OF_GRAPH and the walk is skipped; the step count
  // bounds it should the links form a cycle.
  for (int steps = 0; node < SIZE_OF_GRAPH && steps < SIZE_OF_GRAPH; ++steps) {
    const uint32_t from = predecessor(moves, node);
    graph_mapping[node] = from;
    if (from == node) break;
    node = from;
  }
}

}  // namespace stplan::core
