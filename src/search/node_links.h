// SPDX-License-Identifier: Apache-2.0
// The links of the indexed search's accepted copies: each one's predecessor and arriving move.
// When every class holds fewer than 255 moves, both fit one 16-bit word a node (a compact link,
// from which the predecessor follows, since the arriving move is the first move of its class
// equal to the one taken and so makes the same changes); graph_mapping is filled in from them
// when the search ends. Otherwise the search writes graph_mapping itself and keeps the arriving
// moves, plus one, beside it. Pages of nodes never reached are never touched.
#pragma once

#include <cstdint>

#include "lattice/lattice_dimensions.h"
#include "lattice/lattice_records.h"
#include "lattice/problem.h"
#include "search/search_tables.h"
#include "support/zeroed_array.h"

namespace stplan::core {

// A compact link, stored plus one (0: none) as class << 12 | move << 4 | copy.
struct compact_link_t {
  uint32_t predecessor_class;  // 0..4
  uint32_t arriving_move;      // 0..254
  uint32_t predecessor_copy;   // 0..9
};

inline constexpr uint32_t LINK_COPY_BITS = 4;  // copies 0..9
inline constexpr uint32_t LINK_MOVE_BITS = 8;  // moves 0..254
inline constexpr uint32_t LINK_MOVE_SHIFT = LINK_COPY_BITS;
inline constexpr uint32_t LINK_CLASS_SHIFT = LINK_COPY_BITS + LINK_MOVE_BITS;
inline constexpr uint32_t LINK_COPY_MASK = (1u << LINK_COPY_BITS) - 1;
inline constexpr uint32_t LINK_MOVE_MASK = (1u << LINK_MOVE_BITS) - 1;
// Classes with fewer moves than this are numbered in a compact link.
inline constexpr std::size_t COMPACT_LINK_MOVES = LINK_MOVE_MASK;
static_assert(NUM_OF_C <= LINK_COPY_MASK + 1);
static_assert(((NUM_OF_V - 1) << LINK_CLASS_SHIFT | LINK_MOVE_MASK << LINK_MOVE_SHIFT |
               LINK_COPY_MASK) < UINT16_MAX);

/// The stored word of a link (never 0).
inline uint16_t pack_compact_link(const compact_link_t& link) {
  return static_cast<uint16_t>((link.predecessor_class << LINK_CLASS_SHIFT |
                                link.arriving_move << LINK_MOVE_SHIFT | link.predecessor_copy) +
                               1);
}

/// The link of a stored word other than 0.
inline compact_link_t unpack_compact_link(uint16_t stored) {
  const uint32_t packed = stored - 1u;
  return {packed >> LINK_CLASS_SHIFT, packed >> LINK_MOVE_SHIFT & LINK_MOVE_MASK,
          packed & LINK_COPY_MASK};
}

struct node_links_t {
  uint32_t* graph_mapping = nullptr;
  zeroed_array_t<uint16_t> compact;   // compact links, when every class fits them
  zeroed_array_t<uint16_t> arriving;  // otherwise: the arriving moves plus one

  /// Allocates the links for the tables of moves, over graph_mapping; false when memory runs out.
  bool allocate(const move_tables_t& moves, uint32_t* mapping);

  /// The arriving move of a queued node, or -1 when none was found.
  int32_t arriving_move(uint32_t node) const {
    if (compact) {
      return compact[node] == 0
                 ? -1
                 : static_cast<int32_t>(unpack_compact_link(compact[node]).arriving_move);
    }
    return int32_t{arriving[node]} - 1;
  }
  /// The class of a queued node's predecessor, when it has an arriving move.
  uint32_t predecessor_class(uint32_t node) const {
    return compact ? unpack_compact_link(compact[node]).predecessor_class
                   : graph_mapping[node] / V_COEFF;
  }
  /// Links node to predecessor (of the class and copy given) by move; queued tells whether the
  /// node is ever expanded, which is all its arriving move is read for.
  void link(uint32_t node, uint32_t predecessor, uint32_t predecessor_class,
            uint32_t predecessor_copy, int32_t move, bool queued) {
    if (compact) {
      compact[node] =
          pack_compact_link({predecessor_class, static_cast<uint32_t>(move), predecessor_copy});
    } else {
      graph_mapping[node] = predecessor;
      if (queued) arriving[node] = static_cast<uint16_t>(move + 1);
    }
  }
  /// A seeded node, whose predecessor graph_mapping already holds: its arriving move found by a
  /// scan, or -1.
  void seed(uint32_t node, int32_t move);
  /// The predecessor of a node as graph_mapping holds it once filled in (0: none).
  uint32_t predecessor(const move_tables_t& moves, uint32_t node) const;
  /// Fills graph_mapping in from the compact links, where kept asks for them (for the report:
  /// the nodes of the goal's position and the chain of the first of them reached).
  void fill_graph_mapping(const move_tables_t& moves, kept_links_t kept,
                          const problem_t& problem) const;
};

}  // namespace stplan::core
