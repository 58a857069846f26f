// SPDX-License-Identifier: Apache-2.0
// The path audit on small tables: which swept point collides, which obstacle covers it, the
// obstacle records' lines, and the classes of a printed path read back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

// One class-0 move from the start, dt 2, dx 1, dy 0, with three swept points (x, y, t cells).
struct small_tables_t {
  move_tables_t moves;
  swept_path_tables_t swept;
  small_tables_t() {
    moves[0] = {{.dt = 2, .dx = 1, .dy = 0, .v_f = 0}};
    swept[0] = {{0, 0, 0, 40, 0, 8, 80, 0, 16}};
  }
};

const std::vector<path_node_t> kStep = {
    {.state = START_STATE, .line = 3},
    {.state = {.t = 4, .x = 2, .y = 1, .v = 0}, .line = 1},
};

TEST(PathAuditTables, FindsTheSweptPointUnderADiscAndItsObstacle) {
  const small_tables_t tables;
  // The start is lattice (1, 1, 2): cells (80, 20, 16). Point 2 lands on (120, 20, 24).
  const std::vector<int32_t> obstacles = {500, 50, 24, 125, 22, 24, 121, 20, 24};
  path_audit_t audit;
  ASSERT_TRUE(audit_path(kStep, tables.moves, tables.swept, obstacles, audit));
  EXPECT_TRUE(audit.starts_at_start);
  ASSERT_EQ(audit.steps.size(), 1u);
  const step_audit_t& step = audit.steps[0];
  EXPECT_EQ(step.move, 0);
  EXPECT_EQ(step.points, 3u);
  ASSERT_EQ(step.hits.size(), 1u);
  EXPECT_EQ(step.hits[0].x, 120);
  EXPECT_EQ(step.hits[0].y, 20);
  EXPECT_EQ(step.hits[0].t, 24);
  EXPECT_FALSE(step.first_hit_off_map);
  EXPECT_EQ(step.obstacle, 1);  // the first in list order that covers it
  EXPECT_EQ(audit.colliding_steps, 1u);

  // The same discs one time layer later leave the step clear.
  const std::vector<int32_t> later = {125, 22, 25};
  ASSERT_TRUE(audit_path(kStep, tables.moves, tables.swept, later, audit));
  EXPECT_EQ(audit.colliding_steps, 0u);
  EXPECT_TRUE(audit.steps[0].hits.empty());
}

TEST(PathAuditTables, PointsOffTheMapAndStepsThatAreNoMove) {
  small_tables_t tables;
  tables.swept[0] = {{0, 0, 0, 0, -30, 8}};  // y 20 - 30 is off the map
  path_audit_t audit;
  ASSERT_TRUE(audit_path(kStep, tables.moves, tables.swept, {}, audit));
  ASSERT_EQ(audit.steps[0].hits.size(), 1u);
  EXPECT_TRUE(audit.steps[0].first_hit_off_map);
  EXPECT_EQ(audit.steps[0].obstacle, -1);

  std::vector<path_node_t> elsewhere = kStep;
  elsewhere[1].state.x = 3;  // dx 2: no move of class 0
  elsewhere[0].state.t = 1;  // and not the start
  ASSERT_TRUE(audit_path(elsewhere, tables.moves, tables.swept, {}, audit));
  EXPECT_FALSE(audit.starts_at_start);
  EXPECT_EQ(audit.steps[0].move, -1);
  EXPECT_EQ(audit.unknown_steps, 1u);
}

TEST(PathAuditTables, ObstacleLinesFollowTheReader) {
  EXPECT_EQ(obstacle_lines("N:3\n1;2;3\n\n4;5;6\n  7;8;9\n"), (std::vector<uint32_t>{2, 4, 5}));
  EXPECT_EQ(obstacle_lines("N:2\n\n\n1;2;3\n4;5;6"), (std::vector<uint32_t>{4, 5}));
  EXPECT_EQ(obstacle_lines("no header"), std::vector<uint32_t>{});
}

