// SPDX-License-Identifier: Apache-2.0
// Every executable's command line as a user meets it: --help, --version, the bad command lines,
// stplan's data folder argument, and the path audit of stplan-check --path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "run_helper.h"

namespace fs = std::filesystem;

namespace {

// Runs the built programs with chosen arguments and compares exit status, both output streams and
// the files left behind. Scenes come from write_data(), which lays out the bundled input, or from
// generated_run(), which has stplan-gen make a folder and the planner solve it; audit() then has
// stplan-check judge the path. The path travels between the programs as final_path.txt in the data
// folder, and the next planner run there replaces it, so an audit has to come before that run.
// Tests that write files do so in a temp_dir of their own.
struct executable_t {
  const char* name;
  const char* binary;
};

// The order is fixed: the rows of bad command lines further down pick a program by its index here,
// 0 for stplan up to 4 for stplan-counters. Add a new program at the end, or renumber those rows.
const executable_t kExecutables[] = {
    {"stplan", STPLAN_PLANNER_BINARY},           {"stplan-gen", STPLAN_GEN_BINARY},
    {"stplan-check", STPLAN_CHECK_BINARY},       {"stplan-plot", STPLAN_PLOT_BINARY},
    {"stplan-counters", STPLAN_COUNTERS_BINARY},
};


// Writes the bundled input files into folder.
void write_data(const fs::path& folder) {
  // Creates missing parents too, so a nested target such as "scenes/road one" needs no preparation
  // by the caller.
  fs::create_directories(folder);
  for (const auto& [name, text] : bundled_data()) write_file(folder / name, text);
}

// Every file below root with its bytes.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  // Keyed by the path relative to root, so two snapshots of one folder compare with == whatever
  // order the directory walk takes.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    // Folders get a marker in place of bytes, so a folder that appears or vanishes changes the
    // snapshot even when it is empty.
    tree[name] = entry.is_regular_file() ? read_file(entry.path()) : "<folder>";
  }
  return tree;
}

