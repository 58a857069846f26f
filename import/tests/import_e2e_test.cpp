// SPDX-License-Identifier: Apache-2.0
// stplan-import run as a user runs it: each scene imported into a fresh folder, checked,
// planned in both collision modes and exported; the coverage of the vehicles by the discs and
// the clearance of the exported plan checked from the source by an independent script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_helper.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = STPLAN_SOURCE_DIR;
const fs::path kScript = kSource / "import" / "tests" / "check_import.py";

program_run import_tool(const std::vector<std::string>& args) {
  return run_program(STPLAN_IMPORT_BINARY, args);
}

// STPLAN_PYTHON is a build-time string, left empty when there is no interpreter; tests that need
// the script then skip.
bool have_python() {
  return std::string(STPLAN_PYTHON).size() > 0;
}

// The independent check (coverage or clearance) of folder against its source.
program_run check_script(const std::string& what, const fs::path& source, const std::string& format,
                         const fs::path& folder, const std::string& routes = {},
                         const std::string& ego = {}) {
  // The script takes its arguments by position. A SUMO recording holds neither the vehicle sizes
  // nor which vehicle is the ego, so only that format is followed by the route file and the ego's
  // id, even when they are empty.
  std::vector<std::string> args = {kScript.string(), what, source.string(), format, folder.string()};
  if (format == "sumo") args.insert(args.end(), {routes, ego});
  return run_program(STPLAN_PYTHON, args);
}

// Text without a newline is returned whole, because substr accepts npos as a length.
std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// One import and its exact expected output. An empty routes or ego means that the matching option
// is not passed at all.
struct scene_case {
  const char* name;
  const char* format;
  const char* source;  // in the source tree
  std::vector<std::string> options;
  const char* console;  // the import's two lines, after the folder's name
  const char* problem;  // problem.txt
  const char* routes = "";
  const char* ego = "";
};

// The counts and sizes are compared exactly, so a change to how obstacles are cut into discs or
// time cells shows up here first. In each scene the cell across the road is a twentieth of the
// lane: 3.50 m gives 0.175 m and 3.20 m gives 0.16 m. The start, goal and time step on the console
// must agree with those in problem.txt.
const scene_case kScenes[] = {
    {"us101_2018b", "commonroad", "tests/data/commonroad/USA_US101-3_3_T-1.xml", {},
     ": 12 obstacles, 668 states, 2075 discs kept; 0 obstacles dropped; 117 moves\n"
     "start 1,5,2,1, goal 5,5,0 at time step 9; lane 3.49 m (lanes within 0.13 m of straight), "
     "cell 0.1 m x 0.1747 m, 0.05181 s\n",
     "start=1,5,2,1\ngoal=5,5,0\ngoal-time=9\n"},
    {"us101_2020a", "commonroad", "tests/data/commonroad/USA_US101-4_1_T-1.xml", {},
     ": 20 obstacles, 1102 states, 3431 discs kept; 2 obstacles dropped; 117 moves\n"
     "start 1,4,2,1, goal 4,4,0 at time step 14; lane 3.49 m (lanes within 0.15 m of straight), "
     "cell 0.1 m x 0.1747 m, 0.09379 s\n",
     "start=1,4,2,1\ngoal=4,4,0\ngoal-time=14\n"},
    {"tutorial_static", "commonroad", "tests/data/commonroad/ZAM_Tutorial-1_2_T-1.xml", {},
     ": 3 obstacles, 590 states, 1584 discs kept; 0 obstacles dropped; 117 moves\n"
     "start 1,0,2,1, goal 11,0,1 at time step 22; lane 3.50 m (lanes within 0.00 m of straight), "
     "cell 0.1 m x 0.175 m, 0.02273 s\n",
     "start=1,0,2,1\ngoal=11,0,1\ngoal-time=22\n"},
    {"set_based", "commonroad", "import/tests/data/set_based.xml", {},
     ": 4 obstacles, 643 states, 3650 discs kept; 0 obstacles dropped; 117 moves\n"
     "start 1,0,2,1, goal 15,1,1 at time step 25; lane 3.50 m (lanes within 0.00 m of straight), "
     "cell 0.1 m x 0.175 m, 0.03333 s\n",
     "start=1,0,2,1\ngoal=15,1,1\ngoal-time=25\n"},
    {"sumo_two_lanes", "sumo", "import/tests/data/two_lanes.fcd.xml", {},
     ": 2 obstacles, 394 states, 2082 discs kept; 0 obstacles dropped; 117 moves\n"
     "start 1,0,2,1, goal 15,0,1 at time step 30; lane 3.20 m (lanes within 0.00 m of straight), "
     "cell 0.1 m x 0.16 m, 0.03571 s\n",
     "start=1,0,2,1\ngoal=15,0,1\ngoal-time=30\n", "import/tests/data/two_lanes.rou.xml", "ego"},
};

