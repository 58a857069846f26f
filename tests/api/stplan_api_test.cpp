// SPDX-License-Identifier: Apache-2.0
// The public interface as a program that links the library uses it: the bundled scenario
// planned from its folder and from texts in memory, the console text against the planner's,
// silence without sinks, and the errors of bad inputs with their file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "captured_stream.h"
#include "run_helper.h"
#include "stplan/stplan.h"

namespace {

namespace fs = std::filesystem;

// A copy of the bundled Data/ folder, with files replaced as given.
fs::path data_copy(const temp_dir& dir, const std::map<std::string, std::string>& replaced = {}) {
  const fs::path data = dir.path / "Data";
  fs::create_directories(data);
  for (const auto& [name, contents] : bundled_data()) write_file(data / name, contents);
  for (const auto& [name, contents] : replaced) write_file(data / name, contents);
  return data;
}


TEST(StplanApi, VersionIsTheProjectVersion) {
  EXPECT_STREQ(stplan::version(), STPLAN_VERSION_STRING);
  EXPECT_EQ(std::string(STPLAN_VERSION_STRING), std::to_string(STPLAN_VERSION_MAJOR) + "." +
                                                    std::to_string(STPLAN_VERSION_MINOR) + "." +
                                                    std::to_string(STPLAN_VERSION_PATCH));
}

// The folder planned as the planner plans it: the same console text and the same path file.
TEST(StplanApi, FolderPlanMatchesThePlanner) {
  const stplan_run planner = run_stplan({.files = bundled_data(), .folders = {}});
  ASSERT_EQ(planner.status, 0) << planner.err;
  ASSERT_TRUE(planner.final_path.has_value());

  temp_dir dir;
  const fs::path data = data_copy(dir);
  captured_stream console, messages;
  stplan::options how;
  how.final_path_file = (data / "final_path.txt").string();
  how.console = console.stream;
  how.messages = messages.stream;
  stplan::result found;
  const std::optional<stplan::error> failure = stplan::plan_folder(data.string(), how, found);
  ASSERT_FALSE(failure.has_value()) << failure->details;

  EXPECT_EQ(without_interval(console.text()), without_interval(planner.out));
  EXPECT_EQ(messages.text(), planner.err);
  EXPECT_EQ(read_file(data / "final_path.txt"), *planner.final_path);
  EXPECT_EQ(found.goal_reached, planner.out.find("Success!") != std::string::npos);

  ASSERT_FALSE(found.path.empty());
  const stplan::path_node& goal = found.path.front();
  EXPECT_EQ(goal.x, 20);
  EXPECT_EQ(goal.y, 2);
  EXPECT_EQ(goal.velocity_class, 0);
  EXPECT_EQ(goal.printed_x, 160);
  const stplan::path_node& start = found.path.back();
  EXPECT_EQ(start.x, 1);
  EXPECT_EQ(start.y, 1);
  EXPECT_EQ(start.t, 2);
  EXPECT_EQ(start.velocity_class, 0);
  EXPECT_EQ(start.speed, 2u);
  EXPECT_GT(found.figures.states_reached, 0u);
  EXPECT_GE(found.figures.arrivals, found.figures.states_reached);
  EXPECT_GT(found.seconds.search, 0.0);

  captured_stream printed;
  stplan::print_path(found, printed.stream);
  EXPECT_EQ(printed.text(), *planner.final_path);
}

// Texts in memory plan as their folder does, and without sinks nothing is written anywhere.
TEST(StplanApi, TextsInMemoryAreSilentAndPlanAsTheirFolder) {
  temp_dir dir;
  const fs::path data = data_copy(dir);
  stplan::scenario texts;
  ASSERT_FALSE(stplan::load_folder(data.string(), texts).has_value());
  EXPECT_EQ(texts.moves_name, (data / "moves.txt").string());
  EXPECT_FALSE(stplan::check(texts).has_value());

  stplan::result from_folder, from_texts;
  stplan::options how;
  how.count_work = true;
  ASSERT_FALSE(stplan::plan_folder(data.string(), how, from_folder).has_value());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const std::optional<stplan::error> failure = stplan::plan(texts, how, from_texts);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(failure.has_value()) << failure->details;
  EXPECT_FALSE(fs::exists(data / "final_path.txt"));

  ASSERT_EQ(from_texts.path.size(), from_folder.path.size());
  for (std::size_t i = 0; i < from_texts.path.size(); ++i) {
    EXPECT_EQ(from_texts.path[i].x, from_folder.path[i].x) << i;
    EXPECT_EQ(from_texts.path[i].t, from_folder.path[i].t) << i;
    EXPECT_EQ(from_texts.path[i].copy, from_folder.path[i].copy) << i;
  }
  EXPECT_EQ(from_texts.goal_reached, from_folder.goal_reached);
  EXPECT_EQ(from_texts.figures.arrivals, from_folder.figures.arrivals);
  EXPECT_GT(from_texts.figures.moves_tried, 0u);
  EXPECT_EQ(from_texts.figures.moves_tried, from_folder.figures.moves_tried);
}

// Each fault comes back as an error naming its input, with the line where the reader gives it.
TEST(StplanApi, BadInputsNameTheirFileAndLine) {
  struct bad_input {
    const char* file;
    std::string contents;
    unsigned line;  // 0: only the file is named
  };
  const std::string moves = bundled_data().at("moves.txt");
  const bad_input cases[] = {
      {"moves.txt", moves.substr(0, moves.find('\n') + 1) + "1;1;0;7;0\n" + moves, 2},
      {"obstacles.txt", "N:1\n5;5;99999999999\n", 2},
      {"velocities.txt", "2\n4\n", 2},
      {"collision_paths.txt", "", 1},
  };
  for (const bad_input& bad : cases) {
    SCOPED_TRACE(bad.file);
    temp_dir dir;
    const fs::path data = data_copy(dir, {{bad.file, bad.contents}});
    stplan::scenario texts;
    ASSERT_FALSE(stplan::load_folder(data.string(), texts).has_value());
    const std::optional<stplan::error> checked = stplan::check(texts);
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(checked->file, (data / bad.file).string()) << checked->details;
    EXPECT_EQ(checked->line, bad.line) << checked->details;
    stplan::result found;
    const std::optional<stplan::error> failure = stplan::plan(texts, {}, found);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->file, (data / bad.file).string()) << failure->details;
    EXPECT_EQ(failure->line, bad.line) << failure->details;
    EXPECT_NE(failure->message.find(bad.file), std::string::npos) << failure->message;
    EXPECT_TRUE(found.path.empty());
  }
}

