// SPDX-License-Identifier: Apache-2.0
// The multi-path search and the path report: end to end through the built
// planner on small fixtures, byte-exact, and in-process on small tables for what only the tables
// show (copies, the arrival cap, the set-up links, the worked example).
//
// Fixtures use tiny swept paths: by default each move sweeps the single point (0, 0, 0), so every
// collision test of a move out of lattice node (x, y, t) probes just the cell (80 x, 20 y, 8 t),
// and an obstacle disc (radius 13 cells) there or at an extra point of an arriving move's path
// blocks exactly the moves that should be blocked. Lattice states are named (x, y, t) with their
// class; printed units are x * 8, y * 2, t * 2.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/path_report.h"
#include "lattice/node_index.h"
#include "occupancy/collision_test.h"
#include "occupancy/disc_painter.h"
#include "occupancy/map_cells.h"
#include "queue/binary-heap.h"
#include "run_helper.h"
#include "search/lattice_search.h"

using namespace stplan::core;

namespace {

using point = std::array<int, 3>;

// One move of moves.txt with its swept path (its chunk of collision_paths.txt).
struct move_spec {
  int dt, dx, dy, v_i, v_f;
  std::vector<point> points{{0, 0, 0}};
};

// Every class needs a move; a class that no move of the fixture enters gets a filler that stays
// in it (never expanded unless the fixture enters the class).
std::vector<move_spec> with_fillers(std::vector<move_spec> moves) {
  for (int v = 0; v < NUM_OF_V; ++v) {
    bool present = false;
    for (const auto& m : moves) present = present || m.v_i == v;
    if (!present) moves.push_back({1, 0, 0, v, v});
  }
  return moves;
}

const char* const kVelocities = "3\n5\n7\n9\n11\n";  // class 0 prints v 3, class 1 prints v 5

struct fixture {
  std::map<std::string, std::string> files;
  std::string head;  // console lines up to the search: swept-path stage, constants and sizes
};

// moves.txt in the given order and collision_paths.txt with one chunk per move, grouped by
// class 0 to 4 in file order, as the swept-path stage joins them.
fixture make_fixture(const std::vector<move_spec>& given,
                     const std::string& velocities = kVelocities,
                     const std::vector<point>& obstacles = {}) {
  const std::vector<move_spec> moves = with_fillers(given);
  fixture f;
  std::string moves_txt;
  for (const auto& m : moves) {
    moves_txt += std::to_string(m.dt) + ";" + std::to_string(m.dx) + ";" + std::to_string(m.dy) +
                 ";" + std::to_string(m.v_i) + ";" + std::to_string(m.v_f) + "\n";
  }
  std::string paths_txt;
  std::vector<int> counts(NUM_OF_V, 0);
  for (int v = 0; v < NUM_OF_V; ++v) {
    for (const auto& m : moves) {
      if (m.v_i != v) continue;
      ++counts[v];
      paths_txt += std::to_string(m.points.size()) + "\n";
      for (const auto& p : m.points) {
        paths_txt +=
            std::to_string(p[0]) + ";" + std::to_string(p[1]) + ";" + std::to_string(p[2]) + "\n";
      }
    }
  }
  std::string obstacles_txt = "N:" + std::to_string(obstacles.size()) + "\n";
  for (const auto& o : obstacles) {
    obstacles_txt +=
        std::to_string(o[0]) + ";" + std::to_string(o[1]) + ";" + std::to_string(o[2]) + "\n";
  }
  f.files = {{"moves.txt", moves_txt},
             {"velocities.txt", velocities},
             {"obstacles.txt", obstacles_txt},
             {"collision_paths.txt", paths_txt}};
  f.head =
      swept_path_lines(counts) + "Successful load of collision paths!\n" + kConstantAndSizeLines;
  return f;
}

// The two path lines of one node, in printed units.
std::string node(int x, int y, int t, int v) {
  return "Node: (x: " + std::to_string(x) + ", y: " + std::to_string(y) +
         ", t: " + std::to_string(t) + ", v: " + std::to_string(v) + ")\n<<\n";
}

const std::string kRule = "---------------------\n";
const std::string kEndOfLoop = "End of loop!\n\n";

// Checks a complete run: the console up to the Interval line, that line last, the error stream,
// the status and the bytes of final_path.txt (nullopt: no regular file there).
void expect_run(const stplan_run& run, const std::string& out, const std::string& err, int status,
                const std::optional<std::string>& final_path) {
  const std::string console = without_interval(run.out);
  EXPECT_NE(console, run.out) << "the last line must be the Interval line:\n" << run.out;
  EXPECT_EQ(console, out);
  EXPECT_EQ(run.err, err);
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.final_path, final_path);
}

