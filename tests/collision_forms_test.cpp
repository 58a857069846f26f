// SPDX-License-Identifier: Apache-2.0
// One table of collision-test cases run against every form of the probe test: the reference
// (probe by probe on the bitmap), the bitmap form, the indexed form, and the form that the
// planner's search runs (search_move_is_free over its class plans and caches); and the same
// forms held against each other on random maps.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "input/swept_paths.h"
#include "lattice/node_index.h"
#include "occupancy/collision_test.h"
#include "occupancy/map_cells.h"
#include "occupancy/occupancy_index.h"
#include "occupancy/swept_summary.h"
#include "search/class_plan.h"
#include "search/move_collision.h"
#include "support/zeroed_array.h"

using namespace stplan::core;

namespace {

// Occupancy with one bit per cell, starting with no cell occupied. set() passes the index on
// without a range check, so callers keep it within the map.
struct bitmap {
  zeroed_array_t<uint64_t> words = allocate_zeroed<uint64_t>(MAP_WORDS);
  void set(int64_t cell) { write_bit(words.get(), static_cast<uint64_t>(cell)); }
};

// The strides let neighbouring rows and layers share cells. With 2000 cells to a row and 200000 to
// a layer, column 2000 of row 20 is 2000 + 40000 = 42000, which is also column 0 of row 21. Time
// -1 in row 100 gives x + 200000 - 200000 = x, a cell of layer 0, while row 99 gives a negative
// index for x below 2000.
int64_t cell(int64_t x, int64_t y, int64_t t) {
  return x + int64_t{MAP_ROW_STRIDE} * y + int64_t{MAP_LAYER_STRIDE} * t;
}

// The answers of the four forms to one case, true for free. every_form fills them by position, so
// the order of the fields matters.
struct verdicts {
  bool reference, bitmap, indexed, search;
};

// The search's form for the arriving move odata (move 0 of class 0) and the new move ndata
// (move 1 of the node's class) out of copy 3 of node (v, y, t, x).
bool search_form(const occupancy_index_t& index, const std::vector<int32_t>& odata,
                 const std::vector<int32_t>& ndata, uint16_t v, uint16_t x, uint16_t y,
                 uint16_t t) {
  move_tables_t moves;
  swept_summary_tables_t summaries;
  for (int c = 0; c < NUM_OF_V; ++c) {
    // The same two paths are entered for every class, so move 1 is ndata whichever class v the
    // node has.
    moves[c] = {{1, 1, 0, 0}, {1, 1, 0, static_cast<int8_t>(c)}};
    // A path is a flat list of x, y, t triples, hence the division by 3; an empty path has 0
    // points.
    summaries[c] = {summarize_swept_path(odata.data(), static_cast<int32_t>(odata.size() / 3)),
                    summarize_swept_path(ndata.data(), static_cast<int32_t>(ndata.size() / 3))};
  }
  class_plans_t plans;
  // Plans and cache are made anew in each call, so a result remembered for one case cannot answer
  // another.
  collision_cache_t cache;
  EXPECT_TRUE(build_class_plans(moves, summaries, nullptr, plans));
  EXPECT_TRUE(allocate_collision_cache(plans, cache));
  // encode_index takes v, y, t, x, not the x, y, t order of this function's parameters. They are
  // all uint16_t, so a swap would compile unnoticed.
  return search_move_is_free(cache, index, plans, summaries, encode_index(v, y, t, x, 3), 0, 0, 1);
}

verdicts every_form(const uint64_t* map, const std::vector<int32_t>& odata,
                    const std::vector<int32_t>& ndata, uint16_t x, uint16_t y, uint16_t t) {
  occupancy_index_t index;
  EXPECT_TRUE(build_occupancy_index(map, index));
  const auto no = static_cast<int32_t>(odata.size() / 3);
  const auto nn = static_cast<int32_t>(ndata.size() / 3);
  // The indexed form works in two stages: the arriving move is reduced to a time mask from x and y
  // alone, the new move to its probe times, and t enters only in the final call.
  const time_mask_t arriving = arriving_blocked_times(index, odata.data(), no, x, y);
  const probe_times_t times = probe_times_of(ndata.data(), nn);
  return {is_freeway_reference(map, odata.data(), no, ndata.data(), nn, x, y, t),
          is_freeway(map, odata.data(), no, ndata.data(), nn, x, y, t),
          is_freeway_indexed(index, arriving, times, ndata.data(), x, y, t),
          search_form(index, odata, ndata, 2, x, y, t)};
}

// A straight lane path of n points from (x0, y0, t0): one cell and one time step a point.
std::vector<int32_t> lane(int n, int32_t x0, int32_t y0, int32_t t0) {
  // Offsets are relative to the node, so an arriving path ends just before it: lane(5, -5, 0, -5)
  // runs from (-5, 0, -5) to (-1, 0, -1).
  std::vector<int32_t> path(3 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    path[3 * i] = x0 + i;
    path[3 * i + 1] = y0;
    path[3 * i + 2] = t0 + i;
  }
  return path;
}

// One row of the table. Occupied cells are absolute, path points are offsets from the node, and x,
// y, t are lattice steps, not cells.
struct probe_case {
  std::string name;
  std::vector<int64_t> occupied;  // cell indices
  std::vector<int32_t> odata, ndata;
  uint16_t x, y, t;
  // The verdict expected of all four forms.
  bool free;
};

// Node (x 2, y 1, t 3) sits at cells (160, 20, 24).
std::vector<probe_case> probe_cases() {
  // Positions come from the arriving move's last 15 points and the new move's first point; times
  // come from the new move. From t 24, lane(5, 0, 0, 0) probes times 24 to 28, so a disc at 26
  // blocks and one at 40 does not. In lane(20, -20, 0, -20) the 15th point from the end has x =
  // -15, cell 145, and the 16th has cell 144, which is ignored. Without points in the new move
  // there are no times, so even an occupied node cell counts as free.
  return {
      {"empty map", {}, lane(20, -30, 0, -20), lane(5, 0, 0, 0), 2, 1, 3, true},
      {"no points in the new move", {cell(160, 20, 24)}, lane(20, 0, 0, 0), {}, 2, 1, 3, true},
      {"new move's first point at one of its times",
       {cell(160, 20, 26)},
       {},
       lane(5, 0, 0, 0),
       2,
       1,
       3,
       false},
      {"new move's first point at another time",
       {cell(160, 20, 40)},
       {},
       lane(5, 0, 0, 0),
       2,
       1,
       3,
       true},
      {"a disc under the new move's second point is not seen",
       {cell(161, 20, 25)},
       {},
       lane(5, 0, 0, 0),
       2,
       1,
       3,
       true},
      {"arriving move's last point",
       {cell(159, 20, 27)},
       lane(20, -20, 0, -20),
       lane(5, 0, 0, 0),
       2,
       1,
       3,
       false},
      {"arriving move's 15th point from the end",
       {cell(145, 20, 27)},
       lane(20, -20, 0, -20),
       lane(5, 0, 0, 0),
       2,
       1,
       3,
       false},
      {"arriving move's 16th point from the end is not probed",
       {cell(144, 20, 27)},
       lane(20, -20, 0, -20),
       lane(5, 0, 0, 0),
       2,
       1,
       3,
       true},
      {"an arriving list of fewer than 15 points, all probed",
       {cell(155, 20, 24)},
       lane(5, -5, 0, -5),
       lane(5, 0, 0, 0),
       2,
       1,
       3,
       false},
      {"arriving point off the map", {}, lane(3, -200, 0, 0), lane(5, 0, 0, 0), 2, 1, 3, false},
      {"new move's time beyond 240", {}, {}, lane(5, 0, 0, 220), 2, 1, 3, false},
      {"new move's time -1 in row 99 is off the map", {}, {}, {0, -1, -25}, 2, 5, 3, false},
      {"time -1 in row 100 reads layer 0", {cell(160, 0, 0)}, {}, {0, 0, -25}, 2, 5, 3, false},
      {"time -1 in row 100 on a free cell", {cell(161, 0, 0)}, {}, {0, 0, -25}, 2, 5, 3, true},
      {"column 2000 reads column 0 of the next row",
       {cell(0, 21, 24)},
       {},
       {0, 0, 0},
       25,
       1,
       3,
       false},
      {"row 100 reads row 0 of the next layer", {cell(160, 0, 25)}, {}, {0, 0, 0}, 2, 5, 3, false},
      {"the arriving move's point in the shared column",
       {cell(0, 21, 24)},
       {0, 0, 0},
       lane(1, -2000, 0, 0),
       25,
       1,
       3,
       false},
      {"position off the map to the right", {}, {}, {1, 0, 0}, 25, 1, 3, false},
      // The shared cells, time -1 and the last cell: a single occupied cell (or none) and the new
      // move's single point as the probe position, probed at one time from lattice t 0.
      {"column 2000 reads column 0 of the next row",
       {7 * 2000 + 3 * 200000},
       {},
       {0, 6, 3},
       25,
       0,
       0,
       false},
      {"column 1999 does not", {7 * 2000 + 3 * 200000}, {}, {1999, 6, 3}, 0, 0, 0, true},
      {"row 100 reads row 0 of the next layer", {55 + 4 * 200000}, {}, {55, 0, 3}, 0, 5, 0, false},
      {"row 99 does not", {55 + 4 * 200000}, {}, {55, 99, 3}, 0, 0, 0, true},
      {"time -1 in row 100 reads layer 0", {55}, {}, {55, 100, -1}, 0, 0, 0, false},
      {"time -1 in row 100 on a free cell", {56}, {}, {55, 100, -1}, 0, 0, 0, true},
      {"time -1 elsewhere is off the map", {}, {}, {55, 99, -1}, 0, 0, 0, false},
      {"(2000, 99, -1) reads cell 0", {0}, {}, {0, 99, -1}, 25, 0, 0, false},
      {"(2000, 99, -1) is on the map", {}, {}, {0, 99, -1}, 25, 0, 0, true},
      {"(2000, 100, 240) reads the last cell", {48202000}, {}, {0, 0, 240}, 25, 5, 0, false},
      {"time 241 is off the map", {}, {}, {0, 0, 241}, 1, 1, 0, false},
      {"time -2 is off the map, row 100 too", {}, {}, {0, 100, -2}, 1, 0, 0, false},
  };
}

TEST(CollisionForms, TableOfCasesAgreesInEveryForm) {
  for (const probe_case& c : probe_cases()) {
    // A new map per case, so that cells of an earlier row cannot block a later one.
    bitmap map;
    for (const int64_t occupied : c.occupied) map.set(occupied);
    const verdicts v = every_form(map.words.get(), c.odata, c.ndata, c.x, c.y, c.t);
    // Each form is held against the table and not against the others, so a failure tells which
    // form is wrong, even if several err alike.
    EXPECT_EQ(v.reference, c.free) << c.name;
    EXPECT_EQ(v.bitmap, c.free) << c.name;
    EXPECT_EQ(v.indexed, c.free) << c.name;
    EXPECT_EQ(v.search, c.free) << c.name;
  }
}

// A coordinate on, beside or well inside the map's edges.
int64_t edge_biased(std::mt19937& rng, int64_t high) {
  // A quarter of the draws fall in -2..2, a quarter in high-2..high+2, and half anywhere in
  // 0..high. Uniform draws alone would rarely meet the edges, where the shared cells lie.
  switch (rng() % 4) {
    case 0:
      // The cast comes before the subtraction: in the generator's unsigned type 0 - 2 would wrap
      // to a huge number.
      return static_cast<int64_t>(rng() % 5) - 2;
    case 1:
      return high + static_cast<int64_t>(rng() % 5) - 2;
    default:
      return static_cast<int64_t>(rng() % static_cast<uint32_t>(high + 1));
  }
}

TEST(CollisionForms, TheSearchsFormAgreesWithTheReferenceOnRandomMaps) {
  std::mt19937 rng(77);
  bitmap map;
  // At most 300000 of about 48.7 million positions, under one percent, so that a case with many
  // probes still has a fair chance of being free.
  for (int i = 0; i < 300000; ++i) map.set(cell(rng() % 2001, rng() % 101, rng() % 241));
  map.set(cell(0, 0, 241));  // the last cell
  occupancy_index_t index;
  // The reference reads the bitmap and the search form reads this index, so the map must not
  // change from here on.
  ASSERT_TRUE(build_occupancy_index(map.words.get(), index));
  int free = 0, blocked = 0;
  for (int n = 0; n < 4000; ++n) {
    const auto x = static_cast<uint16_t>(rng() % NUM_OF_X);
    const auto y = static_cast<uint16_t>(rng() % NUM_OF_Y);
    const auto t = static_cast<uint16_t>(rng() % NUM_OF_T);
    auto path = [&] {
      std::vector<int32_t> points;
      // 0 to 19 points, which covers empty paths and both sides of the 15-point limit on the
      // arriving move.
      const int count = static_cast<int>(rng() % 20);
      for (int i = 0; i < count; ++i) {
        // The node's own cell is subtracted so that the probed position, not the offset, lands
        // near the edge: for x = 25 at cell 2000, a draw of -1 becomes -2001.
        points.push_back(static_cast<int32_t>(edge_biased(rng, MAP_MAX_X) - x * CELLS_PER_X_STEP));
        points.push_back(static_cast<int32_t>(edge_biased(rng, MAP_MAX_Y) - y * CELLS_PER_Y_STEP));
        points.push_back(static_cast<int32_t>(edge_biased(rng, MAP_MAX_T) - t * CELLS_PER_T_STEP));
      }
      return points;
    };
    const std::vector<int32_t> odata = path(), ndata = path();
    const auto no = static_cast<int32_t>(odata.size() / 3);
    const auto nn = static_cast<int32_t>(ndata.size() / 3);
    const bool reference =
        is_freeway_reference(map.words.get(), odata.data(), no, ndata.data(), nn, x, y, t);
    // The class is random because the verdict should not depend on it. ASSERT ends the run at the
    // first disagreement and names the case.
    ASSERT_EQ(search_form(index, odata, ndata, static_cast<uint16_t>(rng() % NUM_OF_V), x, y, t),
              reference)
        << "case " << n;
    ++(reference ? free : blocked);
  }
  // Both verdicts occur often enough for the comparison to mean something.
  EXPECT_GT(free, 200);
  EXPECT_GT(blocked, 200);
}

}  // namespace
