// SPDX-License-Identifier: Apache-2.0
// Why a run prints "Failure!", in words, from what its search left: the arrivals per state, the
// reported path and the moves of the start's class. Printed units throughout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lattice/lattice_records.h"
#include "lattice/problem.h"

namespace stplan::core {

// What the search's tables tell about one run.
struct search_outcome_t {
  uint32_t states_reached = 0;  // states with an arrival, the virtual predecessor left out
  uint64_t arrivals = 0;        // their arrivals (copies)
  int32_t farthest_x = -1;      // largest lattice x of a reached state, -1 when none
  int32_t farthest_t = -1;      // earliest lattice t at which farthest_x is reached
  // The start's moves that lead off the lattice, and those that stay on it but have no arrival
  // (the collision test refused them).
  uint32_t start_moves_off_lattice = 0;
  uint32_t start_moves_refused = 0;
};

/// Counts what the arrival counters (one per state; null: none) hold for the problem.
search_outcome_t search_outcome(const problem_t& problem, const move_tables_t& moves,
                                const uint8_t* counters);

/// Why the planner prints "Failure!", in one sentence without a final full stop; empty when
/// the goal state was reached. path: the reported path's nodes, goal first.
std::string failure_reason(const problem_t& problem, const move_tables_t& moves,
                           const uint8_t* counters, const std::vector<uint32_t>& path,
                           bool goal_state_reached);

}  // namespace stplan::core
