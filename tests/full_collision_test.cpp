// SPDX-License-Identifier: Apache-2.0
// The full swept-path collision mode: every point of the new move's list, placed at the node,
// inside the map and on a free cell of the solid discs. Its forms held against each other on a
// table of cases and on random maps; small runs where the probe test and the full test part
// ways; and random scenarios where the fast and reference searches agree and every reported
// path, replayed against the discs by distance, sweeps free cells only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/path_report.h"
#include "run_helper.h"
#include "search_test_support.h"
#include "driver/pipeline.h"
#include "lattice/fixed_states.h"
#include "lattice/node_index.h"
#include "occupancy/disc_painter.h"
#include "occupancy/map_cells.h"
#include "occupancy/occupancy_index.h"
#include "occupancy/position_masks.h"
#include "occupancy/solid_map.h"
#include "occupancy/swept_positions.h"
#include "search/arriving_move.h"
#include "search/class_plan.h"
#include "search/reference_search.h"
#include "support/zeroed_array.h"

using namespace stplan::core;

namespace {

struct cell_t {
  int64_t x, y, t;
};
cell_t cell(int64_t x, int64_t y, int64_t t) { return {x, y, t}; }

// A map of the full test with the cells given occupied, made once they are all set.
struct bitmap {
  std::vector<int32_t> cells;
  solid_map_t made;
  void set(cell_t c) {
    cells.insert(cells.end(), {static_cast<int32_t>(c.x), static_cast<int32_t>(c.y),
                               static_cast<int32_t>(c.t)});
  }
  const solid_map_t& solid() {
    if (made.rows.empty()) {
      EXPECT_TRUE(solid_map_of_cells(cells, made));
    }
    return made;
  }
};

// The verdicts of the reference and of the fast form without and with the position masks.
struct full_verdicts {
  bool reference, indexed, with_masks;
};

full_verdicts full_forms(const solid_map_t& map, const position_masks_t& masks, const std::vector<int32_t>& points,
                         uint16_t x, uint16_t y, uint16_t t,
                         swept_positions_scratch_t* scratch = nullptr) {
  const auto n = static_cast<int32_t>(points.size() / 3);
  const swept_positions_t path = swept_positions_of(points.data(), n);
  // The positions by sorted keys are those of the hash, also with scratch kept from earlier
  // lists.
  EXPECT_EQ(path, swept_positions_of_reference(points.data(), n));
  if (scratch != nullptr) {
    EXPECT_EQ(swept_positions_of(points.data(), n, *scratch), path);
  }
  const bool with_masks = is_swept_path_free_indexed(map, path, x, y, t, nullptr, &masks);
  // The tile tried first changes the order of the work, never the verdict; a blocked path names
  // a tile entry that finds it blocked.
  for (const uint16_t hint : {0, 1, 2, 7, 65535}) {
    uint16_t first_tile = hint;
    EXPECT_EQ(is_swept_path_free_indexed(map, path, x, y, t, nullptr, &masks, &first_tile),
              with_masks);
    if (!with_masks && hint == 65535 && path.tile_count != 0 && first_tile != 65535) {
      EXPECT_LT(first_tile, path.tile_count);
    }
  }
  return {is_swept_path_free_reference(map, points.data(), n, x, y, t),
          is_swept_path_free_indexed(map, path, x, y, t), with_masks};
}

struct full_case {
  std::string name;
  std::vector<cell_t> occupied;
  std::vector<int32_t> points;
  uint16_t x, y, t;
  bool free;
};

TEST(FullCollisionForms, TableOfCasesAgreesInEveryForm) {
  // Node (x 2, y 1, t 3) sits at cells (160, 20, 24).
  const std::vector<full_case> cases = {
      {"no points", {cell(160, 20, 24)}, {}, 2, 1, 3, true},
      {"free cells", {cell(160, 20, 25)}, {0, 0, 0, 1, 0, 2}, 2, 1, 3, true},
      {"the first point", {cell(160, 20, 24)}, {0, 0, 0, 1, 0, 2}, 2, 1, 3, false},
      {"the second point", {cell(161, 20, 26)}, {0, 0, 0, 1, 0, 2}, 2, 1, 3, false},
      {"a point at a time far from the first",
       {cell(150, 30, 24 + 200)},
       {0, 0, 0, -10, 10, 200},
       2,
       1,
       3,
       false},
      {"times spanning more than 64 at one position",
       {cell(160, 20, 24 + 100)},
       {0, 0, 0, 0, 0, 50, 0, 0, 100},
       2,
       1,
       3,
       false},
      {"a point off the map to the left", {}, {0, 0, 0, -161, 0, 1}, 2, 1, 3, false},
      {"a point off the map below", {}, {0, 0, 0, 0, -21, 1}, 2, 1, 3, false},
      {"points farther apart than the map is wide", {}, {0, 0, 0, 5000, 0, 1}, 2, 1, 3, false},
      {"points farther apart than the map is high", {}, {0, 0, 0, 0, 9000, 1}, 2, 1, 3, false},
      {"points at the ends of the 32-bit range",
       {},
       {INT32_MIN, INT32_MIN, 0, INT32_MAX, INT32_MAX, 1},
       2,
       1,
       3,
       false},
      {"a time beyond 240", {}, {0, 0, 0, 0, 0, 217}, 2, 1, 3, false},
      {"time -1 is off the map", {}, {0, -1, -25}, 2, 5, 3, false},
      {"time -1 is off the map in row 100 too", {cell(161, 0, 0)}, {0, 0, -25}, 2, 5, 3, false},
      {"column 2000 is a cell of its own", {cell(2000, 20, 25)}, {0, 0, 0, 0, 0, 1}, 25, 1, 3,
       false},
      {"column 2000 does not read column 0 of the next row",
       {cell(0, 21, 25)},
       {0, 0, 0, 0, 0, 1},
       25,
       1,
       3,
       true},
      {"row 100 is a row of its own", {cell(160, 100, 25)}, {0, 0, 0, 0, 0, 1}, 2, 5, 3, false},
      {"row 100 does not read row 0 of the next layer",
       {cell(160, 0, 26)},
       {0, 0, 0, 0, 0, 1},
       2,
       5,
       3,
       true},
      {"(2000, 100, 240) is the last cell", {cell(2000, 100, 240)}, {0, 0, 216}, 25, 5, 3, false},
      {"(2000, 100, 240) free", {cell(0, 1, 240)}, {0, 0, 216}, 25, 5, 3, true},
  };
  for (const full_case& c : cases) {
    bitmap map;
    for (const cell_t& occupied : c.occupied) map.set(occupied);
    position_masks_t masks;
    ASSERT_TRUE(build_position_masks(map.solid(), masks));
    const full_verdicts v = full_forms(map.solid(), masks, c.points, c.x, c.y, c.t);
    EXPECT_EQ(v.reference, c.free) << c.name;
    EXPECT_EQ(v.indexed, c.free) << c.name;
    EXPECT_EQ(v.with_masks, c.free) << c.name;
  }
}

TEST(FullCollisionForms, MasksBandByBandInAnyOrderEqualThoseOfTheWholeMap) {
  std::mt19937 rng(78);
  bitmap map;
  for (int i = 0; i < 200000; ++i) map.set(cell(rng() % 2001, rng() % 101, rng() % 241));
  map.set(cell(2000, 100, 240));
  position_masks_t layered, whole;
  ASSERT_TRUE(build_position_masks_reference(map.solid(), whole));
  ASSERT_TRUE(prepare_position_masks(layered));
  std::vector<std::pair<int32_t, int32_t>> bands;
  for (int32_t t = 0; t <= MAP_MAX_T; ++t) {
    for (int32_t band = 0; band < SOLID_BANDS; ++band) bands.emplace_back(t, band);
  }
  std::shuffle(bands.begin(), bands.end(), rng);
  for (const auto& [t, band] : bands) ASSERT_TRUE(add_band_masks(map.solid(), t, band, layered));
  // The slots come in another order; each tile word's blocks are the same.
  for (std::size_t word = 0; word < 4 * MASK_TILES; ++word) {
    ASSERT_EQ(layered.tile_words[word], whole.tile_words[word]) << word;
    ASSERT_EQ(layered.block_slots[word] == 0, whole.block_slots[word] == 0) << word;
    for (std::size_t b = 0; b < TILE_BLOCKS; ++b) {
      ASSERT_EQ(layered.block_words[layered.block_slots[word] * TILE_BLOCKS + b],
                whole.block_words[whole.block_slots[word] * TILE_BLOCKS + b])
          << word << " " << b;
    }
  }
}

TEST(FullCollisionForms, MasksWordByWordEqualThoseCellByCell) {
  std::mt19937 rng(77);
  bitmap map;
  for (int i = 0; i < 300000; ++i) map.set(cell(rng() % 2001, rng() % 101, rng() % 241));
  // Runs of cells across tiles and rows, and the map's last column and row.
  for (int64_t x = 0; x <= 2000; x += 3) map.set(cell(x, 0, 5));
  for (int64_t x = 1990; x <= 2000; ++x) map.set(cell(x, 49, 7));
  for (int64_t x = 0; x <= 2000; x += 7) map.set(cell(x, 100, 9));
  map.set(cell(0, 0, 0));
  map.set(cell(2000, 100, 240));
  position_masks_t fast, reference;
  ASSERT_TRUE(build_position_masks(map.solid(), fast));
  ASSERT_TRUE(build_position_masks_reference(map.solid(), reference));
  EXPECT_EQ(fast.block_slots, reference.block_slots);
  EXPECT_EQ(fast.block_words, reference.block_words);
  const std::vector<uint64_t> fast_tiles(fast.tile_words.get(),
                                         fast.tile_words.get() + 4 * MASK_TILES);
  const std::vector<uint64_t> reference_tiles(reference.tile_words.get(),
                                              reference.tile_words.get() + 4 * MASK_TILES);
  EXPECT_EQ(fast_tiles, reference_tiles);
  // Each block's mask is the union of its own cells' occupied times, and nothing else's.
  for (std::size_t at = 0; at < MASK_TILES; ++at) {
    const int64_t row = static_cast<int64_t>(at / TILES_PER_ROW) * TILE_ROWS;
    const int64_t column = static_cast<int64_t>(at % TILES_PER_ROW) * TILE_WIDTH;
    for (int32_t y = 0; y < TILE_ROWS && row + y <= MAP_MAX_Y; ++y) {
      for (int32_t x = 0; x < TILE_WIDTH && column + x <= MAP_MAX_X; x += MASK_BLOCK_CELLS) {
        std::array<uint64_t, 4> expected{};
        for (int32_t c = x; c < x + MASK_BLOCK_CELLS && column + c <= MAP_MAX_X; ++c) {
          for (int64_t t = 0; t <= MAP_MAX_T; ++t) {
            if (solid_cell_occupied(map.solid(), column + c, row + y, t)) {
              expected[static_cast<std::size_t>((t + 1) / 64)] |= uint64_t{1} << ((t + 1) % 64);
            }
          }
        }
        const int32_t block = block_in_tile(swept_point_t::of(x, y, 0));
        for (std::size_t w = 0; w < 4; ++w) {
          const std::size_t slot = fast.block_slots[4 * at + w];
          ASSERT_EQ(fast.block_words[slot * TILE_BLOCKS + static_cast<std::size_t>(block)],
                    expected[w])
              << "tile " << at << " cell " << x << ", " << y << " word " << w;
        }
      }
    }
  }
}

TEST(FullCollisionForms, ExtentHoldsTheExtremesWhereverTheyLie) {
  // The extent is found four points at a time and the rest one by one: each point of lists of
  // 1 to 13 points in turn holds the lowest and the highest x, y and t.
  for (int32_t n = 1; n <= 13; ++n) {
    for (int32_t k = 0; k < n; ++k) {
      for (const int32_t sign : {-1, 1}) {
        std::vector<int32_t> points;
        for (int32_t i = 0; i < n; ++i) {
          const bool extreme = i == k;
          points.insert(points.end(), {extreme ? 100 + sign * 90 : 100 + i % 3,
                                       extreme ? 40 + sign * 30 : 40 - i % 2,
                                       extreme ? 50 + sign * 40 : 50 + i % 4});
        }
        const swept_positions_t path = swept_positions_of(points.data(), n);
        EXPECT_EQ(path, swept_positions_of_reference(points.data(), n)) << n << " " << k;
        const bool low = sign < 0;
        const bool high = sign > 0;
        EXPECT_EQ(path.low_x == 10, low) << n << " " << k;
        EXPECT_EQ(path.high_x == 190, high) << n << " " << k;
        EXPECT_EQ(path.low_y == 10, low) << n << " " << k;
        EXPECT_EQ(path.high_y == 70, high) << n << " " << k;
        EXPECT_EQ(path.first == 10, low) << n << " " << k;
        EXPECT_EQ(path.first + path.span == 90, high) << n << " " << k;
      }
    }
  }
}

TEST(FullCollisionForms, ExtentHoldsValuesBeyondSixteenBits) {
  // The extent of longer lists is found from values clamped to 16 bits: a point of lists of 8 to
  // 100 points in turn holds an extreme (on the map's scale, or at, next to or beyond a clamp) on
  // one axis at a time; the positions (extent included) are the reference's, which reads every
  // value whole.
  const std::vector<int32_t> extremes = {1900,  -1900,  32766,  32767,   32768,     -32767,
                                         -32768, -32769, 100000, -100000, INT32_MAX, INT32_MIN};
  for (const int32_t n : {8, 40, 63, 64, 65, 71, 72, 79, 100}) {
    for (int32_t k = 0; k < n; k += 3) {
      for (const int32_t extreme : extremes) {
        for (int axis = 0; axis < 3; ++axis) {
          std::vector<int32_t> points;
          for (int32_t i = 0; i < n; ++i) points.insert(points.end(), {100 + i % 5, 40 - i % 2, i});
          points[static_cast<std::size_t>(3 * k + axis)] = extreme;
          const swept_positions_t path = swept_positions_of(points.data(), n);
          ASSERT_EQ(path, swept_positions_of_reference(points.data(), n))
              << n << " " << k << " " << extreme << " " << axis;
          const int32_t low = axis == 0 ? path.low_x : axis == 1 ? path.low_y : path.first;
          const int64_t high = axis == 0   ? path.high_x
                               : axis == 1 ? path.high_y
                                           : path.first + path.span;
          EXPECT_EQ(extreme < 0 ? low : high, extreme) << n << " " << k << " " << axis;
        }
      }
    }
  }
}

TEST(FullCollisionForms, ListsAsWideAsTheMapComeOutAsTheReference) {
  // A list's cells are placed in their tiles from their offsets to the first column of its grid
  // of tiles, which starts up to 39 cells before the list: lists 2000 cells wide (the widest that
  // can lie on the map) and 2001 (too wide), from every kind of start, against the reference.
  for (const int32_t low : {-2000, -1999, -1961, -1960, -1001, -41, -40, -39, -1, 0, 1, 39}) {
    for (const int32_t width : {1999, 2000, 2001}) {
      const int32_t high = low + width;
      std::vector<int32_t> points;
      for (int32_t i = 0; i < 70; ++i) {
        const int32_t x = i == 0 ? low : i == 69 ? high : low + (i * 997) % (width + 1);
        points.insert(points.end(), {x, i % 4, i / 7});
      }
      const swept_positions_t path = swept_positions_of(points.data(), 70);
      ASSERT_EQ(path, swept_positions_of_reference(points.data(), 70)) << low << " " << width;
      EXPECT_EQ(path.words.empty(), width > 2000 || high > 2000) << low << " " << width;
    }
  }
}


TEST(FullCollisionForms, ScratchKeptFromLongerAndShorterListsGivesTheReference) {
  // One scratch over lists that grow and shrink in turn, some too wide to keep points: what a
  // longer list left in it never shows in a shorter one's points, tiles or counts.
  std::mt19937 rng(31);
  swept_positions_scratch_t scratch;
  for (const int32_t count : {300, 5, 120, 1, 650, 64, 0, 200, 63, 2, 650, 7}) {
    std::vector<int32_t> points;
    for (int32_t i = 0; i < count; ++i) {
      points.insert(points.end(), {static_cast<int32_t>(rng() % 400) - 200,
                                   static_cast<int32_t>(rng() % 60) - 20,
                                   static_cast<int32_t>(rng() % 200) + 3});
    }
    // 2001 cells wide: more than the map.
    const bool too_wide = count % 3 == 0 && count >= 2;
    if (too_wide) points[3] = points[0] + 2001;
    const swept_positions_t path = swept_positions_of(points.data(), count, scratch);
    ASSERT_EQ(path, swept_positions_of_reference(points.data(), count)) << count;
    EXPECT_EQ(path.words.empty(), too_wide || count == 0) << count;
    EXPECT_EQ(path.point_count(), too_wide ? 0u : static_cast<std::size_t>(count)) << count;
  }
}
TEST(FullCollisionForms, TilesComeInTheReferenceOrderWhateverTheListsOrder) {
  // A vehicle's footprint swept along a diagonal across many tiles, its points in time order,
  // in reverse, with neighbours swapped, and shuffled: the tiles' order is the reference's.
  std::vector<std::array<int32_t, 3>> points;
  for (int32_t t = 0; t <= 200; ++t) {
    for (const int32_t dx : {-20, 0, 20}) points.push_back({7 * t + dx, t / 3, t});
  }
  std::vector<std::vector<std::array<int32_t, 3>>> orders(4, points);
  std::reverse(orders[1].begin(), orders[1].end());
  for (std::size_t i = 0; i + 1 < orders[2].size(); i += 2)
    std::swap(orders[2][i], orders[2][i + 1]);
  std::mt19937 rng(7);
  std::shuffle(orders[3].begin(), orders[3].end(), rng);
  for (std::size_t o = 0; o < orders.size(); ++o) {
    std::vector<int32_t> flat;
    for (const std::array<int32_t, 3>& point : orders[o])
      flat.insert(flat.end(), point.begin(), point.end());
    const auto n = static_cast<int32_t>(orders[o].size());
    const swept_positions_t path = swept_positions_of(flat.data(), n);
    EXPECT_GT(path.tile_count, 30u) << o;
    EXPECT_EQ(path, swept_positions_of_reference(flat.data(), n)) << o;
  }
}

TEST(FullCollisionForms, TilesComeLatestFirst) {
  // Tile (0, 0) first reached at time 0, tile (1, 0) at 7 and tile (0, 1) at 7 again: the two
  // reached at 7 come first, by row, then column; each keeps its points in list order.
  const std::vector<int32_t> points = {0, 0, 0, 40, 0, 7, 0, 4, 7, 41, 0, 8, 1, 0, 9, 1, 5, 9};
  const swept_positions_t path = swept_positions_of(points.data(), 6);
  EXPECT_EQ(path, swept_positions_of_reference(points.data(), 6));
  ASSERT_EQ(path.tile_count, 3u);
  EXPECT_EQ(path.tile(0).tile(), 1);
  EXPECT_EQ(path.tile(1).tile(), TILES_PER_ROW);
  EXPECT_EQ(path.tile(2).tile(), 0);
  // Each point's cell within its tile, and its time.
  const std::vector<swept_point_t> sorted = {
      swept_point_t::of(0, 0, 7), swept_point_t::of(1, 0, 8), swept_point_t::of(0, 0, 7),
      swept_point_t::of(1, 1, 9), swept_point_t::of(0, 0, 0), swept_point_t::of(1, 0, 9)};
  ASSERT_EQ(path.point_count(), sorted.size());
  for (std::size_t p = 0; p < sorted.size(); ++p) EXPECT_EQ(path.point(p), sorted[p]) << p;
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(path.tile_begin(k), 2 * k) << k;
}

TEST(FullCollisionForms, TileEntriesHoldTheirTileOffsetTimesAndBegin) {
  // A tile entry keeps where its tile's mask bytes lie from the node's, which gives back the
  // tile and the offset (a multiple of 8), for the extremes a list on the map can have, beside
  // its times and where its points begin.
  const uint64_t times = (uint64_t{1} << swept_tile_t::TIME_WINDOW) - 1;
  for (const int32_t tile : {0, 1, -1, TILES_PER_ROW, -TILES_PER_ROW, 5151, -5151}) {
    for (const int32_t offset : {0, 8, 232, 240}) {
      for (const uint32_t begin : {0u, 1u, 65534u}) {
        const swept_tile_t entry = swept_tile_t::of(tile, offset, times, begin);
        const std::string what =
            std::to_string(tile) + " " + std::to_string(offset) + " " + std::to_string(begin);
        EXPECT_EQ(entry.tile(), tile) << what;
        EXPECT_EQ(entry.offset(), offset) << what;
        EXPECT_EQ(entry.times(), times) << what;
        EXPECT_EQ(entry.begin(), begin) << what;
        EXPECT_EQ(entry.mask_bytes(), int64_t{TILE_MASK_BYTES} * tile + offset / 8) << what;
      }
    }
  }
  // A tile whose times are 13 .. 57 (from the list's lowest, 0, in the next tile): its entries
  // begin at 8, covering times 8 .. 35, and at 32, and its 45 points at 0; then the next tile's.
  std::vector<int32_t> points;
  for (int32_t t = 13; t <= 57; ++t) points.insert(points.end(), {0, 0, t});
  points.insert(points.end(), {TILE_WIDTH, 0, 0});
  const auto n = static_cast<int32_t>(points.size() / 3);
  const swept_positions_t path = swept_positions_of(points.data(), n);
  EXPECT_EQ(path, swept_positions_of_reference(points.data(), n));
  ASSERT_EQ(path.tile_count, 3u);
  EXPECT_EQ(path.tile(0).offset(), 8);
  EXPECT_EQ(path.tile(0).times(), ((uint64_t{1} << 23) - 1) << 5);  // times 13 .. 35
  EXPECT_EQ(path.tile(1).offset(), 32);
  EXPECT_EQ(path.tile(1).times(), ((uint64_t{1} << 22) - 1) << 4);  // times 36 .. 57
  EXPECT_EQ(path.tile(2).offset(), 0);
  EXPECT_EQ(path.tile(2).times(), uint64_t{1});
  EXPECT_EQ(path.tile_begin(0), 0u);
  EXPECT_EQ(path.tile_begin(1), 0u);
  EXPECT_EQ(path.tile_begin(2), 45u);
  EXPECT_EQ(path.point_count(), 46u);
  // The header that a test reads in place of the list's record.
  const swept_header_t header = swept_words_t{path.test_words()}.header();
  EXPECT_EQ(header.first, 0);
  EXPECT_EQ(header.span, 57);
  EXPECT_EQ(header.tile_count, 3);
  EXPECT_EQ(header.point_count, 46);
  EXPECT_EQ(header.low_x, 0);
  EXPECT_EQ(header.high_x, TILE_WIDTH);
  EXPECT_EQ(header.low_y, 0);
  EXPECT_EQ(header.high_y, 0);
}

TEST(FullCollisionForms, ListsThatCanNeverLieOnTheMapKeepNoPoints) {
  // Wider than the map, beyond it from every node, or with times spanning more than its layers.
  const std::vector<std::vector<int32_t>> lists = {{0, 0, 0, 2001, 0, 1},
                                                   {-2001, 0, 0},
                                                   {0, 101, 0},
                                                   {0, -50, 0, 0, 51, 1},
                                                   {0, 0, 0, 0, 0, 242}};
  for (const std::vector<int32_t>& points : lists) {
    const auto n = static_cast<int32_t>(points.size() / 3);
    const swept_positions_t path = swept_positions_of(points.data(), n);
    EXPECT_EQ(path, swept_positions_of_reference(points.data(), n));
    EXPECT_TRUE(path.point_count() == 0 && path.tile_count == 0 && path.test_words() == nullptr);
    bitmap map;
    for (uint16_t x = 0; x < NUM_OF_X; x += 5) {
      for (uint16_t t = 0; t < NUM_OF_T; t += 6) {
        EXPECT_FALSE(is_swept_path_free_indexed(map.solid(), path, x, 2, t));
        EXPECT_FALSE(is_swept_path_free_reference(map.solid(), points.data(), n, x, 2, t));
      }
    }
  }
}

// The full test's class plans: a move is in the masks of a place when it stays on the lattice
// from there and its swept path lies on the map (a move without points, whenever it stays on the
// lattice), so that a move left out is one the test refuses; and a state leads on exactly when
// some move is in its masks.
TEST(FullCollisionPlans, MasksHoldTheMovesOnTheMapFromEachPlace) {
  std::mt19937 rng(5);
  move_tables_t moves;
  swept_path_tables_t paths;
  for (int v = 0; v < NUM_OF_V; ++v) {
    for (int i = 0; i < 70; ++i) {
      moves[v].push_back({static_cast<int8_t>(rng() % 4), static_cast<int8_t>(rng() % 5 - 1),
                          static_cast<int8_t>(rng() % 3 - 1), static_cast<int8_t>(rng() % 5)});
      point_list_t points;
      const int count = v == 4 ? 0 : static_cast<int>(rng() % 4);  // class 4: no points at all
      for (int k = 0; k < count; ++k) {
        points.insert(points.end(), {static_cast<int32_t>(rng() % 601) - 300,
                                     static_cast<int32_t>(rng() % 61) - 30,
                                     static_cast<int32_t>(rng() % 120) - 20});
      }
      paths[v].push_back(points);
    }
  }
  swept_summary_tables_t summaries;
  swept_positions_tables_t positions;
  ASSERT_TRUE(summarize_swept_paths(paths, summaries));
  ASSERT_TRUE(build_swept_positions(paths, positions));
  class_plans_t plans;
  ASSERT_TRUE(build_class_plans(moves, summaries, &positions, plans));
  bitmap map;
  int kept = 0, dropped = 0, off_map = 0;
  for (uint32_t state = 0; state < NUM_OF_STATES; state += 7) {
    uint16_t v = 0, y = 0, t = 0, x = 0, copy = 0;
    decode_index(state * NUM_OF_C, &v, &y, &t, &x, &copy);
    const class_plan_t& plan = plans[v];
    bool any = false;
    for (std::size_t i = 0; i < moves[v].size(); ++i) {
      const space_time_connection_t m = moves[v][i];
      const bool on_lattice = m.v_f < NUM_OF_V && x + m.dx >= 0 && x + m.dx < NUM_OF_X &&
                              y + m.dy >= 0 && y + m.dy < NUM_OF_Y && t + m.dt < NUM_OF_T;
      // On an empty map the full test refuses a move only for a point off the map.
      const bool expected =
          on_lattice && is_swept_path_free_indexed(map.solid(), positions[v][i], x, y, t);
      const std::size_t w = i / 64;
      const bool in_masks = (plan.from_x[x * plan.words + w] & plan.from_y[y * plan.words + w] &
                             plan.from_t[t * plan.words + w]) >>
                                (i % 64) &
                            1;
      // The masks may keep a move that the test refuses at time -1, never leave out one that
      // it passes.
      if (expected) {
        ASSERT_TRUE(in_masks) << "state " << state << " move " << i;
      }
      if (!on_lattice) {
        ASSERT_FALSE(in_masks) << "state " << state << " move " << i;
      }
      if (on_lattice && !in_masks) ++off_map;
      ++(in_masks ? kept : dropped);
      any = any || in_masks;
    }
    EXPECT_EQ(full_test_leads_on(plans, state), any) << "state " << state;
  }
  EXPECT_GT(kept, 1000);
  EXPECT_GT(off_map, 1000);
}

TEST(FullCollisionForms, AgreeOnRandomMapsAndSweptPaths) {
  std::mt19937 rng(4242);
  bitmap map;
  for (int i = 0; i < 400000; ++i) map.set(cell(rng() % 2001, rng() % 101, rng() % 241));
  map.set(cell(2000, 100, 240));
  position_masks_t masks;
  ASSERT_TRUE(build_position_masks(map.solid(), masks));
  auto near_edge = [&](int64_t high) {
    return rng() % 3 == 0 ? static_cast<int64_t>(rng() % 7) - 3 + (rng() % 2 == 0 ? 0 : high)
                          : static_cast<int64_t>(rng() % static_cast<uint32_t>(high + 1));
  };
  int free = 0, blocked = 0;
  swept_positions_scratch_t scratch;
  for (int n = 0; n < 20000; ++n) {
    const auto x = static_cast<uint16_t>(rng() % NUM_OF_X);
    const auto y = static_cast<uint16_t>(rng() % NUM_OF_Y);
    const auto t = static_cast<uint16_t>(rng() % NUM_OF_T);
    std::vector<int32_t> points;
    const int count = static_cast<int>(rng() % 12);
    // Points of a short run through one place, and now and then anywhere near an edge.
    const int64_t px = near_edge(MAP_MAX_X), py = near_edge(MAP_MAX_Y), pt = near_edge(MAP_MAX_T);
    for (int i = 0; i < count; ++i) {
      const bool anywhere = rng() % 4 == 0;
      points.push_back(static_cast<int32_t>((anywhere ? near_edge(MAP_MAX_X) : px + rng() % 3) -
                                            x * CELLS_PER_X_STEP));
      points.push_back(static_cast<int32_t>((anywhere ? near_edge(MAP_MAX_Y) : py + rng() % 2) -
                                            y * CELLS_PER_Y_STEP));
      points.push_back(static_cast<int32_t>((anywhere ? near_edge(MAP_MAX_T) : pt + rng() % 90) -
                                            t * CELLS_PER_T_STEP));
    }
    const full_verdicts v = full_forms(map.solid(), masks, points, x, y, t, &scratch);
    ASSERT_EQ(v.indexed, v.reference) << "case " << n;
    ASSERT_EQ(v.with_masks, v.reference) << "case " << n;
    ++(v.reference ? free : blocked);
  }
  EXPECT_GT(free, 2000);
  EXPECT_GT(blocked, 2000);
}

// ---- Whole runs in-process ------------------------------------------------------------------

struct scenario {
  std::string moves, velocities = "2\n4\n6\n8\n10\n", obstacles, swept_paths;
};

std::string points_text(const std::vector<int32_t>& points) {
  std::ostringstream text;
  text << points.size() / 3 << "\n";
  for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
    text << points[i] << ";" << points[i + 1] << ";" << points[i + 2] << "\n";
  }
  return text.str();
}