// ---- Moves of the fixtures ----------------------------------------------------------------

const move_spec kArriving{2, 1, 0, 0, 0};  // the start's arriving move, (1,1,2) -> (2,1,4)

// Goal position reached at time steps 18 and 20 (and later), through a class-1 state:
//   start (1,1,2) v0 --a--> (10,2,6) v1 --b--> (20,2,18) v0 --wait--> (20,2,20) v0,
// and (1,1,4) v0 (start, wait) --a--> (10,2,8) v1 --b--> (20,2,20) v0. The goal position cannot be
// reached before time step 18: b leaves only class-1 states, and a is the only way into class 1.
std::vector<move_spec> goal_at_18_and_20() {
  return {kArriving, {4, 9, 1, 0, 1}, {2, 0, 0, 0, 0}, {12, 10, 0, 1, 0}};
}

// Goal position reached at time step 25 only: the y-1 row holds (1+k, 1, 2+2k), a' leads to
// (10+k, 2, 7+2k) v1 and b' to (20+k, 2, 25+2k) v0, the goal position only for k = 0.
std::vector<move_spec> goal_at_25_only() {
  return {kArriving, {5, 9, 1, 0, 1}, {18, 10, 0, 1, 0}};
}

const std::string kPathTo18 = node(160, 4, 36, 3) + node(80, 4, 12, 5) + node(8, 2, 4, 3);

// ---- The goal scan and the verdict --------------------------------------------------------

TEST(PathReport, GoalAt18And20PrintsThePathTo18ThenSuccess) {
  const fixture f = make_fixture(goal_at_18_and_20());
  const stplan_run run = run_stplan({f.files, {}});
  expect_run(run, f.head + kEndOfLoop + kPathTo18 + kRule + "Success!\n", "", 0, kPathTo18);
}

TEST(PathReport, ConsoleHoldsPathRuleVerdictAndTheFileThePathAlone) {
  const fixture f = make_fixture(goal_at_18_and_20());
  const stplan_run run = run_stplan({f.files, {}});
  const std::string path =
      "Node: (x: 160, y: 4, t: 36, v: 3)\n"
      "<<\n"
      "Node: (x: 80, y: 4, t: 12, v: 5)\n"
      "<<\n"
      "Node: (x: 8, y: 2, t: 4, v: 3)\n"
      "<<\n";
  const std::string console = without_interval(run.out);
  const std::string tail = path + "---------------------\n" + "Success!\n";
  ASSERT_GE(console.size(), tail.size());
  EXPECT_EQ(console.substr(console.size() - tail.size()), tail);
  EXPECT_EQ(console.substr(0, console.size() - tail.size()), f.head + "End of loop!\n\n");
  EXPECT_EQ(run.final_path, path);
  // The Interval line follows the verdict directly.
  EXPECT_EQ(run.out.substr(0, console.size() + 10), console + "Interval: ");
}

TEST(PathReport, GoalReachedOnlyAt25PrintsThatPathThenFailure) {
  const fixture f = make_fixture(goal_at_25_only());
  const std::string path = node(160, 4, 50, 3) + node(80, 4, 14, 5) + node(8, 2, 4, 3);
  const stplan_run run = run_stplan({f.files, {}});
  expect_run(run, f.head + kEndOfLoop + path + kRule + "Failure!\n", "", 0, path);
}

TEST(PathReport, GoalNeverReachedPrintsNoPathNoRuleAnEmptyFileAndFailure) {
  // Only the arriving move: the search never leaves the y-1 row.
  const fixture f = make_fixture({kArriving});
  const stplan_run run = run_stplan({f.files, {}});
  expect_run(run, f.head + kEndOfLoop + "Failure!\n", "", 0, std::string());
}

