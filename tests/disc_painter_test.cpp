// SPDX-License-Identifier: Apache-2.0
// The obstacle disc painter: the outline of a radius and the discs it paints, at the map's edges
// and outside them.

#include "occupancy/disc_painter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "map_test_support.h"
#include "occupancy/map_cells.h"

using namespace stplan::core;

namespace {

// ---------------------------------------------------------------------------------------------
// draw_circle
// ---------------------------------------------------------------------------------------------

TEST(DrawCircle, DriversRadius) {
  EXPECT_EQ(std::bit_cast<uint32_t>(OBSTACLE_RADIUS), 0x3fa69e60u);
  std::vector<int32_t> pts;
  EXPECT_EQ(draw_circle(1.3017082f, pts), 4);
  EXPECT_EQ(pts, (std::vector<int32_t>{14, 1, 13, 4, 12, 7, 11, 8}));
}

TEST(DrawCircle, RadiusOneAndAHalf) {
  std::vector<int32_t> pts;
  EXPECT_EQ(draw_circle(1.5f, pts), 5);
  EXPECT_EQ(pts, (std::vector<int32_t>{15, 4, 14, 7, 13, 9, 12, 10, 11, 11}));
}

TEST(DrawCircle, RadiusOneHalf) {
  // R 5: number_of_pts ceil(1.4644662) = 2; r 5; F starts at 20 - 25 + 1.25 = -3.75.
  std::vector<int32_t> pts;
  EXPECT_EQ(draw_circle(0.5f, pts), 2);
  EXPECT_EQ(pts, (std::vector<int32_t>{5, 3, 4, 4}));
}

TEST(DrawCircle, ZeroOrNegativeRadiusGivesNoEntries) {
  for (float radius : {0.0f, -0.0f, -1.0f, -1.3017082f}) {
    std::vector<int32_t> pts{1, 2, 3};
    EXPECT_EQ(draw_circle(radius, pts), 0) << radius;
    EXPECT_TRUE(pts.empty()) << radius;
  }
}

// ---------------------------------------------------------------------------------------------
// write_obstacle
// ---------------------------------------------------------------------------------------------

// One disc of the driver's outline and the bits it sets in all and in some layers.
struct disc_case {
  const char* name;
  int32_t x, y, t;
  uint64_t bits;
  std::vector<std::pair<int64_t, uint64_t>> layers;  // layer, bits set in it
};

// Each row of the disc within 20 rows of its centre holds exactly the span of its half-width
// cut at columns 0 and 1999, or nothing; row 100 is row 0 of the next layer, and the rows past
// it are skipped.
void expect_disc_rows(const uint64_t* map, const disc_case& c) {
  for (int d = -20; d <= 20; ++d) {
    const int64_t y = c.y + d;
    if (y < 0) continue;
    const int64_t row = y < 100 ? y : y - 100;
    const int64_t layer = y < 100 ? c.t : c.t + 1;
    const int h = y > 100 ? -1 : half_width(d);
    if (h < 0) {
      EXPECT_EQ(count_row(map, row, layer), 0u) << c.name << ", distance " << d;
    } else {
      EXPECT_TRUE(row_is_span(map, row, layer, std::max(0, c.x - h), std::min(1999, c.x + h)))
          << c.name << ", distance " << d;
    }
  }
}

TEST(WriteObstacle, DiscsClearOfOrCutAtTheEdges) {
  const std::vector<int32_t> pts = driver_outline();
  const disc_case cases[] = {
      {"clear of the edges", 1000, 50, 10, 533, {{9, 0}, {10, 533}, {11, 0}}},
      {"cut at the left edge", 5, 50, 10, 394, {{10, 394}}},
      {"at the top edge, row 100 in the next layer", 1000, 95, 10, 416, {{10, 391}, {11, 25}}},
      {"at the origin", 0, 0, 0, 147, {{0, 147}}},
  };
  for (const disc_case& c : cases) {
    Bitmap map;
    write_obstacle(map.get(), c.x, c.y, c.t, pts.data(), 4);
    EXPECT_EQ(count_bits(map.get()), c.bits) << c.name;
    for (const auto& [layer, bits] : c.layers) {
      EXPECT_EQ(count_layer(map.get(), layer), bits) << c.name << ", layer " << layer;
    }
    expect_disc_rows(map.get(), c);
  }
  // The origin's own cell is bit 0.
  Bitmap origin;
  write_obstacle(origin.get(), 0, 0, 0, pts.data(), 4);
  EXPECT_TRUE(get_bit(origin.get(), 0));
}

TEST(WriteObstacle, DiscAtTheRightEdgeUsesTheSharedColumn) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 1995, 50, 10, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 394u);
  EXPECT_EQ(count_layer(map.get(), 10), 394u);
  // Columns 1..1999: the disc cut at x 1999.
  for (int d = -14; d <= 14; ++d) {
    const int h = half_width(d);
    const uint64_t want =
        h < 0 ? 0 : static_cast<uint64_t>(std::min(1999, 1995 + h) - (1995 - h) + 1);
    EXPECT_EQ(count_cols(map.get(), 50 + d, 10, 1, 1999), want) << d;
    if (h >= 0) {
      EXPECT_EQ(count_cols(map.get(), 50 + d, 10, 1995 - h, 1999), want) << d;
    }
  }
  // Column 0: the cells with x 2000 of the row before.
  std::vector<int> column0_rows;
  for (int y = 0; y < 100; ++y) {
    if (get_bit(map.get(), static_cast<uint64_t>(10 * kLayer + y * kRow)))
      column0_rows.push_back(y);
  }
  std::vector<int> want_rows{39, 40};
  for (int y = 43; y <= 59; ++y) want_rows.push_back(y);
  want_rows.push_back(62);
  want_rows.push_back(63);
  EXPECT_EQ(column0_rows, want_rows);
  // Nothing else on the left side of the layer (x 2001..2009 skipped, nothing wrapped further).
  for (int y = 0; y < 100; ++y) EXPECT_EQ(count_cols(map.get(), y, 10, 1, 1980), 0u) << y;
}

