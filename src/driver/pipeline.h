// SPDX-License-Identifier: Apache-2.0
// The planner's pipeline: load the four inputs, make the occupancy index (or paint the bitmap),
// search, and report, writing the run's console text to the streams it is given and returning
// what the run found. The planner and every tool run it; none of them repeats its stages.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/swept_paths.h"
#include "lattice/lattice_records.h"
#include "lattice/problem.h"
#include "occupancy/swept_positions.h"
#include "search/collision_mode.h"
#include "search/search_tables.h"
#include "support/fault_record.h"
#include "support/input_file.h"

namespace stplan::core {

// One input of the run: the name that messages give it and its contents, none when the file
// could not be opened.
struct input_text_t {
  const char* name;
  std::optional<std::string_view> contents;
  // The storage of the contents when the run may release it once they are parsed, or null.
  std::string* storage = nullptr;
  // For the swept paths: true when their stage reads the file name itself instead (contents
  // are then unused).
  bool read_by_stage = false;
  // Why there are no contents, when there is more to say than that the file could not be
  // opened (not a regular file, a read error, memory ran out).
  input_failure_note_t unread{};
};

// The four inputs of the run, in the order in which they are loaded.
struct planner_inputs_t {
  input_text_t moves;
  input_text_t velocities;
  input_text_t obstacles;
  input_text_t swept_paths;
};

// The inputs of a data folder: the file names, and the texts of the three small files, read
// when it is made (the swept-path file is read by its stage). Not copyable: inputs points into it.
struct folder_inputs_t {
  explicit folder_inputs_t(const std::string& data_dir);
  folder_inputs_t(const folder_inputs_t&) = delete;
  folder_inputs_t& operator=(const folder_inputs_t&) = delete;

