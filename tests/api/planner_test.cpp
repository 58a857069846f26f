// SPDX-License-Identifier: Apache-2.0
// The planner object as a program that replans uses it: primitives loaded once, then plans
// against obstacle lists and texts, equal to whole runs of the same inputs (in both modes, with
// a margin and with problems of the caller's), from eight threads at once; each kind of fault
// once; and check's warnings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "captured_stream.h"
#include "run_helper.h"
#include "stplan/stplan.h"

namespace {

namespace fs = std::filesystem;


// Fills in the four texts only and leaves the name fields at their defaults, so the faults and
// warnings in these tests name bare files such as moves.txt, with no folder in front.
stplan::scenario bundled_scenario() {
  const std::map<std::string, std::string> files = bundled_data();
  stplan::scenario texts;
  texts.moves = files.at("moves.txt");
  texts.velocities = files.at("velocities.txt");
  texts.obstacles = files.at("obstacles.txt");
  texts.swept_paths = files.at("collision_paths.txt");
  return texts;
}

// Random obstacles, most on the map, a few off it, as x, y, t triples.
std::vector<int32_t> random_obstacles(std::mt19937& rng, int count) {
  // x and y reach 20 and 5 past either end of the map's 0..2000 and 0..100, so some lists hold
  // obstacles off the map, which a plan must take without a fault.
  std::uniform_int_distribution<int32_t> x(-20, 2020), y(-5, 105), t(-4, 244);
  std::vector<int32_t> list;
  // A braced list is evaluated left to right, so x, y and t are drawn from the generator in that
  // order and a fixed seed repeats the same list.
  for (int i = 0; i < count; ++i) list.insert(list.end(), {x(rng), y(rng), t(rng)});
  return list;
}

// Writes a list as the obstacle file that holds the same centres: 1, 2, 3, 4, 5, 6 becomes "N:2",
// "1;2;3" and "4;5;6", a line each. The length must be a multiple of three, since each round reads
// three values without a check.
std::string obstacles_text(const std::vector<int32_t>& list) {
  std::string text = "N:" + std::to_string(list.size() / 3) + "\n";
  for (std::size_t i = 0; i < list.size(); i += 3) {
    text += std::to_string(list[i]) + ";" + std::to_string(list[i + 1]) + ";" +
            std::to_string(list[i + 2]) + "\n";
  }
  return text;
}

// The console text from the lattice constants on (a whole run prints its readers' lines first).
std::string after_loads(const std::string& console) {
  // Both ends are cut: the start up to the constants, and everything from the last "Interval: "
  // on, which is left out of the comparison. Without an interval the text is kept to its end.
  const std::size_t at = console.find("NUM_OF_C:");
  const std::size_t interval = console.rfind("Interval: ");
  return console.substr(at == std::string::npos ? 0 : at,
                        interval == std::string::npos ? std::string::npos : interval - at);
}

// The two results agree in everything but the stage times.
void expect_same(const stplan::result& a, const stplan::result& b) {
  // The loop indexes both paths by the length of a, so unequal lengths must stop here. ASSERT_EQ
  // returns from this helper only; the calling test goes on.
  ASSERT_EQ(a.path.size(), b.path.size());
  for (std::size_t i = 0; i < a.path.size(); ++i) {
    EXPECT_EQ(a.path[i].x, b.path[i].x) << i;
    EXPECT_EQ(a.path[i].y, b.path[i].y) << i;
    EXPECT_EQ(a.path[i].t, b.path[i].t) << i;
    EXPECT_EQ(a.path[i].velocity_class, b.path[i].velocity_class) << i;
    EXPECT_EQ(a.path[i].copy, b.path[i].copy) << i;
    EXPECT_EQ(a.path[i].speed, b.path[i].speed) << i;
  }
  EXPECT_EQ(a.goal_reached, b.goal_reached);
  EXPECT_EQ(a.arrival_t, b.arrival_t);
  EXPECT_EQ(a.figures.states_reached, b.figures.states_reached);
  EXPECT_EQ(a.figures.arrivals, b.figures.arrivals);
  EXPECT_EQ(a.figures.moves_tried, b.figures.moves_tried);
  EXPECT_EQ(a.figures.probes, b.figures.probes);
}

// One setting of the options that a plan is repeated with. An empty problem leaves
// options::problem unset.
struct how_case_t {
  stplan::collision_mode mode;
  double margin;
  std::optional<stplan::problem> problem;
};

// Margins other than 0 stand beside full mode only, because a plan in probes mode refuses one as
// bad_option. Fields of the other problem that are not set here keep their defaults.
std::vector<how_case_t> how_cases() {
  stplan::problem other;
  other.start_x = 3;
  other.start_y = 4;
  other.start_t = 6;
  other.goal_x = 18;
  other.goal_y = 0;
  other.goal_v = 1;
  other.goal_t = 16;
  return {{stplan::collision_mode::probes, 0, std::nullopt},
          {stplan::collision_mode::full, 0, std::nullopt},
          {stplan::collision_mode::full, 3.5, std::nullopt},
          {stplan::collision_mode::probes, 0, other},
          {stplan::collision_mode::full, 1, other}};
}

// Each scenario is planned three ways under each of the five settings: as a whole run of the
// texts, by the loaded planner from the list, and by the same planner from the obstacle text. The
// whole run is the reference for the other two.
TEST(Planner, EachPlanEqualsAWholeRunOnRandomScenarios) {
  stplan::planner planner;
  stplan::scenario texts = bundled_scenario();
  // Loaded once, outside the loop. The later changes to texts.obstacles reach the whole runs
  // directly, while the planner gets its obstacles anew with each call.
  ASSERT_FALSE(stplan::planner::load(texts, planner).has_value());
  ASSERT_TRUE(planner.loaded());
  std::mt19937 rng(17);
  int reached = 0, unreached = 0;
  for (int n = 0; n < 12; ++n) {
    // The count grows from 0 obstacles in the first scenario to 275 in the last, so the empty list
    // is covered too.
    const std::vector<int32_t> list = random_obstacles(rng, n * 25);
    texts.obstacles = obstacles_text(list);
    for (const how_case_t& c : how_cases()) {
      SCOPED_TRACE("scenario " + std::to_string(n) + " mode " + stplan::name_of(c.mode));
      stplan::options how;
      how.collision = c.mode;
      how.margin = c.margin;
      how.problem = c.problem;
      // Asks for the work counts, so that expect_same also compares the moves tried.
      how.count_work = true;
      // Each run writes to a stream of its own, made fresh for each setting, so no text of one run
      // gets into the comparison of another. The options hold only the pointer, so the streams
      // must stay open until the plans are done.
      captured_stream whole_console, loaded_console, text_console;
      stplan::result whole, loaded, from_text;
      how.console = whole_console.stream;
      ASSERT_FALSE(stplan::plan(texts, how, whole).has_value());
      how.console = loaded_console.stream;
      ASSERT_FALSE(planner.plan(list, how, loaded).has_value());
      how.console = text_console.stream;
      ASSERT_FALSE(planner.plan_text(texts.obstacles, how, from_text).has_value());
      expect_same(loaded, whole);
      expect_same(from_text, whole);
      EXPECT_EQ(after_loads(loaded_console.text()), after_loads(whole_console.text()));
      // The planner's console text starts with the constants at position 0: even when it reads an
      // obstacle text, it prints no reader's line before them.
      EXPECT_EQ(text_console.text().find("NUM_OF_C:"), 0u);
      (whole.goal_reached ? reached : unreached) += 1;
      // A path runs from the goal back to the start, so back() is the start and front() the
      // arrival.
      if (c.problem && !whole.path.empty()) {
        EXPECT_EQ(whole.path.back().x, c.problem->start_x);
        EXPECT_EQ(whole.path.back().t, c.problem->start_t);
        EXPECT_EQ(whole.path.front().x, c.problem->goal_x);
        EXPECT_EQ(*whole.arrival_t, whole.path.front().t);
      }
    }
  }
  // Both outcomes must have come up, or the comparisons would have covered only one of them. A
  // change of the seed, the counts or the ranges has to keep this true.
  EXPECT_GT(reached, 0);
  EXPECT_GT(unreached, 0);
}

// The path starts at x 2, t 4 instead of the default x 1, t 2. Audited with its own problem it
// starts where it should; audited without one it is held to the default start and fails that check
// alone, with the audit itself still returning no error.
TEST(Planner, TheAuditHoldsAPathToTheStartOfItsProblem) {
  const stplan::scenario texts = bundled_scenario();
  stplan::options how;
  how.collision = stplan::collision_mode::full;
  how.problem = stplan::problem{};
  how.problem->start_x = 2;
  how.problem->start_t = 4;
  stplan::result found;
  ASSERT_FALSE(stplan::plan(texts, how, found).has_value());
  ASSERT_FALSE(found.path.empty());
  stplan::audit own, default_start;
  ASSERT_FALSE(stplan::audit_path(texts, found, own, 0, *how.problem).has_value());
  EXPECT_TRUE(own.starts_at_start);
  EXPECT_TRUE(own.collision_free());
  ASSERT_FALSE(stplan::audit_path(texts, found, default_start).has_value());
  EXPECT_FALSE(default_start.starts_at_start);
}

// problem.txt has to be in the folder before load_folder, since the options given to the plan name
// no problem. Its start shows in the path's last node, x 2 and t 4.
TEST(Planner, AFoldersPlannerPlansItsProblemFileAndSavesThePath) {
  temp_dir dir;
  const fs::path data = dir.path / "data";
  fs::create_directories(data);
  for (const auto& [name, contents] : bundled_data()) write_file(data / name, contents);
  write_file(data / "problem.txt", "start=2,1,4,0\ngoal-time=24\n");
  stplan::planner planner;
  ASSERT_FALSE(stplan::planner::load_folder(data.string(), planner).has_value());
  stplan::options how;
  how.final_path_file = (data / "final_path.txt").string();
  stplan::result loaded, whole;
  ASSERT_FALSE(planner.plan_text(read_file(data / "obstacles.txt"), how, loaded).has_value());
  // Read before plan_folder runs, because that call gets the same options and writes the same
  // file. Read later, the file would only be compared with itself.
  const std::string saved = read_file(data / "final_path.txt");
  ASSERT_FALSE(stplan::plan_folder(data.string(), how, whole).has_value());
  expect_same(loaded, whole);
  EXPECT_EQ(read_file(data / "final_path.txt"), saved);
  ASSERT_FALSE(loaded.path.empty());
  EXPECT_EQ(loaded.path.back().x, 2);
  EXPECT_EQ(loaded.path.back().t, 4);
}

TEST(Planner, EightThreadsPlanAsOne) {
  stplan::planner planner;
  ASSERT_FALSE(stplan::planner::load(bundled_scenario(), planner).has_value());
  std::mt19937 rng(23);
  std::vector<std::vector<int32_t>> lists;
  for (int n = 0; n < 16; ++n) lists.push_back(random_obstacles(rng, 10 + n * 20));
  const std::vector<how_case_t> cases = how_cases();
  // The setting follows from the list's index alone, so a list is planned the same way by each
  // thread and in the run alone: list 7 takes case 7 % 5 = 2, full mode with margin 3.5.
  auto how_of = [&](std::size_t i) {
    stplan::options how;
    how.collision = cases[i % cases.size()].mode;
    how.margin = cases[i % cases.size()].margin;
    how.problem = cases[i % cases.size()].problem;
    return how;
  };
  std::vector<stplan::result> alone(lists.size());
  for (std::size_t i = 0; i < lists.size(); ++i) {
    ASSERT_FALSE(planner.plan(lists[i], how_of(i), alone[i]).has_value());
  }
  // All slots exist before the threads start and neither vector is resized after that. Each thread
  // writes only to its own row and its own fault count, so the writes need no lock.
  std::vector<std::vector<stplan::result>> together(8, std::vector<stplan::result>(lists.size()));
  std::vector<int> faults(8, 0);
  {
    // The inner block ends the threads: a jthread joins when destroyed, so the results below are
    // read only after all eight are done.
    std::vector<std::jthread> threads;
    for (std::size_t w = 0; w < 8; ++w) {
      // w is captured by value because the loop changes it while threads run; the rest is captured
      // by reference and outlives the block.
      threads.emplace_back([&, w] {
        for (std::size_t k = 0; k < lists.size(); ++k) {
          // Each thread goes through all 16 lists but starts elsewhere: thread 1 at list 3, thread
          // 6 at 18 % 16 = 2. So the threads work on different lists and settings at the same
          // time.
          const std::size_t i = (k + w * 3) % lists.size();
          // Faults are counted here and checked after the join, as an ASSERT would leave only this
          // lambda and not the test.
          faults[w] += planner.plan(lists[i], how_of(i), together[w][i]).has_value() ? 1 : 0;
        }
      });
    }
  }
  for (std::size_t w = 0; w < 8; ++w) {
    EXPECT_EQ(faults[w], 0);
    for (std::size_t i = 0; i < lists.size(); ++i) {
      SCOPED_TRACE("thread " + std::to_string(w) + " list " + std::to_string(i));
      expect_same(together[w][i], alone[i]);
    }
  }
}

TEST(Planner, EveryKindOfFaultOnce) {
  const stplan::scenario good = bundled_scenario();
  // Copies the good scenario and replaces the one text that field points to, so each case has a
  // single fault.
  auto with = [&](std::string stplan::scenario::*field, std::string contents) {
    stplan::scenario texts = good;
    texts.*field = std::move(contents);
    return texts;
  };
  const struct {
    const char* what;
    stplan::scenario texts;
    stplan::error_kind kind;
    const char* file;
    unsigned line;
  } loads[] = {
      // Each with the line stplan-check names, also where the reader tells no line itself.
      {"a move that does not read", with(&stplan::scenario::moves, "2;1;0;0;0\nx\n"),
       stplan::error_kind::malformed_line, "moves.txt", 2},
      {"a class out of range", with(&stplan::scenario::moves, "2;1;0;0;0\n2;1;0;7;0\n"),
       stplan::error_kind::value_out_of_range, "moves.txt", 2},
      {"a class without moves", with(&stplan::scenario::moves, "2;1;0;0;0\n"),
       stplan::error_kind::inconsistent_tables, "moves.txt", 1},
      {"a velocity out of range", with(&stplan::scenario::velocities, "2 4 6 8 70000\n"),
       stplan::error_kind::value_out_of_range, "velocities.txt", 1},
  };
  // The planner's load and a whole run of the same texts must refuse them with the same kind.
  for (const auto& c : loads) {
    SCOPED_TRACE(c.what);
    stplan::planner planner;
    const std::optional<stplan::error> fault = stplan::planner::load(c.texts, planner);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->kind, c.kind) << fault->details;
    EXPECT_EQ(fault->file, c.file);
    EXPECT_EQ(fault->line, c.line) << fault->message;
    stplan::result found;
    const std::optional<stplan::error> whole = stplan::plan(c.texts, {}, found);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->kind, c.kind);
  }
  {
    temp_dir dir;
    stplan::planner planner;
    const std::optional<stplan::error> fault =
        stplan::planner::load_folder((dir.path / "none").string(), planner);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->kind, stplan::error_kind::unreadable_file);
    EXPECT_FALSE(planner.loaded());
  }
  stplan::planner planner;
  ASSERT_FALSE(stplan::planner::load(good, planner).has_value());
  stplan::result found;
  // Plans without obstacles, so that a fault can come only from the options. A plan that succeeds
  // gives none.
  auto plan_fault = [&](const stplan::options& how) {
    const std::optional<stplan::error> fault = planner.plan({}, how, found);
    return fault ? fault->kind : stplan::error_kind::none;
  };
  stplan::options how;
  how.final_path_file = "/nonexistent-folder-of-stplan/final_path.txt";
  EXPECT_EQ(plan_fault(how), stplan::error_kind::cannot_save);
  // The options are reset between cases, or the path file that cannot be saved would stay in them.
  how = {};
  how.collision = static_cast<stplan::collision_mode>(7);
  EXPECT_EQ(plan_fault(how), stplan::error_kind::bad_option);
  EXPECT_EQ(stplan::plan(good, how, found)->kind, stplan::error_kind::bad_option);
  how = {};
  how.margin = 2;  // the probe test has no margin
  EXPECT_EQ(plan_fault(how), stplan::error_kind::bad_option);
  // Full mode does take a margin, so here it is the negative value that is refused.
  how.collision = stplan::collision_mode::full;
  how.margin = -1;
  EXPECT_EQ(plan_fault(how), stplan::error_kind::bad_option);
  how = {};
  how.problem = stplan::problem{};
  how.problem->start_x = 0;
  EXPECT_EQ(plan_fault(how), stplan::error_kind::bad_option);
  ASSERT_TRUE(stplan::check_problem(*how.problem).has_value());
  EXPECT_EQ(stplan::check_problem(*how.problem)->message, "problem: start: x 0 outside 1..25");
  EXPECT_FALSE(stplan::check_problem(stplan::problem{}).has_value());
  // x goes back into its range first, since x 0 would be refused as bad_option. The class is a
  // valid option in itself; it is the tables that lack the move it needs, hence the other kind.
  how.problem->start_x = 1;
  how.problem->start_v = 2;  // class 2 holds no 2;1;0;2;2
  EXPECT_EQ(plan_fault(how), stplan::error_kind::inconsistent_tables);
  {  // named as a whole run of the same texts names it
    const std::optional<stplan::error> on_loaded = planner.plan({}, how, found);
    const std::optional<stplan::error> whole = stplan::plan(good, how, found);
    ASSERT_TRUE(on_loaded.has_value() && whole.has_value());
    EXPECT_EQ(on_loaded->file, whole->file);
    EXPECT_EQ(on_loaded->message, whole->message);
    EXPECT_EQ(on_loaded->details, whole->details);
  }
  const std::optional<stplan::error> text_fault =
      planner.plan_text("N:2\n1;2;3\n9999999999;0;0\n", {}, found);
  ASSERT_TRUE(text_fault.has_value());
  EXPECT_EQ(text_fault->kind, stplan::error_kind::value_out_of_range);
  EXPECT_EQ(text_fault->line, 3u);
  // Two values are no whole x, y, t triple.
  EXPECT_EQ(planner.plan(std::vector<int32_t>{1, 2}, {}, found)->kind,
            stplan::error_kind::bad_option);
  // A planner that was never loaded answers with an error too.
  stplan::planner empty;
  EXPECT_EQ(empty.plan({}, {}, found)->kind, stplan::error_kind::bad_option);
}

