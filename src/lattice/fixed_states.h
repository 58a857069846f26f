// SPDX-License-Identifier: Apache-2.0
// The default problem's states: the start, the goal, and the virtual predecessor of the start (the
// state from which the move dt 2, dx 1, dy 0, v_f 0 leads into it). Runs take theirs from a
// problem_t (lattice/problem.h), which holds these unless it is given others.
#pragma once

#include "lattice/lattice_records.h"

namespace stplan::core {

inline constexpr space_time_node_t START_STATE{.t = 2, .x = 1, .y = 1, .v = 0};
inline constexpr space_time_node_t GOAL_STATE{.t = 20, .x = 20, .y = 2, .v = 0};
inline constexpr space_time_node_t PREDECESSOR_STATE{
    .t = START_STATE.t - 2, .x = START_STATE.x - 1, .y = START_STATE.y, .v = START_STATE.v};

}  // namespace stplan::core