TEST(CommandLine, EveryExecutableAnswersHelpAndVersion) {
  for (const executable_t& executable : kExecutables) {
    SCOPED_TRACE(executable.name);
    const program_run help = run_program(executable.binary, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind() with position 0 tests for a prefix without searching the rest. The space after the
    // name matters: without it, "Usage: stplan" would also accept the help text of stplan-gen.
    EXPECT_EQ(help.out.rfind(std::string("Usage: ") + executable.name + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);

    const program_run version = run_program(executable.binary, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, std::string(executable.name) + " " + STPLAN_PROJECT_VERSION + "\n");
  }
}

// A bad command line of one executable and the start of its message (after "NAME: ").
struct bad_line_t {
  // Index into kExecutables.
  std::size_t executable;
  std::vector<std::string> args;
  // Compared as a prefix, so a row may stop early where the program's message goes on, and
  // everything after it up to the closing hint goes unchecked.
  std::string message;
};

// Each row would do real work if the bad argument were overlooked, since the folders it names hold
// usable data or lie where output could be created. The snapshot comparison then shows any file
// that was written in spite of the refusal.
TEST(CommandLine, BadCommandLinesExitTwoWithOneLineAndTouchNothing) {
  temp_dir root;
  write_data(root.path / "Data");
  write_data(root.path / "Other");
  const std::string kept_path = "an earlier run's path\n";
  // An earlier result with recognisable bytes: a planner that opened its output before checking
  // its arguments would truncate or replace this text, and the snapshot would differ.
  write_file(root.path / "Data" / "final_path.txt", kept_path);
  fs::create_directories(root.path / "build");
  // Taken once, after the last setup step; anything created below root later than this counts as a
  // change.
  const auto before = tree_of(root.path);
  const std::string out_svg = (root.path / "build" / "out.svg").string();
  const std::string gen_folder = (root.path / "build" / "New").string();
  const bad_line_t cases[] = {
      {0, {"--frobnicate"}, "unknown option '--frobnicate'"},
      {0, {"-x"}, "unknown option '-x'"},
      {0, {"--collision"}, "option '--collision' needs a value"},
      {0, {"../Data", "--collision"}, "option '--collision' needs a value"},
      {0, {"--collision=exact"}, "bad value 'exact' for --collision: expected probes or full"},
      {0, {"../Data", "../Other"}, "more than one DATA_DIR given ('../Data' and '../Other')"},
      {0, {""}, "DATA_DIR is empty"},
      {0, {"--help=1"}, "option '--help' takes no value"},
      {0, {"--help", "--frobnicate"}, "unknown option '--frobnicate'"},
      {1, {"--frobnicate", gen_folder}, "unknown option '--frobnicate'"},
      {1, {gen_folder, "--seed"}, "option '--seed' needs a value"},
      {1, {gen_folder, "../Other"}, "only one output folder may be given"},
      {2, {"--fast", "../Data"}, "unknown option '--fast'"},
      {2, {"../Data", "../Other"}, "only one folder may be given"},
      {2, {"--quiet=yes", "../Data"}, "option '--quiet' takes no value"},
      {3, {"../Data", "--out", out_svg}, "unknown option '--out'"},
      {3, {"../Data", "-o"}, "option '-o' needs a value"},
      {3, {"../Data", "../Other", "-o", out_svg}, "more than one FOLDER given"},
      {4, {"--frobnicate", "../Data"}, "unknown option '--frobnicate'"},
      {4, {"../Data", "--collision"}, "option '--collision' needs a value"},
      {4, {"../Data", "../Other"}, "more than one DATA_DIR given ('../Data' and '../Other')"},
      {4, {}, "no DATA_DIR given"},
  };
  for (const bad_line_t& c : cases) {
    const executable_t& executable = kExecutables[c.executable];
    SCOPED_TRACE(std::string(executable.name) + ": " + c.message);
    // Started in build so that "../Data" and "../Other" in the rows lead to the two folders
    // written above.
    const program_run run = run_program(executable.binary, c.args, root.path / "build");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::string head = std::string(executable.name) + ": " + c.message;
    EXPECT_EQ(run.err.substr(0, head.size()), head);
    // The hint ends in the line break, and the count below allows a single one, so together they
    // prove that the message is one complete line with nothing after it.
    EXPECT_TRUE(run.err.ends_with(std::string("; try '") + executable.name + " --help'\n"))
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(tree_of(root.path), before);
  }
}

// The plain run's bytes with its data folder named as prefix instead of "../Data/".
std::string renamed(std::string text, const std::string& prefix) {
  // The 8 below is the length of "../Data/". Going on behind the inserted prefix keeps the loop
  // finite even if the prefix itself contains "../Data/", which would otherwise be found again at
  // the same spot forever.
  for (std::size_t at = 0; (at = text.find("../Data/", at)) != std::string::npos;) {
    text.replace(at, 8, prefix);
    at += prefix.size();
  }
  return text;
}

// The reference is a run without arguments; the same data is then given by a full path, with and
// without a closing slash, from a working directory that has no data near it. The space in "road
// one" also shows that the argument is taken whole.
TEST(PlannerFolder, DataDirFromAnUnrelatedFolderRunsAsThePlainRun) {
  const stplan_run plain = run_stplan({bundled_data(), {}});
  ASSERT_EQ(plain.status, 0);
  temp_dir root;
  const fs::path data = root.path / "scenes" / "road one";
  write_data(data);
  fs::create_directories(root.path / "elsewhere");
  for (const std::string& arg : {data.string(), data.string() + "/"}) {
    SCOPED_TRACE(arg);
    // Without this the second round could pass on the file left by the first. In the first round
    // there is nothing to delete, which remove() reports by its result and not as an error.
    fs::remove(data / "final_path.txt");
    const program_run run = run_program(STPLAN_PLANNER_BINARY, {arg}, root.path / "elsewhere");
    EXPECT_EQ(run.status, plain.status);
    EXPECT_EQ(without_interval(run.out), without_interval(plain.out));
    EXPECT_EQ(run.err, plain.err);
    // If the reference run left no path, the word "missing" stands in for it and the comparison
    // fails, instead of an empty optional being read.
    EXPECT_EQ(read_file(data / "final_path.txt"), plain.final_path.value_or("missing"));
    // The result belongs beside the data; a file here would mean it went to the working directory.
    EXPECT_TRUE(fs::is_empty(root.path / "elsewhere"));
  }
  // The same with the probes test named.
  const program_run probes =
      run_program(STPLAN_PLANNER_BINARY, {"--collision=probes", data.string()}, root.path);
  EXPECT_EQ(without_interval(probes.out), without_interval(plain.out));
}

// Takes away one input file so that the planner has to name it in an error. Both "in" and "in/"
// must give the prefix "in/", so a slash is added when absent and not doubled when present.
TEST(PlannerFolder, MessagesNameTheFilesAsOpened) {
  auto files = bundled_data();
  files.erase("velocities.txt");
  const stplan_run plain = run_stplan({files, {}});
  ASSERT_EQ(plain.status, 1);
  temp_dir root;
  fs::create_directories(root.path / "in");
  for (const auto& [name, text] : files) write_file(root.path / "in" / name, text);
  for (const std::string& arg : {std::string("in"), std::string("in/")}) {
    const program_run run = run_program(STPLAN_PLANNER_BINARY, {arg}, root.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, renamed(plain.out, "in/"));
    EXPECT_EQ(run.err, renamed(plain.err, "in/"));
    // The comparison above would also hold if neither run named the file, so its name is looked
    // for separately.
    EXPECT_NE(run.err.find("in/velocities.txt"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(root.path / "in" / "final_path.txt"));
  }
}

// A data folder from stplan-gen and the planner's run on it.
fs::path generated_run(const fs::path& folder, const std::vector<std::string>& options,
                       const std::vector<std::string>& planner_options = {}) {
  // The folder goes last, after the options. The checks are EXPECT and not ASSERT because ASSERT
  // returns without a value, which a function returning a path can't do; after a failure the
  // folder is still returned and the caller's own checks go on.
  std::vector<std::string> args = options;
  args.push_back(folder.string());
  EXPECT_EQ(run_program(STPLAN_GEN_BINARY, args).status, 0);
  args = planner_options;
  args.push_back(folder.string());
  EXPECT_EQ(run_program(STPLAN_PLANNER_BINARY, args).status, 0);
  return folder;
}

// The folder comes before the option because --path takes a following plain argument as its value:
// with a bare "--path" in front, the folder would be read as the name of the path file.
program_run audit(const fs::path& folder,
                  const std::vector<std::string>& path_option = {"--path"}) {
  std::vector<std::string> args{folder.string()};
  args.insert(args.end(), path_option.begin(), path_option.end());
  return run_program(STPLAN_CHECK_BINARY, args);
}

TEST(PathAudit, CleanPathPasses) {
  temp_dir root;
  write_data(root.path / "Data");
  fs::create_directories(root.path / "build");
  // With no argument the planner reads "../Data", hence the start in the sibling folder build.
  ASSERT_EQ(run_program(STPLAN_PLANNER_BINARY, {}, root.path / "build").status, 0);
  const fs::path data = root.path / "Data";
  const program_run run = audit(data);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, data.string() +
                         "/final_path.txt: 8 steps, every swept point on a free cell of the map\n" +
                         data.string() + ": sound\n");
  EXPECT_EQ(run.err, "");
  // The file named after --path, in either form.
  fs::copy_file(data / "final_path.txt", root.path / "saved.txt");
  const std::string saved = (root.path / "saved.txt").string();
  // Just the first line is compared, since it names the file that was read; the copy has another
  // name and place, so falling back to the folder's own final_path.txt would show.
  for (const auto& option :
       std::vector<std::vector<std::string>>{{"--path=" + saved}, {"--path", saved}}) {
    const program_run named = audit(data, option);
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(lines_of(named.out).at(0),
              saved + ": 8 steps, every swept point on a free cell of the map");
  }
}

// The centre of the obstacle on a line of obstacles.txt.
std::array<int, 3> obstacle_at(const fs::path& folder, std::size_t line) {
  // line counts from 1, as the audit's messages do, hence the - 1 below. at() throws on a line
  // past the end, which fails the test instead of reading beyond the vector.
  const std::vector<std::string> lines = lines_of(read_file(folder / "obstacles.txt"));
  std::array<int, 3> centre{};
  EXPECT_EQ(std::sscanf(lines.at(line - 1).c_str(), "%d;%d;%d", &centre[0], &centre[1], &centre[2]),
            3);
  return centre;
}

TEST(PathAudit, CollidingStepsAreReportedWithTheirObstacle) {
  temp_dir root;
  // A car parked on the goal: the probes test lets the last step into it.
  const fs::path parked = generated_run(root.path / "parked", {"--vehicle=2,160,0"});
  const std::string p = parked.string() + "/";
  program_run run = audit(parked);
  EXPECT_EQ(run.status, 1);
  // The cited cell and the centre (1600, 40, 101) share the layer 101 and differ by 5 and 1: 5*5 +
  // 1*1 = 26, well under 13*13 = 169, so the cell lies inside the disc.
  EXPECT_EQ(run.out, p +
                         "final_path.txt:1: step (152, 2, 24) -> (160, 4, 26) sweeps occupied "
                         "cells, for example (1595, 41, 101) of the obstacle at " +
                         p + "obstacles.txt:103\n" + parked.string() + ": 1 fault\n");
  // That obstacle's disc (radius 13 cells) covers the cell.
  EXPECT_EQ(obstacle_at(parked, 103), (std::array<int, 3>{1600, 40, 101}));

  // A wall of stationary cars across all six lanes.
  const fs::path wall = generated_run(root.path / "wall",
                                      {"--vehicle=0,60,0", "--vehicle=1,60,0", "--vehicle=2,60,0",
                                       "--vehicle=3,60,0", "--vehicle=4,60,0", "--vehicle=5,60,0"});
  run = audit(wall);
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = lines_of(run.out);
  // An ASSERT, because lines[0] is read next and would be out of range on empty output.
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0], wall.string() +
                          "/final_path.txt:7: step (56, 2, 12) -> (96, 2, 16) sweeps occupied "
                          "cells, for example (608, 20, 49) of the obstacle at " +
                          wall.string() + "/obstacles.txt:292");
  const std::array<int, 3> centre = obstacle_at(wall, 292);
  EXPECT_EQ(centre[2], 49);
  // A point in a disc of radius 13 is at most 13 away along either axis, so the two differences
  // add up to at most 26. That ties the cell to the obstacle without fixing the exact centre.
  EXPECT_LE(std::abs(centre[0] - 608) + std::abs(centre[1] - 20), 26);
  // With --quiet nothing is printed even though this folder has a fault.
  EXPECT_EQ(audit(wall, {"--path", "--quiet"}).out, "");
}

