// SPDX-License-Identifier: Apache-2.0
// The viewer page of stplan-plot --html: its packed data read back against the planner's own
// bitmap and search, the explanations of a failed plan, and the page as a user writes it.
#include "plot_html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "plot_explain.h"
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

// A failed ASSERT leaves this helper but not the test that called it, so the test goes on with
// whatever the scene then holds.
void load(const fs::path& folder, plot_scene_t& scene) {
  std::string error;
  ASSERT_TRUE(load_scene(folder.string(), scene, error)) << error;
}

// Builds the bitmap with the planner's own drawing functions, giving the tests a reference that
// does not depend on the run lists.
std::vector<uint64_t> painted(const std::vector<int32_t>& obstacles) {
  std::vector<uint64_t> map(MAP_WORDS, 0);
  std::vector<int32_t> circle;
  const int32_t size = draw_circle(OBSTACLE_RADIUS, circle, stderr);
  paint_obstacles(map.data(), obstacles, circle.data(), size);
  return map;
}

}  // namespace

// Expands the runs of a layer into one flag a cell and compares every cell of that layer with the
// bitmap, so both missing and surplus cells fail.
TEST(ViewerData, LayerRunsAreTheBitmapsCells) {
  // Discs inside the map, across its right edge (x 2000), its top edge (y 100) and its corner,
  // and two discs in one layer whose rows meet.
  const std::vector<int32_t> obstacles = {1000, 50,  0,  1995, 50,  7,  700, 97, 7, 1998, 99,
                                          7,    500, 50, 240,  526, 50, 240, 10, 3, 120};
  const std::vector<uint64_t> map = painted(obstacles);
  // Besides layers with discs the list has their neighbours. Layer 8 matters most, since cells
  // painted at y 100 in layer 7 are held there.
  for (const int32_t t : {0, 1, 7, 8, 120, 239, 240}) {
    std::vector<uint8_t> from_runs(static_cast<std::size_t>(MAP_LAYER_STRIDE), 0);
    // One below the first cell index, so a run that starts at cell 0 still passes the order check.
    int32_t previous = -1;
    for (const occupied_run_t& run : occupied_layer_runs(map.data(), t)) {
      ASSERT_LT(run.y, OCC_Y);
      // Adding the length to x must not pass the row's end, so a run never wraps into the next
      // row.
      ASSERT_GE(run.length, 1);
      ASSERT_LE(run.x + run.length, OCC_X);
      const int32_t first = run.y * MAP_ROW_STRIDE + run.x;
      // Runs are kept apart, or meet only where a row ends and the next begins.
      ASSERT_TRUE(first > previous || (first == previous && run.x == 0))
          << "runs out of order or touching at t " << t;
      // The index just past the run. The next run must start beyond it, or exactly on it when it
      // opens a new row.
      previous = first + run.length;
      for (int32_t k = 0; k < run.length; ++k) from_runs[static_cast<std::size_t>(first + k)] = 1;
    }
    for (int32_t cell = 0; cell < MAP_LAYER_STRIDE; ++cell) {
      const bool set = get_bit(map.data(), static_cast<uint64_t>(t) * MAP_LAYER_STRIDE + cell);
      ASSERT_EQ(from_runs[static_cast<std::size_t>(cell)] != 0, set)
          << "t " << t << " x " << cell % MAP_ROW_STRIDE << " y " << cell / MAP_ROW_STRIDE;
    }
  }
  // Layers on either side of the valid range give an empty list instead of a read outside the
  // bitmap.
  EXPECT_TRUE(occupied_layer_runs(map.data(), -1).empty());
  EXPECT_TRUE(occupied_layer_runs(map.data(), MAP_MAX_T + 1).empty());
}

