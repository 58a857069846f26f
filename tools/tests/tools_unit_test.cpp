// SPDX-License-Identifier: Apache-2.0
// Worked values of the primitive and scenario generators, and generated files read back by the
// planner's own readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "primitives.h"
#include "run_helper.h"
#include "scenario.h"
#include "stplan/internal.h"

using namespace stplan::internal;

namespace fs = std::filesystem;

namespace {

// Points lie flat in the list as x, y, t, so three values make one point.
int point_count(const point_list_t& path) {
  return static_cast<int>(path.size() / 3);
}

// Place of the first point of time cell k in a three-point footprint's list.
std::size_t first_of_three(int32_t k) {
  // Point 0 is the origin and each time cell from 1 on adds three points, so cell 1 starts at
  // index 3 and cell 2 at index 12. k must be at least 1: for 0 the unsigned conversion would
  // wrap.
  return 3 * (1 + 3 * static_cast<std::size_t>(k - 1));
}

// The arguments are start speed, end speed and duration. For 2, 4 and 3 the distance is 3 * (2 +
// 4) = 18 units, or 2.25 steps, which rounds to 2.
TEST(Primitives, XStepsFollowTheMeanSpeed) {
  // dt (s_i + s_f) printed units, 8 units a step, halves upward.
  EXPECT_EQ(move_x_steps(2, 2, 2), 1);    // the start's arriving move 2;1;0;0;0
  EXPECT_EQ(move_x_steps(2, 2, 1), 1);    // 0.5 steps
  EXPECT_EQ(move_x_steps(2, 4, 1), 1);    // 0.75
  EXPECT_EQ(move_x_steps(2, 4, 3), 2);    // 2.25
  EXPECT_EQ(move_x_steps(10, 10, 3), 8);  // 7.5
  // At speed 0 a move may take time without covering any distance.
  EXPECT_EQ(move_x_steps(0, 0, 3), 0);
}

// Checks the properties that hold for each default move whatever its speeds: the number of points,
// the exact start and end, and times that never go back.
TEST(Primitives, SweptPathRunsFromTheOriginToTheMoveEndInTimeOrder) {
  const vehicle_model_t model;
  for (const primitive_t& p : build_primitives(model)) {
    SCOPED_TRACE(testing::Message() << "move " << int(p.move.dt) << ";" << int(p.move.dx) << ";"
                                    << int(p.move.dy) << ";" << p.v_i << ";" << int(p.move.v_f));
    const point_list_t& path = p.path;
    ASSERT_GE(point_count(path), ARRIVING_PROBE_POINTS);
    EXPECT_EQ(point_count(path), 1 + 3 * CELLS_PER_T_STEP * p.move.dt);
    EXPECT_EQ(path[0], 0);
    EXPECT_EQ(path[1], 0);
    EXPECT_EQ(path[2], 0);
    const std::size_t last = path.size() - 3;
    // The end must hit the lattice exactly, without a rounding error, because the next move's
    // swept path is laid from that node.
    EXPECT_EQ(path[last], CELLS_PER_X_STEP * p.move.dx);
    EXPECT_EQ(path[last + 1], CELLS_PER_Y_STEP * p.move.dy);
    EXPECT_EQ(path[last + 2], CELLS_PER_T_STEP * p.move.dt);
    // Index i + 2 is this point's time and i - 1 the time of the point before it. Equal times are
    // fine, as the footprint's points share a time cell.
    for (std::size_t i = 3; i < path.size(); i += 3) EXPECT_GE(path[i + 2], path[i - 1]);
  }
}

TEST(Primitives, SweptPathSamplesTheProfilesAtEveryTimeCell) {
  // Class 0 to class 1 over 2 steps and one lane up: x = 160 (2 s_i u + (s_f - s_i) u^2) /
  // (s_i + s_f) with u = k / 16, y = 20 (3u^2 - 2u^3); each cell lists rear, front and centre.
  const space_time_connection_t move{2, 2, 1, 1};
  // The move's fields are duration, x steps, y steps and end class. The two speeds come before it
  // and the half length of 20 cells after it.
  const point_list_t path = sweep_move(2, 4, move, 20);
  ASSERT_EQ(point_count(path), 49);
  // Cell 8 (u 1/2): x = 160 (2 + 0.5) / 6 = 66.67, y = 10; heading (160 (4 + 2) / 6, 30) =
  // (160, 30), so the front lies 20 (160, 30) / 162.8 = (19.66, 3.69) ahead.
  const std::size_t centre = 3 * (3 * 8);
  // Cell 8 is the eighth group of three after the origin and the centre closes its group, so the
  // centre is point 24 and its x is at index 72. The front lies one point before it and the rear
  // two.
  EXPECT_EQ(path[centre], 67);
  EXPECT_EQ(path[centre + 1], 10);
  EXPECT_EQ(path[centre + 2], 8);
  EXPECT_EQ(path[centre - 3], 67 + 20);  // front, rounded per axis
  EXPECT_EQ(path[centre - 2], 10 + 4);
  EXPECT_EQ(path[centre - 6], 67 - 20);  // rear
  EXPECT_EQ(path[centre - 5], 10 - 4);
  // The centre's x never decreases: the profile does not run backwards.
  for (std::size_t i = 9; i < path.size(); i += 9) EXPECT_GE(path[i], path[i - 9]);
}

TEST(Primitives, DefaultModelGroupsMovesByStartClass) {
  const std::vector<primitive_t> moves = build_primitives(vehicle_model_t{});
  int counts[NUM_OF_V] = {};
  int previous = 0;
  std::set<std::tuple<int, int, int, int, int>> seen;
  bool has_arriving = false;
  for (const primitive_t& p : moves) {
    // The per-class tables and the order of the chunks both depend on this grouping, so the start
    // class may stay the same or rise but never fall back.
    EXPECT_GE(p.v_i, previous) << "moves must come grouped by start class";
    previous = p.v_i;
    ++counts[p.v_i];
    EXPECT_LE(std::abs(p.move.v_f - p.v_i), 1);
    EXPECT_LE(std::abs(p.move.dy), 1);
    // Inserting into the set fails for a move already seen, so this finds duplicates wherever they
    // stand in the list.
    EXPECT_TRUE(seen.insert({p.v_i, p.move.dt, p.move.dx, p.move.dy, p.move.v_f}).second);
    has_arriving = has_arriving || (p.v_i == 0 && p.move == space_time_connection_t{2, 1, 0, 0});
  }
  EXPECT_TRUE(has_arriving);
  // With class changes limited to 1, the lowest and highest class have two end classes instead of
  // three, which gives them 18 moves where the others have 27.
  EXPECT_EQ((std::vector<int>(counts, counts + NUM_OF_V)), (std::vector<int>{18, 27, 27, 27, 18}));
}

TEST(Primitives, ModelErrorsNameTheField) {
  vehicle_model_t model;
  EXPECT_EQ(vehicle_model_error(model), "");
  model.speeds[3] = 61;
  EXPECT_EQ(vehicle_model_error(model), "class 3 speed 61 exceeds 60");
  // Resetting the model removes the previous fault, so the next message can only come from the
  // next one.
  model = {};
  model.min_dt = 3;
  model.max_dt = 2;
  EXPECT_EQ(vehicle_model_error(model), "the longest move must take 3..30 time steps");
  const struct {
    int32_t footprint, max_moves;
    const char* error;
  } cases[] = {
      {0, 499, "the footprint must be an odd number of points 1..31"},
      {4, 499, "the footprint must be an odd number of points 1..31"},
      {33, 499, "the footprint must be an odd number of points 1..31"},
      {31, 0, "a class may keep 1..499 moves"},
      {1, 500, "a class may keep 1..499 moves"},
      {31, 1, ""},
  };
  // The cases sit on both sides of each limit. The last one, 31 points and a single move, is valid
  // and must give an empty message.
  for (const auto& c : cases) {
    model = {};
    model.footprint = c.footprint;
    model.max_moves = c.max_moves;
    EXPECT_EQ(vehicle_model_error(model), c.error) << c.footprint << " " << c.max_moves;
  }
}

TEST(Primitives, FootprintListsPairsAroundTheCentreAtEveryTimeCell) {
  const space_time_connection_t move{2, 2, 1, 1};
  // The three-point footprint, checked with worked values in another test, is the reference for
  // the other sizes.
  const point_list_t three = sweep_move(2, 4, move, 20);
  for (const int32_t footprint : {1, 3, 5, 9}) {
    SCOPED_TRACE(footprint);
    const point_list_t path = sweep_move(2, 4, move, 20, footprint);
    ASSERT_EQ(point_count(path), 1 + footprint * CELLS_PER_T_STEP * move.dt);
    EXPECT_EQ(std::vector<int32_t>(path.begin(), path.begin() + 3),
              (std::vector<int32_t>{0, 0, 0}));
    for (int32_t k = 1; k <= CELLS_PER_T_STEP * move.dt; ++k) {
      // Cell k's points: (footprint - 1) / 2 pairs, then the centre, all at time k.
      const std::size_t first = 3 * (1 + static_cast<std::size_t>(footprint) * (k - 1));
      // The centre is the last of its cell's points. With footprint 5 and k 1, first is 3 and the
      // centre is at index 15.
      const std::size_t centre = first + 3 * (footprint - 1);
      const std::size_t centre_of_three = 3 * (1 + 3 * (k - 1) + 2);
      EXPECT_EQ(path[centre], three[centre_of_three]) << k;
      EXPECT_EQ(path[centre + 1], three[centre_of_three + 1]) << k;
      for (int32_t p = 0; p < footprint; ++p) EXPECT_EQ(path[first + 3 * p + 2], k) << k;
      // A footprint of one point is the centre alone and has no pairs to compare.
      if (footprint == 1) continue;
      // The first pair is the rear and front of the three-point footprint; the pairs lie
      // symmetrically about the centre and come closer to it one after the other.
      for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(path[first + i], three[first_of_three(k) + i]);
      int32_t previous = INT32_MAX;
      // Runs over the (footprint - 1) / 2 pairs: p is 0 and 1 for footprint 5. Each pair takes six
      // values, the point behind first.
      for (int32_t p = 0; 2 * p + 1 < footprint; ++p) {
        const std::size_t behind = first + 6 * p, ahead = behind + 3;
        // Written as a sum so that it stays in integers. It holds only if the offset is rounded
        // once and then both added to and subtracted from the rounded centre.
        EXPECT_EQ(path[behind] + path[ahead], 2 * path[centre]);
        EXPECT_EQ(path[behind + 1] + path[ahead + 1], 2 * path[centre + 1]);
        EXPECT_LE(path[ahead] - path[behind], previous);
        previous = path[ahead] - path[behind];
      }
    }
  }
}

// Four durations, five lane changes and five end classes allow up to 100 moves a class, so the
// caps 1, 17 and 60 cut the classes and 499 leaves them whole.
TEST(Primitives, MaxMovesKeepsTheFirstMovesOfEachClass) {
  vehicle_model_t model;
  model.max_dt = 4;
  model.max_class_change = 4;
  model.max_lane_change = 2;
  const std::vector<primitive_t> all = build_primitives(model);
  for (const int32_t cap : {1, 17, 60, 499}) {
    SCOPED_TRACE(cap);
    model.max_moves = cap;
    const std::vector<primitive_t> kept = build_primitives(model);
    std::vector<std::size_t> expected;
    int taken[NUM_OF_V] = {};
    for (std::size_t i = 0; i < all.size(); ++i) {
      // Builds the expected selection from the uncapped list: a move is kept while its class has
      // taken fewer than the cap. Recording indices also pins the order of the moves that remain.
      if (taken[all[i].v_i] < cap) {
        ++taken[all[i].v_i];
        expected.push_back(i);
      }
    }
    ASSERT_EQ(kept.size(), expected.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].v_i, all[expected[i]].v_i);
      EXPECT_EQ(kept[i].move, all[expected[i]].move);
      EXPECT_EQ(kept[i].path, all[expected[i]].path);
    }
  }
}

