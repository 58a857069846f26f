// SPDX-License-Identifier: Apache-2.0
// The solid discs of the full test and the audit: which cells a disc covers (by the distance of
// each cell from its centre), the map's edges (nothing wraps into another row or layer), the
// margin, and the run-by-run painting against the cell-by-cell one.
#include "occupancy/solid_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace stplan::core;

namespace {

// Checks the painted obstacle map against hand-worked cells, lattice counts and a slower reference
// builder. Obstacles travel as one flat list of x, y, t triples into a builder, and the resulting
// map is then either asked cell by cell or compared whole. The band test takes the stepwise route
// instead: it prepares the layers once, paints single bands into them, and compares rows by
// content until the bands are painted in order, when the maps must be equal outright.
struct cell_case {
  std::string name;
  int32_t ox, oy, ot;  // the obstacle
  // Added to the radius of 13.017 cells. With 0.5 the limit is 13.517, squared about 182.7, so 3
  // cells aside in row 13 (9 + 169 = 178) is in, while 14 aside in the centre's row (196) is out.
  double margin;
  int64_t x, y, t;  // the cell
  bool occupied;
};

TEST(SolidMap, CellsOfADiscByTheirDistanceFromItsCentre) {
  const std::vector<cell_case> cases = {
      {"the centre", 1000, 50, 10, 0, 1000, 50, 10, true},
      {"13 cells aside on the centre's row", 1000, 50, 10, 0, 1013, 50, 10, true},
      {"the 14th cell, which the probe test's painter paints", 1000, 50, 10, 0, 1014, 50, 10,
       false},
      {"row 9, 9 cells aside", 1000, 50, 10, 0, 1009, 59, 10, true},
      {"row 9, 10 cells aside", 1000, 50, 10, 0, 1010, 41, 10, false},
      {"row 10, 8 cells aside", 1000, 50, 10, 0, 992, 60, 10, true},
      {"row 10, 9 cells aside", 1000, 50, 10, 0, 1009, 60, 10, false},
      {"row 13 below the centre", 1000, 50, 10, 0, 1000, 37, 10, true},
      {"row 13, 1 cell aside", 1000, 50, 10, 0, 1001, 63, 10, false},
      {"row 14", 1000, 50, 10, 0, 1000, 64, 10, false},
      {"the layer before", 1000, 50, 10, 0, 1000, 50, 9, false},
      {"the layer after", 1000, 50, 10, 0, 1000, 50, 11, false},
      {"layer 0", 30, 30, 0, 0, 30, 30, 0, true},
      {"layer 240", 30, 30, 240, 0, 30, 30, 240, true},
      {"margin 0.5: the 13.5th cell is still out", 1000, 50, 10, 0.5, 1014, 50, 10, false},
      {"margin 0.5: row 13, 3 cells aside", 1000, 50, 10, 0.5, 1003, 63, 10, true},
      {"margin 1: the 14th cell", 1000, 50, 10, 1, 1014, 50, 10, true},
      {"margin 4: 17 cells aside", 1000, 50, 10, 4, 1017, 50, 10, true},
      {"margin 4: 18 cells aside", 1000, 50, 10, 4, 1018, 50, 10, false},
      {"margin 4: row 12, 12 cells aside", 1000, 50, 10, 4, 988, 38, 10, true},
      {"at the right edge: column 2000", 1995, 50, 10, 0, 2000, 50, 10, true},
      {"at the right edge: nothing in column 0 of the next row", 1995, 50, 10, 0, 0, 51, 10,
       false},
      {"at the top edge: row 100", 1000, 95, 10, 0, 1000, 100, 10, true},
      {"at the top edge: nothing in row 0 of the next layer", 1000, 95, 10, 0, 1000, 0, 11,
       false},
      {"at the left edge: nothing at the end of the row before", 5, 50, 10, 0, 1999, 49, 10,
       false},
      {"a centre off the map covers the cells within reach", -10, 50, 10, 0, 0, 50, 10, true},
      {"a centre below the map", 1000, -13, 10, 0, 1000, 0, 10, true},
      {"a centre past the last layer paints nothing", 1000, 50, 241, 0, 1000, 50, 240, false},
  };
  for (const cell_case& c : cases) {
    const std::vector<int32_t> obstacles = {c.ox, c.oy, c.ot};
    solid_map_t fast, reference;
    ASSERT_TRUE(build_solid_map(obstacles, c.margin, fast));
    ASSERT_TRUE(build_solid_map_reference(obstacles, c.margin, reference));
    EXPECT_EQ(solid_cell_occupied(fast, c.x, c.y, c.t), c.occupied) << c.name;
    EXPECT_EQ(solid_cell_occupied(reference, c.x, c.y, c.t), c.occupied) << c.name;
    // disc_covers is given no layer, only positions in the plane, so the layer conditions are
    // joined to it here before the comparison with the table.
    EXPECT_EQ(disc_covers(c.ox, c.oy, c.x, c.y, c.margin) && c.ot == c.t && c.ot <= 240,
              c.occupied)
        << c.name;
  }
}

// The cells of layer t that are occupied, counted one by one.
int64_t cells_of_layer(const solid_map_t& map, int64_t t) {
  int64_t count = 0;
  // Both bounds are inclusive, so a full layer counts 101 rows of 2001 columns.
  for (int64_t y = 0; y <= MAP_MAX_Y; ++y) {
    for (int64_t x = 0; x <= MAP_MAX_X; ++x) count += solid_cell_occupied(map, x, y, t);
  }
  return count;
}

TEST(SolidMap, ADiscClearOfTheEdgesHoldsItsLatticeCount) {
  // The integer points within 13.017082 of the origin: 533 painted cells of the probe test's
  // disc become 529 here (rows 9 and 10 filled, the outer cells of the other rows cut).
  solid_map_t map;
  ASSERT_TRUE(build_solid_map({1000, 50, 10}, 0, map));
  int64_t expected = 0;
  // 14 squared is 196, beyond the radius, so offsets up to 14 either way take in the whole disc.
  for (int64_t dy = -14; dy <= 14; ++dy) {
    // Squared distances of cells are whole numbers, so comparing with 169 picks the same cells as
    // comparing with 169.44.
    for (int64_t dx = -14; dx <= 14; ++dx) expected += dx * dx + dy * dy <= 169;  // 13.017^2
  }
  EXPECT_EQ(cells_of_layer(map, 10), expected);
  // Counts cannot be negative, so a sum of 0 means that both neighbouring layers are empty.
  EXPECT_EQ(cells_of_layer(map, 9) + cells_of_layer(map, 11), 0);
  // Entry dy is the largest dx still inside: for dy = 5, 144 + 25 = 169 gives 12. The middle row
  // holds 27 cells and rows 1 to 13 hold 251 on each side, 529 in all.
  EXPECT_EQ(disc_half_widths(0), (std::vector<int32_t>{13, 12, 12, 12, 12, 12, 11, 10, 10, 9,
                                                       8, 6, 5, 0}));
}

TEST(SolidMap, RunsEqualTheCellByCellFormOnRandomDiscs) {
  std::mt19937 random(31);
  for (const double margin : {0.0, 0.5, 4.0, 37.25}) {
    // The ranges run past every edge of the map, so discs are clipped at the sides and some lie in
    // layers that do not exist. A centre at x = -40 misses the map at margin 0 but reaches it at
    // 37.25.
    std::uniform_int_distribution<int32_t> x(-40, 2040), y(-40, 140), t(-2, 242);
    std::vector<int32_t> obstacles;
    // A braced list is evaluated left to right, so the three draws always come in the order x, y,
    // t.
    for (int i = 0; i < 400; ++i) obstacles.insert(obstacles.end(), {x(random), y(random), t(random)});
    obstacles.push_back(7);  // an incomplete last triple is not one
    solid_map_t fast, reference;
    ASSERT_TRUE(build_solid_map(obstacles, margin, fast));
    ASSERT_TRUE(build_solid_map_reference(obstacles, margin, reference));
    ASSERT_EQ(fast.words.size(), reference.words.size()) << "margin " << margin;
    EXPECT_TRUE(fast == reference) << "margin " << margin;
  }
}

// The words of map row r (t * 101 + y), in word order.
std::vector<uint64_t> row_words(const solid_map_t& map, std::size_t r) {
  const solid_row_t row = map.rows[r];
  // A row stores one word for each bit set in present, so the bit count is the length of its run,
  // which starts at first.
  const auto n = static_cast<std::size_t>(__builtin_popcount(row.present));
  return {map.words.begin() + row.first, map.words.begin() + row.first + n};
}

TEST(SolidMap, BandsPaintedInAnyOrderHoldTheCellsOfTheWholeMap) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int32_t> x(-40, 2040), y(-40, 140), t(-2, 242);
  std::vector<int32_t> obstacles;
  for (int i = 0; i < 3000; ++i) obstacles.insert(obstacles.end(), {x(random), y(random), t(random)});
  obstacles.push_back(7);  // an incomplete last triple is not one
  for (const double margin : {0.0, 2.5, 60.0}) {
    solid_map_t whole;
    ASSERT_TRUE(build_solid_map_reference(obstacles, margin, whole));
    // A third of the bands in a random order, some of them twice; then every band.
    std::vector<std::pair<int32_t, int32_t>> bands;
    for (int32_t layer = 0; layer < SOLID_LAYERS; ++layer) {
      for (int32_t band = 0; band < SOLID_BANDS; ++band) {
        if ((layer + band) % 3 == 0) bands.emplace_back(layer, band);
      }
    }
    std::shuffle(bands.begin(), bands.end(), random);
    // Painting a band a second time must succeed and leave its rows as they were.
    bands.push_back(bands.front());
    solid_layers_t layers;
    ASSERT_TRUE(prepare_solid_layers(obstacles, margin, layers));
    for (const auto& [layer, band] : bands) ASSERT_TRUE(paint_solid_band(layers, layer, band));
    for (std::size_t r = 0; r < SOLID_LAYER_ROWS; ++r) {
      // Undoes r = t * 101 + y: row 1060 is layer 10, y = 50, and the remainder then picks the
      // band.
      const auto layer = static_cast<int32_t>(r / SOLID_ROWS);
      const auto band = static_cast<int32_t>(r % SOLID_ROWS / SOLID_BAND_ROWS);
      const bool painted = (layer + band) % 3 == 0;
      ASSERT_EQ(solid_band_painted(layers, layer, band), painted) << r;
      // An unpainted band must show no words even where the whole map has some, so painting one
      // band may not spill into others.
      ASSERT_EQ(layers.map.rows[r].present, painted ? whole.rows[r].present : 0u) << r;
      if (painted) {
        ASSERT_EQ(row_words(layers.map, r), row_words(whole, r)) << r;
      }
    }
    // Runs backwards through the layers and meets the bands painted above again, so new and
    // repeated painting are mixed.
    for (int32_t layer = SOLID_LAYERS - 1; layer >= 0; --layer) {
      for (int32_t band = 0; band < SOLID_BANDS; ++band)
        ASSERT_TRUE(paint_solid_band(layers, layer, band));
    }
    for (std::size_t r = 0; r < SOLID_LAYER_ROWS; ++r) {
      // Rows are compared by their words and not by first, since the place of a row's words may
      // depend on the painting order.
      ASSERT_EQ(layers.map.rows[r].present, whole.rows[r].present) << r;
      ASSERT_EQ(row_words(layers.map, r), row_words(whole, r)) << r;
    }
    // Painted in order, the bands make the whole map exactly.
    solid_layers_t in_order;
    ASSERT_TRUE(prepare_solid_layers(obstacles, margin, in_order));
    for (int32_t layer = 0; layer < SOLID_LAYERS; ++layer) {
      for (int32_t band = 0; band < SOLID_BANDS; ++band)
        ASSERT_TRUE(paint_solid_band(in_order, layer, band));
    }
    EXPECT_TRUE(in_order.map == whole) << "margin " << margin;
  }
}

TEST(SolidMap, AMarginWiderThanTheMapCoversEveryCellOfTheLayer) {
  solid_map_t map;
  // The square of 1e300 is beyond the range of a double, so this also covers a reach that must be
  // cut to the map's width.
  ASSERT_TRUE(build_solid_map({0, 0, 3}, 1e300, map));
  EXPECT_EQ(cells_of_layer(map, 3), int64_t{2001} * 101);
  // The margin widens a disc within its own layer only, however large it is.
  EXPECT_EQ(cells_of_layer(map, 4), 0);
}

}  // namespace