class ImportScene : public testing::TestWithParam<scene_case> {};

// Import, check, plan in both modes, export; coverage and clearance checked independently.
TEST_P(ImportScene, ImportsPlansAndExports) {
  const scene_case& scene = GetParam();
  temp_dir dir;
  // Only the parent folder is there at this point; the import has to create out itself.
  const fs::path out = dir.path / "out";
  const fs::path source = kSource / scene.source;
  std::vector<std::string> args = {scene.format, source.string(), out.string()};
  args.insert(args.end(), scene.options.begin(), scene.options.end());
  const std::string routes = *scene.routes ? (kSource / scene.routes).string() : "";
  // The options follow the three positional arguments: format, source and output folder.
  if (*scene.ego) args.push_back(std::string("--ego=") + scene.ego);
  if (!routes.empty()) args.push_back("--routes=" + routes);
  const program_run imported = import_tool(args);
  // A failed import ends the test here, since every later step reads the folder it should have
  // written. The checks that follow use EXPECT, so one run reports all the differences.
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, out.string() + scene.console);
  EXPECT_EQ(imported.err, "");
  EXPECT_EQ(read_file(out / "problem.txt"), scene.problem);
  for (const char* name : {"moves.txt", "collision_paths.txt", "velocities.txt", "obstacles.txt",
                           "import.json"}) {
    EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
  }
  // Class 1 at the start's speed, class 0 slower.
  const std::string speeds = read_file(out / "velocities.txt");
  // Four characters pin the first two lines: the second speed is 2 and the first is 0 or 1.
  EXPECT_TRUE(speeds.substr(0, 4) == "0\n2\n" || speeds.substr(0, 4) == "1\n2\n") << speeds;

  // The folder is checked before any planning, so a bad import is reported as such and not only as
  // an odd plan.
  const program_run checked = run_program(STPLAN_CHECK_BINARY, {out.string()});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_NE(checked.out.find(": sound"), std::string::npos) << checked.out;

  // The order matters: each planner run leaves its result in final_path.txt, so the full mode must
  // come last for its plan to be the one exported.
  for (const char* mode : {"--collision=probes", "--collision=full"}) {
    const program_run planned = run_program(STPLAN_PLANNER_BINARY, {mode, out.string()});
    EXPECT_EQ(planned.status, 0) << mode << planned.err;
    // Finding no plan is a valid outcome with exit status 0, so either verdict passes. The
    // newlines on both sides require the verdict to stand on a line of its own.
    EXPECT_TRUE(planned.out.find("\nSuccess!\n") != std::string::npos ||
                planned.out.find("\nFailure!\n") != std::string::npos)
        << mode << planned.out;
  }
  // The last plan, of the full mode, exported; a folder whose goal position is never reached
  // holds no path to export.
  const program_run exported = import_tool({"export", out.string()});
  // Without a node in the path there is nothing to export, so the tool must refuse with status 1
  // and name the file. The test then ends, because the remaining checks all need an exported
  // trajectory.
  if (read_file(out / "final_path.txt").find("Node: ") == std::string::npos) {
    EXPECT_EQ(exported.status, 1);
    EXPECT_EQ(exported.err, "stplan-import: " + (out / "final_path.txt").string() + ": holds no path\n");
    return;
  }
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string csv = read_file(out / "trajectory.csv");
  EXPECT_EQ(first_line(csv), "time_s,x_m,y_m,speed_mps");
  // The header also ends in a newline, so one is taken off: a header and 3 rows hold 4 newlines
  // and give 3.
  const auto rows = std::count(csv.begin(), csv.end(), '\n') - 1;
  // Only the first line is compared because a CommonRoad export prints a second one, about the XML
  // file.
  EXPECT_EQ(first_line(exported.out), (out / "trajectory.csv").string() + ": " + std::to_string(rows) + " rows");
  const bool commonroad = std::string(scene.format) == "commonroad";
  // The XML is the source scenario with the plan added, so it must be there for CommonRoad and
  // absent for SUMO.
  EXPECT_EQ(fs::exists(out / "trajectory.xml"), commonroad);

  // The skip comes after the checks that need no Python, so those have already run and their
  // failures still count.
  if (!have_python()) GTEST_SKIP() << "no python3 for the independent checks";
  const program_run coverage = check_script("coverage", source, scene.format, out, routes, scene.ego);
  EXPECT_EQ(coverage.status, 0) << coverage.out << coverage.err;
  // The leading comma and space matter: a bare "0 uncovered" would also be found in "10
  // uncovered".
  EXPECT_NE(coverage.out.find(", 0 uncovered"), std::string::npos) << coverage.out;
  // This check looks at the exported rows, so it has to follow the export above.
  const program_run clearance = check_script("clearance", source, scene.format, out, routes, scene.ego);
  EXPECT_EQ(clearance.status, 0) << clearance.out << clearance.err;
  EXPECT_NE(clearance.out.find(" exported rows, 0 inside a vehicle"), std::string::npos) << clearance.out;
}