TEST(Primitives, GeneratedFilesReadBackThroughThePlannerReaders) {
  temp_dir folder;
  ASSERT_FALSE(folder.path.empty());
  vehicle_model_t model;
  model.max_dt = 2;
  model.max_lane_change = 2;
  const std::vector<primitive_t> primitives = build_primitives(model);
  std::string moves_text, paths_text;
  // Both texts come from the same list in one call, so the n-th chunk belongs to the n-th move,
  // which the reader of the swept paths counts on.
  format_primitives(primitives, moves_text, paths_text);
  write_file(folder.path / "moves.txt", moves_text);
  write_file(folder.path / "collision_paths.txt", paths_text);

  memory_stream_t out;
  ASSERT_NE(out.file, nullptr);
  move_tables_t moves;
  swept_path_tables_t paths;
  // The moves have to be loaded first, since the reader of the swept paths takes the filled move
  // tables as input.
  ASSERT_TRUE(loads_move((folder.path / "moves.txt").c_str(), moves, out.file, stderr));
  ASSERT_TRUE(load_swept_paths((folder.path / "collision_paths.txt").c_str(), moves, paths,
                               out.file, stderr));

  std::size_t total = 0;
  for (int v = 0; v < NUM_OF_V; ++v) {
    // The running total goes on across classes. It matches the flat list of primitives only
    // because that list is grouped by start class.
    for (std::size_t i = 0; i < moves[v].size(); ++i, ++total) {
      const space_time_connection_t m = moves[v][i];
      const point_list_t& path = paths[v][i];
      ASSERT_GE(point_count(path), ARRIVING_PROBE_POINTS);
      const std::size_t last = path.size() - 3;
      EXPECT_EQ(path[last], 80 * m.dx);
      EXPECT_EQ(path[last + 1], 20 * m.dy);
      EXPECT_EQ(path[last + 2], 8 * m.dt);
      EXPECT_EQ(path, primitives[total].path);
    }
  }
  // Catches moves lost in reading, which the loops above would simply not visit.
  EXPECT_EQ(total, primitives.size());
}

