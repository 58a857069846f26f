// SPDX-License-Identifier: Apache-2.0
// The move that led into a node: looked up in its predecessor's class table, the first equal
// move in table order.
#pragma once

#include <cstdint>

#include "lattice/lattice_records.h"

namespace stplan::core {

/// Position of the move that led from ancestor into current in the ancestor's class table, by a
/// scan in table order; -1 when no move matches.
int32_t find_arriving_move(const move_tables_t& moves, uint32_t current, uint32_t ancestor);

}  // namespace stplan::core
