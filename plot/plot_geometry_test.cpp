// SPDX-License-Identifier: Apache-2.0
// The occupancy the pictures draw, held against an independent count of cells; text made safe for
// XML; and the pictures of an imported folder, as a user makes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "plot_test_folders.h"
#include "run_helper.h"
#include "scene_occupancy.h"
#include "svg_writer.h"

namespace fs = std::filesystem;

namespace {

using cell_set = std::set<std::tuple<int, int, int>>;

// The solid discs of obstacles as the pictures draw them.
layer_runs_t solid(const std::vector<int32_t>& obstacles, double margin = 0) {
  layer_runs_t layers;
  EXPECT_TRUE(solid_disc_layers(obstacles, margin, layers));
  return layers;
}

// Spreads the runs into single cells, the position in the outer vector being the time layer. The
// set makes comparisons independent of the order and splitting of runs.
cell_set cells_of_layers(const layer_runs_t& layers) {
  cell_set cells;
  for (std::size_t t = 0; t < layers.size(); ++t) {
    for (const occupied_run_t& run : layers[t]) {
      for (int k = 0; k < run.length; ++k) cells.insert({run.x + k, run.y, static_cast<int>(t)});
    }
  }
  return cells;
}

// The solid disc counted cell by cell in the map's bounds: (x'-x)^2 + (y'-y)^2 <= r^2.
cell_set expected_disc(int x, int y, int t, double radius) {
  cell_set cells;
  // One cell beyond the truncated radius covers the whole disc: 13.017 gives 14, so offsets -14 to
  // 14 are tried and the distance test decides.
  const int reach = static_cast<int>(radius) + 1;
  for (int cy = y - reach; cy <= y + reach; ++cy) {
    for (int cx = x - reach; cx <= x + reach; ++cx) {
      const double d2 = double(cx - x) * (cx - x) + double(cy - y) * (cy - y);
      if (cx >= 0 && cx <= 2000 && cy >= 0 && cy <= 100 && t >= 0 && t <= 240 &&
          d2 <= radius * radius) {
        cells.insert({cx, cy, t});
      }
    }
  }
  return cells;
}

// Besides discs in the open, the cases cut the disc at x 0, x 2000, y 0 and y 100, and place it at
// layers 241 and -1, where the expected set is empty. The margin adds to the radius, so 4 makes it
// 17.017.
TEST(SolidDisc, CellsAreThoseWithinTheRadius) {
  const struct {
    int x, y, t;
    double margin;
  } cases[] = {
      {1000, 50, 10, 0},  {1000, 50, 10, 0.5}, {1000, 50, 10, 4},  {0, 50, 0, 0},
      {2000, 50, 240, 0}, {1995, 50, 10, 0},   {1000, 0, 10, 0},   {1000, 100, 10, 0},
      {1000, 95, 10, 4},  {5, 3, 240, 0.5},    {1000, 50, 241, 0}, {1000, 50, -1, 0},
  };
  for (const auto& c : cases) {
    const layer_runs_t layers = solid({c.x, c.y, c.t}, c.margin);
    EXPECT_EQ(cells_of_layers(layers), expected_disc(c.x, c.y, c.t, 13.017082 + c.margin))
        << c.x << " " << c.y << " " << c.t << " margin " << c.margin;
  }
}

TEST(SolidDisc, RowsAndEdgesOfOneDisc) {
  const cell_set disc = cells_of_layers(solid({1000, 50, 10}));
  const auto has = [&](int x, int y, int t) { return disc.count({x, y, t}) == 1; };
  EXPECT_TRUE(has(1000, 50, 10));
  // The rows 9 and 10 cells from the centre, which the probe test's map leaves empty.
  for (const int dy : {-10, -9, 9, 10}) EXPECT_TRUE(has(1000, 50 + dy, 10)) << dy;
  // 13 squared is 169, below the squared radius of about 169.4, while 14 squared is 196: rows 37
  // and 63 belong to the disc and row 36 does not.
  EXPECT_TRUE(has(1000, 37, 10));
  EXPECT_TRUE(has(1000, 63, 10));
  EXPECT_FALSE(has(1000, 36, 10));
  // The 14th cell along the centre row: painted by the probe test's map, not in the solid disc.
  EXPECT_TRUE(has(1013, 50, 10));
  EXPECT_FALSE(has(1014, 50, 10));
  EXPECT_FALSE(has(986, 50, 10));
  // Nothing wraps: a disc at the right edge or the top row stays in its row and layer.
  const cell_set edge = cells_of_layers(solid({1995, 95, 10}));
  // The disc begins at x 1982, which is 1995 - 13. A cell wrapped into the next row would show up
  // at a small x, and one wrapped past the top row at t 11.
  for (const auto& [x, y, t] : edge) {
    EXPECT_EQ(t, 10);
    EXPECT_GE(x, 1982);
  }
  EXPECT_EQ(edge.count({2000, 100, 10}), 1u);
}

TEST(SolidDisc, CellsThePaintedMapLeavesEmpty) {
  // Runs of the painted disc at (1000, 50): the rows at 9 and 10 cells are missing.
  layer_runs_t painted(241);
  // Each painted row spans x 990 to 1010, narrower than the solid disc near its centre. Other rows
  // may therefore lack cells too, so the test asks only that rows 40, 41, 59 and 60 are among the
  // missing.
  for (int dy = -14; dy <= 14; ++dy) {
    if (std::abs(dy) == 9 || std::abs(dy) == 10) continue;
    painted[10].push_back({static_cast<uint16_t>(50 + dy), 990, 21});
  }
  const cell_set missing = cells_of_layers(cells_missing(solid({1000, 50, 10}), painted));
  std::set<int> rows;
  for (const auto& [x, y, t] : missing) rows.insert(y);
  EXPECT_TRUE(rows.count(40) && rows.count(41) && rows.count(59) && rows.count(60));
  // Cells at x 2000 or y 100 are held elsewhere by the painted map, so never called missing.
  const cell_set edge = cells_of_layers(cells_missing(solid({2000, 100, 10}), layer_runs_t(241)));
  // The painted map is empty here, so only the rule for the shared edges can keep x 2000 and y 100
  // out of the result.
  for (const auto& [x, y, t] : edge) EXPECT_TRUE(x < 2000 && y < 100);
}

// In these cases each byte of a malformed sequence gets its own replacement: four for the value
// past U+10FFFF, three for the surrogate. U+FFFE is well-formed UTF-8 that XML forbids, so it
// gives one. Tab, line ends and 0x7f are allowed in XML 1.0 and stay. The literal with 0xff is
// split because the b would otherwise extend the hex escape.
TEST(XmlText, InvalidSequencesAndControlsBecomeReplacementCharacters) {
  const std::string r = "\xef\xbf\xbd";
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x97", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x97"},
      {"a\xff"
       "b",
       "a" + r + "b"},
      {"\xc3", r},                          // cut sequence
      {"\xc0\xaf", r + r},                  // overlong
      {"\xed\xa0\x80", r + r + r},          // surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {std::string("t\x01\x1f\x7f", 4), "t" + r + r + "\x7f"},
      {"tab\there\nline\r", "tab\there\nline\r"},
      {"\xef\xbf\xbe", r},  // U+FFFE
  };
  for (const auto& c : cases) EXPECT_EQ(xml_safe_text(c.in), c.out) << c.in;
  EXPECT_EQ(xml_escape(std::string("<\x02&>", 4)), "&lt;" + r + "&amp;&gt;");
}

