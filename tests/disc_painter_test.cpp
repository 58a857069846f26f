// The obstacle disc painter: the outline of a radius and the discs it paints, at the map's edges
// and outside them.
#include "occupancy/disc_painter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "map_test_support.h"
#include "occupancy/map_cells.h"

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

TEST(WriteObstacle, DiscClearOfTheEdges) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 1000, 50, 10, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 533u);
  EXPECT_EQ(count_layer(map.get(), 10), 533u);
  EXPECT_EQ(count_layer(map.get(), 9), 0u);
  EXPECT_EQ(count_layer(map.get(), 11), 0u);
  for (int d = -14; d <= 14; ++d) {
    const int h = half_width(d);
    if (h < 0) {
      EXPECT_EQ(count_row(map.get(), 50 + d, 10), 0u) << "distance " << d;
    } else {
      EXPECT_TRUE(row_is_span(map.get(), 50 + d, 10, 1000 - h, 1000 + h)) << "distance " << d;
    }
  }
  for (int y : {40, 41, 59, 60}) EXPECT_EQ(count_row(map.get(), y, 10), 0u) << y;
  EXPECT_EQ(count_row(map.get(), 35, 10), 0u);
  EXPECT_EQ(count_row(map.get(), 65, 10), 0u);
}

TEST(WriteObstacle, DiscCutAtTheLeftEdge) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 5, 50, 10, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 394u);
  for (int d = -14; d <= 14; ++d) {
    const int h = half_width(d);
    if (h < 0) {
      EXPECT_EQ(count_row(map.get(), 50 + d, 10), 0u) << d;
    } else {
      EXPECT_TRUE(row_is_span(map.get(), 50 + d, 10, std::max(0, 5 - h), 5 + h)) << d;
    }
  }
  // Nothing at the end of a preceding row.
  for (int y = 30; y <= 70; ++y) EXPECT_EQ(count_cols(map.get(), y, 10, 1900, 1999), 0u) << y;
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

TEST(WriteObstacle, DiscAtTheTopEdgeUsesTheNextLayersRowZero) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 1000, 95, 10, pts.data(), 4);
  EXPECT_EQ(count_layer(map.get(), 10), 391u);
  EXPECT_EQ(count_layer(map.get(), 11), 25u);
  EXPECT_EQ(count_bits(map.get()), 416u);
  for (int d = -14; d <= 4; ++d) {
    const int h = half_width(d);
    if (h < 0) {
      EXPECT_EQ(count_row(map.get(), 95 + d, 10), 0u) << d;
    } else {
      EXPECT_TRUE(row_is_span(map.get(), 95 + d, 10, 1000 - h, 1000 + h)) << d;
    }
  }
  // Row y 100 (distance 5, half-width 12) is row 0 of layer 11; the rows above are skipped.
  EXPECT_TRUE(row_is_span(map.get(), 0, 11, 988, 1012));
  EXPECT_EQ(count_row(map.get(), 1, 11), 0u);
}

TEST(WriteObstacle, DiscAtTheOrigin) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 0, 0, 0, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 147u);
  EXPECT_TRUE(get_bit(map.get(), 0));
  for (int d = 0; d <= 14; ++d) {
    const int h = half_width(d);
    if (h < 0) {
      EXPECT_EQ(count_row(map.get(), d, 0), 0u) << d;
    } else {
      EXPECT_TRUE(row_is_span(map.get(), d, 0, 0, h)) << d;
    }
  }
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