TEST(PathAudit, SaysWhereThePlannersMapLeavesADiscsRowEmpty) {
  temp_dir root;
  // Random discs where the probes path crosses a disc 10 rows from its centre.
  const fs::path field = generated_run(root.path / "field", {"--random=300", "--seed=31"});
  const std::string f = field.string() + "/";
  const program_run run = audit(field);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lines_of(run.out).at(0),
            f + "final_path.txt:3: step (128, 2, 20) -> (152, 2, 24) sweeps occupied cells, for "
                "example (1432, 20, 88) of the obstacle at " +
                f + "obstacles.txt:238, within 10.0 cells of its centre, on a row the planner's "
                    "map leaves empty");
  // The distance in the message follows from this centre: the cell (1432, 20) is 1 and 10 away,
  // and the root of 1 + 100 is about 10.05, printed as 10.0.
  const std::array<int, 3> centre = obstacle_at(field, 238);
  EXPECT_EQ(centre, (std::array<int, 3>{1433, 30, 88}));
}

// Walls of vehicles across all six lanes: the probe test drives through the parked and the
// oncoming wall, the full test finds no way through either, and behind a wall that drives
// ahead its path is clear of every disc.
TEST(PathAudit, TheFullModeFindsNoWayThroughAWall) {
  temp_dir root;
  // Builds one option per lane, 0 to 5, so no lane is left open: wall(70, -3) gives
  // "--vehicle=0,70,-3" up to "--vehicle=5,70,-3".
  auto wall = [](int x, int speed) {
    std::vector<std::string> options;
    for (int lane = 0; lane < 6; ++lane) {
      options.push_back("--vehicle=" + std::to_string(lane) + "," + std::to_string(x) + "," +
                        std::to_string(speed));
    }
    return options;
  };
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool full_has_path;
  } walls[] = {{"parked", wall(100, 0), false},
               {"oncoming", wall(70, -3), false},
               {"ahead", wall(70, 2), true}};
  for (const auto& w : walls) {
    SCOPED_TRACE(w.name);
    const fs::path folder = root.path / w.name;
    // Calls the generator directly instead of generated_run(), since the planner's own output is
    // examined here and that helper discards it.
    ASSERT_EQ(run_program(STPLAN_GEN_BINARY, [&] {
                auto args = w.options;
                args.push_back(folder.string());
                return args;
              }()).status, 0);
    const program_run probes = run_program(STPLAN_PLANNER_BINARY, {folder.string()});
    ASSERT_EQ(probes.status, 0);
    EXPECT_NE(probes.out.find("Success!"), std::string::npos);
    if (!w.full_has_path) {
      // Has to come before the full run, which writes its result over the same final_path.txt.
      EXPECT_EQ(audit(folder).status, 1);  // through the wall
    }
    const program_run full =
        run_program(STPLAN_PLANNER_BINARY, {"--collision=full", folder.string()});
    ASSERT_EQ(full.status, 0);
    // Expected for all three walls, including "ahead", whose file nevertheless holds a path that
    // passes. The word therefore doesn't tell whether a path was written, and neither does the
    // exit status, which stays 0; the audit below decides.
    EXPECT_NE(full.out.find("Failure!"), std::string::npos);
    const program_run checked = audit(folder);
    if (w.full_has_path) {
      EXPECT_EQ(checked.status, 0) << checked.out;
    } else {
      // Also proves that the full run cleared the earlier result: the probes path left in place
      // would be reported as a collision instead.
      EXPECT_EQ(lines_of(checked.out).at(0), folder.string() + "/final_path.txt: holds no path");
    }
  }
}

