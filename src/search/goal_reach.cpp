// SPDX-License-Identifier: Apache-2.0
#include "search/goal_reach.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include "lattice/node_index.h"

namespace stplan::core {

namespace {

constexpr std::size_t REACH_WORDS = (NUM_OF_STATES + 63) / 64;

bool goal_on_lattice(const problem_t& problem) {
  const space_time_node_t& goal = problem.goal;
  return goal.x < NUM_OF_X && goal.y < NUM_OF_Y && goal.v < NUM_OF_V;
}

bool is_goal_position(const problem_t& problem, uint16_t v, uint16_t y, uint16_t x) {
  return v == problem.goal.v && y == problem.goal.y && x == problem.goal.x;
}

void set_state(goal_reach_t& reach, uint32_t state) {
  reach.bits[state / 64] |= uint64_t{1} << (state % 64);
}

// A lattice row of states (one class, time step and y): bit x for x 0..25.
using row_t = uint32_t;
constexpr row_t WHOLE_ROW = (row_t{1} << NUM_OF_X) - 1;
static_assert(NUM_OF_X < 32);

// The states of a row follow one another in state index order from its x 0, at first_state.
void add_row(goal_reach_t& reach, uint32_t first_state, row_t row) {
  static_assert(X_COEFF == NUM_OF_C);
  const uint64_t bits = row;
  const uint32_t shift = first_state % 64;
  reach.bits[first_state / 64] |= bits << shift;
  if (shift + NUM_OF_X > 64) reach.bits[first_state / 64 + 1] |= bits >> (64 - shift);
}

std::size_t row_at(int32_t v, int32_t t, int32_t y) {
  return (static_cast<std::size_t>(v) * NUM_OF_T + static_cast<std::size_t>(t)) * NUM_OF_Y +
         static_cast<std::size_t>(y);
}

// A distinct move of a class as the rows read it: its step in time, the rows y it leads on
// from (lowest_y <= y < end_y), where its target row lies from the source row among the rows,
// and the shifts that take a target row's x to the x it is reached from (dx >= 0: right by dx,
// else left by -dx).
struct row_step_t {
  int32_t dt, lowest_y, end_y;
  int64_t row_offset;
  uint32_t right, left;

  static row_step_t of(int32_t v, const space_time_connection_t& move) {
    return {.dt = move.dt,
            .lowest_y = std::max(0, -int32_t{move.dy}),
            .end_y = std::min(NUM_OF_Y, NUM_OF_Y - move.dy),
            .row_offset = (int64_t{move.v_f - v} * NUM_OF_T + move.dt) * NUM_OF_Y + move.dy,
            .right = static_cast<uint32_t>(std::max(0, int32_t{move.dx})),
            .left = static_cast<uint32_t>(std::max(0, -int32_t{move.dx}))};
  }
};

// The distinct moves of each class that stay on the lattice from some state; false when one of
// them does not go forward in time.
bool distinct_steps(const move_tables_t& moves,
                    std::array<std::vector<row_step_t>, NUM_OF_V>& steps) {
  for (int32_t v = 0; v < NUM_OF_V; ++v) {
    std::vector<space_time_connection_t> kept;
    for (const space_time_connection_t& move : moves[v]) {
      const bool can_stay = move.v_f >= 0 && move.v_f < NUM_OF_V && move.dt > -NUM_OF_T &&
                            move.dt < NUM_OF_T && move.dx > -NUM_OF_X && move.dx < NUM_OF_X &&
                            move.dy > -NUM_OF_Y && move.dy < NUM_OF_Y;
      if (!can_stay) continue;
      if (move.dt <= 0) return false;
      kept.push_back(move);
    }
    const auto order = [](const space_time_connection_t& a, const space_time_connection_t& b) {
      return std::array{a.dt, a.dx, a.dy, a.v_f} < std::array{b.dt, b.dx, b.dy, b.v_f};
    };
    std::sort(kept.begin(), kept.end(), order);
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    for (const space_time_connection_t& move : kept) steps[v].push_back(row_step_t::of(v, move));
  }
  return true;
}

// The rows of class v at time step t from the rows of later time steps: 1. the sources of every
// distinct move's target rows; 2. the goal position.
void reaching_rows(std::vector<row_t>& rows, const std::vector<row_step_t>& steps,
                   const problem_t& problem, int32_t v, int32_t t) {
  const auto here = static_cast<int64_t>(row_at(v, t, 0));
  // 1.
  for (const row_step_t& step : steps) {
    if (t + step.dt >= NUM_OF_T) continue;
    for (int32_t y = step.lowest_y; y < step.end_y; ++y) {
      const row_t to = rows[static_cast<std::size_t>(here + step.row_offset + y)];
      rows[static_cast<std::size_t>(here + y)] |= (to >> step.right << step.left) & WHOLE_ROW;
    }
  }
  // 2.
  if (v == problem.goal.v) {
    rows[static_cast<std::size_t>(here + problem.goal.y)] |= row_t{1} << problem.goal.x;
  }
}

}  // namespace

bool find_goal_reach(const move_tables_t& moves, const problem_t& problem, goal_reach_t& reach) {
  if (!goal_on_lattice(problem)) return false;
  try {
    std::array<std::vector<row_step_t>, NUM_OF_V> steps;
    if (!distinct_steps(moves, steps)) return false;
    // Every move goes forward in time, so a row depends only on rows of later time steps.
    std::vector<row_t> rows(row_at(NUM_OF_V, 0, 0), 0);
    goal_reach_t found{.bits = std::vector<uint64_t>(REACH_WORDS, 0)};
    for (int32_t t = NUM_OF_T - 1; t >= 0; --t) {
      for (int32_t v = 0; v < NUM_OF_V; ++v) {
        reaching_rows(rows, steps[v], problem, v, t);
        for (int32_t y = 0; y < NUM_OF_Y; ++y) {
          add_row(found,
                  encode_index(static_cast<uint16_t>(v), static_cast<uint16_t>(y),
                               static_cast<uint16_t>(t), 0, 0) /
                      NUM_OF_C,
                  rows[row_at(v, t, y)]);
        }
      }
    }
    reach = std::move(found);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool find_goal_reach_reference(const move_tables_t& moves, const problem_t& problem,
                               goal_reach_t& reach) {
  if (!goal_on_lattice(problem)) return false;
  reach.bits.assign(REACH_WORDS, 0);
  for (bool grew = true; grew;) {
    grew = false;
    for (uint32_t state = 0; state < static_cast<uint32_t>(NUM_OF_STATES); ++state) {
      if (reach.reaches(state)) continue;
      uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
      decode_index(state * NUM_OF_C, &v, &y, &t, &x, &c);
      bool reaches = is_goal_position(problem, v, y, x);
      for (std::size_t i = 0; !reaches && i < moves[v].size(); ++i) {
        const int32_t next = get_neighbour(state * NUM_OF_C, moves[v][i]);
        reaches = next >= 0 && reach.reaches(static_cast<uint32_t>(next) / NUM_OF_C);
      }
      if (reaches) {
        set_state(reach, state);
        grew = true;
      }
    }
  }
  return true;
}

}  // namespace stplan::core