TEST(Scenario, VehicleLeavesADiscAtEveryTimeCellInsideTheMap) {
  scenario_t scenario;
  scenario.vehicles = {{2, 150.0, 4.0}};  // 1500 cells, 10 cells a time cell
  const std::vector<obstacle_t> discs = build_obstacles(scenario);
  // Position 1500 + 10 t reaches the map's edge of 2000 at t 50. The edge still belongs to the
  // map, so there are 51 discs and not 50.
  ASSERT_EQ(discs.size(), 51u);  // t 0..50, x 1500..2000
  EXPECT_EQ(discs.front(), (obstacle_t{1500, 40, 0}));
  EXPECT_EQ(discs[1], (obstacle_t{1510, 40, 1}));
  EXPECT_EQ(discs.back(), (obstacle_t{2000, 40, 50}));

  scenario.every = 4;
  // Speed -2 in printed units is -2 * 10 / 4 = -5 cells a time cell. From x 2000 the car gets to
  // 2000 - 5 * 240 = 800 and never leaves the map, so all 61 sampled times give a disc.
  scenario.vehicles = {{0, 200.0, -2.0}};  // oncoming, 5 cells a time cell
  const std::vector<obstacle_t> sparse = build_obstacles(scenario);
  ASSERT_EQ(sparse.size(), 61u);  // t 0, 4, ..., 240
  EXPECT_EQ(sparse[1], (obstacle_t{1980, 0, 4}));
  EXPECT_EQ(sparse.back(), (obstacle_t{800, 0, 240}));
}