std::string obstacles_text(const std::vector<std::array<int32_t, 3>>& discs) {
  std::ostringstream text;
  text << "N:" << discs.size() << "\n";
  for (const auto& d : discs) text << d[0] << ";" << d[1] << ";" << d[2] << "\n";
  return text.str();
}

pipeline_result_t run_in_process(const scenario& s, collision_mode_t mode, double margin = 0) {
  const planner_inputs_t inputs{
      .moves = {.name = "moves.txt", .contents = s.moves},
      .velocities = {.name = "velocities.txt", .contents = s.velocities},
      .obstacles = {.name = "obstacles.txt", .contents = s.obstacles},
      .swept_paths = {.name = "collision_paths.txt", .contents = s.swept_paths},
  };
  pipeline_options_t options;
  options.collision = mode;
  options.margin = margin;
  options.keep_tables = true;
  options.keep_swept_points = true;
  options.kept_links = kept_links_t::every_node;
  FILE* sink = std::tmpfile();
  pipeline_result_t result = run_pipeline(inputs, options, sink, sink);
  std::fclose(sink);
  return result;
}

int arrivals_at(const pipeline_result_t& r, uint16_t v, uint16_t y, uint16_t t, uint16_t x) {
  return r.search.multiroad_graph_indecies[encode_index(v, y, t, x, 0) / NUM_OF_C];
}

