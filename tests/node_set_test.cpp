// SPDX-License-Identifier: Apache-2.0
// The search's frontier against an ordered set of the same members: inserts, removals of runs
// of nodes (within a word, across two, whole words, at the ends of the node range) and pops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>

#include "search/node_set.h"

using namespace stplan::core;

namespace {

// Pops every member of both and expects the same nodes in the same order.
void expect_same_pops(node_set_t& set, std::set<uint32_t>& reference) {
  while (!reference.empty()) {
    ASSERT_FALSE(node_set_empty(set));
    ASSERT_EQ(pop_smallest_node(set), *reference.begin());
    reference.erase(reference.begin());
  }
  EXPECT_TRUE(node_set_empty(set));
}

TEST(NodeSet, RemovingRunsOfNodesLeavesWhatAnOrderedSetLeaves) {
  std::mt19937 rng(41);
  constexpr uint32_t LAST = SIZE_OF_GRAPH - 1;
  for (int round = 0; round < 200; ++round) {
    node_set_t set;
    ASSERT_TRUE(allocate_node_set(set));
    std::set<uint32_t> reference;
    // Members bunched about a few places (as the copies of neighbouring states are), the first
    // and last nodes among them now and then.
    const uint32_t centre = rng() % SIZE_OF_GRAPH;
    for (int i = 0; i < 300; ++i) {
      uint32_t node = (centre + rng() % 9000) % SIZE_OF_GRAPH;
      if (rng() % 50 == 0) node = rng() % 2 == 0 ? 0 : LAST;
      insert_node(set, node);
      reference.insert(node);
    }
    for (int i = 0; i < 60; ++i) {
      const uint32_t count = rng() % 8 == 0 ? 64 : 1 + rng() % 64;
      uint32_t first = (centre + rng() % 9000) % SIZE_OF_GRAPH;
      if (rng() % 10 == 0) first = 64 * (first / 64) + 64 - count / 2;  // across a word's end
      if (rng() % 20 == 0) first = 0;
      first = std::min(first, SIZE_OF_GRAPH - count);
      remove_nodes(set, first, count);
      reference.erase(reference.lower_bound(first), reference.lower_bound(first + count));
      // Now and then a pop between the removals, so that the summaries are read meanwhile.
      if (rng() % 4 == 0 && !reference.empty()) {
        ASSERT_EQ(pop_smallest_node(set), *reference.begin()) << "round " << round;
        reference.erase(reference.begin());
      }
    }
    expect_same_pops(set, reference);
  }
}

// Removing the only members of a word, and of a summary word, empties the set; removing nodes
// that are not members changes nothing.
TEST(NodeSet, RemovingTheLastMembersEmptiesTheSet) {
  node_set_t set;
  ASSERT_TRUE(allocate_node_set(set));
  insert_node(set, 4100);
  insert_node(set, 4109);
  remove_nodes(set, 4000, 10);  // none of them
  EXPECT_FALSE(node_set_empty(set));
  remove_nodes(set, 4100, 10);
  EXPECT_TRUE(node_set_empty(set));
  insert_node(set, 63);
  insert_node(set, 64);
  insert_node(set, 200);
  remove_nodes(set, 60, 10);  // across the end of word 0
  EXPECT_EQ(pop_smallest_node(set), 200u);
  EXPECT_TRUE(node_set_empty(set));
}

}  // namespace