program_run run_plot(const std::vector<std::string>& args) {
  return run_program(STPLAN_PLOT_BINARY, args);
}

// The ranges follow from the radius: 1000 - 13 to 1000 + 13 in full mode, 1000 - 17 to 1000 + 17
// with a margin of 4. Without options the painted disc is drawn, which reaches 14 cells along its
// centre row and leaves the rows 9 and 10 from the centre empty.
TEST(PlotSolidDiscs, FullModeDrawsTheSolidDiscAndProbesModeItsEmptyRows) {
  const temp_dir root;
  const fs::path folder =
      plot_test::make_folder(root, "one", plot_test::slow_folder("N:1\n1000;50;10\n"));
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> occupied, empty;
  } cases[] = {
      {{"--collision=full"},
       {"data-t=\"10\" data-x-cells=\"987..1013\"", "data-t=\"10\" data-y-cells=\"37..63\""},
       {}},
      {{"--collision=full", "--margin=4"},
       {"data-t=\"10\" data-x-cells=\"983..1017\"", "data-t=\"10\" data-y-cells=\"33..67\""},
       {}},
      {{},
       {"data-t=\"10\" data-x-cells=\"986..1014\"", "data-t=\"10\" data-y-cells=\"42..58\""},
       {"data-t=\"10\" data-y-cells=\"40..41\"", "data-t=\"10\" data-y-cells=\"59..60\""}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {folder.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const program_run run = run_plot(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string occupied, empty;
    for (const std::string& e : lines_beginning_with(run.out, "<rect class=\"occupied\" ")) occupied += e;
    for (const std::string& e : lines_beginning_with(run.out, "<rect class=\"empty-row\" ")) empty += e;
    for (const std::string& run_text : c.occupied) {
      EXPECT_NE(occupied.find(run_text), std::string::npos) << run_text;
    }
    for (const std::string& run_text : c.empty) {
      EXPECT_NE(empty.find(run_text), std::string::npos) << run_text;
    }
    if (c.empty.empty()) {
      EXPECT_EQ(empty, "");
    }
    // A full disc gives one rectangle over x and one over y. In probes mode the two gaps cut the y
    // range into three, which makes 1 + 3 = 4.
    EXPECT_EQ(lines_beginning_with(run.out, "<rect class=\"occupied\" ").size(), c.empty.empty() ? 2u : 4u);
  }
}

// The car has states at t 0 and t 8 and the parked vehicle one at t 0, which fixes the counts
// tested below. The angle brackets in the id need escaping in the SVG. parse_import_json does not
// read keys such as ego, dropped and counts, so they must not make it fail.
constexpr const char* IMPORT_JSON = R"({"frame": {"origin": [100, 50], "heading": 0.1,
  "cell_m": [0.25, 0.2], "time_origin_s": 12.5, "cell_s": 0.05},
  "source": {"format": "sumo", "file": "fcd.xml", "version": "1.15"}, "ego": {"id": "ego"},
  "vehicles": [
   {"id": "car <7>", "kind": "dynamic", "length_m": 4.5, "width_m": 1.8, "states": [
     {"t": 0, "corners": [[600, 32], [618, 32], [618, 48], [600, 48]]},
     {"t": 8, "corners": [[616, 32], [634, 32], [634, 48], [616, 48]]}]},
   {"id": "parked", "kind": "static", "length_m": 5, "width_m": 2, "states": [
     {"t": 0, "corners": [[1200, 70], [1220, 70], [1220, 90], [1200, 90]]}]}],
  "dropped": [], "counts": {"obstacles": 2, "states": 3, "discs": 3}})";

