// SPDX-License-Identifier: Apache-2.0
#include "lattice/node_index.h"

namespace stplan::core {

uint32_t encode_index(uint16_t v, uint16_t y, uint16_t t, uint16_t x, uint16_t c) {
  return uint32_t{v} * V_COEFF + uint32_t{y} * Y_COEFF + uint32_t{t} * T_COEFF +
         uint32_t{x} * X_COEFF + uint32_t{c} * C_COEFF;
}

int32_t get_neighbour(uint32_t node_index, space_time_connection_t move) {
  uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
  decode_index(node_index, &v, &y, &t, &x, &c);
  // The copy digit is dropped; a final class outside 0..4 gives -1 like a state off the lattice.
  return neighbour_of_digits(y, t, x, move);
}

int32_t compint(const void* a, const void* b) {
  const uint32_t first = *static_cast<const uint32_t*>(a);
  const uint32_t second = *static_cast<const uint32_t*>(b);
  if (first < second) return -1;
  if (first > second) return 1;
  return 0;
}

}  // namespace stplan::core