// Class 0 holds the start's arriving move A = 2;1;0;0;0 (from the virtual predecessor) and
// B = 2;1;1;0;0; the start (x 1, y 1, t 2) sits at cells (80, 20, 16). B leads to (2, 2, 4).
// Every other class holds one move that nothing reaches.
scenario two_moves(const std::vector<int32_t>& a, const std::vector<int32_t>& b,
                   const std::vector<std::array<int32_t, 3>>& discs) {
  scenario s{.moves = "2;1;0;0;0\n2;1;1;0;0\n",
             .obstacles = obstacles_text(discs),
             .swept_paths = points_text(a) + points_text(b)};
  for (int v = 1; v < NUM_OF_V; ++v) {
    s.moves += "1;1;0;" + std::to_string(v) + ";" + std::to_string(v) + "\n";
    s.swept_paths += "0\n";
  }
  return s;
}

// A list of 20 points whose second point lies 40 cells from the first and whose last 15 lie far
// beyond: the probe test never looks at the second.
std::vector<int32_t> long_list() {
  std::vector<int32_t> points = {0, 0, 0, 40, 0, 1};
  for (int i = 2; i < 20; ++i) points.insert(points.end(), {300 + i, 0, i});
  return points;
}

struct mode_case {
  std::string name;
  scenario s;
  bool probes_reach, full_reach;  // whether B's target gets an arrival
};