TEST(PlotImported, VehiclesAndTheSourcesUnits) {
  const temp_dir root;
  auto files = plot_test::slow_folder("N:1\n1000;50;10\n");
  files["import.json"] = IMPORT_JSON;
  const fs::path folder = plot_test::make_folder(root, "imported", files);
  const program_run run = run_plot({folder.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> vehicles = lines_beginning_with(run.out, "<polygon class=\"vehicle\" ");
  ASSERT_EQ(vehicles.size(), 3u);
  EXPECT_NE(vehicles[0].find("data-id=\"car &lt;7&gt;\" data-t=\"0\""), std::string::npos);
  EXPECT_EQ(lines_beginning_with(run.out, "<text class=\"vehicle-id\" ").size(), 2u);
  // A printed x unit is 10 cells of 0.25 m, and a printed t unit is 4 cells of 0.05 s.
  EXPECT_NE(run.out.find(">x (printed units; 1 = 2.5 m)</text>"), std::string::npos);
  EXPECT_NE(run.out.find(">t (printed units; 1 = 0.2 s)</text>"), std::string::npos);
  // The window keeps the states of its times.
  const program_run late = run_plot({folder.string(), "--time=1..60"});
  // The window is in printed units, so it starts at time cell 4: both states at t 0 fall out and
  // the car's at t 8 stays.
  EXPECT_EQ(lines_beginning_with(late.out, "<polygon class=\"vehicle\" ").size(), 1u);

  const program_run seconds = run_plot({folder.string(), "--units=seconds"});
  ASSERT_EQ(seconds.status, 0) << seconds.err;
  EXPECT_NE(seconds.out.find(">x (m along the road)</text>"), std::string::npos);
  EXPECT_NE(seconds.out.find(">t (s)</text>"), std::string::npos);
  // Cell x 80 times 0.25 m gives 20 m with no origin added, while time adds time_origin_s: 12.5 s
  // + 16 cells of 0.05 s = 13.3 s.
  EXPECT_NE(seconds.out.find("start (x 20 m, y 4 m, t 13.3 s)"), std::string::npos);

  files.erase("import.json");
  const fs::path plain = plot_test::make_folder(root, "plain", files);
  // Without a frame there is no scale for metres and seconds, so the request fails and leaves
  // standard output empty.
  const program_run refused = run_plot({plain.string(), "--units=seconds"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "stplan-plot: --units=seconds needs the folder's import.json\n");

  files["import.json"] = R"({"frame": {"origin": [0, 0]}})";
  const fs::path broken = plot_test::make_folder(root, "broken", files);
  // Printed units need no frame, so an unusable import.json costs only a note and the run still
  // ends with status 0.
  const program_run noted = run_plot({broken.string()});
  EXPECT_EQ(noted.status, 0);
  EXPECT_EQ(noted.err, "stplan-plot: note: " + (broken / "import.json").string() +
                           ": \"frame\" needs origin, heading, cell_m, time_origin_s and cell_s "
                           "as numbers; it is left out\n");
}

TEST(PlotUnits, CellsOnEveryAxisAndLabel) {
  const temp_dir root;
  const fs::path folder =
      plot_test::make_folder(root, "one", plot_test::slow_folder("N:1\n1000;50;10\n"));
  const program_run run = run_plot({folder.string(), "--units=cells"});
  ASSERT_EQ(run.status, 0) << run.err;
  // In cells the axes end at x 2000 and t 240, where printed units would give 200 and 60; the
  // goal's t 160 is a printed 40.
  for (const char* text :
       {">x (cells)</text>", ">y (cells)</text>", ">t (cells)</text>",
        "goal state (x 1600, y 40, t 160 cells)", ">2000</text>", ">t 240 cells</text>"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
  // The reason's sentence keeps the planner's printed units, and says so.
  EXPECT_NE(run.out.find("first at t 60 (positions and times in printed units)</text>"),
            std::string::npos);
}

}  // namespace
