#include "main.h"

#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "indexed_search.h"
#include "load_scripts.h"

namespace {

uint32_t node_of(space_time_node_t state) {
  return encode_index(state.v, state.y, state.t, state.x, 0);
}

}  // namespace

bool allocate_search_tables(search_tables_t& tables) {
  tables.graph_mapping = allocate_zeroed<uint32_t>(SIZE_OF_GRAPH);
  tables.multiroad_graph_indecies = allocate_zeroed<uint8_t>(NUM_OF_STATES);
  tables.frontier_elements = allocate_zeroed<uint32_t>(SIZE_OF_GRAPH);
  return tables.graph_mapping && tables.multiroad_graph_indecies && tables.frontier_elements;
}

namespace {

#ifdef STPLAN_REFERENCE
constexpr bool REFERENCE_FORMS = true;
#else
constexpr bool REFERENCE_FORMS = false;
#endif

// Records an accepted arrival at the neighbour state and queues it; false when the frontier
// cannot grow.
bool accept_arrival(uint32_t current, int32_t neighbour, uint8_t& arrivals, BinaryHeap* frontier,
                    search_tables_t& tables, uint32_t& neighbour_index, FILE* err) {
  neighbour_index = static_cast<uint32_t>(neighbour) + arrivals;
  ++arrivals;
  tables.graph_mapping[neighbour_index] = current;
  tables.frontier_elements[neighbour_index] = neighbour_index;
  if (binary_heap_insert(frontier, &tables.frontier_elements[neighbour_index]) == 0) {
    std::fputs("Out of memory: the frontier cannot grow\n", err);
    return false;
  }
  return true;
}

// The search with the straightforward forms: the arriving move by a scan, the neighbour by
// decoding and encoding, and the collision test probe by probe.
bool search_reference(const move_tables_t& moves, const swept_path_tables_t& paths,
                      const uint64_t* map, BinaryHeap* frontier, search_tables_t& tables, FILE* out,
                      FILE* err, search_stats_t& stats) {
  uint32_t* graph_mapping = tables.graph_mapping.get();
  uint8_t* multiroad_graph_indecies = tables.multiroad_graph_indecies.get();
  while (binary_heap_num_entries(frontier) != 0) {
    const uint32_t current = *static_cast<const uint32_t*>(binary_heap_pop(frontier));
    const uint32_t ancestor_index = graph_mapping[current];
    const int32_t ilm = find_arriving_move(moves, current, ancestor_index);
    if (ilm == -1) {
      // Without the arriving move there is no swept path to test the moves out of this copy.
      std::fputs("BUG: last move was not found!\n", out);
      continue;
    }
    uint16_t cv = 0, cy = 0, ct = 0, cx = 0, cc = 0;
    decode_index(current, &cv, &cy, &ct, &cx, &cc);
    const uint32_t av = ancestor_index / V_COEFF;
    const point_list_t& arriving_path = paths[av][ilm];
    const auto size_odata = static_cast<int32_t>(arriving_path.size() / 3);
    ++stats.nodes_expanded;

    const auto& class_moves = moves[cv];
    for (std::size_t i = 0; i < class_moves.size(); ++i) {
      ++stats.moves_tried;
      const int32_t neighbour = get_neighbour(current, class_moves[i]);
      if (neighbour < 0) {
        continue;
      }
      uint8_t& arrivals = multiroad_graph_indecies[neighbour / NUM_OF_C];
      if (arrivals >= NUM_OF_C) {
        continue;
      }
      ++stats.collision_tests;
      const point_list_t& new_path = paths[cv][i];
      if (!is_freeway_reference(map, arriving_path.data(), size_odata, new_path.data(),
                                static_cast<int32_t>(new_path.size() / 3), cx, cy, ct,
                                &stats.probes)) {
        continue;
      }
      uint32_t neighbour_index = 0;
      if (!accept_arrival(current, neighbour, arrivals, frontier, tables, neighbour_index, err)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

namespace {

// Queues the start, linked to its virtual predecessor; false when the frontier cannot grow.
bool seed_search(BinaryHeap* frontier, search_tables_t& tables, FILE* err) {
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
  return true;
}

// Adds a search's counters to stats when given, and ends a finished search's output.
bool finish_search(bool finished, const search_stats_t& counted, FILE* out, search_stats_t* stats) {
  if (stats != nullptr) {
    stats->nodes_expanded += counted.nodes_expanded;
    stats->moves_tried += counted.moves_tried;
    stats->collision_tests += counted.collision_tests;
    stats->probes += counted.probes;
  }
  if (!finished) {
    return false;
  }
  std::fputs("End of loop!\n\n", out);
  return true;
}

}  // namespace

bool uses_indexed_search(const move_tables_t& moves) {
  return !REFERENCE_FORMS && fits_indexed_search(moves);
}

namespace {

// Queues the start, runs search(counted) on the frontier and ends the search's output.
template <typename Search>
bool run_seeded(BinaryHeap* frontier, search_tables_t& tables, FILE* out, FILE* err,
                search_stats_t* stats, Search search) {
  if (!seed_search(frontier, tables, err)) {
    return false;
  }
  search_stats_t counted;
  const bool finished = search(counted);
  return finish_search(finished, counted, out, stats);
}

}  // namespace

bool run_search(const move_tables_t& moves, const swept_path_tables_t& paths, const uint64_t* map,
                BinaryHeap* frontier, search_tables_t& tables, FILE* out, FILE* err,
                search_stats_t* stats) {
  if (!uses_indexed_search(moves)) {
    return run_seeded(frontier, tables, out, err, stats, [&](search_stats_t& counted) {
      return search_reference(moves, paths, map, frontier, tables, out, err, counted);
    });
  }
  swept_summary_tables_t summaries;
  if (!summarize_swept_paths(paths, summaries)) {
    std::fputs("Out of memory: the search tables cannot be allocated\n", err);
    return false;
  }
  return run_seeded(frontier, tables, out, err, stats, [&](search_stats_t& counted) {
    return search_indexed(moves, summaries, nullptr, map, frontier, tables, out, err,
                          stats != nullptr, kept_links_t::every_node, counted);
  });
}

bool run_search_indexed(const move_tables_t& moves, const swept_summary_tables_t& paths,
                        const occupancy_index_t& index, BinaryHeap* frontier,
                        search_tables_t& tables, FILE* out, FILE* err, search_stats_t* stats,
                        kept_links_t kept) {
  if (!fits_indexed_search(moves)) {
    std::fputs("The indexed search takes at most 32767 moves a class\n", err);
    return false;
  }
  return run_seeded(frontier, tables, out, err, stats, [&](search_stats_t& counted) {
    return search_indexed(moves, paths, &index, nullptr, frontier, tables, out, err,
                          stats != nullptr, kept, counted);
  });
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
  // The indexed search reads only summaries of the swept paths, so a run that uses it keeps
  // those instead of the point lists.
  swept_summary_tables_t summaries;
  bool indexed = false;

  // Each text is released as soon as it has been parsed, so that at most one is held beside
  // the tables.
  auto parsed = [](const input_text_t& input, bool loaded) {
    if (input.storage != nullptr) std::string().swap(*input.storage);
    return loaded;
  };
  auto load_swept = [&]() {
    const input_text_t& input = inputs.swept_paths;
    const move_tables_t& moves = array_of_valid_graph_moves;
    indexed = uses_indexed_search(moves);
    if (indexed) {
      return input.read_by_stage ? load_swept_summaries(input.name, moves, summaries, out, err)
                                 : load_swept_summaries_text(input.name, input.contents, moves,
                                                             summaries, out, err);
    }
    return input.read_by_stage
               ? load_swept_paths(input.name, moves, obstacle_pts_sorted_by_velo, out, err)
               : load_swept_paths_text(input.name, input.contents, moves,
                                       obstacle_pts_sorted_by_velo, out, err);
  };
  if (!parsed(inputs.moves, loads_move_text(inputs.moves.name, inputs.moves.contents,
                                            array_of_valid_graph_moves, out, err)) ||
      !parsed(inputs.velocities,
              loads_velocities_text(inputs.velocities.name, inputs.velocities.contents, velocities,
                                    out, err)) ||
      !parsed(inputs.obstacles,
              loads_obstacles_text(inputs.obstacles.name, inputs.obstacles.contents, obstacles, out,
                                   err)) ||
      !parsed(inputs.swept_paths, load_swept())) {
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

  std::vector<int32_t> circle_pts;
  const int32_t size_of_circle_pts = draw_circle(OBSTACLE_RADIUS, circle_pts, err);
  if (size_of_circle_pts < 0) {
    return 1;
  }
  if (indexed) {
    // The indexed search reads only the occupancy index, which is made straight from the discs.
    occupancy_index_t index;
    if (!build_occupancy_index_of_obstacles(obstacles, circle_pts.data(), size_of_circle_pts,
                                            index)) {
      std::fputs("Out of memory: the collision index cannot be built\n", err);
      return 1;
    }
    // The run reports from the links and reads no other.
    if (!run_search_indexed(array_of_valid_graph_moves, summaries, index, frontier.get(), search,
                            out, err, nullptr, kept_links_t::for_report)) {
      return 1;
    }
  } else {
    zeroed_array_t<uint64_t> map = allocate_zeroed<uint64_t>(MAP_WORDS);
    if (!map) {
      std::fputs("Out of memory: the occupancy bitmap cannot be allocated\n", err);
      return 1;
    }
    paint_obstacles(map.get(), obstacles, circle_pts.data(), size_of_circle_pts);
    if (!run_search(array_of_valid_graph_moves, obstacle_pts_sorted_by_velo, map.get(),
                    frontier.get(), search, out, err)) {
      return 1;
    }
  }
  const bool saved = report_path(final_path_name, search.graph_mapping.get(), velocities, out, err);

  // Teardown; the frontier is empty after a finished search.
  while (binary_heap_num_entries(frontier.get()) != 0) {
    binary_heap_pop(frontier.get());
  }
  frontier.reset();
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

  std::optional<std::string> moves = read_input_file(moves_file.c_str());
  std::optional<std::string> velocities = read_input_file(velocities_file.c_str());
  std::optional<std::string> obstacles = read_input_file(obstacles_file.c_str());
  // The run releases each text once it is parsed.
  auto owned = [](const char* name, std::optional<std::string>& text) {
    return input_text_t{name, text, text ? &*text : nullptr};
  };
  // The swept-path file, the large one, is read by its stage, in blocks when it is plain.
  const planner_inputs_t inputs{
      .moves = owned(moves_file.c_str(), moves),
      .velocities = owned(velocities_file.c_str(), velocities),
      .obstacles = owned(obstacles_file.c_str(), obstacles),
      .swept_paths = {.name = paths_file.c_str(), .contents = std::nullopt, .read_by_stage = true},
  };
  return run_planner_from(inputs, final_path_file.c_str(), start, out, err);
}

int run_planner_texts(const planner_inputs_t& inputs, const char* final_path_name, FILE* out,
                      FILE* err) {
  return run_planner_from(inputs, final_path_name, std::clock(), out, err);
}