TEST(PathReport, VelocityValuesPrintAsSigned16Bit) {
  // Class 0 prints 40000 as -25536; class 1's 32767 is the largest value printed as is.
  const fixture f = make_fixture(goal_at_18_and_20(), "40000\n32767\n7\n9\n11\n");
  const std::string path =
      "Node: (x: 160, y: 4, t: 36, v: -25536)\n<<\n"
      "Node: (x: 80, y: 4, t: 12, v: 32767)\n<<\n"
      "Node: (x: 8, y: 2, t: 4, v: -25536)\n<<\n";
  const stplan_run run = run_stplan({f.files, {}});
  expect_run(run, f.head + kEndOfLoop + path + kRule + "Success!\n", "", 0, path);
}

// A final_path.txt left by an earlier run ends up holding this run's path alone, whether it was
// longer (a long path, or another file), shorter, or empty.
TEST(PathReport, AnEarlierFileIsReplacedByThePathAlone) {
  const fixture f = make_fixture(goal_at_18_and_20());
  const std::string earlier[] = {std::string(5000, 'x') + "\n", "x", "", kPathTo18 + kPathTo18};
  for (const std::string& old : earlier) {
    std::map<std::string, std::string> files = f.files;
    files["final_path.txt"] = old;
    const stplan_run run = run_stplan({files, {}});
    expect_run(run, f.head + kEndOfLoop + kPathTo18 + kRule + "Success!\n", "", 0, kPathTo18);
  }
  // And with no path to save, an empty file.
  const fixture none = make_fixture({kArriving});
  std::map<std::string, std::string> files = none.files;
  files["final_path.txt"] = kPathTo18;
  const stplan_run run = run_stplan({files, {}});
  expect_run(run, none.head + kEndOfLoop + "Failure!\n", "", 0, std::string());
}

TEST(PathReport, UnsavableFileStillPrintsTheReportAndExits1) {
  const fixture f = make_fixture(goal_at_18_and_20());
  const stplan_run run = run_stplan({f.files, {"final_path.txt"}});
  expect_run(run, f.head + kEndOfLoop + kPathTo18 + kRule + "Success!\n",
             "Failed to save final_path\n../Data/final_path.txt: not a regular file (a folder)\n", 1,
             std::nullopt);
}

// ---- Copies and the arrival cap, end to end -------------------------------------------------

// n identical moves d from the start into G = (2,2,4) v2, whose copies are dead ends: d's swept
// path has a second point 40 cells right of its start, and an obstacle at (200, 40, 32) stands
// there when d is the arriving move of G (probed in G's time layer 32). A second way into G comes
// later: start --w--> B = (1,1,3) v1 --b--> G. B is created after the start's n arrivals at G, so
// its arrival becomes copy n of G (or is dropped when n is 10); only that copy leads on, by e, to
// the goal position (20,2,18). Class 2 holds only e, so no other node reaches the goal position:
// e leaves class-2 states (x+1, 2, t+2) reached from class-0 (x, 1, t) and (x+1, 2, t+1) reached
// from class-1 (x, 1, t), and x = 1 there means the start and B.
fixture copies_fixture(int n) {
  std::vector<move_spec> moves = {kArriving};
  for (int i = 0; i < n; ++i) moves.push_back({2, 1, 1, 0, 2, {{0, 0, 0}, {40, 0, 0}}});
  moves.push_back({1, 0, 0, 0, 1});    // w
  moves.push_back({14, 18, 0, 2, 0});  // e
  moves.push_back({1, 1, 1, 1, 2});    // b
  return make_fixture(moves, kVelocities, {{200, 40, 32}});
}

const std::string kPathThroughB =
    node(160, 4, 36, 3) + node(16, 4, 8, 7) + node(8, 2, 6, 5) + node(8, 2, 4, 3);

TEST(SearchEndToEnd, APathThatMustUseCopy1OfAState) {
  const fixture f = copies_fixture(1);
  const stplan_run run = run_stplan({f.files, {}});
  expect_run(run, f.head + kEndOfLoop + kPathThroughB + kRule + "Failure!\n", "", 0, kPathThroughB);
}