TEST(WriteObstacle, TimeOutsideTheMap) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 1000, 50, 241, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 0u);
  write_obstacle(map.get(), 1000, 100, -1, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 29u);
  EXPECT_TRUE(row_is_span(map.get(), 0, 0, 986, 1014));
}

TEST(WriteObstacle, JustOutsideTheMapPaintsNothing) {
  const std::vector<int32_t> pts = driver_outline();
  struct Point {
    int32_t x, y, t;
  };
  for (const Point& p :
       {Point{-15, 50, 10}, Point{2015, 50, 10}, Point{1000, -15, 10}, Point{1000, 115, 240},
        Point{1000, 50, -1}, Point{1000, 50, -2}, Point{1000, 100, -2}, Point{1000, 50, 241}}) {
    Bitmap map;
    write_obstacle(map.get(), p.x, p.y, p.t, pts.data(), 4);
    EXPECT_EQ(count_bits(map.get()), 0u) << p.x << "," << p.y << "," << p.t;
  }
  // One cell further in, the edge of the disc shows.
  Bitmap map;
  write_obstacle(map.get(), -14, 50, 10, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 3u);  // rows 49..51, column 0
}

TEST(WriteObstacle, FarOutsideTheMapPaintsNothing) {
  const std::vector<int32_t> pts = driver_outline();
  struct Point {
    int32_t x, y, t;
  };
  for (const Point& p :
       {Point{INT32_MAX, 50, 10}, Point{INT32_MIN, 50, 10}, Point{1000, INT32_MAX, 10},
        Point{1000, INT32_MIN, 10}, Point{1000, 50, INT32_MAX}, Point{1000, 50, INT32_MIN},
        Point{1000, 100, INT32_MIN}, Point{1000, 50, -10738}, Point{0, 0, -21474},
        Point{1000, 50, -21474}, Point{INT32_MAX, INT32_MAX, INT32_MAX},
        Point{INT32_MIN, INT32_MIN, INT32_MIN}, Point{INT32_MAX - 5, INT32_MIN + 5, 10},
        Point{INT32_MIN + 13, INT32_MAX - 13, INT32_MIN + 1}}) {
    Bitmap map;
    write_obstacle(map.get(), p.x, p.y, p.t, pts.data(), 4);
    EXPECT_EQ(count_bits(map.get()), 0u) << p.x << "," << p.y << "," << p.t;
  }
}

TEST(WriteObstacle, NoEntriesPaintsNothingAndReadsNothing) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 1000, 50, 10, pts.data(), 0);
  write_obstacle(map.get(), 1000, 50, 10, nullptr, 0);
  write_obstacle(map.get(), 1000, 50, 10, nullptr, -1);
  // The outline of a radius of 0 has no entries.
  std::vector<int32_t> empty;
  const int32_t size = draw_circle(0.0f, empty);
  write_obstacle(map.get(), 1000, 50, 10, empty.data(), size);
  EXPECT_EQ(count_bits(map.get()), 0u);
}

TEST(WriteObstacle, OverlapsAndRepeatsLeaveTheUnion) {
  const std::vector<int32_t> pts = driver_outline();
  Bitmap a, b, both, again;
  write_obstacle(a.get(), 1000, 50, 10, pts.data(), 4);
  write_obstacle(b.get(), 1010, 55, 10, pts.data(), 4);
  write_obstacle(both.get(), 1000, 50, 10, pts.data(), 4);
  write_obstacle(both.get(), 1010, 55, 10, pts.data(), 4);
  for (std::size_t w = 0; w < MAP_WORDS; ++w) {
    ASSERT_EQ(both.words[w], a.words[w] | b.words[w]) << w;
  }
  EXPECT_LT(count_bits(both.get()), 2u * 533u);
  write_obstacle(again.get(), 1000, 50, 10, pts.data(), 4);
  write_obstacle(again.get(), 1000, 50, 10, pts.data(), 4);
  EXPECT_TRUE(again == a);
}

TEST(WriteObstacle, DirectWriteBranchPaintsWhatTheClippingBranchPaints) {
  // Radius 0.5: r 5, probes 50 cells out, so a centre at y 50 takes the direct-write branch and
  // one at y 51 the clipping branch (its probe at y 101 is outside).
  std::vector<int32_t> pts;
  ASSERT_EQ(draw_circle(0.5f, pts), 2);
  Bitmap direct, clipped;
  write_obstacle(direct.get(), 1000, 50, 10, pts.data(), 2);
  write_obstacle(clipped.get(), 1000, 51, 10, pts.data(), 2);
  EXPECT_EQ(count_bits(direct.get()), 109u);  // 7 rows of 11, 2 of 9, 2 of 7
  EXPECT_EQ(count_bits(clipped.get()), 109u);
  for (int d = -5; d <= 5; ++d) {
    const int h = (d <= 3 && d >= -3) ? 5 : (d == 4 || d == -4) ? 4 : 3;
    EXPECT_TRUE(row_is_span(direct.get(), 50 + d, 10, 1000 - h, 1000 + h)) << d;
    EXPECT_TRUE(row_is_span(clipped.get(), 51 + d, 10, 1000 - h, 1000 + h)) << d;
  }
}

}  // namespace