TEST(PathAudit, StepsThatAreNoMoveAndAPathOffTheStart) {
  temp_dir root;
  write_data(root.path / "Data");
  fs::create_directories(root.path / "build");
  ASSERT_EQ(run_program(STPLAN_PLANNER_BINARY, {}, root.path / "build").status, 0);
  const fs::path data = root.path / "Data";
  const std::string p = data.string() + "/final_path.txt";
  std::vector<std::string> path = lines_of(read_file(data / "final_path.txt"));
  // Nine nodes, each with one line after it, make 18 lines and 8 steps. Nodes sit at even indices,
  // and index 16 is the start because the file begins at the goal. The edits below rely on these
  // positions.
  ASSERT_EQ(path.size(), 18u);
  ASSERT_EQ(path[16], "Node: (x: 8, y: 2, t: 4, v: 2)");

  // A node moved back in time to its predecessor's time: no move takes no time.
  std::vector<std::string> edited = path;
  edited[12] = "Node: (x: 24, y: 2, t: 6, v: 6)";
  write_file(root.path / "jump.txt", [&] {
    std::string text;
    for (const std::string& line : edited) text += line + "\n";
    return text;
  }());
  program_run run = audit(data, {"--path=" + (root.path / "jump.txt").string()});
  EXPECT_EQ(run.status, 1);
  const std::string j = (root.path / "jump.txt").string();
  ASSERT_GE(lines_of(run.out).size(), 2u) << run.out;
  EXPECT_EQ(lines_of(run.out)[0], j + ":13: step (16, 2, 6) -> (24, 2, 6) is no move of the "
                                      "tables: moves.txt has no move 0;1;0;1;2");

  // The start's node dropped: the path starts elsewhere; its steps are still audited.
  edited.assign(path.begin(), path.end() - 2);
  std::string text;
  for (const std::string& line : edited) text += line + "\n";
  // Replaces the folder's own path file, since the audits from here on use a bare --path.
  write_file(data / "final_path.txt", text);
  run = audit(data);
  EXPECT_EQ(run.status, 1);
  int x = 0, y = 0, t = 0, v = 0;
  // Reads the expected position from the planner's output, so the message is checked against the
  // actual second node and not a copied number.
  ASSERT_EQ(std::sscanf(path[14].c_str(), "Node: (x: %d, y: %d, t: %d, v: %d)", &x, &y, &t, &v), 4);
  const std::string second =
      "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(t) + ")";
  EXPECT_EQ(lines_of(run.out).at(0),
            p + ":15: the path starts at " + second + ", not at the start state (8, 2, 4)");

  // Lines that are no path, and no path at all.
  write_file(data / "final_path.txt", "Node: (x: 8, y: 2, t: 4, v: 2)\n<<\nnode\n");
  run = audit(data);
  EXPECT_EQ(lines_of(run.out).at(0),
            p + ":3: not a path line: expected \"Node: (x: X, y: Y, t: T, v: V)\"");
  write_file(data / "final_path.txt", "");
  EXPECT_EQ(lines_of(audit(data).out).at(0), p + ": holds no path");
  fs::remove(data / "final_path.txt");
  // A missing file is told apart from an empty one: the text differs, though both are reported for
  // the same name.
  run = audit(data);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lines_of(run.out).at(0), p + ": cannot be opened");
}