TEST(FullCollisionMode, WhereTheProbeTestAndTheFullTestPartWays) {
  const std::vector<int32_t> short_a = {0, 0, 0, 60, 0, 1, -60, 0, 2};
  const std::vector<mode_case> cases = {
      {"a disc under the new move's second point: only the probe test passes",
       two_moves(long_list(), long_list(), {{120, 20, 17}}), true, false},
      {"a disc under the new move's first point: both refuse",
       two_moves(long_list(), long_list(), {{80, 20, 16}}), false, false},
      {"an arriving list of fewer than 15 points on a disc: only the full test passes",
       two_moves(short_a, {0, 0, 0, 2, 2, 1}, {{140, 20, 17}}), false, true},
      {"a point off the map: only the probe test passes",
       two_moves(long_list(), {0, 0, 0, -200, 0, 1}, {}), true, false},
      {"a point in column 2000 is not blocked by a disc in column 0 of the next row",
       two_moves(long_list(), {0, 0, 0, 1920, 0, 1}, {{0, 21, 17}}), true, true},
      {"a point in column 2000 under a disc there",
       two_moves(long_list(), {0, 0, 0, 1920, 0, 1}, {{2000, 20, 17}}), true, false},
      {"a point 10 rows from a disc's centre, on a row the painted map leaves empty",
       two_moves(long_list(), {0, 0, 0, 40, 0, 1}, {{120, 30, 17}}), true, false},
  };
  for (const mode_case& c : cases) {
    const pipeline_result_t probes = run_in_process(c.s, collision_mode_t::probes);
    const pipeline_result_t full = run_in_process(c.s, collision_mode_t::full);
    ASSERT_TRUE(probes.searched && full.searched) << c.name;
    EXPECT_EQ(arrivals_at(probes, 0, 2, 4, 2) > 0, c.probes_reach) << c.name;
    EXPECT_EQ(arrivals_at(full, 0, 2, 4, 2) > 0, c.full_reach) << c.name;
  }
}

