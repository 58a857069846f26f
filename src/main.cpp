#include "main.h"

#include <ctime>
#include <new>
#include <string>

#include "load_scripts.h"
#include "text_scanner.h"

namespace {

uint32_t node_of(space_time_node_t state) {
  return encode_index(state.v, state.y, state.t, state.x, 0);
}

// Writes a message of the swept-path stage, first ending a pending "BUG" so it stands alone.
template <typename... Args>
void report_stage_error(FILE* err, bool& bug_pending, const char* format, Args... args) {
  if (bug_pending) {
    std::fputs("\n", err);
    bug_pending = false;
  }
  std::fprintf(err, format, args...);
}

}  // namespace

bool allocate_search_tables(search_tables_t& tables) {
  tables.graph_mapping.reset(new (std::nothrow) uint32_t[SIZE_OF_GRAPH]());
  tables.multiroad_graph_indecies.reset(new (std::nothrow) uint8_t[NUM_OF_STATES]());
  tables.frontier_elements.reset(new (std::nothrow) uint32_t[SIZE_OF_GRAPH]());
  return tables.graph_mapping && tables.multiroad_graph_indecies && tables.frontier_elements;
}

bool load_swept_paths(const char* name_of_file, const move_tables_t& moves,
                      swept_path_tables_t& paths, FILE* out, FILE* err) {
  return load_swept_paths_text(name_of_file, read_input_file(name_of_file), moves, paths, out, err);
}

bool load_swept_paths_text(const char* name_of_file, std::optional<std::string_view> contents,
                           const move_tables_t& moves, swept_path_tables_t& paths, FILE* out,
                           FILE* err) {
  std::size_t total_moves = 0;
  for (int v = 0; v < NUM_OF_V; ++v) {
    try {
      paths[v].assign(moves[v].size(), point_list_t{});
    } catch (const std::bad_alloc&) {
      std::fputs("Alocation memory failure", out);
      return false;
    }
    total_moves += moves[v].size();
    std::fprintf(out, "Number of paths in %d velocity: %d\n", v, static_cast<int>(moves[v].size()));
  }

  if (!contents) {
    std::fputs("Could not open collision_paths.txt!\n", err);
    return false;
  }
  std::fputs("Successful load of collision paths!\n", out);

  text_scanner in{*contents};
  bool bug_pending = false;
  // A failed read that leaves the scanner on text no read accepts would fail forever.
  auto failed_read = [&]() {
    std::fputs("BUG", err);
    bug_pending = true;
    if (!scan_is_stuck(in)) {
      return false;
    }
    report_stage_error(err, bug_pending, "%s:%u: unreadable text '%c'; reading stops here\n",
                       name_of_file, in.line, in.text[in.pos]);
    return true;
  };

  std::size_t loading_index = 0;
  int velocity_index = 0;
  int64_t size_of_chunk = 0;
  uint32_t chunk = 0;
  while (!in.eof) {
    ++chunk;
    int64_t count = 0;
    if (scan_format(in, "%i\n", &count) != 1) {
      if (failed_read()) return false;
    } else if (count < 0 || count > UINT16_MAX) {
      report_stage_error(err, bug_pending, "%s:%u: chunk %u: point count %lld outside 0..65535\n",
                         name_of_file, in.item_line, chunk, static_cast<long long>(count));
      return false;
    } else {
      size_of_chunk = count;
    }

    point_list_t one_path;
    try {
      one_path.assign(3 * static_cast<std::size_t>(size_of_chunk), 0);
    } catch (const std::bad_alloc&) {
      std::fputs("Alocation memory failure", out);
      return false;
    }
    for (int64_t i = 0; i < size_of_chunk; ++i) {
      int64_t point[3] = {};
      const int converted = scan_format(in, "%i;%i;%i\n", point);
      for (int f = 0; f < converted; ++f) {
        if (point[f] < INT32_MIN || point[f] > INT32_MAX) {
          report_stage_error(err, bug_pending,
                             "%s:%u: chunk %u: point %lld: value %lld outside the 32-bit range\n",
                             name_of_file, in.item_line, chunk, static_cast<long long>(i + 1),
                             static_cast<long long>(point[f]));
          return false;
        }
        one_path[3 * i + f] = static_cast<int32_t>(point[f]);
      }
      if (converted != 3 && failed_read()) return false;
    }

    // The next class begins once the current one holds a chunk for each of its moves.
    if (loading_index == moves[velocity_index].size()) {
      loading_index = 0;
      ++velocity_index;
      if (velocity_index == NUM_OF_V) {
        report_stage_error(err, bug_pending,
                           "%s: chunk %u has no move: the file holds more chunks than the %zu "
                           "moves\n",
                           name_of_file, chunk, total_moves);
        return false;
      }
    }
    paths[velocity_index][loading_index] = std::move(one_path);
    ++loading_index;
  }

  if (velocity_index != NUM_OF_V - 1 || loading_index != moves[NUM_OF_V - 1].size()) {
    report_stage_error(err, bug_pending,
                       "%s: %u chunks for %zu moves: every move needs exactly one chunk\n",
                       name_of_file, chunk, total_moves);
    return false;
  }
  return true;
}

