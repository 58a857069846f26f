// SPDX-License-Identifier: Apache-2.0
// The states that can lead to the goal position: the row form against the state-by-state
// reference on random moves, a case counted by hand, and the tables it declines.
#include "search/goal_reach.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "lattice/node_index.h"

using namespace stplan::core;

namespace {

problem_t problem_with_goal(uint16_t x, uint16_t y, uint16_t v) {
  problem_t problem;
  problem.goal = {.t = 20, .x = x, .y = y, .v = v};
  return problem;
}

uint32_t state_of(uint16_t v, uint16_t y, uint16_t t, uint16_t x) {
  return encode_index(v, y, t, x, 0) / NUM_OF_C;
}

int count_of(const goal_reach_t& reach) {
  int count = 0;
  for (uint64_t word : reach.bits) count += std::popcount(word);
  return count;
}

// Moves that go forward in time, some of them off the lattice from everywhere (too long a step
// in x, y or t, or a class that does not exist), some repeated.
move_tables_t random_forward_moves(std::mt19937& rng) {
  move_tables_t moves;
  for (auto& table : moves) {
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      space_time_connection_t move{.dt = static_cast<int8_t>(1 + rng() % 4),
                                   .dx = static_cast<int8_t>(static_cast<int>(rng() % 9) - 3),
                                   .dy = static_cast<int8_t>(static_cast<int>(rng() % 5) - 2),
                                   .v_f = static_cast<int8_t>(rng() % NUM_OF_V)};
      if (rng() % 15 == 0) move.dx = 40;
      if (rng() % 15 == 0) move.dt = 31;
      if (rng() % 15 == 0) move.dy = -6;
      if (rng() % 15 == 0) move.v_f = 7;
      if (!table.empty() && rng() % 6 == 0) move = table.back();
      table.push_back(move);
    }
  }
  return moves;
}

TEST(GoalReach, RowsAgreeWithTheReferenceOnRandomMoves) {
  std::mt19937 rng(41);
  int some = 0, most = 0;
  for (int n = 0; n < 200; ++n) {
    const move_tables_t moves = random_forward_moves(rng);
    const problem_t problem = problem_with_goal(static_cast<uint16_t>(rng() % NUM_OF_X),
                                                static_cast<uint16_t>(rng() % NUM_OF_Y),
                                                static_cast<uint16_t>(rng() % NUM_OF_V));
    goal_reach_t rows, reference;
    ASSERT_TRUE(find_goal_reach(moves, problem, rows)) << "tables " << n;
    ASSERT_TRUE(find_goal_reach_reference(moves, problem, reference)) << "tables " << n;
    ASSERT_EQ(rows.bits, reference.bits) << "tables " << n;
    const int count = count_of(rows);
    some += count > NUM_OF_T;
    most += count > NUM_OF_STATES / 2;
  }
  // The tables cover sets of every size: the goal position alone up to most of the lattice.
  EXPECT_GT(some, 50);
  EXPECT_GT(most, 5);
}

// One move, a step of x in one time step within class 0: the goal position (x 20, y 2, class 0)
// is reached from x on its row at time step t when 20 - x steps fit before time step 30.
TEST(GoalReach, OneStepForwardReachesFromTheRowBehindInTime) {
  move_tables_t moves;
  moves[0] = {{.dt = 1, .dx = 1, .dy = 0, .v_f = 0}};
  goal_reach_t reach;
  ASSERT_TRUE(find_goal_reach(moves, problem_with_goal(20, 2, 0), reach));
  int expected = 0;
  for (uint16_t v = 0; v < NUM_OF_V; ++v) {
    for (uint16_t y = 0; y < NUM_OF_Y; ++y) {
      for (uint16_t t = 0; t < NUM_OF_T; ++t) {
        for (uint16_t x = 0; x < NUM_OF_X; ++x) {
          const bool reaches = v == 0 && y == 2 && (x == 20 || (x < 20 && t + (20 - x) <= 30));
          expected += reaches;
          EXPECT_EQ(reach.reaches(state_of(v, y, t, x)), reaches)
              << "v " << v << " y " << y << " t " << t << " x " << x;
        }
      }
    }
  }
  EXPECT_EQ(count_of(reach), expected);
}

TEST(GoalReach, DeclinesMovesThatDoNotGoForwardAndAGoalOffTheLattice) {
  move_tables_t standing;
  standing[2] = {{.dt = 1, .dx = 1, .dy = 0, .v_f = 0}, {.dt = 0, .dx = 1, .dy = 0, .v_f = 2}};
  move_tables_t backwards;
  backwards[0] = {{.dt = -1, .dx = 0, .dy = 0, .v_f = 0}};
  move_tables_t forward;
  forward[0] = {{.dt = 1, .dx = 1, .dy = 0, .v_f = 0}};
  // A step back in time that can never stay on the lattice is no reason to decline.
  move_tables_t never_on = forward;
  never_on[1] = {{.dt = 0, .dx = 30, .dy = 0, .v_f = 1}};
  goal_reach_t reach;
  EXPECT_FALSE(find_goal_reach(standing, problem_with_goal(20, 2, 0), reach));
  EXPECT_FALSE(find_goal_reach(backwards, problem_with_goal(20, 2, 0), reach));
  EXPECT_FALSE(find_goal_reach(forward, problem_with_goal(26, 2, 0), reach));
  EXPECT_FALSE(find_goal_reach(forward, problem_with_goal(20, 6, 0), reach));
  EXPECT_FALSE(find_goal_reach(forward, problem_with_goal(20, 2, 5), reach));
  EXPECT_TRUE(reach.bits.empty());
  EXPECT_TRUE(find_goal_reach(never_on, problem_with_goal(20, 2, 0), reach));
  goal_reach_t reference;
  ASSERT_TRUE(find_goal_reach_reference(never_on, problem_with_goal(20, 2, 0), reference));
  EXPECT_EQ(reach.bits, reference.bits);
}

// The reference takes any moves: with a move that stands in time, the states it joins reach
// the goal together.
TEST(GoalReach, ReferenceFollowsMovesThatStandInTime) {
  move_tables_t moves;
  moves[0] = {{.dt = 0, .dx = 1, .dy = 0, .v_f = 0}};
  goal_reach_t reach;
  ASSERT_TRUE(find_goal_reach_reference(moves, problem_with_goal(20, 2, 0), reach));
  EXPECT_EQ(count_of(reach), 21 * NUM_OF_T);
  EXPECT_TRUE(reach.reaches(state_of(0, 2, 30, 0)));
  EXPECT_FALSE(reach.reaches(state_of(0, 2, 30, 21)));
}

}  // namespace