// The bundled scenario's moves and swept paths with the given discs.
scenario bundled_with(const std::vector<std::array<int32_t, 3>>& discs) {
  const std::map<std::string, std::string> data = bundled_data();
  return {.moves = data.at("moves.txt"),
          .velocities = data.at("velocities.txt"),
          .obstacles = obstacles_text(discs),
          .swept_paths = data.at("collision_paths.txt")};
}

// The arrivals of a run in lattice lane y, by state.
std::vector<int> lane_arrivals(const pipeline_result_t& r, uint16_t y) {
  std::vector<int> counts;
  for (uint16_t v = 0; v < NUM_OF_V; ++v) {
    for (uint16_t t = 0; t < NUM_OF_T; ++t) {
      for (uint16_t x = 0; x < NUM_OF_X; ++x) counts.push_back(arrivals_at(r, v, y, t, x));
    }
  }
  return counts;
}

TEST(FullCollisionMode, AVehicleInTheTopLaneLeavesTheBottomLaneFree) {
  // A vehicle parked in lane 5 (y 100) from x 400 to 1200: its discs' top rows are the painted
  // map's row 0 of the next layer, which the probe test reads in lane 0.
  std::vector<std::array<int32_t, 3>> parked;
  for (int32_t t = 0; t <= 240; ++t) {
    for (int32_t x = 400; x <= 1200; x += 20) parked.push_back({x, 100, t});
  }
  const scenario empty = bundled_with({}), top = bundled_with(parked);
  for (const double margin : {0.0, 4.0}) {
    const pipeline_result_t free = run_in_process(empty, collision_mode_t::full, margin);
    const pipeline_result_t full = run_in_process(top, collision_mode_t::full, margin);
    ASSERT_TRUE(free.searched && full.searched);
    EXPECT_EQ(lane_arrivals(full, 0), lane_arrivals(free, 0)) << "margin " << margin;
    EXPECT_NE(lane_arrivals(full, 5), lane_arrivals(free, 5)) << "margin " << margin;
  }
  const pipeline_result_t probes_free = run_in_process(empty, collision_mode_t::probes);
  const pipeline_result_t probes = run_in_process(top, collision_mode_t::probes);
  EXPECT_NE(lane_arrivals(probes, 0), lane_arrivals(probes_free, 0));
}