TEST(SearchEndToEnd, NineIdenticalMovesMakeNineCopiesAndTheTenthArrivalIsKept) {
  const fixture f = copies_fixture(9);
  const stplan_run run = run_stplan({f.files, {}});
  expect_run(run, f.head + kEndOfLoop + kPathThroughB + kRule + "Failure!\n", "", 0, kPathThroughB);
}

TEST(SearchEndToEnd, TenIdenticalMovesFillTheStateAndTheEleventhArrivalIsDropped) {
  const fixture f = copies_fixture(10);
  const stplan_run run = run_stplan({f.files, {}});
  expect_run(run, f.head + kEndOfLoop + "Failure!\n", "", 0, std::string());
}

TEST(SearchEndToEnd, WithoutTheObstacleTheFirstCopyLeadsOn) {
  // Control for the three tests above: the same moves without the obstacle reach the goal
  // position through copy 0 of G, from the start.
  fixture f = copies_fixture(10);
  f.files["obstacles.txt"] = "N:0\n";
  const std::string path = node(160, 4, 36, 3) + node(16, 4, 8, 7) + node(8, 2, 4, 3);
  const stplan_run run = run_stplan({f.files, {}});
  expect_run(run, f.head + kEndOfLoop + path + kRule + "Failure!\n", "", 0, path);
}

// ---- The arriving-move diagnostic ------------------------------------------------------------

TEST(SearchEndToEnd, ClassZeroWithoutTheStartsArrivingMovePrintsTheDiagnostic) {
  // (2,1,1) would lead on to the goal row; without 2;1;0;0;0 the start has no arriving move,
  // is not expanded, and the run completes with nothing reached.
  const fixture f = make_fixture({{2, 1, 1, 0, 0}, {16, 18, 0, 0, 0}});
  const stplan_run run = run_stplan({f.files, {}});
  expect_run(run, f.head + "BUG: last move was not found!\n" + kEndOfLoop + "Failure!\n", "", 0,
             std::string());
}

TEST(SearchEndToEnd, TheArrivingMoveMustMatchItsFinalClassToo) {
  // 2;1;0;0;1 matches dt, dx and dy of the start's arriving move but ends in class 1.
  const fixture f = make_fixture({{2, 1, 0, 0, 1}, {16, 19, 1, 0, 0}});
  const stplan_run run = run_stplan({f.files, {}});
  expect_run(run, f.head + "BUG: last move was not found!\n" + kEndOfLoop + "Failure!\n", "", 0,
             std::string());
}

// ---- Moves that do not advance time --------------------------------------------------------

// dt 0 moves right and left: from the start, (2,1,2) and (0,1,2) lead straight back into the
// start's state. With the start's counter left at 0 that arrival took copy 0 again and closed a
// cycle of predecessor links that the report followed without end.
std::vector<move_spec> dt0_moves() {
  return {kArriving, {0, 1, 0, 0, 0}, {0, -1, 0, 0, 0}, {16, 19, 1, 0, 0}};
}

// A move back in time from the start leads into the virtual predecessor's state (0,1,0).
std::vector<move_spec> back_in_time_moves() {
  return {kArriving, {-2, -1, 0, 0, 0}, {16, 19, 1, 0, 0}};
}

const std::string kPathFromStart = node(160, 4, 36, 3) + node(8, 2, 4, 3);

TEST(SearchEndToEnd, DtZeroMovesBackIntoTheStartEndWithAFinitePath) {
  // The goal position is reached first at 18, from the start (copy 0, the first node popped);
  // (0,1,2) --> (1,1,4) --> (20,2,20) gives the verdict.
  const fixture f = make_fixture(dt0_moves());
  const stplan_run run = run_stplan({f.files, {}});
  expect_run(run, f.head + kEndOfLoop + kPathFromStart + kRule + "Success!\n", "", 0,
             kPathFromStart);
}

