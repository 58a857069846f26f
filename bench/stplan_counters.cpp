// stplan-counters DATA_DIR: loads the four input files of DATA_DIR (a path ending in '/'), paints
// the obstacles and runs the search as the planner does, discarding the console report, and
// prints the time of each stage and the search's work counters as one line of JSON.
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "load_scripts.h"
#include "main.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: stplan-counters DATA_DIR/\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  std::unique_ptr<FILE, int (*)(FILE*)> sink(std::fopen("/dev/null", "w"), &std::fclose);
  if (!sink) return 2;
  FILE* out = sink.get();

  auto start = std::chrono::steady_clock::now();
  move_tables_t moves;
  uint16_t velocities[NUM_OF_V] = {};
  std::vector<int32_t> obstacles;
  swept_path_tables_t paths;
  if (!loads_move((dir + "moves.txt").c_str(), moves, out, stderr) ||
      !loads_velocities((dir + "velocities.txt").c_str(), velocities, out, stderr) ||
      !loads_obstacles((dir + "obstacles.txt").c_str(), obstacles, out, stderr)) {
    std::fputs("DATA BADLY LOADED\n", stderr);
    return 1;
  }
  const double load_small = seconds_since(start);
  start = std::chrono::steady_clock::now();
  // The swept paths as the planner keeps them: only their summaries for the indexed search.
  const bool indexed = uses_indexed_search(moves);
  swept_summary_tables_t summaries;
  const std::string paths_file = dir + "collision_paths.txt";
  if (indexed ? !load_swept_summaries(paths_file.c_str(), moves, summaries, out, stderr)
              : !load_swept_paths(paths_file.c_str(), moves, paths, out, stderr)) {
    std::fputs("DATA BADLY LOADED\n", stderr);
    return 1;
  }
  const double load_paths = seconds_since(start);

  // Painting: straight into the occupancy index when the indexed search runs, as the planner
  // does, else into the bitmap.
  start = std::chrono::steady_clock::now();
  std::vector<int32_t> circle;
  const int32_t size_of_circle = draw_circle(OBSTACLE_RADIUS, circle, stderr);
  if (size_of_circle < 0) return 1;
  occupancy_index_t index;
  zeroed_array_t<uint64_t> map;
  if (indexed) {
    if (!build_occupancy_index_of_obstacles(obstacles, circle.data(), size_of_circle, index)) {
      return 1;
    }
  } else {
    map = allocate_zeroed<uint64_t>(MAP_WORDS);
    if (!map) return 1;
    paint_obstacles(map.get(), obstacles, circle.data(), size_of_circle);
  }
  const double paint = seconds_since(start);

  // The search is timed as the planner runs it, without counting and keeping the links its
  // report reads, then run again on fresh tables to count its work (counting makes the indexed
  // search look at more moves).
  auto search_once = [&](search_stats_t* stats) {
    const auto search_start = std::chrono::steady_clock::now();
    search_tables_t tables;
    frontier_ptr frontier(binary_heap_new(BINARY_HEAP_TYPE_MIN, compint));
    if (!allocate_search_tables(tables) || !frontier) return -1.0;
    const bool searched =
        indexed ? run_search_indexed(moves, summaries, index, frontier.get(), tables, out, stderr,
                                     stats, kept_links_t::for_report)
                : run_search(moves, paths, map.get(), frontier.get(), tables, out, stderr, stats);
    return searched ? seconds_since(search_start) : -1.0;
  };
  const double search = search_once(nullptr);
  search_stats_t stats;
  if (search < 0 || search_once(&stats) < 0) return 1;

  std::printf(
      "{\"load_small_s\": %.6f, \"load_paths_s\": %.6f, \"paint_s\": %.6f, \"search_s\": %.6f, "
      "\"nodes_expanded\": %llu, \"moves_tried\": %llu, \"collision_tests\": %llu, "
      "\"probes\": %llu}\n",
      load_small, load_paths, paint, search, static_cast<unsigned long long>(stats.nodes_expanded),
      static_cast<unsigned long long>(stats.moves_tried),
      static_cast<unsigned long long>(stats.collision_tests),
      static_cast<unsigned long long>(stats.probes));
  return 0;
}