TEST(PathAuditTables, PrintedPathReadBackWithSharedVelocityValues) {
  small_tables_t tables;
  tables.moves[0] = {{.dt = 2, .dx = 1, .dy = 0, .v_f = 3}};
  const uint16_t velocities[NUM_OF_V] = {2, 4, 6, 2, 8};  // classes 0 and 3 share 2
  std::vector<path_node_t> nodes;
  std::string error;
  ASSERT_TRUE(parse_printed_path(
      "Node: (x: 16, y: 2, t: 8, v: 2)\n<<\nNode: (x: 8, y: 2, t: 4, v: 2)\n<<\n", velocities,
      tables.moves, nodes, error))
      << error;
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].line, 3u);
  EXPECT_EQ(nodes[0].state.v, 0);
  EXPECT_EQ(nodes[1].state.v, 3);  // the class that the step is a move to
  EXPECT_EQ(nodes[1].state.x, 2);

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"Node: (x: 9, y: 2, t: 4, v: 2)\n", "1: (9, 2, 4) is no node of the lattice"},
      {"Node: (x: 8, y: 2, t: 4, v: 7)\n",
       "1: velocity 7 is the value of no class in velocities.txt"},
      {"Node: (x: 8, y: 2, t: 4, v: 2)\n>>\n", "2: expected \"<<\" after a node line"},
      {"Node: (x: 8, y: 2, t: 4, v: 2) \n",
       "1: not a path line: expected \"Node: (x: X, y: Y, t: T, v: V)\""},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(parse_printed_path(c.text, velocities, tables.moves, nodes, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace

namespace {

// The hits of one step found by the distance of each point from each disc centre of its layer,
// the independent reference of the audit's solid map.
std::vector<audit_cell_t> hits_by_distance(const space_time_node_t& from,
                                           const point_list_t& points,
                                           const std::vector<int32_t>& obstacles, double margin) {
  std::vector<audit_cell_t> hits;
  for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
    const audit_cell_t cell{int64_t{from.x} * CELLS_PER_X_STEP + points[i],
                            int64_t{from.y} * CELLS_PER_Y_STEP + points[i + 1],
                            int64_t{from.t} * CELLS_PER_T_STEP + points[i + 2]};
    bool hit = cell.x < 0 || cell.x > 2000 || cell.y < 0 || cell.y > 100 || cell.t < 0 ||
               cell.t > 240;
    for (std::size_t k = 0; k + 2 < obstacles.size() && !hit; k += 3) {
      const double dx = static_cast<double>(cell.x - obstacles[k]);
      const double dy = static_cast<double>(cell.y - obstacles[k + 1]);
      hit = obstacles[k + 2] == cell.t && std::hypot(dx, dy) <= 13.017082 + margin;
    }
    if (hit) hits.push_back(cell);
  }
  return hits;
}

}  // namespace

TEST(PathAuditTables, HitsAreThePointsWithinTheDiscsOnRandomDiscs) {
  std::mt19937 random(20261221);
  for (int round = 0; round < 60; ++round) {
    const double margin = std::array<double, 3>{0, 0.5, 4}[round % 3];
    // Discs crowd the map's edges, where the painted map shares cells, and the points crowd the
    // discs' rims.
    std::uniform_int_distribution<int32_t> x(-20, 2020), y(-10, 110), t(-3, 243), near(-18, 18);
    std::vector<int32_t> obstacles;
    for (int i = 0; i < 60; ++i) {
      obstacles.insert(obstacles.end(), {x(random), y(random), t(random)});
    }
    small_tables_t tables;
    const space_time_node_t& from = kStep[0].state;
    tables.swept[0][0].clear();
    for (int i = 0; i < 400; ++i) {
      const std::size_t disc = 3 * static_cast<std::size_t>(random() % 60);
      tables.swept[0][0].insert(tables.swept[0][0].end(),
                                {obstacles[disc] + near(random) - from.x * CELLS_PER_X_STEP,
                                 obstacles[disc + 1] + near(random) - from.y * CELLS_PER_Y_STEP,
                                 obstacles[disc + 2] - from.t * CELLS_PER_T_STEP});
    }
    path_audit_t audit;
    ASSERT_TRUE(audit_path(kStep, tables.moves, tables.swept, obstacles, audit, margin));
    const std::vector<audit_cell_t> expected =
        hits_by_distance(from, tables.swept[0][0], obstacles, margin);
    const std::vector<audit_cell_t>& hits = audit.steps.at(0).hits;
    ASSERT_EQ(hits.size(), expected.size()) << "round " << round;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      EXPECT_EQ(hits[i].x, expected[i].x);
      EXPECT_EQ(hits[i].y, expected[i].y);
      EXPECT_EQ(hits[i].t, expected[i].t);
    }
  }
}

TEST(PathAuditTables, SaysWhereThePaintedMapAndTheDiscsDisagree) {
  const small_tables_t tables;
  // Point 2 lands on (120, 20, 24); each disc of one case holds it at a different place.
  const struct {
    std::vector<int32_t> obstacle;
    double margin;
    painted_hit_t painted;
    double distance;
  } cases[] = {
      {{120, 25, 24}, 0, painted_hit_t::occupied, 0},     // row 5: painted too
      {{120, 30, 24}, 0, painted_hit_t::empty_row, 10},   // row 10, left empty when painted
      {{123, 11, 24}, 0, painted_hit_t::empty_row, 9.4868},  // row 9, 3 cells aside
      {{120, 35, 24}, 4, painted_hit_t::in_margin, 15},   // beyond the disc, within the margin
  };
  for (const auto& c : cases) {
    path_audit_t audit;
    ASSERT_TRUE(audit_path(kStep, tables.moves, tables.swept, c.obstacle, audit, c.margin));
    const step_audit_t& step = audit.steps.at(0);
    ASSERT_EQ(step.hits.size(), 1u) << c.obstacle[1];
    EXPECT_EQ(step.obstacle, 0);
    EXPECT_EQ(step.painted, c.painted) << c.obstacle[1];
    if (c.painted != painted_hit_t::occupied) {
      EXPECT_NEAR(step.distance, c.distance, 1e-3);
    }
  }
  // The 14th cell of a row, which the painted map holds and the disc does not: no hit.
  path_audit_t audit;
  ASSERT_TRUE(audit_path(kStep, tables.moves, tables.swept, {134, 20, 24}, audit));
  EXPECT_EQ(audit.colliding_steps, 0u);
}

TEST(PathAuditTables, NodesOffTheLatticeAreStepsThatAreNoMove) {
  const small_tables_t tables;
  for (const space_time_node_t off : {space_time_node_t{.t = 4, .x = 2, .y = 1, .v = 5},
                                      space_time_node_t{.t = 4, .x = 26, .y = 1, .v = 0},
                                      space_time_node_t{.t = 4, .x = 2, .y = 6, .v = 0},
                                      space_time_node_t{.t = 31, .x = 2, .y = 1, .v = 0},
                                      space_time_node_t{.t = 65535, .x = 65535, .y = 65535,
                                                        .v = 65535}}) {
    for (const bool first : {true, false}) {
      std::vector<path_node_t> nodes = kStep;
      (first ? nodes[0] : nodes[1]).state = off;
      path_audit_t audit;
      ASSERT_TRUE(audit_path(nodes, tables.moves, tables.swept, {}, audit));
      EXPECT_EQ(audit.unknown_steps, 1u);
      EXPECT_EQ(audit.steps.at(0).move, -1);
    }
  }
}
