// SPDX-License-Identifier: Apache-2.0
// The node index that packs a lattice state and its copy number into one unsigned 32-bit
// integer, the neighbour that a move leads to, and the frontier's order of node indices.
#pragma once

#include <cstdint>

#include "lattice/lattice_records.h"

namespace stplan::core {

/// Packs a lattice state and copy number into a node index (no range checks).
uint32_t encode_index(uint16_t v, uint16_t y, uint16_t t, uint16_t x, uint16_t c);

/// Node index of copy 0 of a state.
inline uint32_t node_of_state(space_time_node_t state) {
  return encode_index(state.v, state.y, state.t, state.x, 0);
}

/// Splits a node index into its five digits.
inline void decode_index(uint32_t index, uint16_t* v, uint16_t* y, uint16_t* t, uint16_t* x,
                         uint16_t* c) {
  uint32_t rest = index;
  *v = static_cast<uint16_t>(rest / V_COEFF);
  rest %= V_COEFF;
  *y = static_cast<uint16_t>(rest / Y_COEFF);
  rest %= Y_COEFF;
  *t = static_cast<uint16_t>(rest / T_COEFF);
  rest %= T_COEFF;
  *x = static_cast<uint16_t>(rest / X_COEFF);
  *c = static_cast<uint16_t>(rest % X_COEFF);
}

/// The lattice state of a node index, without its copy digit.
inline space_time_node_t state_of_node(uint32_t node) {
  uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
  decode_index(node, &v, &y, &t, &x, &c);
  return {.t = t, .x = x, .y = y, .v = v};
}

/// Node index (copy 0) reached from node_index by move, or -1 when it lies off the lattice or the
/// move's final class is not 0..4.
int32_t get_neighbour(uint32_t node_index, space_time_connection_t move);

/// get_neighbour from the node's decoded y, t and x digits.
inline int32_t neighbour_of_digits(uint16_t y, uint16_t t, uint16_t x,
                                   space_time_connection_t move) {
  const int32_t new_y = int32_t{y} + move.dy;
  const int32_t new_x = int32_t{x} + move.dx;
  const int32_t new_t = int32_t{t} + move.dt;
  // Unsigned comparisons catch negative values as well.
  if (static_cast<uint32_t>(new_y) >= NUM_OF_Y || static_cast<uint32_t>(new_x) >= NUM_OF_X ||
      static_cast<uint32_t>(new_t) >= NUM_OF_T || static_cast<uint8_t>(move.v_f) >= NUM_OF_V) {
    return -1;
  }
  return move.v_f * V_COEFF + new_y * Y_COEFF + new_t * T_COEFF + new_x * X_COEFF;
}

/// Three-way unsigned comparison of the node indices behind a and b: -1, 0 or 1.
int32_t compint(const void* a, const void* b);

}  // namespace stplan::core