  std::string moves_file, velocities_file, obstacles_file, swept_paths_file, final_path_file;
  input_failure_note_t moves_unread, velocities_unread, obstacles_unread;
  std::optional<std::string> moves, velocities, obstacles;
  planner_inputs_t inputs;
};

// The streams that one stage writes its messages to.
struct stage_streams_t {
  FILE* out = nullptr;
  FILE* err = nullptr;
};

// How a run goes and what it hands back.
struct pipeline_options_t {
  // The question: the start, the goal position and the verdict's time step.
  problem_t problem = DEFAULT_PROBLEM;
  // The collision test of the search.
  collision_mode_t collision = collision_mode_t::probes;
  // With the full test: how many collision cells every obstacle disc is widened by (0 or more).
  double margin = 0;
  // Where the path is saved; null: no file is written.
  const char* final_path_name = nullptr;
  // Which links of graph_mapping the search fills in (the report needs only its own).
  kept_links_t kept_links = kept_links_t::for_report;
  // How much of the lattice the indexed search enumerates: with toward_goal, only the states
  // that can lead to the goal position, and states_reached, arrivals and work count only those
  // (the report and the verdict are the same).
  search_extent_t extent = search_extent_t::every_reachable_state;
  // Count the search's work into the result (each form counts its own work: the fast one skips
  // the copies and tests that cannot lead to an arrival).
  bool count_work = false;
  // Hand the run's tables (moves, velocities, obstacles, search tables) back in the result.
  bool keep_tables = false;
  // Also keep the swept paths' whole point lists in the result (with keep_tables).
  bool keep_swept_points = false;
  // Start of the processor time that the "Interval" line reports; none: when the run starts.
  std::optional<std::clock_t> clock_start;
  // The streams of each input's reader, in load order (null members: out and err), for a tool
  // that tells the readers' messages apart from each other's and from the later stages'.
  std::array<stage_streams_t, 4> input_streams{};
  // Say in the result why a run that prints "Failure!" failed.
  bool explain = false;
  // How many threads read the swept-path file when its stage reads it and keeps summaries or
  // positions: 1 one, 0 as many as its size and the cores make worth it (at most
  // SWEPT_PARTS_CHOSEN_THREADS), n at most n. The tables and the text are the same.
  unsigned reader_threads = 1;
  // Stop once the inputs are loaded (a check of the inputs): a run that loads them prints
  // nothing after the readers' text and exits with 0.
  bool load_only = false;
};

// Wall-clock seconds of each stage.
struct stage_seconds_t {
  double load = 0;         // the four inputs
  double swept_paths = 0;  // of which the swept-path stage
  double index = 0;        // the disc outline and the occupancy index (or bitmap)
  double search = 0;       // the search, its tables included
  double report = 0;       // the path report
};

// What a run found.
struct pipeline_result_t {
  int exit_status = 1;              // the planner's: 0 after a complete run (or load), else 1
  bool loaded = false;              // the four inputs were loaded
  uint32_t inputs_loaded = 0;       // inputs accepted in load order before one was not (4: all)
  bool start_without_move = false;  // the moves hold no arriving move of the problem's start
  // The fault that made the exit status 1, as the stage that met it noted it: its kind, its
  // file, the line where the reader stopped and what is wrong (kind none after a complete run).
  fault_t fault;
  bool searched = false;                    // the search ran to its end
  bool path_saved = false;                  // the path file was written, or none was asked for
  bool goal_state_reached = false;          // "Success!": the goal state itself has an arrival
  // Node indices of the earliest arrival at the goal position, goal first, the start last (the
  // root of the chain left out); empty when the goal position was never reached.
  std::vector<uint32_t> path;
  uint32_t states_reached = 0;  // states with at least one arrival, the virtual predecessor's out
  uint32_t arrivals = 0;        // arrivals (copies) of those states
  search_stats_t work;          // with count_work
  // Copies the search passed over without their arriving move, each told on the console.
  uint64_t lost_arriving_moves = 0;
  std::string failure_reason;   // with explain, after "Failure!": why, in one sentence
  stage_seconds_t seconds;
  // Sizes of the inputs.
  std::array<uint32_t, NUM_OF_V> moves_per_class{};
  uint64_t swept_points = 0;
  uint32_t obstacle_count = 0;
  // With keep_tables.
  move_tables_t moves;
  std::array<uint16_t, NUM_OF_V> velocities{};
  std::vector<int32_t> obstacles;  // x, y, t per obstacle, in collision cells
  swept_path_tables_t swept;       // with keep_swept_points
  search_tables_t search;
};

/// Runs the pipeline on the inputs: the console text of the planner goes to out and err (in
/// its order and bytes), and the result tells what the run found.
pipeline_result_t run_pipeline(const planner_inputs_t& inputs, const pipeline_options_t& options,
                               FILE* out, FILE* err);

/// The whole run on the input files in data_dir (a path ending in '/'); returns the exit status.
int run_planner(const char* data_dir, FILE* out = stdout, FILE* err = stderr);

/// The whole run on inputs held in memory, writing the final path to the file final_path_name
/// (null: none is written); returns the exit status. Holds no state between calls.
int run_planner_texts(const planner_inputs_t& inputs, const char* final_path_name,
                      FILE* out = stdout, FILE* err = stderr);

// The primitives of a scenario loaded once, for many plans against different obstacles: the
// moves, the velocities and the swept paths in the forms that each collision test reads (the
// point lists only where the reference search reads them). Read-only once loaded, so plans on
// several threads may share them.
struct primitive_tables_t {
  move_tables_t moves;
  std::array<uint16_t, NUM_OF_V> velocities{};
  swept_path_tables_t paths;           // the reference search's point lists
  swept_summary_tables_t summaries;    // the indexed probe test's
  swept_positions_tables_t positions;  // the indexed full test's
  bool indexed = false;
  std::array<uint32_t, NUM_OF_V> moves_per_class{};
  uint64_t swept_points = 0;
};

/// Loads the moves, velocities and swept paths of inputs (its obstacles are not read) into
/// tables, the readers' text going to out and err; false after their messages, result.fault,
/// result.loaded and result.inputs_loaded then telling which input stopped the load and why (as
/// run_pipeline's do). keep_points keeps the point lists for the indexed search too (for a caller's audits); with
/// it, without_positions leaves the full test's positions to the caller (build_swept_positions).
bool load_primitives(const planner_inputs_t& inputs, primitive_tables_t& tables,
                     pipeline_result_t& result, FILE* out, FILE* err, bool keep_points = false,
                     bool without_positions = false);

/// The run after the loads on primitives loaded once and the obstacles given (x, y, t triples in
/// collision cells): the same result and the same console text from the lattice constants on as
/// run_pipeline on the same inputs. Touches nothing shared but the primitives, which it only
/// reads. moves_name is the moves' name in messages (a whole run gives its file's).
pipeline_result_t run_on_primitives(const primitive_tables_t& tables,
                                    const std::vector<int32_t>& obstacles,
                                    const pipeline_options_t& options, FILE* out, FILE* err,
                                    const char* moves_name = "moves");

}  // namespace stplan::core