TEST(ViewerData, SharedCellsAreWhereTheBitmapHoldsThem) {
  // One disc crosses the right edge, one the top edge, and the third lies inside at t 9. The third
  // must add nothing, which the check for t 7 on every cell confirms.
  const std::vector<int32_t> obstacles = {1995, 50, 7, 700, 97, 7, 1000, 50, 9};
  const std::vector<shared_cell_t> cells = shared_cells(obstacles);
  const std::vector<uint64_t> map = painted(obstacles);
  std::size_t right = 0, top = 0;
  for (const shared_cell_t& cell : cells) {
    EXPECT_TRUE(cell.x == MAP_MAX_X || cell.y == MAP_MAX_Y);
    EXPECT_EQ(cell.t, 7);
    if (cell.x == MAP_MAX_X) {
      ++right;
      EXPECT_EQ(cell.read_x, 0);
      // The bitmap index is y * stride + x with a stride of 2000, so x 2000 on row 50 has the same
      // index as x 0 on row 51.
      EXPECT_EQ(cell.read_y, cell.y + 1);
      EXPECT_EQ(cell.read_t, 7);
    } else {
      ++top;
      EXPECT_EQ(cell.read_x, cell.x);
      EXPECT_EQ(cell.read_y, 0);
      // In the same way the row y 100 starts where the next layer starts, so it is read as row 0
      // one time cell later.
      EXPECT_EQ(cell.read_t, 8);
    }
    // The place the cell is said to be read from must really be set in the painted bitmap.
    EXPECT_TRUE(get_bit(
        map.data(), static_cast<uint64_t>(encode_mapdata(cell.read_x, cell.read_y, cell.read_t))));
  }
  // The first disc reaches 5 cells past x 2000 on its middle rows, so one column of its rows
  // lands on x 2000; the second disc's rows reach 3 rows past y 100, so one row does.
  EXPECT_GT(right, 10u);
  EXPECT_GT(top, 10u);
  // The note speaks in printed units, so cell x 2000 appears as 200 and cell y 100 as 10.
  EXPECT_EQ(shared_cells_note(cells),
            "cells shared by the map's encoding: " + std::to_string(right) +
                " painted at x 200 are held at x 0 one row up, " + std::to_string(top) +
                " painted at y 10 at y 0 one time cell later; the "
                "search reads them there");
  EXPECT_NE(shared_cells_note(cells).find("painted at x 200"), std::string::npos);
  EXPECT_EQ(shared_cells_note({}), "");
  // A disc well inside the map touches neither edge, so it shares no cell.
  EXPECT_TRUE(shared_cells({1000, 50, 7}).empty());
}

