// SPDX-License-Identifier: Apache-2.0
// The batch picture on fixed records: its axes' tops, its panels, and records without times or
// arrivals.
#include "batch_plot.h"

#include <gtest/gtest.h>

using namespace stplan::internal;

namespace {

// The cases cover zero and a negative value, which fall back to a top of 1, values already on a
// step, which stay (5 gives 5), and values just above one, which move to the next: 1.01 gives 2,
// 5.5 gives 10 and 0.0042 gives 0.005.
TEST(BatchPlot, AxisTopIsOneTwoOrFiveTimesAPowerOfTen) {
  const struct {
    double value, top;
  } cases[] = {{0, 1}, {-3, 1},   {0.3, 0.5}, {1, 1},     {1.01, 2},  {2, 2},         {4.2, 5},
               {5, 5}, {5.5, 10}, {17, 20},   {194, 200}, {201, 500}, {0.0042, 0.005}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(axis_top(c.value), c.top) << c.value;
}

// Builds a loaded record with exit status 0. An empty t means no arrival, and an empty run leaves
// seconds as the record's default has it.
run_record_t record(collision_mode_t mode, bool success, std::optional<uint16_t> t,
                    std::optional<double> run) {
  run_record_t r;
  r.collision = mode;
  r.exit_status = 0;
  r.loaded = true;
  r.goal_state_reached = success;
  r.arrival_t = t;
  if (run) r.seconds = record_seconds_t{.run = *run};
  return r;
}

TEST(BatchPlot, PanelsOfFixedRecords) {
  const std::vector<run_record_t> records{
      record(collision_mode_t::probes, true, 13, 0.004),
      record(collision_mode_t::probes, false, std::nullopt, 0.002),
      record(collision_mode_t::full, true, 15, 0.003),
  };
  const std::string svg = render_batch_svg(records, "a & b");
  // The same records must give the same text, byte for byte.
  EXPECT_EQ(svg, render_batch_svg(records, "a & b"));
  EXPECT_NE(svg.find(">a &amp; b: 3 runs</text>"), std::string::npos);
  // One of the two probes runs succeeds, hence 50.0%, and the single full run gives 100.0%.
  for (const char* part :
       {"id=\"success-panel\"", "id=\"run-time-panel\"", "id=\"arrival-panel\"", "id=\"legend\"",
        ">50.0%</text>", ">100.0%</text>", ">probes (2 runs)</text>", ">full (1 runs)</text>"}) {
    EXPECT_NE(svg.find(part), std::string::npos) << part;
  }
  // Two box plots, and one arrival bar per mode and arrival time.
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = svg.find(text); at != std::string::npos; at = svg.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("class=\"box\""), 2u);
  // The one full-mode run's box has no spread: it is still drawn tall enough to see.
  const std::size_t full_box = svg.find("class=\"box\"", svg.find("class=\"box\"") + 1);
  EXPECT_NE(svg.find("width=\"60\" height=\"8\"", full_box), std::string::npos)
      << svg.substr(full_box, 120);
  // Arrival 13 belongs to probes and 15 to full; the run without an arrival adds no bar.
  EXPECT_EQ(count("class=\"arrivals\""), 2u);
  EXPECT_EQ(count("class=\"success\""), 2u);

  // A record with neither time nor arrival must bring up both placeholder texts.
  const std::string bare = render_batch_svg(
      {record(collision_mode_t::probes, false, std::nullopt, std::nullopt)}, "bare");
  EXPECT_NE(bare.find("no run times recorded"), std::string::npos);
  EXPECT_NE(bare.find("goal position never reached"), std::string::npos);
  // No records at all must still give a closed picture.
  EXPECT_NE(render_batch_svg({}, "none").find("</svg>"), std::string::npos);
}

TEST(BatchPlot, SeriesPerFileAndMode) {
  run_record_t free_arrival = record(collision_mode_t::full, true, 13, 0.003);
  free_arrival.path_collides = 0;
  run_record_t colliding = record(collision_mode_t::probes, true, 13, 0.003);
  colliding.path_collides = 2;
  const std::vector<run_record_t> both{colliding, free_arrival,
                                       record(collision_mode_t::probes, false, std::nullopt, 0.1)};
  const std::vector<run_record_t> full_only{free_arrival, free_arrival};
  // One file: its modes are the series, probes first.
  std::vector<batch_series_t> series = split_series({""}, {both});
  ASSERT_EQ(series.size(), 2u);
  EXPECT_EQ(series[0].label, "probes");
  EXPECT_EQ(series[0].records.size(), 2u);
  EXPECT_EQ(series[1].label, "full");
  // Several files: each file's label, with its mode when it holds both.
  series = split_series({"a", "b"}, {both, full_only});
  ASSERT_EQ(series.size(), 3u);
  EXPECT_EQ(series[0].label, "a probes");
  EXPECT_EQ(series[1].label, "a full");
  EXPECT_EQ(series[2].label, "b");
  EXPECT_EQ(series[2].records.size(), 2u);
  // Only arrivals on a path the audit finds free count as collision-free.
  EXPECT_EQ(collision_free_arrivals(both), 1u);
  EXPECT_EQ(collision_free_arrivals(full_only), 2u);
  EXPECT_EQ(collision_free_arrivals({record(collision_mode_t::full, false, 13, 0.1)}), 0u);

  const std::string svg =
      render_batch_svg(series, "two & more", make_units(unit_system_t::cells, nullptr).value());
  EXPECT_NE(svg.find(">two &amp; more: 5 runs</text>"), std::string::npos);
  EXPECT_NE(svg.find("class=\"collision-free\" data-series=\"2\" data-count=\"2\""),
            std::string::npos);
  EXPECT_NE(svg.find("earliest arrival, t (cells)"), std::string::npos);
  // Arrival step 13 is time cell 104.
  EXPECT_NE(svg.find(">104</text>"), std::string::npos);
}

}  // namespace
