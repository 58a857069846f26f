// SPDX-License-Identifier: Apache-2.0
// What the tests that run the reference search by hand share: the default start seeded into the
// search tables and the frontier as the planner seeds it.
#pragma once

#include <gtest/gtest.h>

#include "lattice/fixed_states.h"
#include "lattice/node_index.h"
#include "queue/binary-heap.h"
#include "search/search_tables.h"

namespace stplan::core {

/// Allocates tables and queues the default start in frontier, its virtual predecessor its own,
/// both states with one arrival.
inline void seed_default_start(search_tables_t& tables, BinaryHeap* frontier) {
  ASSERT_TRUE(allocate_search_tables(tables));
  const uint32_t start = node_of_state(START_STATE), pre = node_of_state(PREDECESSOR_STATE);
  tables.frontier_elements[start] = start;
  ASSERT_NE(binary_heap_insert(frontier, &tables.frontier_elements[start]), 0);
  tables.graph_mapping[start] = pre;
  tables.graph_mapping[pre] = pre;
  tables.multiroad_graph_indecies[start / NUM_OF_C] = 1;
  tables.multiroad_graph_indecies[pre / NUM_OF_C] = 1;
}

}  // namespace stplan::core