TEST(SearchEndToEnd, AMoveIntoTheVirtualPredecessorsStateEndsWithAFinitePath) {
  // Reachable states: (k, 1, 2k); the goal position only at (20,2,18), from the start.
  const fixture f = make_fixture(back_in_time_moves());
  const stplan_run run = run_stplan({f.files, {}});
  expect_run(run, f.head + kEndOfLoop + kPathFromStart + kRule + "Failure!\n", "", 0,
             kPathFromStart);
}

// ---- In-process: run_search on small tables -----------------------------------------------

std::string drain(FILE* stream, char*& buffer, std::size_t& size) {
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  buffer = nullptr;
  return text;
}

struct search_result {
  search_tables_t tables;
  bool ok = false;
  std::string out, err;
  search_stats_t stats;
  uint32_t mapping(uint32_t node_index) const { return tables.graph_mapping[node_index]; }
  int counter(uint32_t node_index) const {
    return tables.multiroad_graph_indecies[node_index / NUM_OF_C];
  }
};

search_result search_in_process(const std::vector<move_spec>& given, const uint64_t* map) {
  move_tables_t moves;
  swept_path_tables_t paths;
  for (const auto& m : with_fillers(given)) {
    moves[m.v_i].push_back({static_cast<int8_t>(m.dt), static_cast<int8_t>(m.dx),
                            static_cast<int8_t>(m.dy), static_cast<int8_t>(m.v_f)});
    point_list_t list;
    for (const auto& p : m.points) list.insert(list.end(), p.begin(), p.end());
    paths[m.v_i].push_back(list);
  }
  search_result result;
  EXPECT_TRUE(allocate_search_tables(result.tables));
  frontier_ptr frontier(binary_heap_new(BINARY_HEAP_TYPE_MIN, compint));
  EXPECT_TRUE(frontier);
  char* out_buffer = nullptr;
  char* err_buffer = nullptr;
  std::size_t out_size = 0, err_size = 0;
  FILE* out = open_memstream(&out_buffer, &out_size);
  FILE* err = open_memstream(&err_buffer, &err_size);
  result.ok = run_search(moves, paths, map, frontier.get(), result.tables, out, err, &result.stats);
  EXPECT_EQ(binary_heap_num_entries(frontier.get()), 0u);
  result.out = drain(out, out_buffer, out_size);
  result.err = drain(err, err_buffer, err_size);
  return result;
}

std::vector<uint64_t> painted_map(const std::vector<point>& obstacles) {
  std::vector<uint64_t> map(MAP_WORDS, 0);
  std::vector<int32_t> circle;
  const int32_t size = draw_circle(OBSTACLE_RADIUS, circle);
  for (const auto& o : obstacles) write_obstacle(map.data(), o[0], o[1], o[2], circle.data(), size);
  return map;
}

std::string printed_path(uint32_t end_node, const uint32_t* graph) {
  const uint16_t velocities[NUM_OF_V] = {3, 5, 7, 9, 11};
  char* buffer = nullptr;
  std::size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  print_final_path(stream, end_node, graph, velocities);
  return drain(stream, buffer, size);
}

uint32_t node_index(uint16_t x, uint16_t y, uint16_t t, uint16_t v, uint16_t c) {
  return encode_index(v, y, t, x, c);
}

constexpr uint32_t kPre = 8060;
constexpr uint32_t kStart = 8590;

TEST(SearchInProcess, WorkedExampleFirstPopAndSecondArrival) {
  // Arrivals at (2,1,4): from the start by 2;1;0;0;0 (copy 0, node 9120), then from (1,1,3)
  // (8850) by 1;1;0;0;0 (copy 1, 9121), then from (2,1,3) (8860) by 1;0;0;0;0 (copy 2, 9122),
  // in the order their predecessors are popped.
  const auto map = painted_map({});
  const search_result r =
      search_in_process({kArriving, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}}, map.data());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, "End of loop!\n\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.mapping(kStart), kPre);
  EXPECT_EQ(r.mapping(kPre), kPre);
  EXPECT_EQ(node_index(2, 1, 4, 0, 0), 9120u);
  EXPECT_EQ(r.mapping(9120), kStart);
  EXPECT_EQ(r.mapping(9121), 8850u);
  EXPECT_EQ(r.mapping(9122), 8860u);
  EXPECT_EQ(r.mapping(9123), 0u);
  EXPECT_EQ(r.counter(9120), 3);
  // The start's own successors by the two dt-1 moves.
  EXPECT_EQ(r.mapping(8850), kStart);
  EXPECT_EQ(r.mapping(8860), kStart);
}

