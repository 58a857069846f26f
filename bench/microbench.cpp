// SPDX-License-Identifier: Apache-2.0
// Microbenchmarks of the planner's inner parts, each fast form beside the straightforward form
// that it must agree with: the collision tests (probe and full), the full test's positions, the
// neighbour, the swept-path reader and the obstacle painter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "input/text_scanner.h"
#include "lattice/node_index.h"
#include "occupancy/collision_test.h"
#include "occupancy/disc_painter.h"
#include "occupancy/map_cells.h"
#include "occupancy/occupancy_index.h"
#include "occupancy/position_masks.h"
#include "occupancy/solid_map.h"
#include "occupancy/swept_positions.h"
#include "search/lattice_search.h"

using namespace stplan::core;

namespace {

// A map with one obstacle disc at every 40th cell of a coarse grid over every 8th layer, so that
// moves along the lanes between them are free and every probe is made.
std::unique_ptr<uint64_t[]> sparse_map() {
  std::unique_ptr<uint64_t[]> map(new uint64_t[MAP_WORDS]());
  std::vector<int32_t> circle;
  const int32_t size = draw_circle(OBSTACLE_RADIUS, circle);
  for (int32_t t = 4; t <= MAP_MAX_T; t += 8) {
    for (int32_t x = 40; x < MAP_MAX_X; x += 160) {
      write_obstacle(map.get(), x, 10, t, circle.data(), size);
    }
  }
  return map;
}

// A swept path of the given number of points along a straight lane, one time cell per three
// points (rear, front, centre), as the generator writes them.
point_list_t lane_path(int32_t points) {
  point_list_t path;
  for (int32_t i = 0; i < points; ++i) {
    const int32_t k = i / 3;
    path.insert(path.end(), {2 * k + (i % 3) - 1, 0, k});
  }
  return path;
}

struct collision_case {
  std::unique_ptr<uint64_t[]> map = sparse_map();
  point_list_t arriving = lane_path(40);
  point_list_t next;
  explicit collision_case(int32_t points) : next(lane_path(points)) {}
  int32_t n() const { return static_cast<int32_t>(next.size() / 3); }
};

// Lattice positions in lane y 0 whose probes all lie on free cells.
constexpr uint16_t kX = 3, kY = 0, kT = 2;

void BM_CollisionReference(benchmark::State& state) {
  const collision_case c(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        is_freeway_reference(c.map.get(), c.arriving.data(), 40, c.next.data(), c.n(), kX, kY, kT));
  }
}
BENCHMARK(BM_CollisionReference)->Arg(40)->Arg(120)->Arg(250);

void BM_CollisionBitmap(benchmark::State& state) {
  const collision_case c(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        is_freeway(c.map.get(), c.arriving.data(), 40, c.next.data(), c.n(), kX, kY, kT));
  }
}
BENCHMARK(BM_CollisionBitmap)->Arg(40)->Arg(120)->Arg(250);

// The indexed test as the search makes it for a move: probe times from the move's mask, one
// index read for its first point; the arriving move's union is made once per node.
void BM_CollisionIndexed(benchmark::State& state) {
  const collision_case c(static_cast<int32_t>(state.range(0)));
  occupancy_index_t index;
  build_occupancy_index(c.map.get(), index);
  const probe_times_t times = probe_times_of(c.next.data(), c.n());
  const time_mask_t arriving = arriving_blocked_times(index, c.arriving.data(), 40, kX, kY);
  for (auto _ : state) {
    benchmark::DoNotOptimize(is_freeway_indexed(index, arriving, times, c.next.data(), kX, kY, kT));
  }
}
BENCHMARK(BM_CollisionIndexed)->Arg(40)->Arg(120)->Arg(250);

// The full swept-path test of a move whose every point is free: point by point on the bitmap,
// and as the search makes it, over the move's positions and the masks laid out word by word.
// The cells of the sparse map as the full test's map holds them.
solid_map_t solid_of(const uint64_t* map) {
  std::vector<int32_t> cells;
  for (uint64_t w = 0; w < MAP_WORDS; ++w) {
    for (uint64_t bits = map[w]; bits != 0; bits &= bits - 1) {
      int32_t x = 0, y = 0, t = 0;
      decode_mapdata(static_cast<int32_t>(64 * w + static_cast<uint64_t>(__builtin_ctzll(bits))),
                     &x, &y, &t);
      if (t <= MAP_MAX_T) cells.insert(cells.end(), {x, y, t});
    }
  }
  solid_map_t solid;
  solid_map_of_cells(cells, solid);
  return solid;
}

void BM_FullCollisionReference(benchmark::State& state) {
  const collision_case c(static_cast<int32_t>(state.range(0)));
  const solid_map_t solid = solid_of(c.map.get());
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        is_swept_path_free_reference(solid, c.next.data(), c.n(), kX, kY, kT));
  }
}
BENCHMARK(BM_FullCollisionReference)->Arg(40)->Arg(120)->Arg(250);

