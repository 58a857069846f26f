// SPDX-License-Identifier: Apache-2.0
#include "search/node_set.h"

#include <bit>
#include <new>

namespace stplan::core {

bool allocate_node_set(node_set_t& set) {
  try {
    set.bits.assign(node_set_t::WORDS, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  set.summary.fill(0);
  set.top = 0;
  return true;
}

uint32_t pop_smallest_node(node_set_t& set) {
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

}  // namespace stplan::core