// A random scenario: a few moves a class (the start's arriving move among them) with swept paths
// along the move, and discs anywhere.
scenario random_scenario(std::mt19937& rng) {
  std::ostringstream moves;
  std::string paths;
  for (int v = 0; v < NUM_OF_V; ++v) {
    const int count = 2 + static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) {
      int dt = 1 + static_cast<int>(rng() % 3), dx = static_cast<int>(rng() % 4),
          dy = static_cast<int>(rng() % 3) - 1, vf = static_cast<int>(rng() % NUM_OF_V);
      if (v == 0 && i == 0) dt = 2, dx = 1, dy = 0, vf = 0;
      moves << dt << ";" << dx << ";" << dy << ";" << v << ";" << vf << "\n";
      std::vector<int32_t> points;
      const int n = static_cast<int>(rng() % 24);
      for (int k = 0; k < n; ++k) {
        const int32_t step = n > 1 ? k * 8 * dt / (n - 1) : 0;
        points.insert(
            points.end(),
            {step * dx * 10 + static_cast<int32_t>(rng() % 7) - 3,
             step * dy * 20 / 8 / std::max(dt, 1) + static_cast<int32_t>(rng() % 3) - 1, step});
      }
      paths += points_text(points);
    }
  }
  std::vector<std::array<int32_t, 3>> discs;
  const int count = static_cast<int>(rng() % 300);
  for (int i = 0; i < count; ++i) {
    discs.push_back({static_cast<int32_t>(rng() % 2001), static_cast<int32_t>(rng() % 101),
                     static_cast<int32_t>(rng() % 241)});
  }
  return {.moves = moves.str(), .obstacles = obstacles_text(discs), .swept_paths = paths};
}