void BM_FullCollisionIndexed(benchmark::State& state) {
  const collision_case c(static_cast<int32_t>(state.range(0)));
  const solid_map_t solid = solid_of(c.map.get());
  position_masks_t masks;
  build_position_masks(solid, masks);
  const swept_positions_t path = swept_positions_of(c.next.data(), c.n());
  for (auto _ : state) {
    benchmark::DoNotOptimize(is_swept_path_free_indexed(solid, path, kX, kY, kT, nullptr, &masks));
  }
}
BENCHMARK(BM_FullCollisionIndexed)->Arg(40)->Arg(120)->Arg(250);

// A swept path of a wide vehicle: 13 points a time cell across its footprint, from its two ends
// inwards (as the generator writes a wide footprint), moving 5 cells a time cell.
point_list_t footprint_path(int32_t points) {
  point_list_t path;
  for (int32_t i = 0; i < points; ++i) {
    const int32_t k = i / 13, j = i % 13;
    const int32_t across = j % 2 == 0 ? -15 + 3 * (j / 2) : 25 - 3 * (j / 2);
    path.insert(path.end(), {5 * k + across, k / 8, k});
  }
  return path;
}

void BM_SweptPositionsReference(benchmark::State& state) {
  const point_list_t path = footprint_path(static_cast<int32_t>(state.range(0)));
  const auto n = static_cast<int32_t>(path.size() / 3);
  for (auto _ : state) benchmark::DoNotOptimize(swept_positions_of_reference(path.data(), n));
}
BENCHMARK(BM_SweptPositionsReference)->Arg(120)->Arg(650);

void BM_SweptPositions(benchmark::State& state) {
  const point_list_t path = footprint_path(static_cast<int32_t>(state.range(0)));
  const auto n = static_cast<int32_t>(path.size() / 3);
  swept_positions_scratch_t scratch;
  for (auto _ : state) benchmark::DoNotOptimize(swept_positions_of(path.data(), n, scratch));
}
BENCHMARK(BM_SweptPositions)->Arg(120)->Arg(650);

void BM_ArrivingBlockedTimes(benchmark::State& state) {
  const collision_case c(40);
  occupancy_index_t index;
  build_occupancy_index(c.map.get(), index);
  for (auto _ : state) {
    benchmark::DoNotOptimize(arriving_blocked_times(index, c.arriving.data(), 40, kX, kY));
  }
}
BENCHMARK(BM_ArrivingBlockedTimes);

void BM_BuildOccupancyIndex(benchmark::State& state) {
  const auto map = sparse_map();
  for (auto _ : state) {
    occupancy_index_t index;
    benchmark::DoNotOptimize(build_occupancy_index(map.get(), index));
  }
}
BENCHMARK(BM_BuildOccupancyIndex)->Unit(benchmark::kMillisecond);

// Every node of classes 0..4 with a move of each direction.
std::vector<space_time_connection_t> some_moves() {
  std::vector<space_time_connection_t> moves;
  for (int8_t dt = 1; dt <= 3; ++dt) {
    for (int8_t dy = -1; dy <= 1; ++dy) moves.push_back({dt, static_cast<int8_t>(2 * dt), dy, 1});
  }
  return moves;
}

void BM_NeighbourDecoded(benchmark::State& state) {
  const auto moves = some_moves();
  uint32_t node = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& m : moves) sum += get_neighbour(node, m);
    benchmark::DoNotOptimize(sum);
    node = (node + 7919) % SIZE_OF_GRAPH;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(moves.size()));
}
BENCHMARK(BM_NeighbourDecoded);

void BM_NeighbourFromDigits(benchmark::State& state) {
  const auto moves = some_moves();
  uint32_t node = 0;
  for (auto _ : state) {
    uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
    decode_index(node, &v, &y, &t, &x, &c);  // once per node, as the search does
    int64_t sum = 0;
    for (const auto& m : moves) sum += neighbour_of_digits(y, t, x, m);
    benchmark::DoNotOptimize(sum);
    node = (node + 7919) % SIZE_OF_GRAPH;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(moves.size()));
}
BENCHMARK(BM_NeighbourFromDigits);

// A swept-path file of 2000 chunks of 120 points with values like the generator's.
const std::string& swept_path_text() {
  static const std::string text = [] {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(-40, 700), y(-30, 110), t(0, 64);
    std::string s;
    char line[64];
    for (int chunk = 0; chunk < 2000; ++chunk) {
      s += "120\n";
      for (int i = 0; i < 120; ++i) {
        std::snprintf(line, sizeof line, "%d;%d;%d\n", x(rng), y(rng), t(rng));
        s += line;
      }
    }
    return s;
  }();
  return text;
}

