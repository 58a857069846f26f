// SPDX-License-Identifier: Apache-2.0
// The probe-by-probe collision test of a move on the occupancy bitmap, pinned to its worked
// example and its edge cases.
#include "occupancy/collision_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "map_test_support.h"
#include "occupancy/map_cells.h"

using namespace stplan::core;

namespace {

// ---------------------------------------------------------------------------------------------
// is_freeway
// ---------------------------------------------------------------------------------------------

// Fifteen distinct arriving points: point k at (3k - 20, k - 7, k).
std::vector<int32_t> arriving15() {
  std::vector<int32_t> pts;
  for (int k = 0; k < 15; ++k) {
    pts.insert(pts.end(), {3 * k - 20, k - 7, k});
  }
  return pts;
}

// The worked example's new move: three points at t 0, 4 and 8.
const std::vector<int32_t> kNewMove{1, 2, 0, 50, 3, 4, 60, 4, 8};

// Node at lattice x 2, y 1, t 4: X 160, Y 20, T 32.
constexpr uint16_t kNx = 2, kNy = 1, kNt = 4;
constexpr int32_t kX = 160, kY = 20, kT = 32;

bool freeway(const Bitmap& map, const std::vector<int32_t>& odata,
             const std::vector<int32_t>& ndata, uint16_t x = kNx, uint16_t y = kNy,
             uint16_t t = kNt) {
  const auto o = exact_points(odata);
  const auto n = exact_points(ndata);
  return is_freeway(map.get(), o.get(), count_of(odata), n.get(), count_of(ndata), x, y, t);
}

TEST(IsFreeway, NoNewPointsIsFreeAndReadsNeitherList) {
  Bitmap map;
  fill_layers(map.get(), 0, 1);
  EXPECT_TRUE(is_freeway(map.get(), nullptr, 15, nullptr, 0, 0, 0, 0));
  EXPECT_TRUE(is_freeway(map.get(), nullptr, 15, nullptr, -3, 0, 0, 0));
}

TEST(IsFreeway, WorkedExampleOnAnEmptyMap) {
  Bitmap map;
  EXPECT_TRUE(freeway(map, arriving15(), kNewMove));
}

TEST(IsFreeway, ExactlyTheSixteenPositionsAtTheNewMovesTimesAreProbed) {
  // Every cell of layers 31..41 occupied except the 16 probe positions at 32, 36 and 40.
  const std::vector<int32_t> odata = arriving15();
  Bitmap map;
  fill_layers(map.get(), 31, 41);
  for (int32_t t : {kT + 0, kT + 4, kT + 8}) {
    for (int k = 0; k < 15; ++k) clear_at(map.get(), kX + odata[3 * k], kY + odata[3 * k + 1], t);
    clear_at(map.get(), kX + kNewMove[0], kY + kNewMove[1], t);
  }
  EXPECT_TRUE(freeway(map, odata, kNewMove));
  // Any one of them occupied blocks the move.
  for (int32_t t : {kT + 0, kT + 4, kT + 8}) {
    for (int k = 0; k <= 15; ++k) {
      const int32_t x = k < 15 ? kX + odata[3 * k] : kX + kNewMove[0];
      const int32_t y = k < 15 ? kY + odata[3 * k + 1] : kY + kNewMove[1];
      set_at(map.get(), x, y, t);
      EXPECT_FALSE(freeway(map, odata, kNewMove)) << "position " << k << " t " << t;
      clear_at(map.get(), x, y, t);
    }
  }
  EXPECT_TRUE(freeway(map, odata, kNewMove));
}

TEST(IsFreeway, ExactlyFifteenArrivingPointsAreAllProbed) {
  const std::vector<int32_t> odata = arriving15();
  for (int k = 0; k < 15; ++k) {
    Bitmap map;
    set_at(map.get(), kX + odata[3 * k], kY + odata[3 * k + 1], kT + 4);
    EXPECT_FALSE(freeway(map, odata, kNewMove)) << k;
  }
  // With a sixteenth point in front, the first point is no longer a probe position.
  std::vector<int32_t> odata16{500, 50, 0};
  odata16.insert(odata16.end(), odata.begin(), odata.end());
  Bitmap map;
  set_at(map.get(), kX + 500, kY + 50, kT + 4);
  EXPECT_TRUE(freeway(map, odata16, kNewMove));
  set_at(map.get(), kX + odata[0], kY + odata[1], kT + 4);
  EXPECT_FALSE(freeway(map, odata16, kNewMove));
}

TEST(IsFreeway, BitUnderTheArrivingLastPointAtTheLastProbeTime) {
  const std::vector<int32_t> odata = arriving15();
  const int32_t lx = kX + odata[3 * 14], ly = kY + odata[3 * 14 + 1];
  Bitmap map;
  set_at(map.get(), lx, ly, kT + 8);  // the new move's last point has t 8
  EXPECT_FALSE(freeway(map, odata, kNewMove));
  // The same position at a time that is no probe time, and the arriving point's own time: free.
  Bitmap other;
  set_at(other.get(), lx, ly, kT + 9);
  set_at(other.get(), lx, ly, kT + 14);
  set_at(other.get(), lx, ly, 14);
  EXPECT_TRUE(freeway(other, odata, kNewMove));
}

TEST(IsFreeway, BitUnderANonProbedNewPointIsNotSeen) {
  Bitmap map;
  for (int32_t t : {kT + 0, kT + 4, kT + 8}) {
    set_at(map.get(), kX + kNewMove[3], kY + kNewMove[4], t);  // second point
    set_at(map.get(), kX + kNewMove[6], kY + kNewMove[7], t);  // third point
  }
  EXPECT_TRUE(freeway(map, arriving15(), kNewMove));
}

TEST(IsFreeway, LeavingTheMapInX) {
  Bitmap map;
  std::vector<int32_t> odata;
  for (int k = 0; k < 15; ++k) odata.insert(odata.end(), {-k, 0, 0});
  EXPECT_FALSE(freeway(map, odata, {1, 0, 0}, 25, 0, 0));  // X 2000: probe x 2001
  EXPECT_TRUE(freeway(map, odata, {0, 0, 0}, 25, 0, 0));   // probe x 2000 is still a cell
  // An arriving point leaving the map on the left.
  std::vector<int32_t> left = odata;
  left[0] = -1;
  EXPECT_FALSE(freeway(map, left, {0, 0, 0}, 0, 0, 0));
  // And in y.
  EXPECT_FALSE(freeway(map, odata, {0, 1, 0}, 10, 5, 0));  // Y 100: probe y 101
  EXPECT_TRUE(freeway(map, odata, {0, 0, 0}, 10, 5, 0));
}

TEST(IsFreeway, LeavingTheMapInT) {
  Bitmap map;
  const std::vector<int32_t> odata = arriving15();
  EXPECT_FALSE(freeway(map, odata, {0, 0, 0, 0, 0, 1}, 10, 2, 30));  // T 240: probe time 241
  EXPECT_TRUE(freeway(map, odata, {0, 0, 0, 0, 0, 0}, 10, 2, 30));
}

TEST(IsFreeway, BitZeroIsSeen) {
  std::vector<int32_t> odata;
  for (int k = 0; k < 15; ++k) odata.insert(odata.end(), {5 + k, 5, 0});
  Bitmap map;
  EXPECT_TRUE(freeway(map, odata, {0, 0, 0}, 0, 0, 0));
  write_bit(map.get(), 0);
  EXPECT_FALSE(freeway(map, odata, {0, 0, 0}, 0, 0, 0));
}

TEST(IsFreeway, ProbeInColumn2000ReadsColumn0OfTheNextRow) {
  std::vector<int32_t> odata;
  for (int k = 0; k < 15; ++k) odata.insert(odata.end(), {-10 - k, 0, 0});
  Bitmap map;
  EXPECT_TRUE(freeway(map, odata, {0, 0, 0}, 25, 1, 0));  // probe (2000, 20, 0)
  set_at(map.get(), 0, 21, 0);
  EXPECT_FALSE(freeway(map, odata, {0, 0, 0}, 25, 1, 0));
  // And a bit painted in column 2000 is the one a probe at column 0 of the next row reads.
  Bitmap other;
  set_at(other.get(), 2000, 40, 0);
  EXPECT_FALSE(freeway(other, odata, {-2000, 1, 0}, 25, 2, 0));  // probe (0, 41, 0)
}

TEST(IsFreeway, OffsetProductsAreTakenModulo65536) {
  // x_offset 820: 820 * 80 = 65600, taken as 64.
  Bitmap map;
  const std::vector<int32_t> odata{0, 0, 0};
  EXPECT_TRUE(freeway(map, odata, {0, 0, 0}, 820, 0, 0));
  set_at(map.get(), 64, 0, 0);
  EXPECT_FALSE(freeway(map, odata, {0, 0, 0}, 820, 0, 0));
  // Offsets past the lattice that do not wrap back are off the map.
  Bitmap empty;
  EXPECT_FALSE(freeway(empty, odata, {0, 0, 0}, 26, 0, 0));
  EXPECT_FALSE(freeway(empty, odata, {0, 0, 0}, 65535, 65535, 65535));
}

// A short arriving list: its last min(15, n) points are probed plus the new move's first point,
// with no read outside the list.
TEST(IsFreeway, EmptyArrivingListProbesOnlyTheNewMovesFirstPoint) {
  // Node x 1, y 2, t 1: X 80, Y 40, T 8; the new move's first point lies at (87, 48) and its
  // probe times are 8 and 9. Every other cell of layers 7..10 is occupied.
  const std::vector<int32_t> ndata{7, 8, 0, 30, 30, 1};
  Bitmap probe;
  fill_layers(probe.get(), 7, 10);
  clear_at(probe.get(), 87, 48, 8);
  clear_at(probe.get(), 87, 48, 9);
  const auto empty = std::make_unique<int32_t[]>(0);
  EXPECT_TRUE(is_freeway(probe.get(), nullptr, 0, exact_points(ndata).get(), 2, 1, 2, 1));
  EXPECT_TRUE(is_freeway(probe.get(), empty.get(), 0, exact_points(ndata).get(), 2, 1, 2, 1));
  set_at(probe.get(), 87, 48, 9);
  EXPECT_FALSE(is_freeway(probe.get(), empty.get(), 0, exact_points(ndata).get(), 2, 1, 2, 1));
}

TEST(IsFreeway, ThreeArrivingPointsProbeExactlyThoseAndTheNewFirstPoint) {
  const std::vector<int32_t> odata{10, 1, 0, 20, 2, 5, 30, 3, 9};
  const std::vector<int32_t> ndata{0, 0, 0, 40, 4, 2, 50, 5, 4};
  // Node x 1, y 1, t 1: X 80, Y 20, T 8; probe times 8, 10, 12.
  Bitmap map;
  fill_layers(map.get(), 6, 14);
  const int32_t positions[4][2] = {{90, 21}, {100, 22}, {110, 23}, {80, 20}};
  for (int32_t t : {8, 10, 12}) {
    for (const auto& p : positions) clear_at(map.get(), p[0], p[1], t);
  }
  const auto o = exact_points(odata);
  const auto n = exact_points(ndata);
  EXPECT_TRUE(is_freeway(map.get(), o.get(), 3, n.get(), 3, 1, 1, 1));
  for (int32_t t : {8, 10, 12}) {
    for (const auto& p : positions) {
      set_at(map.get(), p[0], p[1], t);
      EXPECT_FALSE(is_freeway(map.get(), o.get(), 3, n.get(), 3, 1, 1, 1))
          << p[0] << "," << p[1] << "," << t;
      clear_at(map.get(), p[0], p[1], t);
    }
  }
  // One to fourteen points: never a read outside the list (checked by the sanitizer build).
  Bitmap empty;
  for (int n_points = 1; n_points <= 14; ++n_points) {
    std::vector<int32_t> list;
    for (int k = 0; k < n_points; ++k) list.insert(list.end(), {k, k, 0});
    EXPECT_TRUE(freeway(empty, list, ndata, 1, 1, 1)) << n_points;
  }
}

TEST(IsFreeway, HugePointValuesAreRefusedWithoutOverflow) {
  // Node x 25, y 5, t 30: X 2000, Y 100, T 240, with an arriving list that stays in the map.
  Bitmap map;
  std::vector<int32_t> ok_odata;
  for (int k = 0; k < 15; ++k) ok_odata.insert(ok_odata.end(), {-3 * k - 1, -k - 1, k});
  const std::vector<int32_t> ok_ndata{0, 0, 0};
  ASSERT_TRUE(freeway(map, ok_odata, ok_ndata, 25, 5, 30));
  for (int32_t huge : {INT32_MAX, INT32_MIN, INT32_MAX - 1999, INT32_MIN + 1}) {
    for (int field = 0; field < 2; ++field) {
      std::vector<int32_t> odata = ok_odata;
      odata[3 * 14 + field] = huge;
      EXPECT_FALSE(freeway(map, odata, ok_ndata, 25, 5, 30)) << "odata " << field << " " << huge;
      std::vector<int32_t> ndata = ok_ndata;
      ndata[field] = huge;
      EXPECT_FALSE(freeway(map, ok_odata, ndata, 25, 5, 30)) << "ndata " << field << " " << huge;
    }
    std::vector<int32_t> ndata{0, 0, 0, 0, 0, huge};
    EXPECT_FALSE(freeway(map, ok_odata, ndata, 25, 5, 30)) << "t " << huge;
  }
  // Times whose product 200000 t would wrap into the map.
  for (int32_t t : {-10738, -21474, -21474 - 30 * 8}) {
    EXPECT_FALSE(freeway(map, {0, 0, 0}, {0, 0, t}, 0, 0, 0)) << t;
    EXPECT_FALSE(freeway(map, {0, 0, 0}, {0, 0, t}, 0, 0, 30)) << t;
  }
}

}  // namespace
