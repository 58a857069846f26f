// SPDX-License-Identifier: Apache-2.0
// The fast forms against their references: the indexed and the deduplicating collision tests
// against the probe-by-probe one on random maps and swept paths, the record reader against the C
// library's formatted input on random texts, and whole runs of the planner against its
// reference build on generated scenarios, which must print the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/pipeline.h"
#include "lattice/node_index.h"
#include "input/text_scanner.h"
#include "occupancy/collision_test.h"
#include "occupancy/disc_painter.h"
#include "occupancy/map_cells.h"
#include "occupancy/occupancy_index.h"
#include "occupancy/probe_times.h"
#include "occupancy/swept_summary.h"
#include "run_helper.h"
#include "search_test_support.h"
#include "search/reference_search.h"
#include "support/memory_stream.h"

using namespace stplan::core;

namespace {

// ---- Collision test ------------------------------------------------------------------------

struct bitmap {
  std::unique_ptr<uint64_t[]> words{new uint64_t[MAP_WORDS]()};
  void set(int64_t cell) { write_bit(words.get(), static_cast<uint64_t>(cell)); }
};

// A coordinate that often lies on or just beside the map's edges (where the shared cells and
// the refusals are), otherwise anywhere inside.
int64_t edge_biased(std::mt19937& rng, int64_t high) {
  const int64_t edges[] = {-2, -1, 0, 1, high - 1, high, high + 1};
  if (rng() % 3 == 0) return edges[rng() % 7];
  return static_cast<int64_t>(rng() % static_cast<uint32_t>(high + 1));
}

// A map with a fraction of random cells set, denser in column 0, row 0 and layer 0 (which the
// shared column 2000, row 100 and time -1 read), and the last cell 48202000 set.
bitmap random_map(std::mt19937& rng, uint32_t per_million) {
  bitmap map;
  const int64_t last_cell =
      MAP_MAX_X + MAP_ROW_STRIDE * MAP_MAX_Y + int64_t{MAP_LAYER_STRIDE} * MAP_MAX_T;  // 48202000
  for (int64_t cell = 0; cell <= last_cell; cell += 1 + rng() % (2000000 / per_million)) {
    map.set(cell);
  }
  for (int i = 0; i < 40000; ++i) {
    const int64_t x = rng() % 2000, y = rng() % 100, t = rng() % 241;
    map.set(y * MAP_ROW_STRIDE + t * MAP_LAYER_STRIDE);  // column 0
    map.set(x + t * MAP_LAYER_STRIDE);                   // row 0
    map.set(x + y * MAP_ROW_STRIDE);                     // layer 0
  }
  map.set(last_cell);
  return map;
}

// A swept path of 0..20 points (short lists included) whose points, placed at the node, fall on
// or beside the map's edges often enough.
std::vector<int32_t> random_path(std::mt19937& rng, int64_t X, int64_t Y, int64_t T) {
  const int points = static_cast<int>(rng() % 21);
  std::vector<int32_t> path;
  for (int i = 0; i < points; ++i) {
    path.push_back(static_cast<int32_t>(edge_biased(rng, MAP_MAX_X) - X));
    path.push_back(static_cast<int32_t>(edge_biased(rng, MAP_MAX_Y) - Y));
    path.push_back(static_cast<int32_t>(edge_biased(rng, MAP_MAX_T) - T));
  }
  // Now and then a time span that no move can have on the map, or values far outside it.
  if (points > 1 && rng() % 25 == 0) path[5] = path[2] + static_cast<int32_t>(240 + rng() % 4);
  if (points > 0 && rng() % 50 == 0) path[rng() % path.size()] = INT32_MIN + 5;
  return path;
}

struct collision_verdicts {
  bool reference, bitmap, indexed;
};

collision_verdicts all_forms(const uint64_t* map, const occupancy_index_t& index,
                             const std::vector<int32_t>& odata, const std::vector<int32_t>& ndata,
                             uint16_t x, uint16_t y, uint16_t t) {
  const auto no = static_cast<int32_t>(odata.size() / 3);
  const auto nn = static_cast<int32_t>(ndata.size() / 3);
  const time_mask_t arriving = arriving_blocked_times(index, odata.data(), no, x, y);
  const probe_times_t times = probe_times_of(ndata.data(), nn);
  return {is_freeway_reference(map, odata.data(), no, ndata.data(), nn, x, y, t),
          is_freeway(map, odata.data(), no, ndata.data(), nn, x, y, t),
          is_freeway_indexed(index, arriving, times, ndata.data(), x, y, t)};
}

TEST(CollisionForms, AgreeOnRandomMapsAndSweptPaths) {
  std::mt19937 rng(2024);
  for (uint32_t per_million : {300u, 3000u}) {
    const bitmap map = random_map(rng, per_million);
    occupancy_index_t index;
    ASSERT_TRUE(build_occupancy_index(map.words.get(), index));
    int free = 0, blocked = 0;
    for (int n = 0; n < 20000; ++n) {
      // Lattice offsets, and now and then offsets beyond the lattice (their cell offsets wrap).
      const auto x = static_cast<uint16_t>(rng() % 50 == 0 ? rng() : rng() % NUM_OF_X);
      const auto y = static_cast<uint16_t>(rng() % 50 == 0 ? rng() : rng() % NUM_OF_Y);
      const auto t = static_cast<uint16_t>(rng() % 50 == 0 ? rng() : rng() % NUM_OF_T);
      const int64_t X = static_cast<uint16_t>(x * CELLS_PER_X_STEP);
      const int64_t Y = static_cast<uint16_t>(y * CELLS_PER_Y_STEP);
      const int64_t T = static_cast<uint16_t>(t * CELLS_PER_T_STEP);
      const std::vector<int32_t> odata = random_path(rng, X, Y, T);
      const std::vector<int32_t> ndata = random_path(rng, X, Y, T);
      const collision_verdicts v = all_forms(map.words.get(), index, odata, ndata, x, y, t);
      ASSERT_EQ(v.bitmap, v.reference) << "case " << n;
      ASSERT_EQ(v.indexed, v.reference) << "case " << n;
      ++(v.reference ? free : blocked);
    }
    // Both verdicts occur often, so the comparison means something.
    EXPECT_GT(free, 1000) << per_million;
    EXPECT_GT(blocked, 1000) << per_million;
  }
}

// The index's mask of a position, time by time, against the map read cell by cell: positions
// anywhere, in the shared column and row among them, on sparse, dense and one-cell maps.
TEST(OccupancyIndex, MasksMatchTheMapAtEveryPositionAndTime) {
  std::mt19937 rng(77);
  std::vector<bitmap> maps;
  maps.push_back(random_map(rng, 300));
  maps.push_back(random_map(rng, 30000));
  maps.emplace_back();
  maps.back().set(48202000);
  maps.emplace_back();  // empty
  for (std::size_t m = 0; m < maps.size(); ++m) {
    // The one-bit reader on an index of its own, so that it makes the groups it reads.
    occupancy_index_t index, bits_index;
    ASSERT_TRUE(build_occupancy_index(maps[m].words.get(), index));
    ASSERT_TRUE(build_occupancy_index(maps[m].words.get(), bits_index));
    for (int n = 0; n < 3000; ++n) {
      const int64_t x = edge_biased(rng, MAP_MAX_X), y = edge_biased(rng, MAP_MAX_Y);
      const bool on_map = x >= 0 && x <= MAP_MAX_X && y >= 0 && y <= MAP_MAX_Y;
      const int64_t position = x + int64_t{MAP_ROW_STRIDE} * y;
      const time_mask_t mask = blocked_times(index, x, y);
      for (int32_t p = -1; p <= MAP_MAX_T; ++p) {
        const int32_t cell = encode_mapdata_wide(x, y, p);
        const bool blocked = cell < 0 || get_bit(maps[m].words.get(), static_cast<uint64_t>(cell));
        const bool in_mask = (mask.word[(p + 1) / 64] >> ((p + 1) % 64) & 1) != 0;
        ASSERT_EQ(in_mask, blocked) << "map " << m << " x " << x << " y " << y << " t " << p;
        if (on_map) {
          ASSERT_EQ(is_blocked_at(bits_index, position, static_cast<uint32_t>(p + 1)), blocked)
              << "map " << m << " x " << x << " y " << y << " t " << p;
        }
      }
      if (on_map) {
        EXPECT_FALSE(is_blocked_at(bits_index, position, 255));
      }
    }
  }
}

// The union of an arriving move's positions, which reads the positions of one column together,
// against the union of their masks one by one: paths of up to 20 points (the last 15 count)
// that bunch up in a few columns, at lattice offsets near the map's edges and its shared cells.
TEST(OccupancyIndex, ArrivingUnionIsTheUnionOfItsPositionsMasks) {
  std::mt19937 rng(91);
  std::vector<bitmap> maps;
  maps.push_back(random_map(rng, 300));    // short columns, read straight
  maps.push_back(random_map(rng, 30000));  // long columns, read through their masks
  for (std::size_t m = 0; m < maps.size(); ++m) {
    occupancy_index_t index;
    ASSERT_TRUE(build_occupancy_index(maps[m].words.get(), index));
    for (int n = 0; n < 3000; ++n) {
      const auto x = static_cast<uint16_t>(edge_biased(rng, NUM_OF_X - 1));
      const auto y = static_cast<uint16_t>(edge_biased(rng, NUM_OF_Y - 1));
      const int32_t count = static_cast<int32_t>(rng() % 21);
      std::vector<int32_t> points;
      int32_t px = static_cast<int32_t>(rng() % 161) - 80,
              py = static_cast<int32_t>(rng() % 41) - 20;
      for (int32_t k = 0; k < count; ++k) {
        px += static_cast<int32_t>(rng() % 9) - 2;
        py += rng() % 6 == 0 ? static_cast<int32_t>(rng() % 3) - 1 : 0;
        points.insert(points.end(), {px, py, k});
      }
      time_mask_t expected{};
      const int64_t X = x * CELLS_PER_X_STEP, Y = y * CELLS_PER_Y_STEP;
      for (int32_t k = std::max(count - ARRIVING_PROBE_POINTS, 0); k < count; ++k) {
        const time_mask_t one = blocked_times(index, X + points[3 * k], Y + points[3 * k + 1]);
        for (int w = 0; w < 4; ++w) expected.word[w] |= one.word[w];
      }
      uint64_t probes = 0;
      ASSERT_EQ(arriving_blocked_times(index, points.data(), count, x, y, &probes), expected)
          << "map " << m << " case " << n;
      EXPECT_EQ(probes, static_cast<uint64_t>(std::min(count, ARRIVING_PROBE_POINTS)));
    }
  }
}

// The probe times of a list against their reference, on lists in time order (as the generator
// writes them), out of order, with a time far off, with spans about the widest a mask holds,
// and of one point or none.
TEST(ProbeTimes, SameAsTheReferenceOnRandomLists) {
  std::mt19937 rng(333);
  for (int n = 0; n < 20000; ++n) {
    const auto count = static_cast<int32_t>(n % 7 == 0 ? rng() % 3 : rng() % 400);
    const int kind = static_cast<int>(rng() % 4);
    const int32_t step = static_cast<int32_t>(rng() % 3);
    int32_t t = static_cast<int32_t>(rng() % 200) - 100;
    std::vector<int32_t> points;
    for (int32_t i = 0; i < count; ++i) {
      if (kind == 0 || rng() % 8 != 0) t += step * static_cast<int32_t>(rng() % 2);
      if (kind == 1) t = static_cast<int32_t>(rng() % 243);              // any order
      if (kind == 2 && rng() % 50 == 0) t = static_cast<int32_t>(rng());  // far off
      if (kind == 3 && rng() % 30 == 0) t -= static_cast<int32_t>(rng() % 3);
      points.insert(points.end(), {static_cast<int32_t>(rng() % 100), 0, t});
    }
    ASSERT_EQ(probe_times_of(points.data(), count), probe_times_of_reference(points.data(), count))
        << "case " << n;
  }
}

// Lists at the edges of the one-pass form: the first time the smallest or not, spans at and just
// past the widest a mask holds, and times at the ends of 32 bits, whose differences overflow it.
TEST(ProbeTimes, SameAsTheReferenceAtTheEdgesOfTheOnePassForm) {
  const std::vector<std::vector<int32_t>> lists = {
      {7},
      {0, 241},
      {0, 242},
      {241, 0},
      {0, 241, 0, 120},
      {5, 4, 6},
      {3, 3, 3},
      {0, 63, 64, 127, 128, 191, 192, 241},
      {200, 10, 100},
      {INT32_MIN, INT32_MAX},
      {INT32_MAX, INT32_MIN},
      {INT32_MIN, INT32_MIN + 241},
      {INT32_MAX - 241, INT32_MAX},
      {-1, INT32_MAX},
  };
  for (const std::vector<int32_t>& times : lists) {
    std::vector<int32_t> points;
    for (const int32_t t : times) points.insert(points.end(), {1, 2, t});
    const auto count = static_cast<int32_t>(times.size());
    EXPECT_EQ(probe_times_of(points.data(), count),
              probe_times_of_reference(points.data(), count))
        << "first time " << times.front() << ", " << count << " points";
  }
}

// ---- Obstacle painter ----------------------------------------------------------------------

// A centre coordinate: often on, beside or just beyond an edge of the map (so that discs are cut
// there, wrap into the shared column and row, or miss the map), sometimes far outside it.
int32_t painter_coordinate(std::mt19937& rng, int32_t high) {
  switch (rng() % 5) {
    case 0:
      return static_cast<int32_t>(rng() % 31) - 15;
    case 1:
      return high + static_cast<int32_t>(rng() % 31) - 15;
    case 2:
      return rng() % 2 == 0 ? INT32_MIN + static_cast<int32_t>(rng() % 20)
                            : INT32_MAX - static_cast<int32_t>(rng() % 20);
    default:
      return static_cast<int32_t>(rng() % static_cast<uint32_t>(high + 1));
  }
}

// A disc's time layer: now and then just before the map's first layer, else a coordinate.
int32_t painter_time(std::mt19937& rng) {
  return rng() % 4 == 0 ? static_cast<int32_t>(rng() % 5) - 3 : painter_coordinate(rng, MAP_MAX_T);
}

// count discs as x, y, t triples of painter coordinates.
std::vector<int32_t> painter_discs(std::mt19937& rng, int count) {
  std::vector<int32_t> obstacles;
  for (int i = 0; i < count; ++i) {
    obstacles.push_back(painter_coordinate(rng, MAP_MAX_X));
    obstacles.push_back(painter_coordinate(rng, MAP_MAX_Y));
    obstacles.push_back(painter_time(rng));
  }
  return obstacles;
}

TEST(PainterForms, RowSpansSetTheCellsOfTheCellByCellPainter) {
  std::mt19937 rng(404);
  for (const float radius : {OBSTACLE_RADIUS, 0.05f, 0.5f, 1.5f, 3.0f, 12.0f}) {
    std::vector<int32_t> outline;
    const int32_t size = draw_circle(radius, outline);
    ASSERT_GT(size, 0);
    bitmap fast;
    bitmap reference;
    for (int i = 0; i < 300; ++i) {
      const int32_t x = painter_coordinate(rng, MAP_MAX_X);
      const int32_t y = painter_coordinate(rng, MAP_MAX_Y);
      const int32_t t = painter_time(rng);
      write_obstacle(fast.words.get(), x, y, t, outline.data(), size);
      write_obstacle_reference(reference.words.get(), x, y, t, outline.data(), size);
    }
    // Outlines of other sizes than their capacity, the empty one included.
    for (int32_t part = 0; part <= size; ++part) {
      write_obstacle(fast.words.get(), 1000, 50, 7, outline.data(), part);
      write_obstacle_reference(reference.words.get(), 1000, 50, 7, outline.data(), part);
    }
    ASSERT_TRUE(std::equal(fast.words.get(), fast.words.get() + MAP_WORDS, reference.words.get()))
        << "radius " << radius;
  }
}

// The index made straight from the discs holds what the index of the painted map holds, at
// every position, with few discs (their words gathered) and with many (a map painted inside).
TEST(PainterForms, IndexOfTheDiscsEqualsTheIndexOfThePaintedMap) {
  std::mt19937 rng(405);
  for (const float radius : {OBSTACLE_RADIUS, 0.05f, 3.0f}) {
    std::vector<int32_t> outline;
    const int32_t size = draw_circle(radius, outline);
    ASSERT_GT(size, 0);
    for (const int discs : {0, 1, 300, 6000, 9000}) {
      std::vector<int32_t> obstacles = painter_discs(rng, discs);
      obstacles.push_back(7);  // an incomplete triple is not a disc
      bitmap map;
      paint_obstacles(map.words.get(), obstacles, outline.data(), size);
      occupancy_index_t painted, direct;
      ASSERT_TRUE(build_occupancy_index(map.words.get(), painted));
      ASSERT_TRUE(build_occupancy_index_of_obstacles(obstacles, outline.data(), size, direct));
      int occupied = 0;
      for (int64_t y = 0; y <= MAP_MAX_Y; ++y) {
        for (int64_t x = 0; x <= MAP_MAX_X; ++x) {
          const time_mask_t a = blocked_times(painted, x, y), b = blocked_times(direct, x, y);
          ASSERT_EQ(a.word, b.word)
              << "radius " << radius << ", " << discs << " discs, x " << x << ", y " << y;
          occupied += a.word != time_mask_t{{1, 0, 0, 0}}.word ? 1 : 0;
        }
      }
      if (discs > 1) {
        EXPECT_GT(occupied, 0) << radius << ", " << discs;
      }
    }
    // An empty outline paints nothing.
    occupancy_index_t none;
    ASSERT_TRUE(build_occupancy_index_of_obstacles({1000, 50, 7}, outline.data(), 0, none));
    EXPECT_EQ(blocked_times(none, 1000, 50).word, (time_mask_t{{1, 0, 0, 0}}.word));
  }
}

// The two forms of the index of the discs, the words gathered by column and the discs sorted by
// place, hold the same map: every position's mask, a bit at a time at random places, the union
// of an arriving move's positions, and the words the full test's masks are made from (each
// place's cells, whatever the order or the parts the words come in). Disc counts on both sides
// of the chosen form's thresholds, with discs cut by the map's edges, and the chosen form the
// same again.
TEST(IndexForms, GatheredWordsAndPlacedDiscsHoldTheSameMap) {
  std::mt19937 rng(611);
  for (const float radius : {OBSTACLE_RADIUS, 0.05f, 3.5f}) {
    std::vector<int32_t> outline;
    const int32_t size = draw_circle(radius, outline);
    ASSERT_GT(size, 0);
    for (const int discs : {0, 1, 700, 15000}) {
      std::vector<int32_t> obstacles = painter_discs(rng, discs);
      const std::string label = "radius " + std::to_string(radius) + ", " +
                                std::to_string(discs) + " discs";
      occupancy_index_t words, placed, chosen, bits_words, bits_placed;
      for (auto [index, form] : {std::pair{&words, disc_index_form_t::words},
                                 {&placed, disc_index_form_t::discs_by_place},
                                 {&chosen, disc_index_form_t::chosen},
                                 {&bits_words, disc_index_form_t::words},
                                 {&bits_placed, disc_index_form_t::discs_by_place}}) {
        ASSERT_TRUE(
            build_occupancy_index_of_obstacles(obstacles, outline.data(), size, *index, form));
      }
      ASSERT_FALSE(placed.disc_places.empty() && discs > 300) << label;
      ASSERT_TRUE(words.disc_places.empty()) << label;
      for (int64_t y = 0; y <= MAP_MAX_Y; ++y) {
        for (int64_t x = 0; x <= MAP_MAX_X; ++x) {
          const time_mask_t a = blocked_times(words, x, y);
          ASSERT_EQ(a, blocked_times(chosen, x, y)) << label << ", x " << x << ", y " << y;
          ASSERT_EQ(a, blocked_times(placed, x, y)) << label << ", x " << x << ", y " << y;
        }
      }
      for (int n = 0; n < 20000; ++n) {
        const int64_t position = static_cast<int64_t>(rng() % (MAP_LAYER_STRIDE + MAP_MAX_X + 1));
        const auto bit = static_cast<uint32_t>(rng() % 256);
        const bool blocked = is_blocked_at(bits_words, position, bit);
        ASSERT_EQ(blocked, is_blocked_at(bits_placed, position, bit))
            << label << ", position " << position << ", bit " << bit;
      }
      for (int n = 0; n < 2000; ++n) {
        std::vector<int32_t> points;
        for (int k = 0; k < 20; ++k) {
          points.insert(points.end(), {static_cast<int32_t>(rng() % 161) - 80,
                                       static_cast<int32_t>(rng() % 41) - 20, k});
        }
        const auto x = static_cast<uint16_t>(edge_biased(rng, NUM_OF_X - 1));
        const auto y = static_cast<uint16_t>(edge_biased(rng, NUM_OF_Y - 1));
        const time_mask_t arriving = arriving_blocked_times(words, points.data(), 20, x, y);
        ASSERT_EQ(arriving, arriving_blocked_times(placed, points.data(), 20, x, y))
            << label << ", case " << n;
      }
      std::map<std::pair<uint32_t, uint32_t>, uint64_t> from_words, from_places;
      for_each_index_word(placed, [&](uint32_t column, uint64_t cells, uint32_t bit) {
        from_places[{column, bit}] |= cells;
      });
      for_each_index_word(words, [&](uint32_t column, uint64_t cells, uint32_t bit) {
        from_words[{column, bit}] |= cells;
      });
      std::erase_if(from_words, [](const auto& word) { return word.second == 0; });
      std::erase_if(from_places, [](const auto& word) { return word.second == 0; });
      EXPECT_EQ(from_words, from_places) << label;
    }
  }
}

// Discs at the places where the disc's tables meet an edge: centres at the least and the most x
// that keeps the disc across the map whole (and one beyond each), at every place within a map
// word, in rows whose discs are cut above or below or reach rows 99 and 100 (row 100 being the
// next layer's row 0), in the first and last layers and just outside them.
std::vector<int32_t> table_edge_discs(int32_t reach_x) {
  std::vector<int32_t> obstacles;
  const int32_t xs[] = {reach_x - 1, reach_x, MAP_MAX_X - reach_x, MAP_MAX_X - reach_x + 1};
  const int32_t ys[] = {-40, -14, -13, -1, 0, 1, 12, 13, 14, 50, 85, 86, 87, 88, 98, 99, 100,
                        101, 113, 114, 140};
  const int32_t ts[] = {-1, 0, 1, 120, 239, 240, 241};
  for (const int32_t x : xs) {
    for (const int32_t y : ys) {
      for (const int32_t t : ts) obstacles.insert(obstacles.end(), {x, y, t});
    }
  }
  for (int32_t x = 990; x < 990 + 64; ++x) {
    for (const int32_t y : {0, 50, 99, 100}) obstacles.insert(obstacles.end(), {x, y, 240});
  }
  return obstacles;
}

// The index of the discs made from the tables of the disc's words holds exactly the words of
// the reference form that turns each disc's rows into words, in the same order: random discs
// (many cut by an edge) and discs at the tables' edges, for small discs and for ones too large
// for tables, and as many discs as make long columns.
TEST(IndexForms, DiscTablesGiveTheWordsOfTheRowByRowForm) {
  std::mt19937 rng(733);
  for (const float radius : {OBSTACLE_RADIUS, 0.05f, 0.5f, 3.5f, 12.0f, 60.0f}) {
    std::vector<int32_t> outline;
    const int32_t size = draw_circle(radius, outline);
    ASSERT_GT(size, 0);
    // The widest row's half-width, from the outline's first entry.
    const int32_t reach_x = outline[0];
    std::vector<std::vector<int32_t>> scenes = {
        {}, painter_discs(rng, 1), painter_discs(rng, 700), table_edge_discs(reach_x)};
    if (radius <= 3.5f) scenes.push_back(painter_discs(rng, 4000));
    std::vector<int32_t> stacked;  // one place in every layer: columns of hundreds of words
    for (int32_t t = 0; t <= MAP_MAX_T; ++t) stacked.insert(stacked.end(), {1000, 50, t});
    scenes.push_back(stacked);
    for (const std::vector<int32_t>& obstacles : scenes) {
      const std::string label = "radius " + std::to_string(radius) + ", " +
                                std::to_string(obstacles.size() / 3) + " discs";
      occupancy_index_t fast, reference;
      ASSERT_TRUE(build_occupancy_index_of_obstacles(obstacles, outline.data(), size, fast,
                                                     disc_index_form_t::words));
      ASSERT_TRUE(build_occupancy_index_of_obstacles(obstacles, outline.data(), size, reference,
                                                     disc_index_form_t::words_reference));
      ASSERT_EQ(fast.column_start, reference.column_start) << label;
      ASSERT_EQ(fast.column_cells, reference.column_cells) << label;
      ASSERT_EQ(fast.column_mask_bits, reference.column_mask_bits) << label;
      EXPECT_EQ(fast.long_column_words, reference.long_column_words) << label;
      EXPECT_EQ(fast.words.capacity(), reference.words.capacity()) << label;
      EXPECT_EQ(fast.present == nullptr, reference.present == nullptr) << label;
    }
  }
}

// ---- Record reader -------------------------------------------------------------------------

// Random text from pieces that the readers meet: numbers in the three bases, signs, separators,
// white space, stray letters and the obstacle header.
std::string random_text(std::mt19937& rng) {
  static const char* const pieces[] = {"0",    "7",  "12",  "-3",    "+4",         "010",    "08",
                                       "0x1f", "0X", "-0x", "99999", "-214748364", ";",      ";",
                                       ";",    "\n", "\n",  " ",     "\t",         "\r\n",   "a",
                                       "N:",   "-",  "+",   "00",    "0;",         "5;6;7\n"};
  // Numbers must fit the C conversions (beyond, their behaviour is undefined there), so no run
  // of digits grows past nine characters.
  for (;;) {
    std::string text;
    const int count = static_cast<int>(rng() % 40);
    for (int i = 0; i < count; ++i) text += pieces[rng() % std::size(pieces)];
    std::size_t run = 0, longest = 0;
    for (char c : text) {
      run = std::isxdigit(static_cast<unsigned char>(c)) || c == 'x' || c == 'X' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest <= 9) return text;
  }
}

TEST(RecordReader, AgreesWithTheCLibraryOnRandomTexts) {
  // Read sequences as the readers make them, each pattern's values into the C types.
  static const char* const patterns[] = {"%i\n", "%i;%i;%i\n", "%d;%d;%d\n", "N:%d", " %hu "};
  std::mt19937 rng(99);
  for (int n = 0; n < 3000; ++n) {
    std::string text = random_text(rng);
    if (rng() % 2 == 0) text += "3\n1;2;3\n4;5;6\n0x10;-010;+7\n";
    std::string buffer = text;
    FILE* c_in = fmemopen(buffer.data(), buffer.size(), "r");
    ASSERT_NE(c_in, nullptr);
    text_scanner in{text};
    for (int read = 0; read < 12; ++read) {
      const char* pattern = patterns[rng() % std::size(patterns)];
      const bool is_short = std::string(pattern).find("%hu") != std::string::npos;
      int c_values[3] = {};
      unsigned short c_short = 0;
      const int c_result =
          is_short ? std::fscanf(c_in, pattern, &c_short)
                   : std::fscanf(c_in, pattern, &c_values[0], &c_values[1], &c_values[2]);
      if (is_short) c_values[0] = c_short;
      int64_t values[3] = {};
      const int result = scan_format(in, pattern, values);
      ASSERT_EQ(result, c_result) << "text '" << text << "' read " << read << " " << pattern;
      for (int f = 0; f < result; ++f) {
        const int64_t value =
            is_short ? static_cast<unsigned short>(values[f]) : static_cast<int32_t>(values[f]);
        ASSERT_EQ(value, c_values[f]) << "text '" << text << "' read " << read << " " << pattern;
      }
      ASSERT_EQ(static_cast<long>(in.pos), std::ftell(c_in)) << "text '" << text << "'";
      ASSERT_EQ(in.eof, std::feof(c_in) != 0) << "text '" << text << "'";
    }
    std::fclose(c_in);
  }
}

// Point records as the generator writes them, mixed with ones the batch reader must leave to
// the general reader: other bases, numbers beyond 32 bits or ten digits, white space inside,
// signs, and texts that end inside or right after a record.
std::string random_point_text(std::mt19937& rng) {
  static const char* const odd[] = {
      "010",         "0x1f",  "08",     "00",         "2147483648",  "-2147483649",
      "12345678901", "+7",    "-0",     " 5",         "\n6",         "7 ",
      "x",           "",      "-",      "2147483647", "-2147483648", "0",
      "9999999999",  "12345", "-10000", "-08",        "-0x1",        "0X1F"};
  std::string text;
  const int records = static_cast<int>(rng() % 30);
  for (int r = 0; r < records; ++r) {
    for (int f = 0; f < 3; ++f) {
      if (rng() % 25 == 0) {
        text += odd[rng() % std::size(odd)];
      } else {
        text += std::to_string(static_cast<int>(rng() % 2001) - 1000);
      }
      if (f < 2) text += rng() % 40 == 0 ? " ;" : ";";
    }
    const char* const ends[] = {"\n", "\n", "\n", "\r\n", "\n\n  ", "\t"};
    if (r + 1 < records || rng() % 2 == 0) text += ends[rng() % std::size(ends)];
  }
  return text;
}

TEST(RecordReader, BatchOfPointsReadsWhatTheGeneralReaderReads) {
  // The obstacle reader reads its records ("%d") in the same batches as the swept-path reader.
  for (const std::string_view pattern : {"%i;%i;%i\n", "%d;%d;%d\n"}) {
    std::mt19937 rng(31);
    int batched = 0, stopped_early = 0;
    for (int n = 0; n < 20000; ++n) {
      const std::string text = random_point_text(rng);
      // A block of the text's exact size, so that a read past its end is an error the
      // sanitizers see (a string has a terminating byte after its end).
      const std::unique_ptr<char[]> block(new char[std::max<std::size_t>(text.size(), 1)]);
      std::copy(text.begin(), text.end(), block.get());
      const std::string_view exact(block.get(), text.size());
      text_scanner batch{exact}, single{exact};
      // Start now and then after a first record read by the general reader.
      if (rng() % 4 == 0) {
        int64_t ignored[3];
        scan_format(batch, pattern, ignored);
        scan_format(single, pattern, ignored);
      }
      const std::size_t count = rng() % 40;
      std::vector<int32_t> points(3 * count + 3, -77);
      const std::size_t read = scan_plain_points(batch, points.data(), count);
      ASSERT_LE(read, count);
      for (std::size_t r = 0; r < read; ++r) {
        int64_t values[3] = {};
        ASSERT_EQ(scan_format(single, pattern, values), 3) << "'" << text << "' " << r;
        for (int f = 0; f < 3; ++f) ASSERT_EQ(points[3 * r + f], values[f]) << "'" << text << "'";
      }
      EXPECT_EQ(points[3 * read], -77) << "nothing is stored past the records read";
      ASSERT_EQ(batch.pos, single.pos) << "'" << text << "' " << pattern;
      ASSERT_EQ(batch.line, single.line) << "'" << text << "' " << pattern;
      ASSERT_EQ(batch.eof, single.eof) << "'" << text << "' " << pattern;
      if (read > 0) {
        ASSERT_EQ(batch.item_line, single.item_line) << "'" << text << "' " << pattern;
      }
      batched += read > 0;
      stopped_early += read < count && !batch.eof;
    }
    EXPECT_GT(batched, 5000);
    EXPECT_GT(stopped_early, 2000);
  }
}

// ---- Whole search ---------------------------------------------------------------------------

// A scenario of random moves (duplicates, moves that leave the lattice or stand still in time,
// a class 0 that may lack the start's arriving move), swept paths of 8..30 points (now and then
// fewer than 15) that may leave the map, and obstacles at random cells, in the map's shared
// column and row among them.
// With shared_paths, many moves share their probe times and first points (the paths of one dt
// differ only in their last points) and some have no points at all. Class 1 starts with
// inert_moves moves that never stay on the lattice, which put its others at high positions.
std::map<std::string, std::string> random_scenario(std::mt19937& rng, bool shared_paths = false,
                                                   int inert_moves = 0) {
  std::ostringstream moves, paths, obstacles;
  std::vector<int> counts(NUM_OF_V);
  const bool with_start_move = rng() % 8 != 0;
  for (int v = 0; v < NUM_OF_V; ++v) {
    const int n = 1 + static_cast<int>(rng() % 8);
    counts[v] = n;
    for (int i = 0; v == 1 && i < inert_moves; ++i) {
      moves << "40;0;0;1;1\n";
      paths << "1\n0;0;0\n";
    }
    for (int i = 0; i < n; ++i) {
      int dt = 1 + static_cast<int>(rng() % 3), dx = static_cast<int>(rng() % 5) - 1;
      int dy = static_cast<int>(rng() % 3) - 1, vf = static_cast<int>(rng() % NUM_OF_V);
      if (rng() % 20 == 0) dt = 0;
      if (v == 0 && i == 0 && with_start_move) dt = 2, dx = 1, dy = 0, vf = 0;
      if (v == 0 && i == 0 && !with_start_move && dt == 2 && dx == 1 && dy == 0) vf = 1;
      if (i > 0 && rng() % 6 == 0) {
        moves << "2;1;0;" << v << ";" << v << "\n";  // a duplicate of a common move
        dt = 2, dx = 1, dy = 0, vf = v;
      } else {
        moves << dt << ";" << dx << ";" << dy << ";" << v << ";" << vf << "\n";
      }
      int points = rng() % 10 == 0 ? 8 : 15 + static_cast<int>(rng() % 16);
      if (shared_paths) points = rng() % 12 == 0 ? 0 : 15 + 5 * dt;
      paths << points << "\n";
      for (int k = 0; k < points; ++k) {
        int px = 80 * dx * k / (points - 1) + static_cast<int>(rng() % 7) - 3;
        int py = 20 * dy * k / (points - 1) + static_cast<int>(rng() % 5) - 2;
        if (shared_paths && k == 0) px = py = 0;
        paths << px << ";" << py << ";" << 8 * dt * k / (points - 1) << "\n";
      }
    }
  }
  const int discs = 20 + static_cast<int>(rng() % 60);
  obstacles << "N:" << discs << "\n";
  for (int i = 0; i < discs; ++i) {
    const int kind = static_cast<int>(rng() % 4);
    const int x = kind == 0 ? 0 : static_cast<int>(rng() % 2001);
    const int y = kind == 1 ? 0 : static_cast<int>(rng() % 101);
    obstacles << x << ";" << y << ";" << rng() % 241 << "\n";
  }
  return {{"moves.txt", moves.str()},
          {"collision_paths.txt", paths.str()},
          {"velocities.txt", "2\n4\n6\n8\n10\n"},
          {"obstacles.txt", obstacles.str()}};
}

// The planner's pipeline run in-process on a scenario (the indexed search), with or without
// counting its tests; the tables it leaves and its output.
struct indexed_run {
  std::vector<uint32_t> mapping;
  std::vector<uint8_t> counters;
  std::string out;
  std::string report;  // report_path's console text, then the path file's
  search_stats_t stats;
};

indexed_run run_indexed(const std::map<std::string, std::string>& files, bool counted,
                        kept_links_t kept = kept_links_t::every_node,
                        search_extent_t extent = search_extent_t::every_reachable_state,
                        const problem_t& problem = DEFAULT_PROBLEM,
                        collision_mode_t collision = collision_mode_t::probes) {
  const temp_dir folder;
  for (const auto& [name, contents] : files) write_file(folder.path / name, contents);
  const std::string path_file = (folder.path / "final_path.txt").string();
  const folder_inputs_t inputs((folder.path / "").string());
  pipeline_options_t options;
  options.final_path_name = path_file.c_str();
  options.kept_links = kept;
  options.extent = extent;
  options.problem = problem;
  options.count_work = counted;
  options.keep_tables = true;
  options.collision = collision;
  memory_stream_t console;
  EXPECT_NE(console.file, nullptr);
  const pipeline_result_t result = run_pipeline(inputs.inputs, options, console.file, console.file);
  EXPECT_TRUE(result.searched);
  indexed_run run;
  // The console text up to the search's closing line, then the report's with the path file's.
  const std::string text = without_interval(console.text());
  const std::string end_of_search = "End of loop!\n\n";
  const std::size_t report = text.find(end_of_search);
  EXPECT_NE(report, std::string::npos);
  run.out = text.substr(0, report);
  run.report =
      text.substr(report == std::string::npos ? text.size() : report + end_of_search.size()) +
      read_file(path_file);
  run.stats = result.work;
  if (!result.searched) return run;
  run.mapping.assign(result.search.graph_mapping.get(),
                     result.search.graph_mapping.get() + SIZE_OF_GRAPH);
  run.counters.assign(result.search.multiroad_graph_indecies.get(),
                      result.search.multiroad_graph_indecies.get() + NUM_OF_STATES);
  return run;
}

// Scenario n of a mix: every other one with moves that share their probe times, every fourth
// with a class of over 255 moves, whose links the search keeps in full width.
std::map<std::string, std::string> mixed_scenario(std::mt19937& rng, int n) {
  return random_scenario(rng, n % 2 == 1, n % 4 == 3 ? 300 : 0);
}

// Without counting, the search skips the moves of copies whose arriving move blocks every time,
// and does not even queue a copy where no move can pass; every arrival and link stays as the
// counting search makes them.
TEST(IndexedSearch, CountingOrNotLeavesTheSameTables) {
  std::mt19937 rng(23);
  uint64_t tests = 0;
  for (int n = 0; n < 16; ++n) {
    const auto files = mixed_scenario(rng, n);
    const indexed_run counted = run_indexed(files, true);
    const indexed_run uncounted = run_indexed(files, false);
    EXPECT_EQ(counted.mapping, uncounted.mapping) << "scenario " << n;
    EXPECT_EQ(counted.counters, uncounted.counters) << "scenario " << n;
    EXPECT_EQ(counted.out, uncounted.out) << "scenario " << n;
    EXPECT_EQ(counted.report, uncounted.report) << "scenario " << n;
    tests += counted.stats.collision_tests;
  }
  EXPECT_GT(tests, 0u);
}

// Discs that stand just behind lattice nodes (20 to 30 cells before them in x, at random
// times), where the last points of a move into the node lie but not its next move's first point:
// the tests that fail there fail on the arriving move's positions.
std::string discs_behind_nodes(std::mt19937& rng) {
  std::ostringstream discs;
  const int count = 40 + static_cast<int>(rng() % 80);
  discs << "N:" << count << "\n";
  for (int i = 0; i < count; ++i) {
    const int x = CELLS_PER_X_STEP * static_cast<int>(2 + rng() % 12) - 20 -
                  static_cast<int>(rng() % 11);
    const int y = CELLS_PER_Y_STEP * static_cast<int>(rng() % NUM_OF_Y);
    discs << x << ";" << y << ";" << rng() % 120 << "\n";
  }
  return discs.str();
}

// The planner's pipeline run in-process on a scenario, keeping its tables and swept points.
pipeline_result_t run_keeping_tables(const std::map<std::string, std::string>& files) {
  const temp_dir folder;
  for (const auto& [name, contents] : files) write_file(folder.path / name, contents);
  const std::string path_file = (folder.path / "final_path.txt").string();
  const folder_inputs_t inputs((folder.path / "").string());
  pipeline_options_t options;
  options.final_path_name = path_file.c_str();
  options.kept_links = kept_links_t::every_node;
  options.keep_tables = true;
  options.keep_swept_points = true;
  memory_stream_t console;
  return run_pipeline(inputs.inputs, options, console.file, console.file);
}

// The reference search with the probe test over the run's own tables, on its painted discs.
void reference_probe_search(const pipeline_result_t& run, search_tables_t& tables) {
  std::vector<uint64_t> map(MAP_WORDS, 0);
  std::vector<int32_t> circle;
  const int32_t size = draw_circle(OBSTACLE_RADIUS, circle);
  paint_obstacles(map.data(), run.obstacles, circle.data(), size);
  frontier_ptr frontier(binary_heap_new(BINARY_HEAP_TYPE_MIN, compint));
  seed_default_start(tables, frontier.get());
  if (::testing::Test::HasFatalFailure()) return;
  search_stats_t stats;
  memory_stream_t sink;
  ASSERT_TRUE(search_reference(run.moves, run.swept, map.data(), collision_mode_t::probes,
                               frontier.get(), tables, sink.file, sink.file, stats));
}

// The indexed search of every state, every link kept, leaves every arrival counter and every
// link that the reference search leaves. Most copies of a state come one after another from the
// copies of one predecessor by the same move, and take the probe verdicts of the copy before
// them; the others (and every state's first copy) test. (The whole-run tests compare the path
// and the verdict only, which arrivals that do not reach the goal leave alone.)
TEST(IndexedSearch, EveryCounterAndLinkAsTheReferenceSearch) {
  std::mt19937 rng(37);
  int searched = 0;
  for (int n = 0; n < 16; ++n) {
    auto files = mixed_scenario(rng, n);
    if (n % 3 != 2) files["obstacles.txt"] = discs_behind_nodes(rng);
    const pipeline_result_t fast = run_keeping_tables(files);
    ASSERT_TRUE(fast.searched) << "scenario " << n;
    search_tables_t reference;
    reference_probe_search(fast, reference);
    const uint8_t* counters = fast.search.multiroad_graph_indecies.get();
    EXPECT_TRUE(std::equal(counters, counters + NUM_OF_STATES,
                           reference.multiroad_graph_indecies.get()))
        << "scenario " << n;
    const uint32_t* mapping = fast.search.graph_mapping.get();
    EXPECT_TRUE(std::equal(mapping, mapping + SIZE_OF_GRAPH, reference.graph_mapping.get()))
        << "scenario " << n;
    searched += std::accumulate(counters, counters + NUM_OF_STATES, 0L) > 1000;
  }
  EXPECT_GE(searched, 6);  // runs that go far, not only starts that cannot move
}

// A search that keeps only the links the report reads reports what one that keeps them all
// does, whether the goal is reached or not.
TEST(IndexedSearch, LinksKeptForTheReportGiveTheSameReport) {
  std::mt19937 rng(29);
  int reached = 0;
  for (int n = 0; n < 16; ++n) {
    const auto files = mixed_scenario(rng, n);
    const indexed_run every = run_indexed(files, false);
    const indexed_run for_report = run_indexed(files, false, kept_links_t::for_report);
    EXPECT_EQ(for_report.report, every.report) << "scenario " << n;
    EXPECT_EQ(for_report.counters, every.counters) << "scenario " << n;
    reached += every.report.find("Node: ") != std::string::npos;
  }
  EXPECT_GT(reached, 0);
  EXPECT_LT(reached, 16);
}

// A search of only the states that can lead to the goal position leaves every link of the goal
// position's nodes, and so the report, as the whole enumeration; the other states keep no
// arrival. Half the scenarios ask for a goal of their own; those whose start cannot arrive are
// passed over, as no search runs. With either collision test (the full search also leaves the
// moves into such states out of its masks before it starts).
class TowardTheGoal : public testing::TestWithParam<collision_mode_t> {};

TEST_P(TowardTheGoal, LeavesTheGoalsLinksAndReport) {
  const collision_mode_t collision = GetParam();
  std::mt19937 rng(31);
  int fewer = 0, reached = 0;
  for (int n = 0; n < 24; ++n) {
    const auto files = mixed_scenario(rng, n);
    if (files.at("moves.txt").rfind("2;1;0;0;0\n", 0) != 0) continue;
    problem_t problem;
    if (n % 2 == 1) {
      problem.goal = {.t = static_cast<uint16_t>(rng() % NUM_OF_T),
                      .x = static_cast<uint16_t>(2 + rng() % 10),
                      .y = static_cast<uint16_t>(rng() % NUM_OF_Y),
                      .v = static_cast<uint16_t>(rng() % NUM_OF_V)};
    }
    const indexed_run every = run_indexed(files, true, kept_links_t::every_node,
                                          search_extent_t::every_reachable_state, problem,
                                          collision);
    const indexed_run toward = run_indexed(files, true, kept_links_t::every_node,
                                           search_extent_t::toward_goal, problem, collision);
    EXPECT_EQ(toward.out, every.out) << "scenario " << n;
    EXPECT_EQ(toward.report, every.report) << "scenario " << n;
    ASSERT_EQ(toward.counters.size(), every.counters.size());
    for (uint16_t t = 0; t < NUM_OF_T; ++t) {
      for (uint16_t c = 0; c < NUM_OF_C; ++c) {
        const uint32_t node = encode_index(problem.goal.v, problem.goal.y, t, problem.goal.x, c);
        EXPECT_EQ(toward.mapping[node], every.mapping[node]) << "scenario " << n;
      }
    }
    for (std::size_t state = 0; state < every.counters.size(); ++state) {
      const uint8_t kept = toward.counters[state];
      EXPECT_TRUE(kept == every.counters[state] || kept == 0) << "scenario " << n;
    }
    fewer += toward.stats.nodes_expanded < every.stats.nodes_expanded;
    reached += every.report.find("Node: ") != std::string::npos;
  }
  // Some scenarios leave states out (the others hold a move that stands still in time, or reach
  // only states that lead to the goal), and some reach the goal position.
  EXPECT_GT(fewer, 4);
  EXPECT_GT(reached, 2);
}

INSTANTIATE_TEST_SUITE_P(IndexedSearch, TowardTheGoal,
                         testing::Values(collision_mode_t::probes, collision_mode_t::full),
                         [](const testing::TestParamInfo<collision_mode_t>& info) {
                           return std::string(info.param == collision_mode_t::full ? "Full"
                                                                                   : "Probes");
                         });

// ---- Whole runs ----------------------------------------------------------------------------

// Runs the reference build as run_stplan runs the planner.
stplan_run run_reference(const std::map<std::string, std::string>& files) {
  return run_stplan({files, {}}, STPLAN_REFERENCE_BINARY);
}

// Compares the two builds' runs and returns the planner's console output.
std::string expect_same_run(const std::map<std::string, std::string>& files,
                            const std::string& what) {
  const stplan_run fast = run_stplan({files, {}});
  const stplan_run reference = run_reference(files);
  EXPECT_EQ(fast.status, reference.status) << what;
  EXPECT_EQ(without_interval(fast.out), without_interval(reference.out)) << what;
  EXPECT_EQ(fast.err, reference.err) << what;
  EXPECT_EQ(fast.final_path, reference.final_path) << what;
  return fast.out;
}

TEST(WholeRun, SameBytesAsTheReferenceBuildOnGeneratedScenarios) {
  std::mt19937 rng(5);
  int searched = 0, reached = 0, unfound = 0;
  for (int n = 0; n < 12; ++n) {
    const std::string out = expect_same_run(random_scenario(rng), "scenario " + std::to_string(n));
    searched += out.find("End of loop!") != std::string::npos;
    reached += out.find("Node: ") != std::string::npos;
    unfound += out.find("BUG: last move was not found!") != std::string::npos;
  }
  // The scenarios load, and cover runs that reach the goal position, runs that do not, and a
  // start whose arriving move is missing.
  EXPECT_EQ(searched, 12);
  EXPECT_GT(reached, 0);
  EXPECT_LT(reached, 12);
  EXPECT_GT(unfound, 0);
}

TEST(WholeRun, SameBytesAsTheReferenceBuildWhenMovesShareTheirProbeTimes) {
  std::mt19937 rng(11);
  int searched = 0;
  for (int n = 0; n < 8; ++n) {
    const std::string out =
        expect_same_run(random_scenario(rng, true), "shared scenario " + std::to_string(n));
    searched += out.find("End of loop!") != std::string::npos;
  }
  EXPECT_EQ(searched, 8);
}

TEST(WholeRun, SameBytesAsTheReferenceBuildWithAClassOfManyMoves) {
  std::mt19937 rng(13);
  for (int n = 0; n < 4; ++n) {
    expect_same_run(random_scenario(rng, n % 2 == 1, 300), "scenario " + std::to_string(n));
  }
}

// The planner searches only the states that can reach the goal position, the reference build
// every state: the bytes are the same whatever goal and goal time the folder asks for.
TEST(WholeRun, SameBytesAsTheReferenceBuildForGoalsOfTheirOwn) {
  std::mt19937 rng(17);
  int reached = 0, succeeded = 0;
  for (int n = 0; n < 10; ++n) {
    auto files = random_scenario(rng, n % 2 == 1);
    if (n == 0) files = bundled_data();
    files["problem.txt"] = "goal=" + std::to_string(2 + rng() % 24) + "," +
                           std::to_string(rng() % NUM_OF_Y) + "," +
                           std::to_string(rng() % NUM_OF_V) +
                           "\ngoal-time=" + std::to_string(rng() % NUM_OF_T) + "\n";
    const std::string out = expect_same_run(files, "scenario " + std::to_string(n));
    reached += out.find("Node: ") != std::string::npos;
    succeeded += out.find("Success!") != std::string::npos;
  }
  EXPECT_GT(reached, 1);
  EXPECT_LT(succeeded, 10);
}

TEST(WholeRun, SameBytesAsTheReferenceBuildOnTheBundledData) {
  expect_same_run(bundled_data(), "bundled data");
}

}  // namespace
