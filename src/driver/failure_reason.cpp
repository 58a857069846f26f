// SPDX-License-Identifier: Apache-2.0
#include "driver/failure_reason.h"

#include "lattice/node_index.h"

namespace stplan::core {

namespace {

// Scales lattice steps to the units of the printed path, so the figures can be compared with its
// node lines: x 3, y 5 reads "x 24, y 10".
std::string printed_position(space_time_node_t s) {
  return "x " + std::to_string(s.x * PRINTED_X_PER_STEP) + ", y " +
         std::to_string(s.y * PRINTED_Y_PER_STEP);
}

std::string plural(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Applies only when nothing beyond the start was reached. For 5 moves, 2 of them off the lattice,
// it says that 3 hit an occupied cell or leave the map and 2 lead off the lattice.
std::string start_blocked(const search_outcome_t& outcome, std::size_t start_moves) {
  if (start_moves == 0) return "the start's class holds no move";
  if (outcome.start_moves_off_lattice == start_moves) {
    return "every move from the start leads off the lattice";
  }
  std::string reason =
      "every move from the start is blocked: of its " + plural(start_moves, "move", "moves") +
      ", " + std::to_string(outcome.start_moves_refused) + " hit an occupied cell or leave the map";
  if (outcome.start_moves_off_lattice > 0) {
    reason += " and " + std::to_string(outcome.start_moves_off_lattice) + " lead off the lattice";
  }
  return reason;
}

}  // namespace

search_outcome_t search_outcome(const problem_t& problem, const move_tables_t& moves,
                                const uint8_t* counters) {
  search_outcome_t outcome;
  if (counters == nullptr) return outcome;
  // Dividing a node index by NUM_OF_C drops the copy, giving the index that the counters use.
  const uint32_t virtual_state = node_of_state(predecessor_of(problem.start)) / NUM_OF_C;
  for (uint32_t state = 0; state < static_cast<uint32_t>(NUM_OF_STATES); ++state) {
    if (counters[state] == 0 || state == virtual_state) continue;
    ++outcome.states_reached;
    outcome.arrivals += counters[state];
    const space_time_node_t s = state_of_node(state * NUM_OF_C);
    // On equal x the earlier time wins, whatever order the scan meets the states in: t 9 and then
    // t 7 leaves 7.
    if (s.x > outcome.farthest_x || (s.x == outcome.farthest_x && s.t < outcome.farthest_t)) {
      outcome.farthest_x = s.x;
      outcome.farthest_t = s.t;
    }
  }
  const uint32_t start = node_of_state(problem.start);
  for (const space_time_connection_t& move : moves[problem.start.v]) {
    const int32_t next = get_neighbour(start, move);
    if (next < 0) {
      // A target that was also reached by another route has an arrival, so its move is not counted
      // as refused.
      ++outcome.start_moves_off_lattice;
    } else if (counters[static_cast<uint32_t>(next) / NUM_OF_C] == 0) {
      ++outcome.start_moves_refused;
    }
  }
  return outcome;
}

// The tests run from the nearest miss to the earliest stop: goal position reached, search left the
// start, search never left it.
std::string failure_reason(const problem_t& problem, const move_tables_t& moves,
                           const uint8_t* counters, const std::vector<uint32_t>& path,
                           bool goal_state_reached) {
  if (goal_state_reached) return {};
  const space_time_node_t& goal_state = problem.goal;
  const std::string goal = "the goal state (" + printed_position(goal_state) + ", t " +
                           std::to_string(goal_state.t * PRINTED_T_PER_STEP) + ")";
  if (!path.empty()) {
    // The path is listed goal first, so its front is the earliest arrival at the goal position,
    // and its time is the one to report.
    const space_time_node_t first = state_of_node(path.front());
    return "the goal position is reached at t " + std::to_string(first.t * PRINTED_T_PER_STEP) +
           ", but " + goal + " is not";
  }
  const search_outcome_t outcome = search_outcome(problem, moves, counters);
  // The start counts as a reached state itself, so a count of one means that no move led on from
  // it.
  if (outcome.states_reached <= 1) return start_blocked(outcome, moves[problem.start.v].size());
  return "the goal position (" + printed_position(goal_state) + ") is never reached while " +
         plural(outcome.states_reached, "state is", "states are") + "; the farthest reached is x " +
         std::to_string(outcome.farthest_x * PRINTED_X_PER_STEP) + ", first at t " +
         std::to_string(outcome.farthest_t * PRINTED_T_PER_STEP);
}

}  // namespace stplan::core
