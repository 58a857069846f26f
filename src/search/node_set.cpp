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

namespace {

// Clears the bits of word word in cleared, keeping the summaries of the words left empty.
void clear_bits(node_set_t& set, uint32_t word, uint64_t cleared) {
  set.bits[word] &= ~cleared;
  if (set.bits[word] != 0) return;
  const uint32_t high = word / 64;
  set.summary[high] &= ~(uint64_t{1} << (word % 64));
  if (set.summary[high] == 0) set.top &= ~(uint64_t{1} << high);
}

}  // namespace

void remove_nodes(node_set_t& set, uint32_t first, uint32_t count) {
  const uint32_t word = first / 64, shift = first % 64;
  // The members as bits from first's: those in its word, then those past its end.
  const uint64_t members = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
  clear_bits(set, word, members << shift);
  if (shift != 0 && shift + count > 64) clear_bits(set, word + 1, members >> (64 - shift));
}

}  // namespace stplan::core