// The reference search in full mode over the run's own tables, on the solid discs.
void reference_full(const pipeline_result_t& run, const solid_map_t& map, search_tables_t& tables) {
  frontier_ptr frontier(binary_heap_new(BINARY_HEAP_TYPE_MIN, compint));
  seed_default_start(tables, frontier.get());
  if (::testing::Test::HasFatalFailure()) return;
  search_stats_t stats;
  FILE* sink = std::tmpfile();
  EXPECT_TRUE(search_reference(run.moves, run.swept, nullptr, collision_mode_t::full,
                               frontier.get(), tables, sink, sink, stats, &map));
  std::fclose(sink);
}

// Whether a point lies within radius of some obstacle of its own layer, by distance alone.
bool within_a_disc(const std::vector<int32_t>& obstacles, int64_t x, int64_t y, int64_t t,
                   double radius) {
  for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
    if (obstacles[i + 2] != t) continue;
    const double dx = static_cast<double>(x - obstacles[i]);
    const double dy = static_cast<double>(y - obstacles[i + 1]);
    if (std::sqrt(dx * dx + dy * dy) <= radius) return true;
  }
  return false;
}

// An independent replay of one step: some move of the predecessor's class that makes it has
// every swept point, placed at the predecessor, inside the map and farther than radius from
// every obstacle of the point's layer.
bool step_sweeps_free_cells(const pipeline_result_t& run, double radius, uint32_t from,
                            uint32_t to) {
  uint16_t v = 0, y = 0, t = 0, x = 0, c = 0, v2 = 0, y2 = 0, t2 = 0, x2 = 0, c2 = 0;
  decode_index(from, &v, &y, &t, &x, &c);
  decode_index(to, &v2, &y2, &t2, &x2, &c2);
  for (std::size_t i = 0; i < run.moves[v].size(); ++i) {
    const space_time_connection_t m = run.moves[v][i];
    if (m.dt != t2 - t || m.dx != x2 - x || m.dy != y2 - y || m.v_f != v2) continue;
    const point_list_t& points = run.swept[v][i];
    bool free = true;
    for (std::size_t k = 0; k + 2 < points.size() && free; k += 3) {
      const int64_t px = int64_t{x} * 80 + points[k], py = int64_t{y} * 20 + points[k + 1],
                    pt = int64_t{t} * 8 + points[k + 2];
      free = px >= 0 && px <= 2000 && py >= 0 && py <= 100 && pt >= 0 && pt <= 240 &&
             !within_a_disc(run.obstacles, px, py, pt, radius);
    }
    if (free) return true;
  }
  return false;
}

