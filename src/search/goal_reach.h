// SPDX-License-Identifier: Apache-2.0
// The states from which the moves can lead to the goal position at all, whatever the obstacles.
// A copy of any other state can never pass its arrival on to a copy at the goal position, nor
// change the arrival counter of a state that can: its moves lead only to states like itself. So
// a search that makes no arrivals at such states leaves every link of the states that can, and so
// the report and the verdict, as the whole enumeration leaves them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lattice/lattice_dimensions.h"
#include "lattice/lattice_records.h"
#include "lattice/problem.h"

namespace stplan::core {

// A bit per state index (node index / NUM_OF_C): set for the states from which some sequence of
// moves, each staying on the lattice, ends at the goal position (the goal's x, y and class, at
// any time step).
struct goal_reach_t {
  std::vector<uint64_t> bits;  // (NUM_OF_STATES + 63) / 64 words

  bool reaches(uint32_t state) const { return (bits[state / 64] >> (state % 64) & 1) != 0; }
};

/// Calls visit(state) for every state index that cannot reach the goal position, in order.
template <typename Visit>
void for_each_state_off_goal(const goal_reach_t& reach, Visit visit) {
  for (std::size_t w = 0; w < reach.bits.size(); ++w) {
    uint64_t off = ~reach.bits[w];
    if (w + 1 == reach.bits.size() && NUM_OF_STATES % 64 != 0) {
      off &= (uint64_t{1} << (NUM_OF_STATES % 64)) - 1;
    }
    for (; off != 0; off &= off - 1) visit(static_cast<uint32_t>(64 * w + std::countr_zero(off)));
  }
}

/// The states that can reach the problem's goal position, found a lattice row at a time, latest
/// time step first; false (reach untouched) when some move that can stay on the lattice does not
/// go forward in time, so that one pass would not do, when the goal lies off the lattice, or when
/// memory runs out.
bool find_goal_reach(const move_tables_t& moves, const problem_t& problem, goal_reach_t& reach);

/// The reference of find_goal_reach, for any moves: state by state and move by move, until a
/// pass over the lattice adds no state; false when the goal lies off the lattice.
bool find_goal_reach_reference(const move_tables_t& moves, const problem_t& problem,
                               goal_reach_t& reach);

}  // namespace stplan::core