bool run_search(const move_tables_t& moves, const swept_path_tables_t& paths, const uint64_t* map,
                BinaryHeap* frontier, search_tables_t& tables, FILE* out, FILE* err) {
  uint32_t* graph_mapping = tables.graph_mapping.get();
  uint8_t* multiroad_graph_indecies = tables.multiroad_graph_indecies.get();
  uint32_t* elements = tables.frontier_elements.get();

  const uint32_t pre_index = node_of(PREDECESSOR_STATE);
  const uint32_t str_index = node_of(START_STATE);

  elements[str_index] = str_index;
  if (binary_heap_insert(frontier, &elements[str_index]) == 0) {
    std::fputs("Out of memory: the frontier cannot grow\n", err);
    return false;
  }
  graph_mapping[str_index] = pre_index;
  graph_mapping[pre_index] = pre_index;
  // Both states already hold copy 0: counting it keeps any later arrival from taking copy 0 again
  // and overwriting the links that end every predecessor chain.
  multiroad_graph_indecies[str_index / NUM_OF_C] = 1;
  multiroad_graph_indecies[pre_index / NUM_OF_C] = 1;

  while (binary_heap_num_entries(frontier) != 0) {
    const uint32_t current = *static_cast<const uint32_t*>(binary_heap_pop(frontier));
    const uint32_t ancestor_index = graph_mapping[current];

    uint16_t cv = 0, cy = 0, ct = 0, cx = 0, cc = 0;
    decode_index(current, &cv, &cy, &ct, &cx, &cc);
    uint16_t av = 0, ay = 0, at = 0, ax = 0, ac = 0;
    decode_index(ancestor_index, &av, &ay, &at, &ax, &ac);

    const space_time_connection_t last_move{static_cast<int8_t>(ct - at),
                                            static_cast<int8_t>(cx - ax),
                                            static_cast<int8_t>(cy - ay), static_cast<int8_t>(cv)};
    const auto& ancestor_moves = moves[av];
    int32_t ilm = -1;
    for (std::size_t ij = 0; ij < ancestor_moves.size(); ++ij) {
      if (ancestor_moves[ij] == last_move) {
        ilm = static_cast<int32_t>(ij);
        break;
      }
    }
    if (ilm == -1) {
      // Without the arriving move there is no swept path to test the moves out of this copy.
      std::fputs("BUG: last move was not found!\n", out);
      continue;
    }
    const point_list_t& arriving_path = paths[av][ilm];
    const auto size_odata = static_cast<int32_t>(arriving_path.size() / 3);

    const auto& class_moves = moves[cv];
    for (std::size_t i = 0; i < class_moves.size(); ++i) {
      const int32_t neighbour = get_neighbour(current, class_moves[i]);
      if (neighbour < 0) {
        continue;
      }
      uint8_t& arrivals = multiroad_graph_indecies[neighbour / NUM_OF_C];
      if (arrivals >= NUM_OF_C) {
        continue;
      }
      const point_list_t& new_path = paths[cv][i];
      if (!is_freeway(map, arriving_path.data(), size_odata, new_path.data(),
                      static_cast<int32_t>(new_path.size() / 3), cx, cy, ct)) {
        continue;
      }
      const uint32_t neighbour_index = static_cast<uint32_t>(neighbour) + arrivals;
      ++arrivals;
      graph_mapping[neighbour_index] = current;
      elements[neighbour_index] = neighbour_index;
      if (binary_heap_insert(frontier, &elements[neighbour_index]) == 0) {
        std::fputs("Out of memory: the frontier cannot grow\n", err);
        return false;
      }
    }
  }
  std::fputs("End of loop!\n\n", out);
  return true;
}