// GoogleTest allows only letters, digits and underscores in these names, and they must be unique;
// a new scene's name has to keep to that.
INSTANTIATE_TEST_SUITE_P(Scenes, ImportScene, testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

// The export of a 2020a scenario is a CommonRoad scenario that its schema accepts, with the plan
// as one more dynamic obstacle whose first state is the CSV's first row.
TEST(ImportExport, CommonRoadTrajectoryValidates) {
  temp_dir dir;
  const fs::path out = dir.path / "out";
  const fs::path source = kSource / "tests/data/commonroad/ZAM_Tutorial-1_2_T-1.xml";
  ASSERT_EQ(import_tool({"commonroad", source.string(), out.string()}).status, 0);
  ASSERT_EQ(run_program(STPLAN_PLANNER_BINARY, {"--collision=full", out.string()}).status, 0);
  const fs::path csv = dir.path / "plan.csv";
  // With -o the table goes to the named file and the scenario is written beside it under the same
  // stem: plan.csv brings plan.xml.
  const program_run exported = import_tool({"export", out.string(), "-o", csv.string()});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string table = read_file(csv);
  const auto rows = std::count(table.begin(), table.end(), '\n') - 1;
  EXPECT_EQ(exported.out, csv.string() + ": " + std::to_string(rows) + " rows\n" +
                              (dir.path / "plan.xml").string() +
                              ": the scenario with the plan as a dynamic obstacle\n");
  const std::string xml = read_file(dir.path / "plan.xml");
  EXPECT_NE(xml.find("<dynamicObstacle id=\"101\">"), std::string::npos);
  // The tutorial's ego starts at (15 m, 0 m) at time 0 s, at lattice (1, 0); the lanes are
  // 3.5 m apart and x is 8 m a lattice step. The path's start is its last node.
  const std::string path = read_file(out / "final_path.txt");
  // The path is listed from goal to start, so the last node is searched for, not the first.
  const std::size_t start = path.rfind("Node: (x: ");
  ASSERT_NE(start, std::string::npos);
  int x = -1, y = -1;
  ASSERT_EQ(std::sscanf(path.c_str() + start, "Node: (x: %d, y: %d", &x, &y), 2);
  const std::string csv_text = read_file(csv);
  double time = -1, east = -1, north = -1;
  // The header is part of the format, so all three numbers are read only when the header matches
  // and a first data row follows it.
  ASSERT_EQ(std::sscanf(csv_text.c_str(), "time_s,x_m,y_m,speed_mps\n%lf,%lf,%lf", &time, &east, &north), 3);
  EXPECT_EQ(time, 0.0);
  // The divisions turn the node's coordinates into lattice steps and lanes. A node at x 8, y 0 is
  // lattice (1, 0) and must lie at 15 m, 0 m; x 16 would give 23 m, and y 2 would give 3.5 m
  // north.
  EXPECT_NEAR(east, 15.0 + (x / 8 - 1) * 8.0, 1e-3);
  EXPECT_NEAR(north, 3.5 * (y / 2), 1e-3);
  // The text is cut at the plan's own obstacle so that a coordinate or time of another obstacle
  // cannot satisfy the search below.
  const std::string plan = xml.substr(xml.find("<dynamicObstacle id=\"101\">"));
  char first_state[160];
  std::snprintf(first_state, sizeof first_state, "<x>%.4f</x>", east);
  // Coming before the first time element places the coordinate in the obstacle's first state. If
  // it is missing, find returns npos, which is less than no position, so the check fails as it
  // should.
  EXPECT_LT(plan.find(first_state), plan.find("<time>"));
  // Only the schema validation depends on xmllint; everything above has been checked by now.
  if (!fs::exists("/usr/bin/xmllint")) GTEST_SKIP() << "no xmllint to validate against the schema";
  const program_run valid = run_program(
      "/usr/bin/xmllint",
      {"--noout", "--schema", (kSource / "tests/data/commonroad/XML_commonRoad_XSD.xsd").string(),
       (dir.path / "plan.xml").string()});
  EXPECT_EQ(valid.status, 0) << valid.err;
}

// One command line that must be refused, with its exact message. The same markers are filled in
// for the arguments and the message, so paths can be compared in full although the output folder
// differs from run to run.
struct refusal_case {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the source tree, "%" for the output folder
  const char* message;            // standard error, after "stplan-import: "
  int status;
};

// The status tells two kinds of refusal apart. It is 1 when the command is well formed but the
// input or folder cannot be used, and 2 when the command line itself is wrong; the messages of the
// second kind all point to --help. A new row should follow the same split.
const refusal_case kRefusals[] = {
    {"malformed_xml", {"commonroad", "@import/tests/data/malformed.xml", "%"},
     "@import/tests/data/malformed.xml:264: malformed XML: Start-end tags mismatch\n", 1},
    {"missing_problem", {"commonroad", "@import/tests/data/no_problem.xml", "%"},
     "@import/tests/data/no_problem.xml: the scenario has no <planningProblem>\n", 1},
    {"unknown_problem_id", {"commonroad", "@import/tests/data/set_based.xml", "%", "--ego=999"},
     "@import/tests/data/set_based.xml: the scenario has no planning problem with id 999\n", 1},
    {"unknown_sumo_ego", {"sumo", "@import/tests/data/two_lanes.fcd.xml", "%", "--ego=nobody"},
     "@import/tests/data/two_lanes.fcd.xml: no vehicle with id 'nobody' (the --ego given)\n", 1},
    {"circle_shape", {"commonroad", "@import/tests/data/circle_shape.xml", "%"},
     "@import/tests/data/circle_shape.xml: obstacle 40 has a <circle> shape; only a single "
     "rectangle is supported\n", 1},
    {"curved_road", {"commonroad", "@import/tests/data/curved.xml", "%"},
     "the road is not straight: lane 3 strays 5.44 m from a straight axis inside the window, "
     "more than a quarter lane (0.88 m); --allow-curved imports it anyway\n", 1},
    {"not_commonroad", {"commonroad", "@import/tests/data/two_lanes.fcd.xml", "%"},
     "@import/tests/data/two_lanes.fcd.xml: no <commonRoad> element; not a CommonRoad scenario\n", 1},
    {"missing_file", {"commonroad", "@import/tests/data/absent.xml", "%"},
     "@import/tests/data/absent.xml: cannot be read\n", 1},
    {"cells_too_small", {"commonroad", "@import/tests/data/set_based.xml", "%", "--cell-m=0.001,0.001"},
     "obstacle 10 (5 m across) needs more than 20000 discs a time cell at these cell sizes; "
     "choose larger --cell-m\n", 1},
    {"export_unimported", {"export", "%"}, "%/import.json: cannot be read; is this an imported folder?\n", 1},
    {"sumo_without_ego", {"sumo", "@import/tests/data/two_lanes.fcd.xml", "%"},
     "sumo needs --ego=ID; try 'stplan-import --help'\n", 2},
    {"unknown_command", {"opendrive", "x.xodr", "%"},
     "unknown command 'opendrive' (commonroad, sumo or export); try 'stplan-import --help'\n", 2},
    {"bad_cell_size", {"commonroad", "@import/tests/data/set_based.xml", "%", "--cell-m=0.1"},
     "bad value '0.1' for --cell-m: expected two positive sizes MX,MY in metres; try "
     "'stplan-import --help'\n", 2},
    {"output_on_import", {"commonroad", "@import/tests/data/set_based.xml", "%", "-o", "x.csv"},
     "--output does not apply to commonroad; try 'stplan-import --help'\n", 2},
};

// A slash is added for "@" but not for "%", as the table writes them: "@import/x.xml" becomes the
// source tree, a slash and import/x.xml, while "%/import.json" brings its own slash.
std::string substituted(std::string text, const fs::path& out) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, kSource.string() + "/");
  for (std::size_t at; (at = text.find('%')) != std::string::npos;) text.replace(at, 1, out.string());
  return text;
}