TEST(SearchInProcess, TheStartsMovesAreTestedAtItsOwnCell) {
  // An obstacle on the start's cell (80, 20, 16) blocks every move out of it; one a lattice x
  // step further (160, 20, 16) blocks none of them.
  {
    const auto map = painted_map({{80, 20, 16}});
    const search_result r = search_in_process({kArriving, {1, 1, 0, 0, 0}}, map.data());
    EXPECT_EQ(r.out, "End of loop!\n\n");
    EXPECT_EQ(r.mapping(9120), 0u);
    EXPECT_EQ(r.counter(9120), 0);
    EXPECT_EQ(r.mapping(8860), 0u);
    EXPECT_EQ(r.mapping(kStart), kPre);
  }
  {
    const auto map = painted_map({{160, 20, 16}});
    const search_result r = search_in_process({kArriving, {1, 1, 0, 0, 0}}, map.data());
    EXPECT_EQ(r.mapping(9120), kStart);
    EXPECT_EQ(r.mapping(8860), kStart);
  }
}

TEST(SearchInProcess, TwoIdenticalMovesCreateTwoCopiesAndTheFirstGivesTheArrivingPath) {
  // Two copies of 2;1;1;0;0 from the start reach G = (2,2,4) as copies 0 and 1. The second
  // copy's swept path has a point 40 cells right of its start, and an obstacle stands there at
  // G's layer (200, 40, 32): had the lookup taken the second move's path for G's arriving move,
  // no move out of G would be free. The first move's path keeps them free.
  const auto map = painted_map({{200, 40, 32}});
  const search_result r = search_in_process(
      {kArriving, {2, 1, 1, 0, 0}, {2, 1, 1, 0, 0, {{0, 0, 0}, {40, 0, 0}}}}, map.data());
  EXPECT_TRUE(r.ok);
  const uint32_t g = node_index(2, 2, 4, 0, 0);
  EXPECT_EQ(g, 17180u);
  EXPECT_EQ(r.mapping(g), kStart);
  EXPECT_EQ(r.mapping(g + 1), kStart);
  EXPECT_EQ(r.mapping(g + 2), 0u);
  EXPECT_EQ(r.counter(g), 2);
  // Each of G's two copies, expanded in its own turn, tries both moves into (3,3,6), which only
  // G reaches: four copies there, two from each copy of G.
  const uint32_t above = node_index(3, 3, 6, 0, 0);
  EXPECT_EQ(r.mapping(above), g);
  EXPECT_EQ(r.mapping(above + 1), g);
  EXPECT_EQ(r.mapping(above + 2), g + 1);
  EXPECT_EQ(r.mapping(above + 3), g + 1);
  EXPECT_EQ(r.counter(above), 4);
}