bool report_path(const char* final_path_name, const uint32_t* graph_mapping,
                 const uint16_t* velocities, FILE* out, FILE* err) {
  bool saved = true;
  FILE* ffp = std::fopen(final_path_name, "w");
  if (ffp == nullptr) {
    std::fputs("Failed to save final_path", err);
    saved = false;
  }

  // The earliest time step at which the goal position was reached, copy 0 first.
  bool found = false;
  for (uint16_t t = 0; t < NUM_OF_T && !found; ++t) {
    for (uint16_t c = 0; c < NUM_OF_C; ++c) {
      const uint32_t index = encode_index(GOAL_STATE.v, GOAL_STATE.y, t, GOAL_STATE.x, c);
      if (graph_mapping[index] != 0) {
        print_final_path(out, index, graph_mapping, velocities);
        std::fputs("---------------------\n", out);
        if (ffp != nullptr) {
          print_final_path(ffp, index, graph_mapping, velocities);
        }
        found = true;
        break;
      }
    }
  }

  if (ffp != nullptr) {
    const bool write_failed = std::ferror(ffp) != 0;
    if (std::fclose(ffp) != 0 || write_failed) {
      std::fputs("Failed to save final_path", err);
      saved = false;
    }
  }

  std::fputs(graph_mapping[node_of(GOAL_STATE)] != 0 ? "Success!\n" : "Failure!\n", out);
  return saved;
}