// Names match by exact case, and a value outside the enumeration still gets a printable name, "?".
TEST(Planner, CollisionModesByName) {
  EXPECT_EQ(stplan::parse_collision_mode("probes"), stplan::collision_mode::probes);
  EXPECT_EQ(stplan::parse_collision_mode("full"), stplan::collision_mode::full);
  EXPECT_FALSE(stplan::parse_collision_mode("Full").has_value());
  EXPECT_FALSE(stplan::parse_collision_mode("").has_value());
  EXPECT_STREQ(stplan::name_of(stplan::collision_mode::full), "full");
  EXPECT_STREQ(stplan::name_of(static_cast<stplan::collision_mode>(9)), "?");
}

TEST(Planner, FaultKindsByName) {
  EXPECT_STREQ(stplan::name_of(stplan::error_kind::none), "none");
  EXPECT_STREQ(stplan::name_of(stplan::error_kind::value_out_of_range), "value_out_of_range");
  EXPECT_STREQ(stplan::name_of(stplan::error_kind::cannot_save), "cannot_save");
  EXPECT_STREQ(stplan::name_of(static_cast<stplan::error_kind>(99)), "?");
}

TEST(Check, WarnsOfWhatThePlannerAcceptsButAUserWouldHardlyMean) {
  stplan::scenario texts = bundled_scenario();
  std::vector<stplan::error> warnings;
  ASSERT_FALSE(stplan::check(texts, warnings).has_value());
  EXPECT_TRUE(warnings.empty());
  texts.obstacles = "N:4\n10;20;30\n2500;20;30\n10;-3;30\n";
  ASSERT_FALSE(stplan::check(texts, warnings).has_value());
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0].message,
            "obstacles.txt:3: obstacle centre x 2500 outside the map's 0..2000");
  EXPECT_EQ(warnings[0].line, 3u);
  EXPECT_EQ(warnings[0].kind, stplan::error_kind::value_out_of_range);
  EXPECT_EQ(warnings[1].message, "obstacles.txt:4: obstacle centre y -3 outside the map's 0..100");
  EXPECT_EQ(warnings[2].message,
            "obstacles.txt:1: the header announces 4 obstacles but 3 lines follow");
  EXPECT_EQ(warnings[2].file, "obstacles.txt");
}

}  // namespace