void BM_ReadSweptPathsScanner(benchmark::State& state) {
  const std::string& text = swept_path_text();
  for (auto _ : state) {
    text_scanner in{text};
    int64_t count = 0, point[3] = {}, sum = 0;
    while (!in.eof && scan_format(in, "%i\n", &count) == 1) {
      for (int64_t i = 0; i < count; ++i) {
        scan_format(in, "%i;%i;%i\n", point);
        sum += point[0] + point[1] + point[2];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadSweptPathsScanner)->Unit(benchmark::kMillisecond);

// The same records through the batch reader that the swept-path stage uses for a chunk.
void BM_ReadSweptPathsBatch(benchmark::State& state) {
  const std::string& text = swept_path_text();
  std::vector<int32_t> points(3 * 120);
  for (auto _ : state) {
    text_scanner in{text};
    int64_t count = 0, sum = 0;
    while (!in.eof && scan_format(in, "%i\n", &count) == 1) {
      const std::size_t read =
          scan_plain_points(in, points.data(), static_cast<std::size_t>(count));
      for (std::size_t i = 0; i < 3 * read; ++i) sum += points[i];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadSweptPathsBatch)->Unit(benchmark::kMillisecond);

void BM_ReadSweptPathsFscanf(benchmark::State& state) {
  std::string text = swept_path_text();
  for (auto _ : state) {
    FILE* in = fmemopen(text.data(), text.size(), "r");
    int count = 0, point[3] = {};
    int64_t sum = 0;
    while (!std::feof(in) && std::fscanf(in, "%i\n", &count) == 1) {
      for (int i = 0; i < count; ++i) {
        std::fscanf(in, "%i;%i;%i\n", &point[0], &point[1], &point[2]);
        sum += point[0] + point[1] + point[2];
      }
    }
    std::fclose(in);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadSweptPathsFscanf)->Unit(benchmark::kMillisecond);

// The whole swept-path stage (tables, lists, diagnostics) over the text in memory.
void BM_LoadSweptPaths(benchmark::State& state) {
  const std::string& text = swept_path_text();
  move_tables_t moves;
  for (int v = 0; v < NUM_OF_V; ++v) moves[v].assign(400, space_time_connection_t{2, 1, 0, 0});
  FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    swept_path_tables_t paths;
    benchmark::DoNotOptimize(load_swept_paths_text("bench", text, moves, paths, sink, sink));
  }
  std::fclose(sink);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadSweptPaths)->Unit(benchmark::kMillisecond);

void BM_PaintObstacles(benchmark::State& state) {
  std::unique_ptr<uint64_t[]> map(new uint64_t[MAP_WORDS]());
  std::vector<int32_t> circle;
  const int32_t size = draw_circle(OBSTACLE_RADIUS, circle);
  for (auto _ : state) {
    for (int32_t t = 0; t <= MAP_MAX_T; t += 2) {
      write_obstacle(map.get(), 5 * t, 40, t, circle.data(), size);
    }
    benchmark::DoNotOptimize(map[0]);
  }
  state.SetItemsProcessed(state.iterations() * (MAP_MAX_T / 2 + 1));
}
BENCHMARK(BM_PaintObstacles);

// The same discs straight into an occupancy index, as the planner paints them.
void BM_IndexOfDiscs(benchmark::State& state) {
  std::vector<int32_t> circle;
  const int32_t size = draw_circle(OBSTACLE_RADIUS, circle);
  std::vector<int32_t> obstacles;
  for (int32_t t = 0; t <= MAP_MAX_T; t += 2) obstacles.insert(obstacles.end(), {5 * t, 40, t});
  for (auto _ : state) {
    occupancy_index_t index;
    benchmark::DoNotOptimize(
        build_occupancy_index_of_obstacles(obstacles, circle.data(), size, index));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(obstacles.size() / 3));
}
BENCHMARK(BM_IndexOfDiscs);

// The index of n random discs in each of its forms (the words gathered from the disc's tables,
// the discs sorted by place, the words gathered row by row), and probes at random positions
// (which make the groups they read).
void BM_IndexOfRandomDiscs(benchmark::State& state) {
  std::vector<int32_t> circle;
  const int32_t size = draw_circle(OBSTACLE_RADIUS, circle);
  std::mt19937 rng(5);
  std::vector<int32_t> obstacles;
  for (int64_t i = 0; i < state.range(1); ++i) {
    obstacles.insert(obstacles.end(), {static_cast<int32_t>(rng() % 2000),
                                       static_cast<int32_t>(rng() % 100),
                                       static_cast<int32_t>(rng() % 241)});
  }
  constexpr disc_index_form_t forms[] = {disc_index_form_t::words,
                                         disc_index_form_t::discs_by_place,
                                         disc_index_form_t::words_reference};
  const disc_index_form_t form = forms[state.range(0)];
  for (auto _ : state) {
    occupancy_index_t index;
    benchmark::DoNotOptimize(
        build_occupancy_index_of_obstacles(obstacles, circle.data(), size, index, form));
    std::mt19937 probes(9);
    uint64_t any = 0;
    for (int64_t n = 0; n < state.range(2); ++n) {
      any |= blocked_times(index, probes() % 2000, probes() % 100).word[1];
    }
    benchmark::DoNotOptimize(any);
  }
}
BENCHMARK(BM_IndexOfRandomDiscs)
    ->ArgsProduct({{0, 1, 2}, {1000, 4000, 6000, 8000, 12000, 16000}, {0, 2000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