namespace {

// The run sequence from the given start of the processor clock.
int run_planner_from(const planner_inputs_t& inputs, const char* final_path_name,
                     std::clock_t start, FILE* out, FILE* err) {
  move_tables_t array_of_valid_graph_moves;
  uint16_t velocities[NUM_OF_V] = {};
  std::vector<int32_t> obstacles;
  swept_path_tables_t obstacle_pts_sorted_by_velo;

  if (!loads_move_text(inputs.moves.name, inputs.moves.contents, array_of_valid_graph_moves, out,
                       err) ||
      !loads_velocities_text(inputs.velocities.name, inputs.velocities.contents, velocities, out,
                             err) ||
      !loads_obstacles_text(inputs.obstacles.name, inputs.obstacles.contents, obstacles, out,
                            err) ||
      !load_swept_paths_text(inputs.swept_paths.name, inputs.swept_paths.contents,
                             array_of_valid_graph_moves, obstacle_pts_sorted_by_velo, out, err)) {
    std::fputs("DATA BADLY LOADED", out);
    return 1;
  }

  std::fprintf(out, "NUM_OF_C: %i\n", NUM_OF_C);
  std::fprintf(out, "NUM_OF_X: %i\n", NUM_OF_X);
  std::fprintf(out, "NUM_OF_T: %i\n", NUM_OF_T);
  std::fprintf(out, "NUM_OF_Y: %i\n", NUM_OF_Y);
  std::fprintf(out, "C_COEFF: %i\n", C_COEFF);
  std::fprintf(out, "X_COEFF: %i\n", X_COEFF);
  std::fprintf(out, "T_COEFF: %i\n", T_COEFF);
  std::fprintf(out, "Y_COEFF: %i\n", Y_COEFF);
  std::fprintf(out, "V_COEFF: %i\n", V_COEFF);
  std::fprintf(out, "SIZE_OF_GRAPH: %i\n", SIZE_OF_GRAPH);
  std::fprintf(out, "SIZE_OF_MAP: %i \n", SIZE_OF_MAP);

  search_tables_t search;
  if (!allocate_search_tables(search)) {
    std::fputs("Out of memory: the search tables cannot be allocated\n", err);
    return 1;
  }
  frontier_ptr frontier(binary_heap_new(BINARY_HEAP_TYPE_MIN, compint));
  if (!frontier) {
    std::fputs("Out of memory: the frontier cannot be created\n", err);
    return 1;
  }

  std::fprintf(out, "Number of nodes: %d\n", SIZE_OF_GRAPH);
  std::fprintf(out, "Size of graph: %ld B \n", 2L * SIZE_OF_GRAPH);
  std::fprintf(out, "Size of bitmap: %lu \n", static_cast<unsigned long>(SIZE_OF_MAP));

  std::unique_ptr<uint64_t[]> map(new (std::nothrow) uint64_t[MAP_WORDS]());
  if (!map) {
    std::fputs("Out of memory: the occupancy bitmap cannot be allocated\n", err);
    return 1;
  }
  std::vector<int32_t> circle_pts;
  const int32_t size_of_circle_pts = draw_circle(OBSTACLE_RADIUS, circle_pts, err);
  if (size_of_circle_pts < 0) {
    return 1;
  }
  for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
    write_obstacle(map.get(), obstacles[i], obstacles[i + 1], obstacles[i + 2], circle_pts.data(),
                   size_of_circle_pts);
  }

  if (!run_search(array_of_valid_graph_moves, obstacle_pts_sorted_by_velo, map.get(),
                  frontier.get(), search, out, err)) {
    return 1;
  }
  const bool saved = report_path(final_path_name, search.graph_mapping.get(), velocities, out, err);

  // Teardown; the frontier is empty after a finished search.
  while (binary_heap_num_entries(frontier.get()) != 0) {
    binary_heap_pop(frontier.get());
  }
  frontier.reset();
  map.reset();
  circle_pts = {};
  obstacles = {};
  free_loaded_stucts(array_of_valid_graph_moves, obstacle_pts_sorted_by_velo);

  const std::clock_t end = std::clock();
  const double interval = static_cast<double>(end - start) / 1000000.0;
  std::fprintf(out, "Interval: %f\n", interval);
  return saved ? 0 : 1;
}

}  // namespace

int run_planner(const char* data_dir, FILE* out, FILE* err) {
  const std::clock_t start = std::clock();
  const std::string dir = data_dir;
  const std::string moves_file = dir + "moves.txt";
  const std::string velocities_file = dir + "velocities.txt";
  const std::string obstacles_file = dir + "obstacles.txt";
  const std::string paths_file = dir + "collision_paths.txt";
  const std::string final_path_file = dir + "final_path.txt";

  const std::optional<std::string> moves = read_input_file(moves_file.c_str());
  const std::optional<std::string> velocities = read_input_file(velocities_file.c_str());
  const std::optional<std::string> obstacles = read_input_file(obstacles_file.c_str());
  const std::optional<std::string> paths = read_input_file(paths_file.c_str());
  const planner_inputs_t inputs{
      .moves = {moves_file.c_str(), moves},
      .velocities = {velocities_file.c_str(), velocities},
      .obstacles = {obstacles_file.c_str(), obstacles},
      .swept_paths = {paths_file.c_str(), paths},
  };
  return run_planner_from(inputs, final_path_file.c_str(), start, out, err);
}

int run_planner_texts(const planner_inputs_t& inputs, const char* final_path_name, FILE* out,
                      FILE* err) {
  return run_planner_from(inputs, final_path_name, std::clock(), out, err);
}