// Faults that the readers tell only on the console, or without a line, come back as stplan-check
// names them first: the same line, the same words.
TEST(StplanApi, EveryFaultTheCheckerNamesComesBackWithItsLine) {
  const std::map<std::string, std::string> data = bundled_data();
  const std::string& moves = data.at("moves.txt");
  const std::string& paths = data.at("collision_paths.txt");
  std::string moves_without_class_4, five_hundred;
  for (std::size_t at = 0; at < moves.size();) {
    const std::size_t end = moves.find('\n', at) + 1;
    const std::string line = moves.substr(at, end - at);
    if (line.find(";4;") == std::string::npos) moves_without_class_4 += line;
    at = end;
  }
  for (int i = 0; i < 500; ++i) five_hundred += "2;1;0;0;0\n";
  const std::vector<std::pair<const char*, std::map<std::string, std::string>>> cases = {
      {"a negative obstacle count", {{"obstacles.txt", "N:-5\n"}}},
      {"an obstacle file without its header", {{"obstacles.txt", "X:3\n1;1;1\n"}}},
      {"an empty scenario",
       {{"moves.txt", ""}, {"velocities.txt", ""}, {"obstacles.txt", ""},
        {"collision_paths.txt", ""}}},
      {"NUL bytes in moves", {{"moves.txt", moves + std::string("\0\0\n", 3)}}},
      {"500 moves of a class", {{"moves.txt", five_hundred}}},
      {"a class without moves", {{"moves.txt", moves_without_class_4}}},
      {"a sixth velocity", {{"velocities.txt", "1 2 3 4 5 6\n"}}},
      {"a velocity that is no number", {{"velocities.txt", "1 2 x\n"}}},
      {"swept paths cut inside a chunk", {{"collision_paths.txt", paths.substr(0, 20000)}}},
      {"swept paths of blank lines only", {{"collision_paths.txt", "\n\n  \n"}}},
      {"swept paths cut at a line's end inside a chunk",
       {{"collision_paths.txt", paths.substr(0, paths.find('\n', 20000) + 1)}}},
      {"swept paths cut after a chunk", {{"collision_paths.txt", paths.substr(0, paths.find("\n49\n") + 1)}}},
  };
  for (const auto& [name, replaced] : cases) {
    SCOPED_TRACE(name);
    temp_dir dir;
    const fs::path folder = data_copy(dir, replaced);
    const program_run checker = run_program(STPLAN_CHECK_BINARY, {folder.string()});
    ASSERT_EQ(checker.status, 1) << checker.out;
    const std::string first = checker.out.substr(0, checker.out.find('\n'));
    stplan::scenario texts;
    ASSERT_FALSE(stplan::load_folder(folder.string(), texts).has_value());
    const std::optional<stplan::error> checked = stplan::check(texts);
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(checked->message, first);
    EXPECT_NE(checked->line, 0u);
    EXPECT_EQ(first.substr(0, checked->file.size() + 1), checked->file + ":");
    stplan::result found;
    const std::optional<stplan::error> planned = stplan::plan(texts, {}, found);
    ASSERT_TRUE(planned.has_value());
    EXPECT_EQ(planned->message, first);
    EXPECT_EQ(planned->line, checked->line);
    const std::optional<stplan::error> from_folder = stplan::plan_folder(folder.string(), {}, found);
    ASSERT_TRUE(from_folder.has_value());
    EXPECT_EQ(from_folder->message, first);
  }
}