TEST(Scenario, PedestrianCrossesFromItsSideOfTheRoad) {
  scenario_t scenario;
  scenario.pedestrians = {{100.0, 10.0, 1.0}};  // from t 40 cells, 2.5 cells a time cell
  std::vector<obstacle_t> discs = build_obstacles(scenario);
  // Crossing 100 cells at 2.5 cells a time cell takes 40 time cells, and both kerbs count, which
  // makes 41 discs.
  ASSERT_EQ(discs.size(), 41u);
  EXPECT_EQ(discs.front(), (obstacle_t{1000, 0, 40}));
  EXPECT_EQ(discs[1], (obstacle_t{1000, 3, 41}));  // 2.5 rounds away from zero
  EXPECT_EQ(discs.back(), (obstacle_t{1000, 100, 80}));

  // The sign of the speed picks the side: a negative one starts at y 100 and walks down to 0.
  scenario.pedestrians = {{100.0, 10.0, -1.0}};
  discs = build_obstacles(scenario);
  ASSERT_EQ(discs.size(), 41u);
  EXPECT_EQ(discs.front(), (obstacle_t{1000, 100, 40}));
  EXPECT_EQ(discs.back(), (obstacle_t{1000, 0, 80}));
}

TEST(Scenario, RandomDiscsDependOnTheSeedAlone) {
  scenario_t scenario;
  scenario.random_discs = 50;
  scenario.seed = 7;
  const std::vector<obstacle_t> first = build_obstacles(scenario);
  // Building twice from one scenario must give equal discs, so no random state may carry over from
  // one call to the next.
  EXPECT_EQ(build_obstacles(scenario), first);
  for (const obstacle_t& o : first) {
    // The limits are inclusive, and the three values of a disc are x, y and t in cells.
    EXPECT_TRUE(o[0] >= 0 && o[0] <= 2000 && o[1] >= 0 && o[1] <= 100 && o[2] >= 0 && o[2] <= 240);
  }
  scenario.seed = 8;
  EXPECT_NE(build_obstacles(scenario), first);
  // The header's count is the number of discs given. Formatting does no range check, so a negative
  // x is written as it stands.
  EXPECT_EQ(format_obstacles({{1, 2, 3}, {-4, 5, 6}}), "N:2\n1;2;3\n-4;5;6\n");
}