class ImportRefusal : public testing::TestWithParam<refusal_case> {};

// One clear line on standard error, the exit status, and no folder written on a fault.
TEST_P(ImportRefusal, SaysOneLineAndExits) {
  const refusal_case& refusal = GetParam();
  temp_dir dir;
  const fs::path out = dir.path / "out";
  std::vector<std::string> args;
  for (const std::string& arg : refusal.args) args.push_back(substituted(arg, out));
  const program_run run = import_tool(args);
  EXPECT_EQ(run.status, refusal.status);
  // Comparing the whole of standard error also proves that nothing else was printed there, such as
  // a second message after the first.
  EXPECT_EQ(run.err, "stplan-import: " + substituted(refusal.message, out));
  EXPECT_EQ(run.out, "");
  // obstacles.txt is among the files a successful import writes, so its absence shows that the
  // refusal came before the output.
  EXPECT_FALSE(fs::exists(out / "obstacles.txt"));
}

INSTANTIATE_TEST_SUITE_P(Faults, ImportRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A curved road is imported when the user allows it.
TEST(ImportOptions, AllowCurvedImportsTheCurvedRoad) {
  // This is the file that the curved_road refusal uses; only --allow-curved differs, so the two
  // tests together show what the option changes.
  temp_dir dir;
  const program_run run = import_tool({"commonroad", (kSource / "import/tests/data/curved.xml").string(),
                                       (dir.path / "out").string(), "--allow-curved"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir.path / "out" / "obstacles.txt"));
}

// The user's cell sizes and goal distance are the frame's and the goal's.
TEST(ImportOptions, CellSizesAndGoalAheadAreUsed) {
  temp_dir dir;
  const fs::path out = dir.path / "out";
  // None of the sizes equals its default: the cells along the road are 0.2 m instead of 0.1 m,
  // which doubles a lattice step from 8 m to 16 m.
  const program_run run = import_tool(
      {"commonroad", (kSource / "import/tests/data/set_based.xml").string(), out.string(),
       "--cell-m=0.2,0.25", "--cell-s=0.05", "--goal-ahead=96"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string json = read_file(out / "import.json");
  EXPECT_NE(json.find("\"cell_m\":[0.2,0.25]"), std::string::npos) << json.substr(0, 300);
  EXPECT_NE(json.find("\"cell_s\":0.05"), std::string::npos);
  // 96 m ahead of the start at x 1 is 480 cells, 6 lattice steps: x 7, in the start's lane.
  EXPECT_EQ(read_file(out / "problem.txt").substr(0, 29), "start=1,0,2,1\ngoal=7,0,1\ngoal");
}

// A SUMO simulation of a straight three-lane road, made with SUMO's own tools when they are
// installed: netgenerate, randomTrips.py and sumo --fcd-output.
TEST(ImportSumo, SimulatedStraightRoad) {
  const char* home = std::getenv("SUMO_HOME");
  const fs::path sumo_home = home != nullptr ? home : "/usr/share/sumo";
  const fs::path tools = sumo_home / "tools";
  // The programs are looked for at the same fixed paths that are run below. Python is needed
  // twice, for randomTrips.py and for the independent checks, so without it the whole test is
  // skipped.
  if (!fs::exists("/usr/bin/netgenerate") || !fs::exists("/usr/bin/sumo") ||
      !fs::exists(tools / "randomTrips.py") || !have_python()) {
    GTEST_SKIP() << "SUMO (sumo, sumo-tools) is not installed";
  }
  setenv("SUMO_HOME", sumo_home.c_str(), 1);  // SUMO reads its schemas from there
  temp_dir dir;
  const fs::path& d = dir.path;
  // Two junctions in one row leave a single straight road between them, 1000 m long with three
  // lanes in each direction. Without turnarounds no vehicle can turn back at its ends.
  ASSERT_EQ(run_program("/usr/bin/netgenerate",
                        {"--grid", "--grid.x-number=2", "--grid.y-number=1", "--grid.x-length=1000",
                         "--default.lanenumber=3", "--no-turnarounds", "-o", (d / "net.net.xml").string()})
                .status, 0);
  // The size differs from the reader's defaults of 5 m by 1.8 m, so a type that was not picked up
  // would give wrong rectangles. This file serves both as SUMO's additional file and as --routes,
  // which works because the reader takes vType elements at any depth.
  write_file(d / "types.add.xml",
             "<additional><vType id=\"car\" length=\"4.5\" width=\"1.9\" maxSpeed=\"30\"/></additional>\n");
  // One trip starts each second up to second 40, and the fixed seed makes the same trips from run
  // to run. That matters because the ego is picked below by its id, 5.
  ASSERT_EQ(run_program(STPLAN_PYTHON,
                        {(tools / "randomTrips.py").string(), "-n", (d / "net.net.xml").string(), "-o",
                         (d / "trips.xml").string(), "-e", "40", "-p", "1", "--seed", "7",
                         "--allow-fringe", "--trip-attributes",
                         "type=\"car\" departLane=\"random\" departSpeed=\"max\""})
                .status, 0);
  // The run goes on to second 60 so that vehicles departing late still have time to drive, and
  // each recorded timestep is 0.1 s after the last.
  const program_run simulated = run_program("/usr/bin/sumo",
                        {"-n", (d / "net.net.xml").string(), "-a", (d / "types.add.xml").string(), "-r",
                         (d / "trips.xml").string(), "--fcd-output", (d / "fcd.xml").string(),
                         "--step-length", "0.1", "--end", "60", "--no-step-log",
                         "--ignore-route-errors"});
  ASSERT_EQ(simulated.status, 0) << simulated.err;
  const fs::path out = d / "out";
  const std::string routes = (d / "types.add.xml").string();
  const program_run imported = import_tool({"sumo", (d / "fcd.xml").string(), out.string(),
                                            "--ego=5", "--routes=" + routes});
  ASSERT_EQ(imported.status, 0) << imported.err;
  // The network sets no lane width, so the import has to arrive at SUMO's default of 3.20 m.
  EXPECT_NE(imported.out.find("lane 3.20 m"), std::string::npos) << imported.out;
  EXPECT_EQ(run_program(STPLAN_CHECK_BINARY, {out.string()}).status, 0);
  EXPECT_EQ(run_program(STPLAN_PLANNER_BINARY, {out.string()}).status, 0);
  // This run comes second so that its path is the one that is exported and checked for clearance.
  EXPECT_EQ(run_program(STPLAN_PLANNER_BINARY, {"--collision=full", out.string()}).status, 0);
  const program_run coverage = check_script("coverage", d / "fcd.xml", "sumo", out, routes, "5");
  EXPECT_EQ(coverage.status, 0) << coverage.out;
  // The goal lies no farther than the recorded ego gets, so the plan reaches its position.
  ASSERT_NE(read_file(out / "final_path.txt").find("Node: "), std::string::npos);
  EXPECT_EQ(import_tool({"export", out.string()}).status, 0);
  // There is no CommonRoad scenario to add the plan to, so a SUMO export leaves only the table.
  EXPECT_FALSE(fs::exists(out / "trajectory.xml"));
  const program_run clearance = check_script("clearance", d / "fcd.xml", "sumo", out, routes, "5");
  EXPECT_EQ(clearance.status, 0) << clearance.out;
}

}  // namespace

namespace {

// --help and --version, as on every executable.
TEST(ImportCommandLine, HelpAndVersion) {
  const program_run help = import_tool({"--help"});
  EXPECT_EQ(help.status, 0);
  // Only the usage line is pinned, so the list of options below it can grow without breaking this
  // test.
  EXPECT_EQ(help.out.substr(0, help.out.find('\n')),
            "Usage: stplan-import commonroad SCENARIO.xml OUT [OPTION]...");
  const program_run version = import_tool({"--version"});
  EXPECT_EQ(version.status, 0);
  // The 14 characters are the program's name and one space; the version after them is free to
  // change.
  EXPECT_EQ(version.out.substr(0, 14), "stplan-import ");
}

// A folder that cannot be made is one line and exit 1, and nothing is left half written.
TEST(ImportCommandLine, FolderThatCannotBeMade) {
  temp_dir dir;
  // A regular file already stands where the output folder should go, so creating the folder must
  // fail whatever rights the user running the test has.
  const fs::path blocker = dir.path / "file";
  write_file(blocker, "not a folder\n");
  const program_run run = import_tool(
      {"commonroad", (kSource / "import/tests/data/set_based.xml").string(), blocker.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "stplan-import: cannot create the folder '" + blocker.string() + "'\n");
  // The file in the way must keep its content: the import may neither replace it nor write into
  // it.
  EXPECT_EQ(read_file(blocker), "not a folder\n");
}

}  // namespace
