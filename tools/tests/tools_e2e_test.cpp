// SPDX-License-Identifier: Apache-2.0
// The built stplan-gen and stplan-check run as a user runs them, and the planner run on what
// stplan-gen writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "run_helper.h"

namespace fs = std::filesystem;

namespace {

// Runs a tool with the given arguments, standard input closed, and collects its output.
program_run run_tool(const char* binary, const std::vector<std::string>& args) {
  return run_program(binary, args);
}

// The folder goes last, after the options, as the usage line has it. The arguments come by value,
// so the caller's list can serve several runs unchanged.
program_run generate(const fs::path& folder, std::vector<std::string> args = {}) {
  args.push_back(folder.string());
  return run_tool(STPLAN_GEN_BINARY, args);
}

// Without options this is the plain check. Tests that also want each swept path compared with its
// move pass --strict.
program_run check(const fs::path& folder, std::vector<std::string> options = {}) {
  options.push_back(folder.string());
  return run_tool(STPLAN_CHECK_BINARY, options);
}

// Reads the four input files into a map keyed by file name. The same map feeds the planner through
// run_stplan and lets two folders be compared with one equality, in which a single differing byte
// counts.
std::map<std::string, std::string> data_files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const char* name : {"moves.txt", "velocities.txt", "obstacles.txt", "collision_paths.txt"}) {
    files[name] = read_file(folder / name);
  }
  return files;
}


// Each line gets its newline back, the last one too, so an edited list of lines becomes a file of
// whole lines again.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The planner's console output from the end of the search on: the path, the rule and the
// verdict, without the processor time.
std::string report_of(const stplan_run& run) {
  const std::string out = without_interval(run.out);
  const std::size_t end_of_loop = out.find("End of loop!\n\n");
  // The result begins with the 14 characters of the marker itself, which a caller can test for. If
  // the marker is absent the whole output comes back, so a failed assertion prints what the
  // planner said instead of an empty string.
  return end_of_loop == std::string::npos ? out : out.substr(end_of_loop);
}