// One fault of each kind that a folder's files or a run can have, through plan_folder: its kind,
// its file, the line where the reader stopped (0 for the whole file) and the message, which names
// them as stplan-check does. Memory running out has a test of its own.
TEST(StplanApi, EachKindOfFaultWithItsFileLineAndMessage) {
  const std::string paths = bundled_data().at("collision_paths.txt");
  const unsigned paths_lines = static_cast<unsigned>(std::count(paths.begin(), paths.end(), '\n'));
  const struct {
    const char* what;
    std::map<std::string, std::string> replaced;  // "": the file removed; "/": a folder there
    int start_v;  // the start's class; class 2 holds no move 2;1;0;2;2
    stplan::error_kind kind;
    const char* file;
    unsigned line;
    std::string message;  // after the file's path
  } cases[] = {
      {"a missing file", {{"moves.txt", ""}}, 0, stplan::error_kind::unreadable_file,
       "moves.txt", 0, ": cannot be opened"},
      {"a folder for the swept paths", {{"collision_paths.txt", "/"}}, 0,
       stplan::error_kind::unreadable_file, "collision_paths.txt", 0,
       ": not a regular file (a folder)"},
      {"a velocity that is no number", {{"velocities.txt", "1 2 x\n"}}, 0,
       stplan::error_kind::malformed_line, "velocities.txt", 1,
       ":1: velocity of class 2 is not an unsigned number"},
      {"a point count out of range", {{"collision_paths.txt", "70000\n" + paths}}, 0,
       stplan::error_kind::value_out_of_range, "collision_paths.txt", 1,
       ":1: chunk 1: point count 70000 outside 0..65535"},
      {"a chunk more than the moves", {{"collision_paths.txt", paths + "1\n0;0;0\n"}}, 0,
       stplan::error_kind::inconsistent_tables, "collision_paths.txt", paths_lines + 1,
       ":" + std::to_string(paths_lines + 1) +
           ": chunk 118 has no move: the file holds more chunks than the 117 moves"},
      {"a start without its arriving move", {}, 2,
       stplan::error_kind::inconsistent_tables, "moves.txt", 0,
       ": no move 2;1;0;2;2 in class 2: the start (x 1, y 1, t 2, v 2) needs it to arrive from "
       "its virtual predecessor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    const fs::path data = data_copy(dir);
    for (const auto& [name, contents] : c.replaced) {
      fs::remove(data / name);
      if (contents == "/") {
        fs::create_directory(data / name);
      } else if (!contents.empty()) {
        write_file(data / name, contents);
      }
    }
    stplan::options how;
    if (c.start_v != 0) {
      how.problem = stplan::problem{};
      how.problem->start_v = c.start_v;
    }
    stplan::result found;
    const std::optional<stplan::error> fault = stplan::plan_folder(data.string(), how, found);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->kind, c.kind) << fault->message;
    EXPECT_EQ(fault->file, (data / c.file).string());
    EXPECT_EQ(fault->line, c.line);
    EXPECT_EQ(fault->message, (data / c.file).string() + c.message);
    EXPECT_FALSE(fault->details.empty());
  }
  // The path file: its own name, the path still found.
  temp_dir dir;
  stplan::options how;
  how.final_path_file = (dir.path / "no such folder" / "final_path.txt").string();
  stplan::result found;
  const std::optional<stplan::error> fault =
      stplan::plan_folder(data_copy(dir).string(), how, found);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->kind, stplan::error_kind::cannot_save);
  EXPECT_EQ(fault->file, how.final_path_file);
  EXPECT_EQ(fault->line, 0u);
  EXPECT_EQ(fault->message.rfind(how.final_path_file + ": cannot be saved: ", 0), 0u)
      << fault->message;
  EXPECT_FALSE(found.path.empty());
}