// Occurrences of text in svg.
std::size_t count_of(const std::string& svg, const std::string& text) {
  std::size_t count = 0;
  // Searching on from at + 1 counts overlapping matches as well: "aa" is found twice in "aaa", at
  // 0 and at 1.
  for (std::size_t at = svg.find(text); at != std::string::npos; at = svg.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// The plot has to agree with the audit on the same scene: one colliding step of 8, and the same
// example cell (1595, 41, 101) that the audit names.
TEST(PathAudit, PlotTitlesAndMarksTheCollidingSteps) {
  temp_dir root;
  const fs::path parked = generated_run(root.path / "parked", {"--vehicle=2,160,0"});
  const program_run run = run_program(STPLAN_PLOT_BINARY, {parked.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("<title>parked: goal reached at t 26; path collides at 1 of 8 steps "
                         "(full swept-path test)</title>"),
            std::string::npos);
  // Each colliding point is ringed in the top and the space-time view.
  const std::size_t marks = count_of(run.out, "class=\"collision\"");
  EXPECT_GT(marks, 0u);
  // Two views show the same points, so an odd number would mean that a point is ringed in one view
  // and absent from the other.
  EXPECT_EQ(marks % 2, 0u);
  EXPECT_EQ(count_of(run.out,
                     "<circle class=\"collision\" data-x=\"1595\" data-y=\"41\" "
                     "data-t=\"101\""),
            2u);

  // The option is taken; with the probes test the picture is the same as without it.
  const program_run probes =
      run_program(STPLAN_PLOT_BINARY, {"--collision=probes", parked.string()});
  EXPECT_EQ(probes.out, run.out);
  // The full test may lead to another picture, so just its success is checked.
  const program_run full = run_program(STPLAN_PLOT_BINARY, {"--collision=full", parked.string()});
  EXPECT_EQ(full.status, 0);
  const program_run bad = run_program(STPLAN_PLOT_BINARY, {"--collision=fast", parked.string()});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "stplan-plot: bad value 'fast' for --collision: expected probes or full; try "
            "'stplan-plot --help'\n");
}

// Holds in both collision modes: the bundled path, and the full mode's path on any scenario
// whose probes path is clean, pass the audit.
TEST(PathAudit, FullModePathOfACleanScenarioPasses) {
  temp_dir root;
  const fs::path data = root.path / "Data";
  write_data(data);
  // The planner writes into the data folder itself, which is where the audit then looks.
  ASSERT_EQ(run_program(STPLAN_PLANNER_BINARY, {"--collision=full", data.string()}).status, 0);
  EXPECT_EQ(audit(data).status, 0);
}

// The full collision mode's paths pass the audit where the probes test's collide (the parked car,
// a random field, a wall of cars across every lane).
TEST(PathAudit, FullModePathsPassTheAudit) {
  temp_dir root;
  const std::vector<std::vector<std::string>> scenarios = {
      {"--vehicle=2,160,0"},
      {"--random=800", "--seed=2"},
      {"--vehicle=0,60,0", "--vehicle=1,60,0", "--vehicle=2,60,0", "--vehicle=3,60,0",
       "--vehicle=4,60,0", "--vehicle=5,60,0"}};
  int index = 0;
  for (const auto& scenario : scenarios) {
    // The running index gives each scenario a fresh folder, so no result of an earlier one can be
    // audited by mistake.
    const fs::path folder =
        generated_run(root.path / std::to_string(index++), scenario, {"--collision=full"});
    // A failing audit is accepted solely when the file holds no path; a colliding step or an
    // invalid move still fails the test.
    const program_run run = audit(folder);
    // An empty path (no arrival at the goal position) is the one other outcome.
    EXPECT_TRUE(run.status == 0 || run.out.find(": holds no path") != std::string::npos) << run.out;
  }
}

}  // namespace