// Takes one folder through generator, strict checker and planner. The move counts follow from the
// default model: class 0 has 3 durations, 3 lane changes and 2 end classes, hence 18 moves, while
// a middle class has 3 end classes, hence 27. A changed default changes these numbers.
TEST(StplanGen, DefaultFolderIsSoundAndPlansToTheGoal) {
  temp_dir folder;
  const program_run gen = generate(folder.path / "Data");
  ASSERT_EQ(gen.status, 0) << gen.err;
  EXPECT_EQ(gen.err, "");
  EXPECT_EQ(gen.out, (folder.path / "Data").string() +
                         ": 117 moves (18, 27, 27, 27, 18 by class), 274 obstacles\n");

  const program_run checked = check(folder.path / "Data", {"--strict"});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.out, (folder.path / "Data").string() + ": sound\n");

  const stplan_run run = run_stplan({data_files(folder.path / "Data"), {}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The counts passed here must be the ones the generator printed above. They are compared with
  // the start of the output only, since the search's own output follows them.
  const std::string loads =
      swept_path_lines({18, 27, 27, 27, 18}) + "Successful load of collision paths!\n";
  EXPECT_EQ(run.out.substr(0, loads.size()), loads);
  // Here the default scenario has to be solvable as well as loadable, so the verdict must be the
  // success one.
  EXPECT_NE(report_of(run).find("---------------------\nSuccess!\n"), std::string::npos);
}

// Path nodes (x, y, t in printed units) of a final_path.txt, start first.
std::vector<std::array<double, 3>> path_nodes(const std::string& final_path) {
  std::vector<std::array<double, 3>> nodes;
  for (const std::string& line : lines_of(final_path)) {
    int x = 0, y = 0, t = 0, v = 0;
    // Requiring all four conversions skips the separator lines between nodes. The velocity is read
    // only to confirm the form of the line and is then dropped.
    if (std::sscanf(line.c_str(), "Node: (x: %d, y: %d, t: %d, v: %d)", &x, &y, &t, &v) == 4) {
      // The file lists the path from the goal back to the start, so inserting at the front turns
      // it round. With that order a later segment has the later times, which the clearance test
      // relies on.
      nodes.insert(nodes.begin(), {double(x), double(y), double(t)});
    }
  }
  return nodes;
}

// Measures clearance from the printed path and the obstacle file alone, with none of the planner's
// tables, so a mistake shared by the swept paths and the search would still show up here.
TEST(StplanGen, DefaultPathKeepsClearOfEveryObstacle) {
  const stplan_run run = run_stplan({bundled_data(), {}});
  ASSERT_TRUE(run.final_path.has_value());
  const auto nodes = path_nodes(*run.final_path);
  // A path of fewer than two nodes has no segment to measure. The closest distance would then keep
  // its huge starting value and the test would pass without having checked anything.
  ASSERT_GE(nodes.size(), 2u);
  const std::vector<std::string> obstacles = lines_of(bundled_data()["obstacles.txt"]);
  // The vehicle's centre, straight from node to node, against every disc at the same time cell
  // (10 cells a printed unit in x and y, 4 time cells a printed time unit).
  double closest = 1e9;
  for (std::size_t i = 1; i < obstacles.size(); ++i) {
    int ox = 0, oy = 0, ot = 0;
    ASSERT_EQ(std::sscanf(obstacles[i].c_str(), "%d;%d;%d", &ox, &oy, &ot), 3);
    for (std::size_t n = 1; n < nodes.size(); ++n) {
      const auto& a = nodes[n - 1];
      const auto& b = nodes[n];
      // Obstacle times are in time cells and node times in printed units, hence the factor 4. Both
      // ends count: a disc at the time of a shared node is measured against both segments, with
      // the same result.
      if (ot < 4 * a[2] || ot > 4 * b[2]) continue;
      // The fraction of the segment covered at the disc's time. Between nodes at printed times 4
      // and 8, a disc at time cell 20 is at printed time 5, so u is (5 - 4) / 4 = 0.25.
      const double u = (ot / 4.0 - a[2]) / (b[2] - a[2]);
      // The position is interpolated in printed units and scaled to cells before the disc's centre
      // is subtracted, so the distance comes out in cells like the limit below.
      const double dx = 10 * (a[0] + u * (b[0] - a[0])) - ox;
      const double dy = 10 * (a[1] + u * (b[1] - a[1])) - oy;
      closest = std::min(closest, std::sqrt(dx * dx + dy * dy));
    }
  }
  // Disc radius 13 cells plus the vehicle's half length of 20, with room to spare.
  EXPECT_GT(closest, 50.0);
}

// Ties the bundled folder to the generator byte for byte. A change to the default model, the
// default scenario or the number format has to come with newly generated bundled files.
TEST(StplanGen, BundledDataIsTheDefaultFolder) {
  temp_dir folder;
  ASSERT_EQ(generate(folder.path).status, 0);
  EXPECT_EQ(data_files(folder.path), bundled_data());
}

TEST(StplanGen, SameOptionsGiveTheSameFilesAndSeedsChangeThem) {
  temp_dir folder;
  // The vehicle option is given as two arguments and the others with an equals sign, so both
  // spellings are exercised.
  const std::vector<std::string> options{"--random=30", "--seed=5", "--vehicle", "1,20,2"};
  ASSERT_EQ(generate(folder.path / "a", options).status, 0);
  ASSERT_EQ(generate(folder.path / "b", options).status, 0);
  // Only the seed differs from the options above, so a difference in the obstacle files can come
  // from nothing else.
  ASSERT_EQ(generate(folder.path / "c", {"--random=30", "--seed=6", "--vehicle", "1,20,2"}).status,
            0);
  EXPECT_EQ(data_files(folder.path / "a"), data_files(folder.path / "b"));
  EXPECT_NE(data_files(folder.path / "a")["obstacles.txt"],
            data_files(folder.path / "c")["obstacles.txt"]);
}

// Random discs may block every way to the goal, so either verdict is accepted. What must hold is
// that the files pass the check, the load prints no error and the run reaches its end.
TEST(StplanGen, RandomScenariosLoadCleanlyAndTheRunCompletes) {
  for (const char* seed : {"1", "2", "3"}) {
    SCOPED_TRACE(seed);
    temp_dir folder;
    ASSERT_EQ(generate(folder.path, {"--random=60", std::string("--seed=") + seed, "--max-dt=2",
                                     "--lane-change=2"})
                  .status,
              0);
    EXPECT_EQ(check(folder.path).status, 0);
    const stplan_run run = run_stplan({data_files(folder.path), {}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("BUG"), std::string::npos);
    const std::string report = report_of(run);
    // When the marker is missing, report_of returns the output from its beginning, and this
    // comparison then fails.
    EXPECT_EQ(report.substr(0, 14), "End of loop!\n\n");
    // The verdict has to be the very last line, so output that stops early or goes on after it
    // fails too.
    EXPECT_TRUE(report.ends_with("Success!\n") || report.ends_with("Failure!\n")) << report;
  }
}

TEST(StplanGen, ScenarioFileAndModelOptions) {
  temp_dir folder;
  write_file(folder.path / "road.txt", "# one slow car\nvehicle 1 40 1\nevery 8\n");
  const std::vector<std::string> options{"--scenario",         (folder.path / "road.txt").string(),
                                         "--speeds=1,2,3,4,5", "--class-change=2",
                                         "--min-dt=2",         "--max-dt=2"};
  const program_run gen = generate(folder.path / "Data", options);
  ASSERT_EQ(gen.status, 0) << gen.err;
  const auto files = data_files(folder.path / "Data");
  EXPECT_EQ(files.at("velocities.txt"), "1\n2\n3\n4\n5\n");
  // One disc every 8 time cells, 2.5 cells a time cell from x 400.
  EXPECT_EQ(lines_of(files.at("obstacles.txt"))[0], "N:31");
  // Index 2 is the second disc, since index 0 is the header and index 1 the disc at time 0. At
  // time cell 8 the car is at 400 + 8 * 2.5 = 420, and lane 1 lies at y 20. Times 0, 8, ..., 240
  // make the 31 discs of the header.
  EXPECT_EQ(lines_of(files.at("obstacles.txt"))[2], "420;20;8");
  // dt 2 only: 3 lane changes for each of 3, 4, 5, 4 and 3 end classes.
  EXPECT_EQ(lines_of(files.at("moves.txt")).size(), 3u * (3 + 4 + 5 + 4 + 3));
  // The model differs from the default one in speeds, durations and class changes, so the strict
  // check must take its expectations from the folder's own files.
  EXPECT_EQ(check(folder.path / "Data", {"--strict"}).status, 0);

  // Without two-step moves the start's arriving move is missing.
  const program_run refused = generate(folder.path / "Other", {"--max-dt=1"});
  EXPECT_EQ(refused.status, 2);
  // The 59 characters end inside the sentence, which leaves the rest of the wording free while
  // pinning the class and the move.
  EXPECT_EQ(refused.err.substr(0, 59),
            "stplan-gen: the model gives class 0 no move 2;1;0;0;0, the ");
  // The refusal has to come before anything is written, so not even an empty folder may remain.
  EXPECT_FALSE(fs::exists(folder.path / "Other"));
}

// The 550 moves of a class are 10 durations times 11 lane changes (-5 to 5) times 5 end classes,
// as a class change of 4 reaches every class from any other. The cap therefore cuts each class,
// and 5 * 499 gives the 2495 printed.
TEST(StplanGen, FootprintLongMovesAndMoveCapPassTheStrictCheck) {
  temp_dir folder;
  // dt 2..11 gives up to 550 moves a class; the cap keeps 499 (the most a class may hold).
  const program_run gen =
      generate(folder.path / "Data", {"--min-dt=2", "--max-dt=11", "--class-change=4",
                                      "--lane-change=5", "--footprint=5", "--empty-road"});
  ASSERT_EQ(gen.status, 0) << gen.err;
  EXPECT_EQ(gen.out, (folder.path / "Data").string() +
                         ": 2495 moves (499, 499, 499, 499, 499 by class), 0 obstacles\n");
  EXPECT_EQ(check(folder.path / "Data", {"--strict"}).status, 0);
  // Every chunk holds 1 + 5 * 8 dt points.
  const auto files = data_files(folder.path / "Data");
  const std::vector<std::string> moves = lines_of(files.at("moves.txt"));
  const std::vector<std::string> paths = lines_of(files.at("collision_paths.txt"));
  // Index of the count line of the current move's chunk. Chunks stand in the order of the moves,
  // one for each, so both files can be walked in step.
  std::size_t line = 0;
  for (const std::string& move : moves) {
    // Stops the walk before it indexes past the end if the file holds too few chunks.
    ASSERT_LT(line, paths.size());
    // The conversion stops at the first semicolon, which leaves the move's first field, its
    // duration.
    const int dt = std::stoi(move);
    // A move of dt 2, for example, needs 1 + 5 * 8 * 2 = 81 points: the origin, then five
    // footprint points at each of 16 time cells.
    EXPECT_EQ(std::stoi(paths[line]), 1 + 5 * 8 * dt) << move;
    // Steps over the count line and as many point lines as it announces, to the next count line.
    line += 1 + std::stoul(paths[line]);
  }
  // Ending exactly at the last line shows that no chunk or stray line follows the last move's.
  EXPECT_EQ(line, paths.size());

  // A cap this low still yields a usable folder because the start's arriving move is the fourth
  // record of class 0 and so among the seven kept. A cap below four would drop it.
  const program_run capped = generate(folder.path / "Small", {"--max-moves=7", "--empty-road"});
  ASSERT_EQ(capped.status, 0) << capped.err;
  EXPECT_EQ(capped.out, (folder.path / "Small").string() +
                            ": 35 moves (7, 7, 7, 7, 7 by class), 0 obstacles\n");
  const stplan_run run = run_stplan({data_files(folder.path / "Small"), {}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

TEST(StplanGen, HelpDocumentsEveryOption) {
  const program_run help = run_tool(STPLAN_GEN_BINARY, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.substr(0, 37), "Usage: stplan-gen [OPTION]... FOLDER\n");
  // Options that take a value are listed with their equals sign, so the help has to show that form
  // as well. An option added to the tool belongs in this list, as nothing here finds it otherwise.
  for (const char* option : {"--speeds=", "--min-dt=", "--max-dt=", "--lane-change=",
                             "--class-change=", "--half-length=", "--footprint=", "--max-moves=",
                             "--vehicle=", "--pedestrian=", "--random=", "--seed=", "--every=",
                             "--scenario=", "--empty-road", "--help", "Exit status"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const program_run check_help = run_tool(STPLAN_CHECK_BINARY, {"--help"});
  EXPECT_EQ(check_help.status, 0);
  for (const char* option : {"Usage: stplan-check", "--strict", "--quiet", "--help", "Exit"}) {
    EXPECT_NE(check_help.out.find(option), std::string::npos) << option;
  }
}

// Every rejected command line must behave alike: status 2, nothing on standard output, one line on
// standard error that ends with the pointer to the help, and no folder created.
TEST(StplanGen, BadOptionsAndValuesFailWithAMessage) {
  temp_dir folder;
  const std::string out = (folder.path / "Data").string();
  const struct {
    std::vector<std::string> args;
    // The beginning of the message after the tool's name. The rest of the line is not compared,
    // which lets a case stop before a path that changes from run to run.
    const char* message;
  } cases[] = {
      {{"--frobnicate", out}, "unknown option '--frobnicate'"},
      {{"-x", out}, "unknown option '-x'"},
      {{out, "--max-dt"}, "option '--max-dt' needs a value"},
      {{"--max-dt=31", out}, "bad value '31' for --max-dt: expected an integer 1..30"},
      {{"--footprint=4", out}, "bad value '4' for --footprint: expected an odd integer 1..31"},
      {{"--footprint=33", out}, "bad value '33' for --footprint: expected an odd integer 1..31"},
      {{"--max-moves=500", out}, "bad value '500' for --max-moves: expected an integer 1..499"},
      {{"--max-moves=0", out}, "bad value '0' for --max-moves: expected an integer 1..499"},
      {{"--speeds=1,2,3", out},
       "bad value '1,2,3' for --speeds: expected five comma-separated "
       "speeds"},
      {{"--speeds=1,2,3,4,99", out},
       "bad value '1,2,3,4,99' for --speeds: expected five "
       "comma-separated speeds 0..60"},
      {{"--vehicle=7,0,1", out},
       "bad value '7,0,1' for --vehicle: expected LANE,X,SPEED with a "
       "lane 0..5"},
      {{"--pedestrian=1,2", out}, "bad value '1,2' for --pedestrian: expected X,T,SPEED"},
      {{"--seed=-3", out}, "bad value '-3' for --seed: expected an unsigned integer"},
      {{"--empty-road=1", out}, "option '--empty-road' takes no value"},
      {{"--min-dt=3", "--max-dt=2", out}, "the longest move must take 3..30 time steps"},
      {{"--pedestrian=100,0,0", out}, "pedestrian 1: speed must be non-zero and at most 10000"},
      {{"--scenario=" + (folder.path / "none.txt").string(), out},
       "cannot read the scenario file '"},
      {{}, "no output folder given"},
      {{out, out}, "only one output folder may be given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const program_run run = run_tool(STPLAN_GEN_BINARY, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // The 12 is the length of the prefix "stplan-gen: ", so exactly the prefix and the expected
    // beginning are cut out for the comparison.
    EXPECT_EQ(run.err.substr(0, 12 + std::string(c.message).size()),
              std::string("stplan-gen: ") + c.message);
    EXPECT_TRUE(run.err.ends_with("; try 'stplan-gen --help'\n")) << run.err;
    // Counting the newlines makes sure that one mistake gives one message, not a series of
    // follow-up errors.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // All cases name the same folder, so this holds only if no earlier case created it either.
    EXPECT_FALSE(fs::exists(folder.path / "Data"));
  }
  // A regular file stands where the parent folder should be, so creating the folder must fail.
  // This is a failure of the file system and not of the command line, hence status 1 instead of 2
  // and no pointer to the help.
  write_file(folder.path / "file", "");
  const program_run blocked = generate(folder.path / "file" / "Data");
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "stplan-gen: cannot create the folder '" +
                             (folder.path / "file" / "Data").string() + "'\n");
}

TEST(StplanCheck, BundledDataIsSound) {
  const program_run run = check(fs::path(STPLAN_SOURCE_DIR) / "Data", {"--strict"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, (fs::path(STPLAN_SOURCE_DIR) / "Data").string() + ": sound\n");
}

// Edits of one file of a sound folder, each bringing in exactly one fault.
struct fault_case {
  // Label that SCOPED_TRACE prints, which tells the cases apart when one fails.
  const char* name;
  const char* file;
  std::function<void(std::vector<std::string>&)> edit;
  const char* expected;  // the fault's line after the folder's path
};

// Since the whole output is compared, an edit must leave everything else consistent. A second
// fault caused by the same edit would break the case even if the expected line is there.
TEST(StplanCheck, FlagsEachFaultWithItsFileAndLine) {
  temp_dir base;
  ASSERT_EQ(generate(base.path, {"--empty-road"}).status, 0);
  // The empty road has no discs to damage, so three valid ones are put in. The last lies on the
  // map's upper limits for y and t, which shows that the limits themselves are allowed.
  write_file(base.path / "obstacles.txt", "N:3\n100;20;0\n1000;40;120\n1990;100;240\n");

  const fault_case cases[] = {
      {"class out of range", "moves.txt", [](auto& l) { l[2] = "1;1;-1;7;0"; },
       "moves.txt:3: v_i 7 outside 0..4"},
      {"final class out of range", "moves.txt", [](auto& l) { l[4] = "1;1;-1;0;5"; },
       "moves.txt:5: v_f 5 outside 0..4"},
      {"field beyond 8 bits", "moves.txt", [](auto& l) { l[1] = "200;1;1;0;0"; },
       "moves.txt:2: t 200 outside -128..127"},
      {"blank before a semicolon", "moves.txt", [](auto& l) { l[5] = "2;1 ;-1;0;0"; },
       "moves.txt:6: malformed move record: expected t;x;y;v_i;v_f"},
      {"no arriving move of the start", "moves.txt", [](auto& l) { l[3] = "2;1;0;0;1"; },
       "moves.txt: class 0 lacks the start's arriving move 2;1;0;0;0"},
      {"class without moves", "moves.txt",
       [](auto& l) {
         // Class 4's moves filed under class 3.
         for (std::size_t i = l.size() - 18; i < l.size(); ++i) {
           // The last semicolon stands before the end class, so the character ahead of it is the
           // start class. In 1;1;0;4;3 the semicolon is at index 7 and the 4 at index 6. This
           // works because classes have one digit.
           const std::size_t v_i = l[i].rfind(';') - 1;
           ASSERT_EQ(l[i][v_i], '4');
           // Class 3 grows from 27 to 45 moves, still under its limit. The number of moves and
           // their order stay the same, so the chunks keep matching and the empty class is the
           // only fault.
           l[i][v_i] = '3';
         }
       },
       "moves.txt:117: class 4 has no move; every class needs 1 to 499"},
      {"velocity beyond 16 bits", "velocities.txt", [](auto& l) { l[2] = "70000"; },
       "velocities.txt:3: velocity of class 2 is 70000, outside 0..65535"},
      {"four velocities", "velocities.txt", [](auto& l) { l.pop_back(); },
       "velocities.txt:4: holds 4 velocity values; five are needed, one a class"},
      {"sixth velocity", "velocities.txt", [](auto& l) { l.push_back("12"); },
       "velocities.txt:6: text after the fifth velocity value"},
      {"obstacle line missing", "obstacles.txt", [](auto& l) { l.pop_back(); },
       "obstacles.txt:1: the header announces 3 obstacles but 2 lines follow"},
      {"obstacle line in surplus", "obstacles.txt", [](auto& l) { l.push_back("5;5;5"); },
       "obstacles.txt:1: the header announces 3 obstacles but 4 lines follow; the planner "
       "ignores those from line 5 on"},
      {"obstacle off the map", "obstacles.txt", [](auto& l) { l[2] = "2100;40;120"; },
       "obstacles.txt:3: obstacle centre x 2100 outside the map's 0..2000"},
      {"obstacle in a late layer", "obstacles.txt", [](auto& l) { l[3] = "1990;100;241"; },
       "obstacles.txt:4: obstacle centre t 241 outside the map's 0..240"},
      {"lower-case header", "obstacles.txt", [](auto& l) { l[0] = "n:3"; },
       "obstacles.txt:1: the header must be N:count at the very start of the file"},
      {"short swept path", "collision_paths.txt",
       [](auto& l) {
         // The first move has dt 1 and 1 + 3 * 8 = 25 points. Lowering the count to 14 and erasing
         // 11 point lines keeps count and list in agreement, so only the minimum of 15 is missed.
         l[0] = "14";
         l.erase(l.begin() + 15, l.begin() + 26);
       },
       "collision_paths.txt:1: the swept path of move 1;1;0;0;0 (moves.txt:1) has 14 points; an "
       "arriving move's list needs at least 15"},
      {"malformed point", "collision_paths.txt", [](auto& l) { l[2] = "1;2"; },
       "collision_paths.txt:3: malformed point: expected x;y;t"},
      {"last chunk missing", "collision_paths.txt", [](auto& l) { l.resize(l.size() - 74); },
       "collision_paths.txt:5703: class 4 has 17 chunks for its 18 moves: the file ends with "
       "chunk 116 of the 117 that the moves need"},
      {"chunk in surplus", "collision_paths.txt",
       [](auto& l) {
         l.push_back("15");
         for (int i = 0; i < 15; ++i) l.push_back("0;0;0");
       },
       "collision_paths.txt:5851: chunk 118 has no move: moves.txt holds 117 moves, one chunk "
       "each"},
      {"count beyond 16 bits", "collision_paths.txt",
       [](auto& l) { l.insert(l.end(), {"0x10000"}); },
       "collision_paths.txt:5851: point count 65536 outside 0..65535"},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy of the sound folder, so edits do not add up from one case
    // to the next.
    temp_dir folder;
    for (const auto& [name, text] : data_files(base.path)) write_file(folder.path / name, text);
    std::vector<std::string> lines = lines_of(read_file(folder.path / c.file));
    c.edit(lines);
    write_file(folder.path / c.file, join_lines(lines));

    const program_run run = check(folder.path);
    EXPECT_EQ(run.status, 1);
    const std::string prefix = folder.path.string() + "/";
    // The fault's line and the summary must be the entire output, which shows both that the fault
    // is found and that it sets off no others.
    EXPECT_EQ(run.out, prefix + c.expected + "\n" + folder.path.string() + ": 1 fault\n");
    EXPECT_EQ(run.err, "");
  }
}

// Puts faults into three files at once. The expected text also fixes the order of the report:
// velocities, obstacles, then swept paths, and by line within a file.
TEST(StplanCheck, ReportsEveryFaultNotJustTheFirst) {
  temp_dir folder;
  ASSERT_EQ(generate(folder.path, {"--empty-road"}).status, 0);
  write_file(folder.path / "velocities.txt", "2\nfast\n6\n8\n99999\n");
  // Each centre lies just one cell outside the map, one below the lower x limit and one above the
  // upper y limit.
  write_file(folder.path / "obstacles.txt", "N:2\n-1;0;0\n0;101;0\n");
  // A file that cannot be opened counts as one fault among the others and must not suppress the
  // report on the rest.
  fs::remove(folder.path / "collision_paths.txt");
  const program_run run = check(folder.path);
  EXPECT_EQ(run.status, 1);
  const std::string p = folder.path.string() + "/";
  EXPECT_EQ(run.out, p + "velocities.txt:2: velocity of class 1 is not an unsigned number\n" + p +
                         "velocities.txt:5: velocity of class 4 is 99999, outside 0..65535\n" + p +
                         "obstacles.txt:2: obstacle centre x -1 outside the map's 0..2000\n" + p +
                         "obstacles.txt:3: obstacle centre y 101 outside the map's 0..100\n" + p +
                         "collision_paths.txt: cannot be opened\n" + folder.path.string() +
                         ": 5 faults\n");
  // The folder still holds its five faults, and with --quiet none of them is printed, nor the
  // summary.
  EXPECT_EQ(run_tool(STPLAN_CHECK_BINARY, {"--quiet", folder.path.string()}).out, "");
}

TEST(StplanCheck, StrictComparesEachSweptPathWithItsMove) {
  temp_dir folder;
  ASSERT_EQ(generate(folder.path, {"--empty-road"}).status, 0);
  // Swap the first two chunks (both 25 points): the plain checks cannot tell.
  std::vector<std::string> lines = lines_of(read_file(folder.path / "collision_paths.txt"));
  // A chunk of 25 points takes 26 lines with its count. Rotating the first 52 lines by 26
  // exchanges the two chunks whole, so counts and totals stay right and only the pairing with the
  // moves is wrong.
  std::rotate(lines.begin(), lines.begin() + 26, lines.begin() + 52);
  write_file(folder.path / "collision_paths.txt", join_lines(lines));
  EXPECT_EQ(check(folder.path).status, 0);
  const program_run run = check(folder.path, {"--strict"});
  EXPECT_EQ(run.status, 1);
  const std::string p = folder.path.string() + "/";
  // A move's end in cells is 80 dx, 20 dy and 8 dt, so 1;1;0 ends at 80;0;8 and 1;1;1 at 80;20;8.
  // After the swap each chunk ends where the other move should, hence two faults.
  EXPECT_EQ(run.out, p +
                         "collision_paths.txt:1: the swept path of move 1;1;0;0;0 (moves.txt:1) "
                         "ends at 80;20;8, not at the move's end 80;0;8\n" +
                         p +
                         "collision_paths.txt:27: the swept path of move 1;1;1;0;0 (moves.txt:2) "
                         "ends at 80;0;8, not at the move's end 80;20;8\n" +
                         folder.path.string() + ": 2 faults\n");
}

// Status 2 marks a wrong command line, which a script can tell from status 1, the result for a
// folder with faults.
TEST(StplanCheck, BadOptionsFailWithAMessage) {
  const program_run unknown = run_tool(STPLAN_CHECK_BINARY, {"--fast", "Data"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "stplan-check: unknown option '--fast'; try 'stplan-check --help'\n");
  const program_run none = run_tool(STPLAN_CHECK_BINARY, {});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "stplan-check: no folder given; try 'stplan-check --help'\n");
}

}  // namespace