// The accepted text mixes in a comment line, an empty line and a comment after an entry, none of
// which may disturb the entries around them.
TEST(Scenario, FileEntriesAndTheirErrors) {
  scenario_t scenario;
  std::string error;
  ASSERT_TRUE(
      parse_scenario_text("# a road\nvehicle 1 20 3.5\n\npedestrian 120 8 -0.5 # late\n"
                          "random 4\nseed 9\nevery 2\n",
                          "road.txt", scenario, error))
      << error;
  ASSERT_EQ(scenario.vehicles.size(), 1u);
  EXPECT_EQ(scenario.vehicles[0].lane, 1);
  EXPECT_EQ(scenario.vehicles[0].speed, 3.5);
  ASSERT_EQ(scenario.pedestrians.size(), 1u);
  EXPECT_EQ(scenario.pedestrians[0].speed, -0.5);
  EXPECT_EQ(scenario.random_discs, 4);
  EXPECT_EQ(scenario.seed, 9u);
  EXPECT_EQ(scenario.every, 2);

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"vehicle 6 0 1\n", "road.txt:1: lane must be an integer 0..5"},
      {"\nvehicle 1 0\n", "road.txt:2: expected \"vehicle LANE X SPEED\""},
      {"pedestrian 1 2 fast\n", "road.txt:1: x, t and speed must be decimal numbers"},
      {"random 1 2\n", "road.txt:1: expected \"random COUNT\""},
      {"every 0\n", "road.txt:1: every must be an integer 1..240"},
      {"seed -1\n", "road.txt:1: seed must be an unsigned integer"},
      {"truck 1 2 3\n",
       "road.txt:1: unknown entry \"truck\" (vehicle, pedestrian, random, seed or every)"},
  };
  for (const auto& c : bad) {
    scenario_t ignored;
    EXPECT_FALSE(parse_scenario_text(c.text, "road.txt", ignored, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(Scenario, ErrorsForUnusableEntries) {
  EXPECT_EQ(scenario_error(default_scenario()), "");
  scenario_t scenario;
  scenario.pedestrians = {{100.0, 0.0, 0.0}};
  EXPECT_EQ(scenario_error(scenario), "pedestrian 1: speed must be non-zero and at most 10000");
  scenario = {};
  // At 2.5 cells a time cell each car gets to x 600 by time 240 and stays on the map, leaving 241
  // discs. A hundred of them make 24100, over the limit of 20000.
  scenario.vehicles.assign(100, {1, 0.0, 1.0});
  EXPECT_EQ(scenario_error(scenario), "the scenario may hold at most 20000 discs");
}

TEST(Scenario, DecimalNumbers) {
  double value = 0;
  EXPECT_TRUE(parse_decimal("-2.5", value));
  EXPECT_EQ(value, -2.5);
  EXPECT_TRUE(parse_decimal("+3", value));
  EXPECT_EQ(value, 3.0);
  EXPECT_TRUE(parse_decimal(".5", value));
  EXPECT_EQ(value, 0.5);
  // Several of these, such as 1e3, 0x10, inf and the number with a leading blank, would be taken
  // by the C library's strtod, so the parser has to be stricter than that.
  for (const char* text : {"", "-", ".", "1e3", "1.2.3", "0x10", " 1", "inf", "nan"}) {
    EXPECT_FALSE(parse_decimal(text, value)) << text;
  }
}

}  // namespace