// A map on which every read faults: a collision test that probes any cell ends the process.
struct faulting_map {
  void* block =
      mmap(nullptr, MAP_WORDS * sizeof(uint64_t), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ~faulting_map() { munmap(block, MAP_WORDS * sizeof(uint64_t)); }
  const uint64_t* words() const { return static_cast<const uint64_t*>(block); }
};

TEST(SearchInProcessDeathTest, TheFaultingMapCatchesAnyCollisionTest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const faulting_map map;
  ASSERT_NE(map.block, MAP_FAILED);
  const int32_t one_point[3] = {0, 0, 0};
  EXPECT_DEATH(is_freeway(map.words(), nullptr, 0, one_point, 1, 1, 1, 2), "");
}

TEST(SearchInProcess, AStateKeepsTenArrivalsAndTheEleventhMoveIsNotCollisionTested) {
  // Eleven identical moves 2;1;1;0;0. All moves but the eleventh have empty swept paths, so
  // their collision tests read no cell; the eleventh's single point would be read if it were
  // tested. Wherever it is tried, the ten before it have just filled its target state (or found
  // it full), so no cell read at all proves it was never tested.
  const auto map = painted_map({});
  std::vector<move_spec> moves = {{2, 1, 0, 0, 0, {}}};
  for (int i = 0; i < 10; ++i) moves.push_back({2, 1, 1, 0, 0, {}});
  moves.push_back({2, 1, 1, 0, 0, {{0, 0, 0}}});
  const search_result r = search_in_process(moves, map.data());
  EXPECT_EQ(r.stats.probes, 0u);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, "End of loop!\n\n");
  const uint32_t g = node_index(2, 2, 4, 0, 0);
  EXPECT_EQ(r.counter(g), 10);
  for (uint32_t c = 0; c < 10; ++c) EXPECT_EQ(r.mapping(g + c), kStart) << "copy " << c;
  // An eleventh copy would have written node g + 10, copy 0 of (3,2,4), which nothing reaches.
  EXPECT_EQ(r.mapping(g + 10), 0u);
  EXPECT_EQ(r.counter(g + 10), 0);
  for (int s = 0; s < NUM_OF_STATES; ++s) {
    ASSERT_LE(r.tables.multiroad_graph_indecies[s], 10) << "state " << s;
  }
}

TEST(SearchInProcess, ClassZeroWithoutTheArrivingMoveLeavesTheStartUnexpanded) {
  const auto map = painted_map({});
  const search_result r = search_in_process({{2, 1, 1, 0, 0}}, map.data());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, "BUG: last move was not found!\nEnd of loop!\n\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.mapping(node_index(2, 2, 4, 0, 0)), 0u);
  EXPECT_EQ(r.mapping(kStart), kPre);
  EXPECT_EQ(r.mapping(kPre), kPre);
}

TEST(SearchInProcess, DtZeroArrivalsAtTheStartTakeCopy1AndOn) {
  const auto map = painted_map({});
  const search_result r = search_in_process(dt0_moves(), map.data());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, "End of loop!\n\n");
  // The set-up links are intact; the first arrival back at the start, from (0,1,2) (node 8580,
  // popped right after the start), is copy 1.
  EXPECT_EQ(r.mapping(kStart), kPre);
  EXPECT_EQ(r.mapping(kPre), kPre);
  EXPECT_EQ(r.mapping(8580), kStart);
  EXPECT_EQ(r.mapping(8600), kStart);
  EXPECT_EQ(r.mapping(8591), 8580u);
  EXPECT_EQ(r.counter(kStart), 10);
  // Its chain ends at the virtual predecessor: start copy 1, (0,1,2), start.
  EXPECT_EQ(printed_path(8591, r.tables.graph_mapping.get()),
            node(8, 2, 4, 3) + node(0, 2, 4, 3) + node(8, 2, 4, 3));
  // The chain of every reached node ends at the virtual predecessor.
  for (uint32_t n = 0; n < SIZE_OF_GRAPH; ++n) {
    if (r.mapping(n) == 0) continue;
    uint32_t at = n;
    int steps = 0;
    while (r.mapping(at) != at && steps < SIZE_OF_GRAPH) {
      at = r.mapping(at);
      ++steps;
    }
    ASSERT_EQ(at, kPre) << "chain of node " << n;
  }
}

TEST(SearchInProcess, AnArrivalAtTheVirtualPredecessorsStateTakesCopy1) {
  const auto map = painted_map({});
  const search_result r = search_in_process(back_in_time_moves(), map.data());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.mapping(kPre), kPre);
  EXPECT_EQ(r.mapping(kStart), kPre);
  EXPECT_EQ(r.mapping(8061), kStart);  // start --back--> (0,1,0), copy 1
  EXPECT_EQ(r.mapping(8591), 8061u);   // (0,1,0) copy 1 --2;1;0;0;0--> start, copy 1
  EXPECT_EQ(r.counter(kPre), 10);
  EXPECT_EQ(r.counter(kStart), 10);
  EXPECT_EQ(printed_path(8591, r.tables.graph_mapping.get()),
            node(8, 2, 4, 3) + node(0, 2, 0, 3) + node(8, 2, 4, 3));
}

}  // namespace