TEST(ViewerData, Encodings) {
  // The lengths 0 to 6 cover each remainder modulo 3, and so no padding, one = and two.
  const std::vector<std::pair<std::string, std::string>> base64 = {{"", ""},
                                                                   {"f", "Zg=="},
                                                                   {"fo", "Zm8="},
                                                                   {"foo", "Zm9v"},
                                                                   {"foob", "Zm9vYg=="},
                                                                   {"fooba", "Zm9vYmE="},
                                                                   {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : base64) {
    EXPECT_EQ(base64_encode(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), encoded);
  }
  // The group 0xff00fe splits into 63, 48, 3 and 62, which reaches the last two digits of the
  // alphabet, / and +.
  const uint8_t high[] = {0xff, 0x00, 0xfe};
  EXPECT_EQ(base64_encode(high, 3), "/wD+");
  EXPECT_EQ(json_escape("a\"b\\c\nd\te"), "a\\\"b\\\\c\\nd\\u0009e");
  EXPECT_EQ(json_escape("</script> & <!--"), "\\u003c/script\\u003e \\u0026 \\u003c!--");
  // The two bytes of a UTF-8 letter must come through as they are.
  EXPECT_EQ(json_escape("x \xc3\xa9"), "x \xc3\xa9");
}

TEST(ViewerReason, SaysWhyThereIsNoPlan) {
  const temp_dir root;
  struct case_t {
    const char* name;
    std::map<std::string, std::string> files;
    std::string reason;
  };
  // The whole sentence is compared, counts included, so a change to the wording or to the search's
  // figures shows up here. An empty reason stands for a plan that was found.
  const std::vector<case_t> cases = {
      {"bundled", bundled_data(), ""},
      {"slow", slow_folder("N:0\n"),
       "the goal position (x 160, y 4) is never reached while 79 states are; the farthest "
       "reached is x 120, first at t 60"},
      // A disc on the start itself: every move's first point lies on it.
      {"blocked", slow_folder("N:1\n80;20;16\n"),
       "every move from the start is blocked: of its 3 moves, 3 hit an occupied cell or leave "
       "the map"},
  };
  for (const case_t& c : cases) {
    plot_scene_t scene;
    load(make_folder(root, c.name, c.files), scene);
    EXPECT_EQ(failure_reason(scene), c.reason) << c.name;
    const search_outcome_t outcome = search_outcome(scene);
    EXPECT_EQ(outcome.start_moves_off_lattice, 0u) << c.name;
    // With all three moves refused, the start is the one state that counts as reached.
    if (std::string(c.name) == "blocked") {
      EXPECT_EQ(outcome.states_reached, 1u);
      EXPECT_EQ(outcome.start_moves_refused, 3u);
    }
  }
}

TEST(ViewerPage, DataIsTheScenesAndThePageStandsAlone) {
  const temp_dir root;
  plot_scene_t scene;
  load(make_folder(root, "Data", bundled_data()), scene);
  // The name holds &, < and >, so it exercises the markup escape in the heading and the JSON
  // escape in the data.
  const html_page_options_t options{"Data & <more>", "probes"};
  const std::string page = render_html(scene, options);
  // The same scene must give the same bytes, so nothing that varies between calls, such as a clock
  // time, may enter the page.
  EXPECT_EQ(page, render_html(scene, options));
  EXPECT_LT(page.size(), 2'000'000u);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  // These are the ways a page would name an outside resource. The search covers the embedded
  // styles and scripts too, so even a comment in them with such a text fails the test.
  for (const char* external : {"http:", "https:", "src=", "href=", "@import", "url("}) {
    EXPECT_EQ(page.find(external), std::string::npos) << external;
  }
  EXPECT_NE(page.find("<h1 id=\"title\">Data &amp; &lt;more&gt;: goal reached at t 26</h1>"),
            std::string::npos);

  // The parser throws on malformed JSON, which fails the test before any field is compared.
  const nlohmann::json data = nlohmann::json::parse(page_data_json(scene, options));
  EXPECT_EQ(data["folder"], "Data & <more>");
  EXPECT_EQ(data["planner_prints"], scene.goal_state_reached ? "Success!" : "Failure!");
  EXPECT_EQ(data["earliest_arrival_t"], 26);
  EXPECT_EQ(data["reason"], "");
  // One entry for every time cell, empty layers included.
  ASSERT_EQ(data["occupancy"].size(), static_cast<std::size_t>(OCC_T));
  const std::vector<printed_node_t> printed = printed_path(scene.path, scene.velocities);
  ASSERT_EQ(data["path"].size(), printed.size());
  for (std::size_t k = 0; k < printed.size(); ++k) {
    // The scene's path runs goal first and the page's start first. With 5 nodes, k 0 is the page's
    // entry 4, the goal.
    const nlohmann::json& node = data["path"][printed.size() - 1 - k];
    EXPECT_EQ(node["node"], scene.path[k]);
    EXPECT_EQ(node["printed"],
              (std::vector<int>{printed[k].x, printed[k].y, printed[k].t, printed[k].v}));
    // For every other node this also proves that a move to its successor was found.
    EXPECT_EQ(node["move"].is_null(), k == 0) << "only the goal takes no move";
  }
  // The swept points of the page are the picture's (which walks the path goal first).
  std::vector<std::array<int32_t, 3>> page_points;
  for (const nlohmann::json& node : data["path"]) {
    const std::vector<int32_t> values = node["swept"];
    for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
      // The points are already absolute cells, so no node offset is added here.
      page_points.push_back({values[i], values[i + 1], values[i + 2]});
    }
  }
  std::vector<std::array<int32_t, 3>> scene_points;
  for (const cell_t& cell : path_swept_points(scene))
    scene_points.push_back({cell.x, cell.y, cell.t});
  // Without this, two empty lists would compare equal and prove nothing.
  ASSERT_FALSE(scene_points.empty());
  // The two lists walk the path in opposite directions, so they are sorted and compared as
  // collections, duplicates included.
  std::sort(page_points.begin(), page_points.end());
  std::sort(scene_points.begin(), scene_points.end());
  EXPECT_EQ(page_points, scene_points);
}

