// SPDX-License-Identifier: Apache-2.0
// The question a run answers: where the vehicle starts, which position it is to reach and the
// time step at which the verdict looks for it there. The start's virtual predecessor is the
// state one move (dt 2, dx 1, dy 0) before it in the start's class.
#pragma once

#include "lattice/fixed_states.h"
#include "lattice/lattice_records.h"

namespace stplan::core {

struct problem_t {
  space_time_node_t start = START_STATE;
  space_time_node_t goal = GOAL_STATE;  // goal.t is the verdict's time step
};

inline constexpr problem_t DEFAULT_PROBLEM{};

// The move from the virtual predecessor into the start.
inline constexpr int PREDECESSOR_DT = 2;
inline constexpr int PREDECESSOR_DX = 1;

inline constexpr bool same_state(const space_time_node_t& a, const space_time_node_t& b) {
  return a.t == b.t && a.x == b.x && a.y == b.y && a.v == b.v;
}

inline constexpr bool is_default_problem(const problem_t& problem) {
  return same_state(problem.start, DEFAULT_PROBLEM.start) &&
         same_state(problem.goal, DEFAULT_PROBLEM.goal);
}

/// The virtual predecessor of a start that has room for it (x >= 1, t >= 2).
inline constexpr space_time_node_t predecessor_of(const space_time_node_t& start) {
  return {.t = static_cast<uint16_t>(start.t - PREDECESSOR_DT),
          .x = static_cast<uint16_t>(start.x - PREDECESSOR_DX),
          .y = start.y,
          .v = start.v};
}

/// The move from the virtual predecessor into the start.
inline constexpr space_time_connection_t arriving_move_of_start(const space_time_node_t& start) {
  return {PREDECESSOR_DT, PREDECESSOR_DX, 0, static_cast<int8_t>(start.v)};
}

static_assert(same_state(predecessor_of(START_STATE), PREDECESSOR_STATE));

}  // namespace stplan::core
