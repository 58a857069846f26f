// SPDX-License-Identifier: Apache-2.0
// stplan-plot as a user runs it, on the bundled data and on small folders written here, and the
// small functions its picture is made of.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "plot_scene.h"
#include "plot_svg.h"
#include "plot_test_folders.h"
#include "run_helper.h"
#include "stplan/internal.h"

using namespace stplan::internal;

namespace fs = std::filesystem;

namespace {

using plot_test::make_folder;
using plot_test::slow_folder;

// Runs the real executable, so a test sees what a user sees: the exit status, standard output and
// standard error.
program_run run_plot(const std::vector<std::string>& args) {
  return run_program(STPLAN_PLOT_BINARY, args);
}

// Arrival counters as the planner's pipeline leaves them for the files of folder.
std::vector<uint8_t> search_counters(const fs::path& folder) {
  // Runs the planner's pipeline inside the test process and copies its counter table, as a second
  // source for the numbers that the drawn picture claims. The discard stream takes what the
  // pipeline prints.
  memory_stream_t discard;
  // Joining an empty component ends the path with a separator, which the folder string handed to
  // the inputs then carries.
  const folder_inputs_t inputs((folder / "").string());
  pipeline_options_t options;
  // The counters are read after the pipeline has returned, so its tables must outlive the search.
  options.keep_tables = true;
  const pipeline_result_t run = run_pipeline(inputs.inputs, options, discard.file, discard.file);
  EXPECT_TRUE(run.searched);
  // EXPECT_TRUE records a failure but does not leave the function, so this return keeps the lines
  // below from reading a table that no search filled.
  if (!run.searched) return {};
  // Copies one byte for each state, because the table belongs to run and goes away with it.
  return {run.search.multiroad_graph_indecies.get(),
          run.search.multiroad_graph_indecies.get() + NUM_OF_STATES};
}

// The value of attribute name in one element's text, or "" when it has none.
std::string attribute(const std::string& element, const std::string& name) {
  // The leading space and the closing =" make the match exact: asking for data-x does not find
  // data-x-cells, and asking for x does not find data-x.
  const std::string key = " " + name + "=\"";
  const std::size_t at = element.find(key);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + key.size();
  return element.substr(begin, element.find('"', begin) - begin);
}

// The heat-map cells of the picture, keyed "xt 3 4" (view axes, then the two coordinates).
std::map<std::string, uint32_t> heat_cells(const std::string& svg) {
  // Reads the cells back from the SVG text, so the counts that are compared are the ones a viewer
  // of the picture gets.
  std::map<std::string, uint32_t> cells;
  for (const std::string& cell : lines_beginning_with(svg, "<rect class=\"reach\" ")) {
    std::string key;
    // A cell carries the two coordinates of its own view, so just one of the three pairs has both
    // attributes. A cell with data-x 3 and data-t 4 gets the key "xt 3 4".
    for (const char* axes : {"xy", "xt", "yt"}) {
      const std::string first = attribute(cell, std::string("data-") + axes[0]);
      const std::string second = attribute(cell, std::string("data-") + axes[1]);
      if (!first.empty() && !second.empty()) key = std::string(axes) + " " + first + " " + second;
    }
    EXPECT_FALSE(key.empty()) << cell;
    // The assignment below would silently overwrite an earlier cell with the same key, so a repeat
    // has to be caught first.
    EXPECT_EQ(cells.count(key), 0u) << key << " drawn twice";
    cells[key] = static_cast<uint32_t>(std::stoul(attribute(cell, "data-arrivals")));
  }
  return cells;
}

// The path nodes of one view: x, y, t and v in printed units, in drawing order.
std::vector<printed_node_t> drawn_path(const std::string& svg, const std::string& view) {
  // A view's group is taken to run up to the next group that has an id. For the last view that
  // search finds nothing, and substr then cuts the huge length down to the end of the text.
  const std::size_t begin = svg.find("<g id=\"" + view + "-view\">");
  const std::size_t end = svg.find("<g id=", begin + 1);
  std::vector<printed_node_t> nodes;
  for (const std::string& node :
       lines_beginning_with(svg.substr(begin, end - begin), "<circle class=\"path-node\" ")) {
    // The cast brings the int from stoi to the 16-bit type of the node's fields, which the braces
    // below would otherwise reject as narrowing.
    auto value = [&](const char* name) {
      return static_cast<int16_t>(std::stoi(attribute(node, name)));
    };
    nodes.push_back({value("data-x"), value("data-y"), value("data-t"), value("data-v")});
  }
  return nodes;
}

// Returns an empty string when either tag is absent. The 7 is the length of the opening tag.
std::string title_of(const std::string& svg) {
  const std::size_t begin = svg.find("<title>");
  const std::size_t end = svg.find("</title>");
  if (begin == std::string::npos || end == std::string::npos) return {};
  return svg.substr(begin + 7, end - begin - 7);
}

// Bad use exits with 2, prints nothing on standard output and gives one line on standard error
// that points to --help. Trouble with the files themselves exits with 1, as the next test shows.
TEST(PlotCommandLine, HelpAndBadUse) {
  const program_run help = run_plot({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // Searching backwards from position 0 can only match at the very start, so this checks how the
  // help begins and leaves the rest of its text free to change.
  EXPECT_EQ(
      help.out.rfind("Usage: stplan-plot FOLDER [-o OUT.svg] [--collision=MODE] [--margin=CELLS] "
                     "[--time=T0..T1]\n",
                     0),
      0u);
  EXPECT_EQ(run_plot({"-h"}).out, help.out);

  // An empty value counts as a missing one, for -o as well as for --margin. Numbers must be plain
  // digits, so 1e3 is refused, and so is -1 for lying outside 0..2000. Some options also depend on
  // others: --margin needs --collision=full, and --label needs --batch.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "FOLDER missing"},
      {{"-o"}, "option '-o' needs a value"},
      {{"Data", "-o"}, "option '-o' needs a value"},
      {{"Data", "-o", ""}, "option '-o' needs a value"},
      {{"Data", "-x"}, "unknown option '-x'"},
      {{"Data", "--out=a.svg"}, "unknown option '--out=a.svg'"},
      {{"Data", "Other"}, "more than one FOLDER given ('Data' and 'Other')"},
      {{""}, "FOLDER is empty"},
      {{"Data", "--margin=1"}, "--margin needs --collision=full"},
      {{"Data", "--collision=full", "--margin=-1"},
       "bad value '-1' for --margin: expected a number of collision cells, 0..2000"},
      {{"Data", "--collision=full", "--margin=1e3"},
       "bad value '1e3' for --margin: expected a number of collision cells, 0..2000"},
      {{"Data", "--collision=full", "--margin="}, "option '--margin' needs a value"},
      {{"Data", "--units=metres"},
       "bad value 'metres' for --units: expected printed, cells or seconds"},
      {{"Data", "--label=a=b.jsonl"}, "option '--label' applies only to --batch"},
      {{"--batch", "--label=nofile"}, "bad value 'nofile' for --label: expected NAME=RESULTS"},
      {{"--batch", "--units=seconds", "r.jsonl"},
       "--units=seconds needs an imported folder, not --batch"},
  };
  for (const auto& c : cases) {
    const program_run run = run_plot(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_EQ(run.err, "stplan-plot: " + c.message + "; try 'stplan-plot --help'\n");
  }
}

// Each failure here exits with 1, and its message names the path concerned. The cases go from a
// folder that is absent, through inputs that do not load, to a picture that cannot be written.
TEST(PlotCommandLine, FoldersThatCannotBeRead) {
  const temp_dir root;
  const fs::path missing = root.path / "nowhere";
  program_run run = run_plot({missing.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "stplan-plot: no such folder: " + missing.string() + "\n");

  write_file(root.path / "plain.txt", "N:0\n");
  run = run_plot({(root.path / "plain.txt").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "stplan-plot: not a folder: " + (root.path / "plain.txt").string() + "\n");

  // An input file missing: the reader's own message says which.
  auto files = bundled_data();
  // The other bundled files stay in place, so the missing one is the sole cause of the failure.
  files.erase("obstacles.txt");
  const fs::path folder = make_folder(root, "no-obstacles", files);
  run = run_plot({folder.string(), "-o", (root.path / "out.svg").string()});
  EXPECT_EQ(run.status, 1);
  const std::string obstacles = (folder / "obstacles.txt").string();
  EXPECT_EQ(run.err, "stplan-plot: cannot load the data folder " + folder.string() + ": " +
                         obstacles + " was not accepted\nCould not open " + obstacles + " !\n");
  // A load that fails must not leave an output file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(root.path / "out.svg"));

  // A malformed move file: the reader's message on its output stream is the reason.
  files = bundled_data();
  // This line has four fields, where the moves that slow_folder writes have five.
  files["moves.txt"] = "2;1;0;0\n";
  const fs::path bad = make_folder(root, "bad-moves", files);
  run = run_plot({bad.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("moves.txt was not accepted\n"), std::string::npos) << run.err;
  // The reader's text comes last in the message; "BUG!" and its line break are the five characters
  // compared.
  EXPECT_EQ(run.err.substr(run.err.size() - 5), "BUG!\n") << run.err;

  // Nowhere to write the picture.
  run = run_plot({make_folder(root, "ok", bundled_data()).string(), "-o",
                  (root.path / "no-such-dir" / "out.svg").string()});
  EXPECT_EQ(run.status, 1);
  // Only the beginning is compared, so the reason given after the colon may be worded in different
  // ways.
  EXPECT_EQ(run.err.rfind("stplan-plot: cannot write " +
                              (root.path / "no-such-dir" / "out.svg").string() + ": ",
                          0),
            0u)
      << run.err;
}

// A load that stops names the input that stopped it, then what its reader said: its messages,
// and the words it wrote on its console (what the planner prints before DATA BADLY LOADED).
TEST(PlotCommandLine, ALoadThatStopsSaysWhichInputAndWhy) {
  const temp_dir root;
  // Kept aside so that the unreadable-point case can put a broken chunk in front of otherwise good
  // ones.
  const std::string paths = bundled_data()["collision_paths.txt"];
  std::string full_class;
  // All 500 moves belong to class 0, which is more than the reader accepts in one class.
  for (int i = 0; i < 500; ++i) full_class += "2;1;0;0;0\n";
  const struct {
    const char* name;
    const char* file;
    std::string contents;  // empty: the file removed
    std::string said;      // after the first line; PATH stands for the file's path
  } cases[] = {
      {"negative-count", "obstacles.txt", "N:-5\n", "Alocation memory failure\n"},
      {"full-class", "moves.txt", full_class, "SHOULD REWRITE REALOCATION!\n"},
      {"unreadable-point", "collision_paths.txt", "3\n1;2;x\n" + paths,
       "BUG\nPATH:2: unreadable text 'x'; reading stops here\n"},
      {"bad-velocity", "velocities.txt", "1 2 x\n", "Bad format of PATH file!\n"},
      {"no-swept-paths", "collision_paths.txt", "", "Could not open collision_paths.txt!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = bundled_data();
    if (c.contents.empty()) {
      files.erase(c.file);
    } else {
      files[c.file] = c.contents;
    }
    const fs::path folder = make_folder(root, c.name, files);
    const std::string path = (folder / c.file).string();
    std::string said = c.said;
    // Replaces the first PATH only, which is enough because no expected text holds more than one.
    // Texts without it are compared as they stand.
    if (const std::size_t at = said.find("PATH"); at != std::string::npos) {
      said.replace(at, 4, path);
    }
    const program_run run = run_plot({folder.string(), "-o", (root.path / "out.svg").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "stplan-plot: cannot load the data folder " + folder.string() + ": " + path +
                           " was not accepted\n" + said);
    // The output path is the same for all cases, so a file left by one of them would show here.
    EXPECT_FALSE(fs::exists(root.path / "out.svg"));
  }
}

// Takes the planner's own run as the reference: the path it wrote, and whether it printed
// Success!, are compared with what the picture shows for the same input files.
TEST(PlotBundled, ShowsThePlannersPathAndIsDeterministic) {
  const temp_dir root;
  const stplan_run planned = run_stplan({bundled_data(), {}});
  ASSERT_EQ(planned.status, 0);
  // These are ASSERTs because the lines below dereference the optional path and read the first
  // parsed node.
  ASSERT_TRUE(planned.final_path.has_value());
  std::vector<printed_node_t> expected;
  std::string why;
  ASSERT_TRUE(parse_final_path(*planned.final_path, expected, why)) << why;
  ASSERT_FALSE(expected.empty());

  // Both folders end in the component Data, which is what the title shows. With different names
  // the two pictures could not be equal byte for byte.
  const fs::path without = make_folder(root, "Data", bundled_data());
  auto files = bundled_data();
  files["final_path.txt"] = *planned.final_path;
  const fs::path with = make_folder(root, "with/Data", files);

  const program_run first = run_plot({without.string()});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  // A second run on the same folder must give the same bytes, so nothing such as a time of day or
  // a hash order may leak into the document.
  EXPECT_EQ(run_plot({without.string()}).out, first.out);
  // A fresh final_path.txt shows the same path, so the picture is the same.
  const program_run second = run_plot({with.string(), "-o", (root.path / "out.svg").string()});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(read_file(root.path / "out.svg"), first.out);

  const std::string& svg = first.out;
  // The three views are projections of one path, so each must carry all the nodes with the same
  // four values and in the same order.
  for (const char* view : {"top", "space-time", "lateral"}) {
    EXPECT_EQ(drawn_path(svg, view), expected) << view;
  }
  // The path lists its nodes from the goal back to the start, so the front node holds the arrival
  // time.
  EXPECT_EQ(title_of(svg), "Data: goal reached at t " + std::to_string(expected.front().t) +
                               "; path collision-free (full swept-path test)");
  EXPECT_EQ(svg.find("class=\"collision\""), std::string::npos);
  // The test accepts either outcome of the planner, as long as the picture reports the same one.
  const bool success = planned.out.find("Success!\n") != std::string::npos;
  EXPECT_NE(svg.find(success ? "reached: the planner prints Success!"
                             : "not reached: the planner prints Failure!"),
            std::string::npos);
  // Skips the two characters "N:" at the head of the file; stoul then reads the count and stops at
  // the line break.
  const std::size_t obstacles = std::stoul(bundled_data()["obstacles.txt"].substr(2));
  std::size_t discs = 0;
  for (std::size_t at = svg.find("class=\"obstacle\""); at != std::string::npos;
       at = svg.find("class=\"obstacle\"", at + 1)) {
    ++discs;
  }
  // One disc for each obstacle holds only while the bundled count is at most MAX_DRAWN_DISCS; past
  // that the top view draws covered cells instead.
  EXPECT_EQ(discs, obstacles);
  EXPECT_NE(svg.find("class=\"occupied\""), std::string::npos);
  EXPECT_NE(svg.find("class=\"swept\""), std::string::npos);
  // This folder has no final_path.txt, so there is no second path to draw.
  EXPECT_EQ(svg.find("class=\"file-path"), std::string::npos);
}

// A final_path.txt that cannot be used as it is never fails the run. A readable path that differs
// is drawn dashed with a warning, and an unreadable one is left out; both give a note on standard
// error.
TEST(PlotBundled, StaleOrBrokenFinalPathFile) {
  const temp_dir root;
  auto files = bundled_data();
  // Well formed, with "<<" after each node, but not the path that the search finds on these files.
  files["final_path.txt"] =
      "Node: (x: 16, y: 2, t: 6, v: 2)\n<<\nNode: (x: 8, y: 2, t: 4, v: 2)\n<<\n";
  const fs::path stale = make_folder(root, "stale", files);
  const program_run run = run_plot({stale.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "stplan-plot: note: final_path.txt differs from the search on these files; its path "
            "is drawn dashed\n");
  EXPECT_NE(run.out.find("<polyline class=\"file-path\""), std::string::npos);
  EXPECT_NE(run.out.find("id=\"warning\""), std::string::npos);

  files["final_path.txt"] = "Node: (x: 16, y: 2, t: 6, v: 2)\nNode: (x: 8, y: 2, t: 4, v: 2)\n";
  const fs::path broken = make_folder(root, "broken", files);
  const program_run broken_run = run_plot({broken.string()});
  EXPECT_EQ(broken_run.status, 0);
  EXPECT_EQ(broken_run.err, "stplan-plot: note: " + (broken / "final_path.txt").string() +
                                ": line 2: \"<<\" expected; it is left out\n");
  EXPECT_EQ(broken_run.out.find("class=\"file-path"), std::string::npos);
  // Dropping the file's path must not drop the search's own path.
  EXPECT_NE(broken_run.out.find("class=\"path-node\""), std::string::npos);
}

// Rebuilds the heat map from the raw counters and expects the picture to hold exactly those cells
// and sums, neither more nor fewer.
TEST(PlotHeatMap, CountsAreTheSearchsArrivalCounters) {
  const temp_dir root;
  // One obstacle in lane y 2 at time step 6 cuts some arrivals off.
  const fs::path folder = make_folder(root, "slow", slow_folder("N:1\n400;40;48\n"));
  const program_run run = run_plot({folder.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::map<std::string, uint32_t> cells = heat_cells(run.out);

  const std::vector<uint8_t> counters = search_counters(folder);
  // encode_index also counts the move index c, so dividing by NUM_OF_C leaves the index of the
  // state alone. This predecessor state is no place the vehicle reaches, and the loop below leaves
  // it out.
  const uint32_t virtual_state = encode_index(PREDECESSOR_STATE.v, PREDECESSOR_STATE.y,
                                              PREDECESSOR_STATE.t, PREDECESSOR_STATE.x, 0) /
                                 NUM_OF_C;
  std::map<std::string, uint32_t> expected;
  int most = 0;
  uint32_t reached = 0;
  for (uint32_t state = 0; state < static_cast<uint32_t>(NUM_OF_STATES); ++state) {
    if (counters[state] == 0 || state == virtual_state) continue;
    ++reached;
    most = std::max<int>(most, counters[state]);
    uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
    // The state index is scaled back up by NUM_OF_C, which gives c = 0 and the four coordinates of
    // the state.
    decode_index(state * NUM_OF_C, &v, &y, &t, &x, &c);
    // Each state adds to one cell in each of the three views, and the coordinates that a view
    // lacks are summed over. Two states that differ only in v, with 2 and 3 arrivals, give 5 in
    // all three cells.
    expected["xy " + std::to_string(x) + " " + std::to_string(y)] += counters[state];
    expected["xt " + std::to_string(x) + " " + std::to_string(t)] += counters[state];
    expected["yt " + std::to_string(y) + " " + std::to_string(t)] += counters[state];
  }
  // If every counter were 1, a picture that counted states instead of arrivals would pass as well.
  EXPECT_GT(most, 1) << "the fixture should give states several arrivals";
  EXPECT_EQ(cells, expected);
  // The vehicle gains one x step in two time steps, so 30 time steps (t 60) bring it to step 15,
  // printed as x 120. The goal at step 20 is x 160.
  EXPECT_EQ(title_of(run.out),
            "slow: goal not reached - the goal position (x 160, y 4) is never reached while " +
                std::to_string(reached) +
                " states are; the farthest reached is x 120, "
                "first at t 60");
  EXPECT_NE(run.out.find("not reached: the planner prints Failure!"), std::string::npos);
  // The open-ended text matches every class that begins with path, the nodes included.
  EXPECT_EQ(run.out.find("class=\"path"), std::string::npos);
}

// The occupied runs of the picture: "x 10 986..1014" for a run of x cells in layer 10.
std::vector<std::string> occupied_runs(const std::string& svg) {
  // A space-time rectangle carries data-x-cells and a lateral one data-y-cells, so the one that is
  // present tells the view. The list keeps the drawing order, which the test below compares too.
  std::vector<std::string> runs;
  for (const std::string& run : lines_beginning_with(svg, "<rect class=\"occupied\" ")) {
    const std::string x = attribute(run, "data-x-cells");
    runs.push_back((x.empty() ? "y " : "x ") + attribute(run, "data-t") + " " +
                   (x.empty() ? attribute(run, "data-y-cells") : x));
  }
  return runs;
}

// Pins the picture to the painter's real cells, including those that wrap round an edge, and not
// to an ideal disc.
TEST(PlotOccupancy, RunsAreTheCellsThePainterSets) {
  const temp_dir root;
  // With half-width 14, the disc at x 1995 spans 1981 to 2009: 1981..1999 stay in their rows and
  // 2000 turns into column 0. In the third case, row 100 lies 5 rows from the centre, where the
  // disc reaches 12 cells to each side, hence 988..1012 in layer 11.
  const struct {
    const char* obstacles;
    std::vector<std::string> runs;
  } cases[] = {
      // A disc clear of the edges: half-width 14 cells; the rows 9 and 10 cells from the
      // centre stay empty, so the lateral view shows three runs.
      {"N:1\n1000;50;10\n", {"x 10 986..1014", "y 10 36..39", "y 10 42..58", "y 10 61..64"}},
      // Column 2000 is column 0 of the next row (rows 39, 40, 43 to 59, 62 and 63), and the
      // cells past it are dropped.
      {"N:1\n1995;50;10\n",
       {"x 10 0..0", "x 10 1981..1999", "y 10 36..40", "y 10 42..59", "y 10 61..64"}},
      // Row 100 is row 0 of the next layer.
      {"N:1\n1000;95;10\n",
       {"x 10 986..1014", "x 11 988..1012", "y 10 81..84", "y 10 87..99", "y 11 0..0"}},
      // Past the last layer nothing is painted.
      {"N:1\n1000;50;241\n", {}},
  };
  for (const auto& c : cases) {
    // Every case writes the same folder again, so only the obstacle line changes between the runs.
    const fs::path folder = make_folder(root, "one", slow_folder(c.obstacles));
    const program_run run = run_plot({folder.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(occupied_runs(run.out), c.runs) << c.obstacles;
  }
}

// An empty text is a valid path with no nodes, while a text that has nodes needs "<<" and a line
// break after each one, the last included.
TEST(PlotParts, PathLines) {
  std::vector<printed_node_t> nodes;
  std::string why;
  EXPECT_TRUE(parse_final_path("", nodes, why));
  EXPECT_TRUE(nodes.empty());
  ASSERT_TRUE(parse_final_path("Node: (x: 160, y: 4, t: 40, v: -25536)\n<<\n", nodes, why));
  // A negative velocity must come through with its sign.
  EXPECT_EQ(nodes, (std::vector<printed_node_t>{{160, 4, 40, -25536}}));

  const struct {
    const char* text;
    const char* why;
  } bad[] = {
      {"Node: (x: 1, y: 2, t: 3, v: 4)\n", "line 2: \"<<\" expected after the last node"},
      {"Node: (x: 1, y: 2, t: 3, v: 4)\n<<", "line 2: no line break at the end"},
      {"Node: (x: 1, y: 2, t: 3, v: 4) \n<<\n",
       "line 1: not a \"Node: (x: .., y: .., t: .., v: ..)\" line"},
      {"<<\n", "line 1: not a \"Node: (x: .., y: .., t: .., v: ..)\" line"},
      {"Node: (x: 1, y: 2, t: 3, v: 4)\n<\n", "line 2: \"<<\" expected"},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(parse_final_path(c.text, nodes, why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// Pixel numbers keep at most one decimal. 12.25 is exact in binary, so the tie goes to the even
// digit and gives 12.2, and a tiny negative value gives 0 and not -0.
TEST(PlotParts, TextAndColours) {
  EXPECT_EQ(format_px(12.0), "12");
  EXPECT_EQ(format_px(12.25), "12.2");
  EXPECT_EQ(format_px(-0.04), "0");
  EXPECT_EQ(format_px(-3.25), "-3.2");
  EXPECT_EQ(xml_escape("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d&apos;");
  EXPECT_EQ(folder_title("../Data/"), "Data");
  EXPECT_EQ(folder_title("Data"), "Data");
  // The root has no last component, so it stands for itself.
  EXPECT_EQ(folder_title("/"), "/");

  EXPECT_EQ(arrival_bin(1), 0);
  EXPECT_EQ(arrival_bin(2), 1);
  EXPECT_EQ(arrival_bin(3), 1);
  EXPECT_EQ(arrival_bin(4), 2);
  // Bins double in width: bin n starts at 2 to the power n, so 1550 falls in bin 10, which covers
  // 1024 to 2047.
  EXPECT_EQ(arrival_bin(1550), 10);
  EXPECT_EQ(hex_colour(arrival_colour(0, 4)), "#c6dbef");
  // The second argument is the number of bins in use, so bin 3 of 4 takes the darkest end of the
  // scale.
  EXPECT_EQ(hex_colour(arrival_colour(3, 4)), "#08306b");
  EXPECT_EQ(hex_colour(time_colour(0)), "#ffe066");
  EXPECT_EQ(hex_colour(time_colour(120)), "#f08030");
  EXPECT_EQ(hex_colour(time_colour(240)), "#800026");
  // Times outside 0..240 take the colour of the nearer end.
  EXPECT_EQ(time_colour(-5), time_colour(0));
  EXPECT_EQ(time_colour(999), time_colour(240));
}

}  // namespace
