// SPDX-License-Identifier: Apache-2.0
// The frontier of the indexed search: a set of node indices as bits, with two summary levels (a
// bit per non-empty word of the level below), so that taking out the smallest member is three
// word scans. The search queues each node at most once, so the smallest member is the node that
// a minimum-first heap of the same members would yield.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "lattice/lattice_dimensions.h"

namespace stplan::core {

struct node_set_t {
  static constexpr std::size_t WORDS = (SIZE_OF_GRAPH + 63) / 64;  // 3779
  static constexpr std::size_t SUMMARY_WORDS = (WORDS + 63) / 64;  // 60
  std::vector<uint64_t> bits;                                      // WORDS words once allocated
  std::array<uint64_t, SUMMARY_WORDS> summary{};
  uint64_t top = 0;
};

/// Makes the set empty and gives it room for every node index; false when memory runs out.
bool allocate_node_set(node_set_t& set);

/// True when the set holds no node.
inline bool node_set_empty(const node_set_t& set) {
  return set.top == 0;
}

/// Adds node to the set when add holds, without a branch (optimisation: whether a new copy is
/// queued follows no pattern a branch predictor finds).
inline void insert_node_if(node_set_t& set, uint32_t node, bool add) {
  const uint64_t bit = uint64_t{add};
  set.bits[node / 64] |= bit << (node % 64);
  set.summary[node / 4096] |= bit << (node / 64 % 64);
  set.top |= bit << (node / 4096);
}

/// Adds node to the set.
inline void insert_node(node_set_t& set, uint32_t node) {
  insert_node_if(set, node, true);
}

/// Removes and returns the smallest member of a non-empty set. Inline, as the search pops once a
/// copy (optimisation).
inline uint32_t pop_smallest_node(node_set_t& set) {
  const auto high = static_cast<uint32_t>(std::countr_zero(set.top));
  const uint32_t word = 64 * high + static_cast<uint32_t>(std::countr_zero(set.summary[high]));
  const uint32_t node = 64 * word + static_cast<uint32_t>(std::countr_zero(set.bits[word]));
  set.bits[word] &= set.bits[word] - 1;
  if (set.bits[word] == 0) {
    set.summary[high] &= set.summary[high] - 1;
    if (set.summary[high] == 0) set.top &= set.top - 1;
  }
  return node;
}

/// Removes the members first .. first + count - 1 (count 1..64) from the set, where present.
void remove_nodes(node_set_t& set, uint32_t first, uint32_t count);

}  // namespace stplan::core