// The swept-path file cut anywhere (inside a number, a record, a chunk's count; behind 70 kB of
// blanks, so that the cut lies past the first block of the file's reading) gives the same fault,
// line and message whether the plan reads the file in blocks from its folder or the text in
// memory, or loads in both.
TEST(StplanApi, SweptPathsCutAnywhereGiveTheSameFaultFromTheFileAsFromTheText) {
  const std::string paths = bundled_data().at("collision_paths.txt");
  const std::string padded = std::string(40000, ' ') + '\n' + std::string(30000, ' ') + paths;
  // A cut at a line's end inside a chunk, behind blanks that make the file exactly one block:
  // the file's end is found by a read of nothing after a full block.
  const std::size_t line_end = paths.find('\n', 20000) + 1;
  const std::string one_block = std::string(65536 - line_end, ' ') + paths.substr(0, line_end);
  std::mt19937 random(24);
  temp_dir dir;
  const fs::path data = data_copy(dir);
  for (int k = 0; k < 40; ++k) {
    const std::string& whole = k == 1 ? one_block : k % 2 == 0 ? paths : padded;
    const std::size_t at = k == 0 ? 0 : k == 1 ? whole.size() : random() % whole.size();
    SCOPED_TRACE("cut at byte " + std::to_string(at) + " of " + std::to_string(whole.size()));
    write_file(data / "collision_paths.txt", whole.substr(0, at));
    stplan::scenario texts;
    ASSERT_FALSE(stplan::load_folder(data.string(), texts).has_value());
    stplan::result found;
    const std::optional<stplan::error> from_text = stplan::plan(texts, {}, found);
    const std::optional<stplan::error> from_file = stplan::plan_folder(data.string(), {}, found);
    ASSERT_EQ(from_file.has_value(), from_text.has_value());
    if (!from_text) continue;  // cut inside the last record's last number
    EXPECT_EQ(from_file->kind, from_text->kind);
    EXPECT_EQ(from_file->file, (data / "collision_paths.txt").string());
    EXPECT_NE(from_file->line, 0u);
    EXPECT_EQ(from_file->line, from_text->line);
    EXPECT_EQ(from_file->message, from_text->message);
  }
}

TEST(StplanApi, MissingFilesAndUnsavedPathsAreErrors) {
  temp_dir dir;
  const fs::path data = data_copy(dir);
  fs::remove(data / "obstacles.txt");
  stplan::scenario texts;
  std::optional<stplan::error> failure = stplan::load_folder(data.string(), texts);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->file, (data / "obstacles.txt").string());
  EXPECT_EQ(failure->line, 0u);

  stplan::result found;
  failure = stplan::plan_folder(data.string(), {}, found);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->file, (data / "obstacles.txt").string()) << failure->details;

  // A message that names the file by its base name still gives the file.
  write_file(data / "obstacles.txt", bundled_data().at("obstacles.txt"));
  fs::remove(data / "collision_paths.txt");
  failure = stplan::plan_folder(data.string(), {}, found);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->file, (data / "collision_paths.txt").string()) << failure->details;
  write_file(data / "collision_paths.txt", bundled_data().at("collision_paths.txt"));

  // The path is still found when its file cannot be written.
  stplan::options how;
  how.final_path_file = (data / "no such folder" / "final_path.txt").string();
  failure = stplan::plan_folder(data.string(), how, found);
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->message.find("final_path"), std::string::npos) << failure->details;
  EXPECT_FALSE(found.path.empty());
}

