// SPDX-License-Identifier: Apache-2.0
#include "search/search_tables.h"

namespace stplan::core {

// Sets up the search's per-node and per-state tables and sums its work counters. Zero filling
// matters: it marks every node as without arrival and starts each state's copies at 0.
bool allocate_search_tables(search_tables_t& tables) {
  tables.graph_mapping = allocate_zeroed<uint32_t>(SIZE_OF_GRAPH);
  tables.multiroad_graph_indecies = allocate_zeroed<uint8_t>(NUM_OF_STATES);
  tables.frontier_elements = allocate_zeroed<uint32_t>(SIZE_OF_GRAPH);
  // All three are requested before any is checked.
  return tables.graph_mapping && tables.multiroad_graph_indecies && tables.frontier_elements;
}

void add_stats(search_stats_t& into, const search_stats_t& more) {
  into.nodes_expanded += more.nodes_expanded;
  into.moves_tried += more.moves_tried;
  into.collision_tests += more.collision_tests;
  into.probes += more.probes;
  into.lost_arriving_moves += more.lost_arriving_moves;
}

}  // namespace stplan::core