// Whether any step of a run's reported path sweeps a point of a disc of the radius.
bool path_collides(const pipeline_result_t& run, double radius) {
  for (std::size_t k = 0; k + 1 < run.path.size(); ++k) {
    if (!step_sweeps_free_cells(run, radius, run.path[k + 1], run.path[k])) return true;
  }
  return false;
}

TEST(FullCollisionMode, FastAndReferenceAgreeAndEveryReportedStepIsFree) {
  std::mt19937 rng(99);
  int paths = 0, blocked_somewhere = 0, colliding_probe_paths = 0;
  for (int n = 0; n < 48; ++n) {
    const double margin = std::array<double, 4>{0, 0.5, 4, 0}[static_cast<std::size_t>(n % 4)];
    const scenario s = random_scenario(rng);
    const pipeline_result_t fast = run_in_process(s, collision_mode_t::full, margin);
    ASSERT_TRUE(fast.searched) << "scenario " << n;
    solid_map_t map;
    ASSERT_TRUE(build_solid_map_reference(fast.obstacles, margin, map));
    search_tables_t reference;
    reference_full(fast, map, reference);
    ASSERT_TRUE(std::equal(reference.graph_mapping.get(),
                           reference.graph_mapping.get() + SIZE_OF_GRAPH,
                           fast.search.graph_mapping.get()))
        << "scenario " << n;
    ASSERT_TRUE(std::equal(reference.multiroad_graph_indecies.get(),
                           reference.multiroad_graph_indecies.get() + NUM_OF_STATES,
                           fast.search.multiroad_graph_indecies.get()))
        << "scenario " << n;
    // The path as reported, goal first, is clear of every disc widened by the margin.
    ASSERT_FALSE(path_collides(fast, 13.017082 + margin)) << "scenario " << n;
    paths += !fast.path.empty();
    const pipeline_result_t probes = run_in_process(s, collision_mode_t::probes);
    blocked_somewhere += probes.arrivals != fast.arrivals;
    // The replay finds what the probe test misses.
    colliding_probe_paths += path_collides(probes, 13.017082);
  }
  // The scenarios reach the goal often, the two tests part ways on many of them, and the
  // replay catches paths of the probe test that sweep occupied cells.
  EXPECT_GT(paths, 0);
  EXPECT_GT(blocked_somewhere, 5);
  EXPECT_GT(colliding_probe_paths, 0);
}

}  // namespace