// The audit replays each step's swept points: the bundled path against its own obstacles, then
// against a disc placed on the start, and a path with a step that is no move.
TEST(StplanApi, AuditOfAPath) {
  temp_dir dir;
  const fs::path data = data_copy(dir);
  stplan::scenario texts;
  ASSERT_FALSE(stplan::load_folder(data.string(), texts).has_value());
  stplan::options how;
  how.collision = stplan::collision_mode::full;
  stplan::result found;
  ASSERT_FALSE(stplan::plan(texts, how, found).has_value());
  ASSERT_GE(found.path.size(), 2u);

  stplan::audit checked;
  ASSERT_FALSE(stplan::audit_path(texts, found, checked).has_value());
  EXPECT_TRUE(checked.starts_at_start);
  ASSERT_EQ(checked.steps.size(), found.path.size() - 1);
  for (const stplan::audited_step& step : checked.steps) {
    EXPECT_TRUE(step.is_move);
    EXPECT_GT(step.swept_points, 0u);
  }

  stplan::scenario blocked = texts;
  blocked.obstacles = "N:1\n80;20;16\n";  // a disc on the start state (x 1, y 1, t 2)
  ASSERT_FALSE(stplan::audit_path(blocked, found, checked).has_value());
  EXPECT_FALSE(checked.collision_free());
  EXPECT_GE(checked.colliding_steps, 1u);
  EXPECT_GT(checked.steps.front().colliding_points, 0u);
  EXPECT_EQ(checked.steps.front().obstacle_line, 2u);

  stplan::result jumped = found;
  jumped.path.front().x = 25;  // the goal moved where no move of the tables leads
  ASSERT_FALSE(stplan::audit_path(texts, jumped, checked).has_value());
  EXPECT_EQ(checked.unknown_steps, 1u);
  EXPECT_FALSE(checked.steps.back().is_move);

  stplan::scenario broken = texts;
  broken.velocities = "2\n";
  const std::optional<stplan::error> failure = stplan::audit_path(broken, found, checked);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->file, texts.velocities_name);
}

// An obstacle file read as a plan reads it: the centres in order, a line that does not convert
// kept as far as it converted, and the faults of the file with its line.
TEST(StplanApi, LoadObstaclesReadsTheFileAsThePlanDoes) {
  temp_dir dir;
  const fs::path file = dir.path / "obstacles.txt";
  write_file(file, "N:3\n930;20;0\n-5;7\n2147483647;0;1\n");
  std::vector<int32_t> xyt{99};
  ASSERT_FALSE(stplan::load_obstacles(file.string(), xyt).has_value());
  EXPECT_EQ(xyt, (std::vector<int32_t>{930, 20, 0, -5, 7, 0, 2147483647, 0, 1}));

  write_file(file, "N:99999999999\n1;2;3\n");
  std::optional<stplan::error> failure = stplan::load_obstacles(file.string(), xyt);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->file, file.string());
  EXPECT_EQ(failure->line, 1u);
  EXPECT_EQ(failure->message.rfind(file.string() + ":1: obstacle count", 0), 0u)
      << failure->message;
  EXPECT_EQ(xyt.size(), 9u) << "a failed read leaves the array as it was";

  failure = stplan::load_obstacles((dir.path / "none.txt").string(), xyt);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->file, (dir.path / "none.txt").string());
  EXPECT_EQ(failure->line, 0u);
}

// Swept paths that do not match the moves are inconsistent tables, not a malformed line, for a
// whole plan and for the planner object alike, in both modes.
TEST(StplanApi, SweptPathsThatDoNotMatchTheMovesAreInconsistentTables) {
  temp_dir dir;
  stplan::scenario texts;
  ASSERT_FALSE(stplan::load_folder(data_copy(dir).string(), texts).has_value());
  texts.swept_paths += "1\n0;0;0\n";  // one chunk more than there are moves
  for (const stplan::collision_mode mode : {stplan::collision_mode::probes,
                                            stplan::collision_mode::full}) {
    stplan::options how;
    how.collision = mode;
    stplan::result found;
    std::optional<stplan::error> failure = stplan::plan(texts, how, found);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, stplan::error_kind::inconsistent_tables) << failure->message;
    EXPECT_EQ(failure->file, texts.swept_paths_name);
  }
  stplan::planner planner;
  const std::optional<stplan::error> failure = stplan::planner::load(texts, planner);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, stplan::error_kind::inconsistent_tables) << failure->message;
}

}  // namespace
