// SPDX-License-Identifier: Apache-2.0
#include "search/arriving_move.h"

#include "lattice/node_index.h"

namespace stplan::core {

// Rebuilds the move as the difference between the two decoded nodes, then searches the table of
// the ancestor's class for it; the fifth decoded component takes no part.
int32_t find_arriving_move(const move_tables_t& moves, uint32_t current, uint32_t ancestor) {
  uint16_t cv = 0, cy = 0, ct = 0, cx = 0, cc = 0;
  decode_index(current, &cv, &cy, &ct, &cx, &cc);
  uint16_t av = 0, ay = 0, at = 0, ax = 0, ac = 0;
  decode_index(ancestor, &av, &ay, &at, &ax, &ac);
  // The uint16_t operands promote to int, so x going from 5 to 3 gives -2; cv goes in
  // undifferenced.
  const space_time_connection_t last_move{static_cast<int8_t>(ct - at),
                                          static_cast<int8_t>(cx - ax),
                                          static_cast<int8_t>(cy - ay), static_cast<int8_t>(cv)};
  const auto& ancestor_moves = moves[av];
  for (std::size_t ij = 0; ij < ancestor_moves.size(); ++ij) {
    if (ancestor_moves[ij] == last_move) {
      return static_cast<int32_t>(ij);
    }
  }
  return -1;
}

}  // namespace stplan::core