TEST(ViewerPage, WrittenByTheCommand) {
  const temp_dir root;
  const fs::path folder = make_folder(root, "Data", slow_folder("N:1\n80;20;16\n"));
  const fs::path page = root.path / "view.html";
  const program_run run =
      run_program(STPLAN_PLOT_BINARY, {folder.string(), "--html", "-o", page.string()});
  // A page that reports no plan is still a success for the command: the status is 0 and both
  // streams stay empty when -o is given.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::string html = read_file(page);
  EXPECT_NE(html.find("<p id=\"reason\">No plan: every move from the start is blocked"),
            std::string::npos);
  EXPECT_NE(html.find("<title>Data: goal not reached - stplan viewer</title>"), std::string::npos);
  const program_run to_stdout = run_program(STPLAN_PLOT_BINARY, {folder.string(), "--html"});
  EXPECT_EQ(to_stdout.status, 0);
  // Without -o the page goes to standard output, byte for byte the same as the file.
  EXPECT_EQ(to_stdout.out, html);
}

TEST(PictureWindow, TimeWindowOfTheTopView) {
  // A good window is two whole numbers within 0 to 60 with the first not above the second. Equal
  // ends are allowed, so 7..7 selects a single time.
  const std::vector<std::pair<std::string, bool>> texts = {
      {"0..60", true},  {"10..20", true}, {"7..7", true},  {"20..10", false}, {"0..61", false},
      {"-1..5", false}, {"5", false},     {"a..b", false}, {"..5", false},    {"1.5..3", false}};
  for (const auto& [text, good] : texts) {
    // A fresh window for every text, so that a set flag left by an earlier success cannot hide a
    // failure.
    time_window_t window;
    EXPECT_EQ(parse_time_window(text, window), good) << text;
    EXPECT_EQ(window.set, good) << text;
  }
  time_window_t window;
  ASSERT_TRUE(parse_time_window("10..20", window));
  EXPECT_EQ(window.from, 10);
  EXPECT_EQ(window.to, 20);

  const temp_dir root;
  const fs::path folder = make_folder(root, "Data", bundled_data());
  const program_run all = run_program(STPLAN_PLOT_BINARY, {folder.string()});
  const program_run part = run_program(STPLAN_PLOT_BINARY, {folder.string(), "--time=10..20"});
  ASSERT_EQ(part.status, 0) << part.err;
  auto count = [](const std::string& svg, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one character after each match. The patterns counted below cannot overlap
    // themselves, so each element counts once.
    for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) {
      ++n;
    }
    return n;
  };
  std::size_t in_window = 0;
  plot_scene_t scene;
  load(folder, scene);
  // Starts at 2 and steps by 3 to read the t of each x, y, t triple.
  for (std::size_t i = 2; i < scene.obstacles.size(); i += 3) {
    // The obstacles' t is in cells, four to a printed unit, so the window 10 to 20 covers the
    // cells 40 to 80, both ends included.
    in_window += scene.obstacles[i] >= 40 && scene.obstacles[i] <= 80 ? 1 : 0;
  }
  // The bundled data must have a disc in the window, or the count below would be satisfied by a
  // picture without obstacles.
  ASSERT_GT(in_window, 0u);
  EXPECT_EQ(count(all.out, "class=\"obstacle\""), scene.obstacles.size() / 3);
  EXPECT_EQ(count(part.out, "class=\"obstacle\""), in_window);
  // Swept points outside the window are dropped as well, so the smaller picture must have strictly
  // fewer.
  EXPECT_LT(count(part.out, "class=\"swept\""), count(all.out, "class=\"swept\""));
  EXPECT_NE(part.out.find("Top view: x against y, t 10 to 20"), std::string::npos);
  const program_run bad = run_program(STPLAN_PLOT_BINARY, {folder.string(), "--time=20..10"});
  // A reversed window is refused with status 2, and no partial picture reaches standard output.
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
}
