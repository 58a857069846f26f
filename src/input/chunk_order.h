// SPDX-License-Identifier: Apache-2.0
// The order in which the swept-path file's chunks go to the moves: the moves of class 0 in table
// order, then those of class 1, and so on; a class without moves takes none.
#pragma once

#include <cstddef>

#include "lattice/lattice_dimensions.h"
#include "lattice/lattice_records.h"

namespace stplan::core {

struct chunk_order_t {
  int velocity_index = 0;
  std::size_t move_index = 0;

  /// The class v and move index i of the move the next chunk goes to; false when every move
  /// has its chunk.
  bool next(const move_tables_t& moves, int& v, std::size_t& i) {
    while (velocity_index < NUM_OF_V && move_index == moves[velocity_index].size()) {
      move_index = 0;
      ++velocity_index;
    }
    if (velocity_index == NUM_OF_V) return false;
    v = velocity_index;
    i = move_index++;
    return true;
  }

  /// True when the chunks given out number exactly the moves.
  bool complete(const move_tables_t& moves) const {
    int v = velocity_index;
    std::size_t given = move_index;
    while (v < NUM_OF_V && given == moves[v].size()) {
      given = 0;
      ++v;
    }
    return v == NUM_OF_V;
  }
};

}  // namespace stplan::core
