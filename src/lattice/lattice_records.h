// SPDX-License-Identifier: Apache-2.0
// The lattice state and move records, and the per-class tables of moves and swept paths.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lattice/lattice_dimensions.h"

namespace stplan::core {

// A lattice state without copy number.
struct space_time_node_t {
  uint16_t t;
  uint16_t x;
  uint16_t y;
  uint16_t v;
};

// One move: changes of t, x and y in lattice steps and the velocity class at its end. The class at
// its start is the class of the table that holds it.
struct space_time_connection_t {
  int8_t dt;
  int8_t dx;
  int8_t dy;
  int8_t v_f;
  friend bool operator==(const space_time_connection_t&, const space_time_connection_t&) = default;
};

// Move tables: one per velocity class, in file order; a move's position is its move index.
using move_tables_t = std::array<std::vector<space_time_connection_t>, NUM_OF_V>;

// Swept-path lists: for each class and move index, x, y, t triples in collision cells.
using point_list_t = std::vector<int32_t>;
using swept_path_tables_t = std::array<std::vector<point_list_t>, NUM_OF_V>;

/// Releases the move tables and swept-path lists of all classes.
inline void free_loaded_stucts(move_tables_t& graph_moves, swept_path_tables_t& obstacle_pts) {
  for (int i = 0; i < NUM_OF_V; ++i) {
    graph_moves[i] = {};
    obstacle_pts[i] = {};
  }
}

}  // namespace stplan::core
