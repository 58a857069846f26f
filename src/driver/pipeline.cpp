// SPDX-License-Identifier: Apache-2.0
#include "driver/pipeline.h"

#include <chrono>
#include <limits>
#include <new>

#include "driver/failure_reason.h"
#include "driver/path_report.h"
#include "input/load_scripts.h"
#include "input/swept_paths.h"
#include "lattice/node_index.h"
#include "occupancy/disc_painter.h"
#include "occupancy/map_cells.h"
#include "occupancy/occupancy_index.h"
#include "occupancy/solid_map.h"
#include "occupancy/swept_positions.h"
#include "search/lattice_search.h"

namespace stplan::core {

namespace {

using steady_clock = std::chrono::steady_clock;

double seconds_since(steady_clock::time_point start) {
  return std::chrono::duration<double>(steady_clock::now() - start).count();
}

// The tables of one run, as the stages fill them.
struct run_tables_t {
  move_tables_t array_of_valid_graph_moves;
  uint16_t velocities[NUM_OF_V] = {};
  std::vector<int32_t> obstacles;
  swept_path_tables_t obstacle_pts_sorted_by_velo;
  // The indexed search's probe test reads only summaries of the swept paths, so a run that uses
  // it keeps those instead of the point lists (unless the caller wants the lists too).
  swept_summary_tables_t summaries;
  // The full test reads every point: the positions of each list, kept instead of the summaries.
  swept_positions_tables_t positions;
  bool indexed = SEARCH_READS_INDEX;
  search_tables_t search;
};

// What the search stage reads: the primitives, read-only (a run's own, or loaded once for many
// plans), and the run's obstacles.
struct search_inputs_t {
  const move_tables_t& moves;
  const uint16_t* velocities;
  const swept_path_tables_t& paths;
  const swept_summary_tables_t& summaries;
  const swept_positions_tables_t& positions;
  bool indexed;
  const std::vector<int32_t>& obstacles;
};

search_inputs_t inputs_of_run(const run_tables_t& run) {
  return {run.array_of_valid_graph_moves,
          run.velocities,
          run.obstacle_pts_sorted_by_velo,
          run.summaries,
          run.positions,
          run.indexed,
          run.obstacles};
}

// Says why an input has no contents, when there is more to say than its reader's "could not
// open", and notes it as the fault of file; false when memory ran out reading it, which fails the
// load with that message alone.
bool readable(const input_text_t& input, FILE* err, fault_t* fault, fault_file_t file) {
  write_input_failure(err, input.name, input.unread);
  note_unread_input(fault, file, input.unread);
  return input.unread.failure != input_failure_t::out_of_memory;
}

// The file of the input that stopped a load, which inputs_loaded counts in load order.
fault_file_t input_file_of(uint32_t inputs_loaded) {
  constexpr fault_file_t order[] = {fault_file_t::moves, fault_file_t::velocities,
                                    fault_file_t::obstacles, fault_file_t::swept_paths};
  return order[std::min<uint32_t>(inputs_loaded, 3)];
}

// Writes a message of a stage that stops the run and notes it as a fault of no file.
void stop_run(FILE* err, fault_t* fault, fault_kind_t kind, const char* message) {
  std::fprintf(err, "%s\n", message);
  note_fault(fault, kind, fault_file_t::none, 0, "%s", message);
}

// Releases a text once it has been parsed, so that at most one is held beside the tables.
bool parsed(const input_text_t& input, bool loaded) {
  if (input.storage != nullptr) std::string().swap(*input.storage);
  return loaded;
}

// The swept-path stage: summaries for the indexed search's probe test, or the positions of each
// list for the full test, made as the file is read; the point lists only for the reference
// search or a caller that keeps them, and then the summaries or positions from them.
bool load_swept(const input_text_t& input, const pipeline_options_t& options, run_tables_t& run,
                FILE* out, FILE* err, fault_t* fault) {
  const move_tables_t& moves = run.array_of_valid_graph_moves;
  const bool full = options.collision == collision_mode_t::full;
  if (run.indexed && !options.keep_swept_points) {
    const swept_parts_limits_t parts{.requested = options.reader_threads};
    if (full) {
      return input.read_by_stage
                 ? load_swept_positions(input.name, moves, run.positions, out, err,
                                        SWEPT_PATH_BLOCK_SIZE, fault, parts)
                 : load_swept_positions_text(input.name, input.contents, moves, run.positions,
                                             out, err, fault);
    }
    return input.read_by_stage
               ? load_swept_summaries(input.name, moves, run.summaries, out, err,
                                      SWEPT_PATH_BLOCK_SIZE, fault, parts)
               : load_swept_summaries_text(input.name, input.contents, moves, run.summaries, out,
                                           err, fault);
  }
  swept_path_tables_t& paths = run.obstacle_pts_sorted_by_velo;
  const bool loaded = input.read_by_stage
                          ? load_swept_paths(input.name, moves, paths, out, err,
                                             SWEPT_PATH_BLOCK_SIZE, fault)
                          : load_swept_paths_text(input.name, input.contents, moves, paths, out,
                                                  err, fault);
  if (loaded && run.indexed &&
      !(full ? build_swept_positions(paths, run.positions)
             : summarize_swept_paths(paths, run.summaries))) {
    stop_run(err, fault, fault_kind_t::out_of_memory,
             "Out of memory: the search tables cannot be allocated");
    return false;
  }
  return loaded;
}

// The streams of input number which: its own when the caller gives them, else out and err.
stage_streams_t input_streams(const pipeline_options_t& options, int which, FILE* out, FILE* err) {
  const stage_streams_t& own = options.input_streams[static_cast<std::size_t>(which)];
  return {own.out != nullptr ? own.out : out, own.err != nullptr ? own.err : err};
}

// Loads the four inputs in their order, counting those accepted; false after the readers'
// messages.
bool load_inputs(const planner_inputs_t& inputs, const pipeline_options_t& options,
                 run_tables_t& run, pipeline_result_t& result, FILE* out, FILE* err) {
  const stage_streams_t moves = input_streams(options, 0, out, err);
  const stage_streams_t velocities = input_streams(options, 1, out, err);
  const stage_streams_t obstacles = input_streams(options, 2, out, err);
  const stage_streams_t swept = input_streams(options, 3, out, err);
  auto accepted = [&](const input_text_t& input, bool loaded) {
    result.inputs_loaded += parsed(input, loaded) ? 1 : 0;
    return loaded;
  };
  auto swept_stage = [&] {
    const auto start = steady_clock::now();
    const bool loaded =
        load_swept(inputs.swept_paths, options, run, swept.out, swept.err, &result.fault);
    result.seconds.swept_paths = seconds_since(start);
    return loaded;
  };
  fault_t* const fault = &result.fault;
  return readable(inputs.moves, moves.err, fault, fault_file_t::moves) &&
         accepted(inputs.moves, loads_move_text(inputs.moves.name, inputs.moves.contents,
                                                run.array_of_valid_graph_moves, moves.out,
                                                moves.err, &result.fault)) &&
         readable(inputs.velocities, velocities.err, fault, fault_file_t::velocities) &&
         accepted(inputs.velocities,
                  loads_velocities_text(inputs.velocities.name, inputs.velocities.contents,
                                        run.velocities, velocities.out, velocities.err,
                                        &result.fault)) &&
         readable(inputs.obstacles, obstacles.err, fault, fault_file_t::obstacles) &&
         accepted(
             inputs.obstacles,
             loads_obstacles_text(inputs.obstacles.name, inputs.obstacles.contents, run.obstacles,
                                  obstacles.out, obstacles.err, &result.fault)) &&
         readable(inputs.swept_paths, swept.err, fault, fault_file_t::swept_paths) &&
         accepted(inputs.swept_paths, swept_stage());
}

// A problem of the caller's needs its start's arriving move among the moves of the start's
// class, as the default start's is (which is not checked: its run is the planner's as ever).
// False after the message, the fault noted into result.
bool start_has_arriving_move(const problem_t& problem, const move_tables_t& moves,
                             const char* moves_name, FILE* err, pipeline_result_t& result) {
  if (is_default_problem(problem)) return true;
  const space_time_connection_t arriving = arriving_move_of_start(problem.start);
  for (const space_time_connection_t& move : moves[problem.start.v]) {
    if (move == arriving) return true;
  }
  result.start_without_move = true;
  fault_t fault;
  note_fault(&fault, fault_kind_t::inconsistent_tables, fault_file_t::moves, 0,
             "no move %d;%d;%d;%d;%d in class %d: the start (x %d, y %d, t %d, v %d) needs it to "
             "arrive from its virtual predecessor",
             arriving.dt, arriving.dx, arriving.dy, problem.start.v, arriving.v_f, problem.start.v,
             problem.start.x, problem.start.y, problem.start.t, problem.start.v);
  std::fprintf(err, "%s: %s\n", moves_name, fault.message);
  result.fault = fault;
  return false;
}

void print_lattice_constants(FILE* out) {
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
}

void print_table_sizes(FILE* out) {
  std::fprintf(out, "Number of nodes: %d\n", SIZE_OF_GRAPH);
  std::fprintf(out, "Size of graph: %ld B \n", 2L * SIZE_OF_GRAPH);
  std::fprintf(out, "Size of bitmap: %lu \n", static_cast<unsigned long>(SIZE_OF_MAP));
}

// The full test's occupancy (the solid discs, widened by the margin) and the search with it;
// false after a message.
bool solid_and_search(const pipeline_options_t& options, const search_inputs_t& run,
                      search_tables_t& search, BinaryHeap* frontier, pipeline_result_t& result,
                      FILE* out, FILE* err) {
  auto start = steady_clock::now();
  // The indexed search paints the layers as it reaches them; the reference search reads them
  // all.
  solid_layers_t layers;
  solid_map_t solid;
  if (run.indexed ? !prepare_solid_layers(run.obstacles, options.margin, layers)
                  : !build_solid_map(run.obstacles, options.margin, solid)) {
    stop_run(err, &result.fault, fault_kind_t::out_of_memory,
             "Out of memory: the map of the discs cannot be allocated");
    return false;
  }
  result.seconds.index = seconds_since(start);
  start = steady_clock::now();
  // Counted always (the searches count their work whatever the caller asks); handed back as
  // work with count_work only.
  search_stats_t* work = &result.work;
  const bool searched =
      run.indexed ? run_search_indexed(run.moves, run.summaries, occupancy_index_t{}, frontier,
                                       search, out, err, work, options.kept_links, &run.positions,
                                       nullptr, options.problem, &layers, options.extent)
                  : run_search(run.moves, run.paths, nullptr, frontier, search, out, err, work,
                               collision_mode_t::full, &solid, options.problem);
  result.seconds.search = seconds_since(start);
  return searched;
}

// The occupancy the search reads (for the probe test the index straight from the discs, or the
// painted bitmap for the reference search) and the search itself; false after a message.
bool index_and_search(const pipeline_options_t& options, const search_inputs_t& run,
                      search_tables_t& search, BinaryHeap* frontier, pipeline_result_t& result,
                      FILE* out, FILE* err) {
  if (options.collision == collision_mode_t::full) {
    return solid_and_search(options, run, search, frontier, result, out, err);
  }
  auto start = steady_clock::now();
  std::vector<int32_t> circle_pts;
  const int32_t size_of_circle_pts = draw_circle(OBSTACLE_RADIUS, circle_pts, err);
  if (size_of_circle_pts < 0) return false;
  // Counted always (the searches count their work whatever the caller asks); handed back as
  // work with count_work only.
  search_stats_t* work = &result.work;
  if (run.indexed) {
    occupancy_index_t index;
    if (!build_occupancy_index_of_obstacles(run.obstacles, circle_pts.data(), size_of_circle_pts,
                                            index)) {
      stop_run(err, &result.fault, fault_kind_t::out_of_memory,
               "Out of memory: the collision index cannot be built");
      return false;
    }
    result.seconds.index = seconds_since(start);
    start = steady_clock::now();
    const bool searched =
        run_search_indexed(run.moves, run.summaries, index, frontier, search, out, err, work,
                           options.kept_links, nullptr, nullptr, options.problem, nullptr,
                           options.extent);
    result.seconds.search = seconds_since(start);
    return searched;
  }
  zeroed_array_t<uint64_t> map = allocate_zeroed<uint64_t>(MAP_WORDS);
  if (!map) {
    stop_run(err, &result.fault, fault_kind_t::out_of_memory,
             "Out of memory: the occupancy bitmap cannot be allocated");
    return false;
  }
  paint_obstacles(map.get(), run.obstacles, circle_pts.data(), size_of_circle_pts);
  result.seconds.index = seconds_since(start);
  start = steady_clock::now();
  const bool searched = run_search(run.moves, run.paths, map.get(), frontier, search, out, err,
                                   work, options.collision, nullptr, options.problem);
  result.seconds.search = seconds_since(start);
  return searched;
}

// The sizes of the inputs, into the result.
void count_inputs(const run_tables_t& run, pipeline_result_t& result) {
  for (int v = 0; v < NUM_OF_V; ++v) {
    result.moves_per_class[v] = static_cast<uint32_t>(run.array_of_valid_graph_moves[v].size());
    if (run.indexed) {
      for (const swept_summary_t& path : run.summaries[v]) result.swept_points += path.times.count;
      for (const swept_positions_t& path : run.positions[v]) result.swept_points += path.count;
    } else {
      for (const point_list_t& path : run.obstacle_pts_sorted_by_velo[v]) {
        result.swept_points += path.size() / 3;
      }
    }
  }
  result.obstacle_count = static_cast<uint32_t>(run.obstacles.size() / 3);
}

// What the search found, into the result: the reported path, the verdict and the arrivals.
void record_findings(const problem_t& problem, const search_tables_t& search,
                     pipeline_result_t& result) {
  const uint32_t* graph_mapping = search.graph_mapping.get();
  result.path = chain_of(graph_mapping, earliest_goal_arrival(graph_mapping, problem));
  result.goal_state_reached = goal_state_reached(graph_mapping, problem);
  const uint32_t virtual_state = node_of_state(predecessor_of(problem.start)) / NUM_OF_C;
  const uint8_t* counters = search.multiroad_graph_indecies.get();
  for (uint32_t state = 0; state < static_cast<uint32_t>(NUM_OF_STATES); ++state) {
    if (counters[state] == 0 || state == virtual_state) continue;
    ++result.states_reached;
    result.arrivals += counters[state];
  }
}

// Hands the run's tables to the result when the caller keeps them.
void keep_tables(const pipeline_options_t& options, run_tables_t& run, pipeline_result_t& result) {
  if (!options.keep_tables) return;
  result.moves = std::move(run.array_of_valid_graph_moves);
  std::copy(std::begin(run.velocities), std::end(run.velocities), result.velocities.begin());
  result.obstacles = std::move(run.obstacles);
  if (options.keep_swept_points) result.swept = std::move(run.obstacle_pts_sorted_by_velo);
  result.search = std::move(run.search);
}

// The fault of a load whose reader noted none (each notes the fault it stops on): its input.
void note_load_fault(pipeline_result_t& result) {
  note_fault(&result.fault, fault_kind_t::malformed_line, input_file_of(result.inputs_loaded), 0,
             "not accepted");
}

// The fault of a run after the loads that its stage noted none of: the search's tables (and
// the search's own, which it tells only on the console) are the only thing it can lack, and the
// path file the only thing it writes.
void note_search_fault(pipeline_result_t& result) {
  if (!result.searched) {
    note_fault(&result.fault, fault_kind_t::out_of_memory, fault_file_t::none, 0,
               "Out of memory: the search cannot go on");
  } else if (!result.path_saved) {
    note_fault(&result.fault, fault_kind_t::cannot_save, fault_file_t::final_path, 0,
               "cannot be saved");
  }
}

// The stages after the loads: the search tables, the occupancy, the search and the report; the
// exit status.
int search_stage(const search_inputs_t& run, const pipeline_options_t& options,
                 search_tables_t& search, pipeline_result_t& result, FILE* out, FILE* err) {
  print_lattice_constants(out);

  fault_t* const fault = &result.fault;
  if (!allocate_search_tables(search)) {
    stop_run(err, fault, fault_kind_t::out_of_memory,
             "Out of memory: the search tables cannot be allocated");
    return 1;
  }
  frontier_ptr frontier(binary_heap_new(BINARY_HEAP_TYPE_MIN, compint));
  if (!frontier) {
    stop_run(err, fault, fault_kind_t::out_of_memory,
             "Out of memory: the frontier cannot be created");
    return 1;
  }
  print_table_sizes(out);
  const bool searched = index_and_search(options, run, search, frontier.get(), result, out, err);
  result.lost_arriving_moves = result.work.lost_arriving_moves;
  if (!options.count_work) result.work = {};
  if (!searched) return 1;
  result.searched = true;

  const auto start = steady_clock::now();
  result.path_saved = report_path(options.final_path_name, search.graph_mapping.get(),
                                  run.velocities, out, err, options.problem, fault);
  result.seconds.report = seconds_since(start);
  record_findings(options.problem, search, result);
  if (options.explain) {
    result.failure_reason =
        failure_reason(options.problem, run.moves, search.multiroad_graph_indecies.get(),
                       result.path, result.goal_state_reached);
  }
  // Teardown; the frontier is empty after a finished search.
  while (binary_heap_num_entries(frontier.get()) != 0) binary_heap_pop(frontier.get());
  return result.path_saved ? 0 : 1;
}

// The run sequence after the clock's first reading; fills the result, returns the exit status.
int run_sequence(const planner_inputs_t& inputs, const pipeline_options_t& options,
                 pipeline_result_t& result, FILE* out, FILE* err) {
  run_tables_t run;
  if (!(options.margin >= 0 && options.margin <= std::numeric_limits<double>::max())) {
    stop_run(err, &result.fault, fault_kind_t::value_out_of_range,
             "The margin must be a number of cells, 0 or more");
    return 1;
  }
  auto start = steady_clock::now();
  if (!load_inputs(inputs, options, run, result, out, err)) {
    note_load_fault(result);
    std::fputs("DATA BADLY LOADED", out);
    return 1;
  }
  result.loaded = true;
  result.seconds.load = seconds_since(start);
  if (!start_has_arriving_move(options.problem, run.array_of_valid_graph_moves, inputs.moves.name,
                               err, result)) {
    return 1;
  }
  count_inputs(run, result);
  if (options.load_only) {
    keep_tables(options, run, result);
    return 0;
  }
  const int status = search_stage(inputs_of_run(run), options, run.search, result, out, err);
  note_search_fault(result);
  if (!result.searched) return status;
  keep_tables(options, run, result);
  run.obstacles = {};
  free_loaded_stucts(run.array_of_valid_graph_moves, run.obstacle_pts_sorted_by_velo);
  return status;
}

// Processor seconds since start, as the "Interval" line prints them.
double processor_seconds_since(std::clock_t start) {
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// What a run that ran out of memory past the stages' own tests reports and hands back.
void end_out_of_memory(pipeline_result_t& result, FILE* err) {
  result.exit_status = 1;
  result.searched = false;
  // Whatever was noted before, memory is what ended the run.
  result.fault = fault_t{};
  stop_run(err, &result.fault, fault_kind_t::out_of_memory, "Out of memory: the run cannot go on");
}

}  // namespace

pipeline_result_t run_pipeline(const planner_inputs_t& inputs, const pipeline_options_t& options,
                               FILE* out, FILE* err) {
  const std::clock_t clock_start = options.clock_start.value_or(std::clock());
  pipeline_result_t result;
  try {
    result.exit_status = run_sequence(inputs, options, result, out, err);
  } catch (const std::bad_alloc&) {
    // Every table the stages allocate is tested where it is made; this catches the rest.
    end_out_of_memory(result, err);
  }
  // A run that stopped before its report ends without the processor time.
  if (result.searched) std::fprintf(out, "Interval: %f\n", processor_seconds_since(clock_start));
  return result;
}

folder_inputs_t::folder_inputs_t(const std::string& data_dir)
    : moves_file(data_dir + "moves.txt"),
      velocities_file(data_dir + "velocities.txt"),
      obstacles_file(data_dir + "obstacles.txt"),
      swept_paths_file(data_dir + "collision_paths.txt"),
      final_path_file(data_dir + "final_path.txt"),
      moves(read_input_file(moves_file.c_str(), moves_unread)),
      velocities(read_input_file(velocities_file.c_str(), velocities_unread)),
      obstacles(read_input_file(obstacles_file.c_str(), obstacles_unread)) {
  // The run releases each text once it is parsed.
  auto owned = [](const std::string& name, std::optional<std::string>& text,
                  const input_failure_note_t& unread) {
    return input_text_t{name.c_str(), text, text ? &*text : nullptr, false, unread};
  };
  // The swept-path file, the large one, is read by its stage, in blocks when it is plain.
  inputs = planner_inputs_t{
      .moves = owned(moves_file, moves, moves_unread),
      .velocities = owned(velocities_file, velocities, velocities_unread),
      .obstacles = owned(obstacles_file, obstacles, obstacles_unread),
      .swept_paths = {.name = swept_paths_file.c_str(),
                      .contents = std::nullopt,
                      .read_by_stage = true},
  };
}

int run_planner(const char* data_dir, FILE* out, FILE* err) {
  pipeline_options_t options;
  options.clock_start = std::clock();
  try {
    const folder_inputs_t folder(data_dir);
    options.final_path_name = folder.final_path_file.c_str();
    return run_pipeline(folder.inputs, options, out, err).exit_status;
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory: the run cannot go on\n", err);
    return 1;
  }
}

int run_planner_texts(const planner_inputs_t& inputs, const char* final_path_name, FILE* out,
                      FILE* err) {
  pipeline_options_t options;
  options.final_path_name = final_path_name;
  return run_pipeline(inputs, options, out, err).exit_status;
}

bool load_primitives(const planner_inputs_t& inputs, primitive_tables_t& tables,
                     pipeline_result_t& result, FILE* out, FILE* err, bool keep_points,
                     bool without_positions) {
  result = pipeline_result_t{};
  primitive_tables_t loaded;
  loaded.indexed = SEARCH_READS_INDEX;
  const input_text_t& swept = inputs.swept_paths;
  auto summarized = [&] {
    return !loaded.indexed ||
           (summarize_swept_paths(loaded.paths, loaded.summaries) &&
            ((keep_points && without_positions) ||
             build_swept_positions(loaded.paths, loaded.positions)));
  };
  try {
    fault_t* const fault = &result.fault;
    if (!readable(inputs.moves, err, fault, fault_file_t::moves) ||
        !parsed(inputs.moves, loads_move_text(inputs.moves.name, inputs.moves.contents,
                                              loaded.moves, out, err, fault))) {
      note_load_fault(result);
      return false;
    }
    result.inputs_loaded = 1;
    if (!readable(inputs.velocities, err, fault, fault_file_t::velocities) ||
        !parsed(inputs.velocities,
                loads_velocities_text(inputs.velocities.name, inputs.velocities.contents,
                                      loaded.velocities.data(), out, err, fault))) {
      note_load_fault(result);
      return false;
    }
    result.inputs_loaded = 3;  // the obstacles are not read here
    const bool paths_loaded =
        readable(swept, err, fault, fault_file_t::swept_paths) &&
        (swept.read_by_stage
             ? load_swept_paths(swept.name, loaded.moves, loaded.paths, out, err,
                                SWEPT_PATH_BLOCK_SIZE, &result.fault)
             : load_swept_paths_text(swept.name, swept.contents, loaded.moves, loaded.paths, out,
                                     err, &result.fault));
    if (!paths_loaded) {
      note_load_fault(result);
      return false;
    }
    if (!summarized()) {
      stop_run(err, fault, fault_kind_t::out_of_memory,
               "Out of memory: the search tables cannot be allocated");
      return false;
    }
  } catch (const std::bad_alloc&) {
    result.fault = fault_t{};
    stop_run(err, &result.fault, fault_kind_t::out_of_memory, "Out of memory: the run cannot go on");
    return false;
  }
  result.inputs_loaded = 4;
  result.loaded = true;
  for (int v = 0; v < NUM_OF_V; ++v) {
    loaded.moves_per_class[v] = static_cast<uint32_t>(loaded.moves[v].size());
    for (const point_list_t& path : loaded.paths[v]) loaded.swept_points += path.size() / 3;
  }
  // The indexed search reads the summaries and positions alone.
  if (loaded.indexed && !keep_points) loaded.paths = {};
  tables = std::move(loaded);
  return true;
}

pipeline_result_t run_on_primitives(const primitive_tables_t& tables,
                                    const std::vector<int32_t>& obstacles,
                                    const pipeline_options_t& options, FILE* out, FILE* err,
                                    const char* moves_name) {
  const std::clock_t clock_start = options.clock_start.value_or(std::clock());
  pipeline_result_t result;
  result.loaded = true;
  result.inputs_loaded = 4;
  result.moves_per_class = tables.moves_per_class;
  result.swept_points = tables.swept_points;
  result.obstacle_count = static_cast<uint32_t>(obstacles.size() / 3);
  result.velocities = tables.velocities;
  try {
    if (!(options.margin >= 0 && options.margin <= std::numeric_limits<double>::max())) {
      stop_run(err, &result.fault, fault_kind_t::value_out_of_range,
               "The margin must be a number of cells, 0 or more");
      return result;
    }
    if (!start_has_arriving_move(options.problem, tables.moves, moves_name, err, result)) {
      return result;
    }
    const search_inputs_t view{tables.moves,     tables.velocities.data(), tables.paths,
                               tables.summaries, tables.positions,         tables.indexed,
                               obstacles};
    search_tables_t search;
    result.exit_status = search_stage(view, options, search, result, out, err);
    note_search_fault(result);
    if (options.keep_tables) result.search = std::move(search);
  } catch (const std::bad_alloc&) {
    end_out_of_memory(result, err);
  }
  if (result.searched) std::fprintf(out, "Interval: %f\n", processor_seconds_since(clock_start));
  return result;
}

}  // namespace stplan::core
