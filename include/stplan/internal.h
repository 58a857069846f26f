// SPDX-License-Identifier: Apache-2.0
// The part of the core that the project's own front ends use (the checker and the generator, the
// plotter, the batch, the importer and their tests): the pipeline and its values, the lattice's
// and the map's encodings, the readers, the painted discs and the solid map for pictures, the path
// audit, and the process support every executable shares. Each name is the core's own
// (namespace stplan::core), named here in namespace stplan::internal; a name a front end starts
// to use is added to its group.
//
// This is not a stable interface: it changes with the core, is never installed, and its names are
// not exported from the shared library. Programs outside the project use stplan/stplan.h.
// A front end includes this header, stplan/stplan.h, its own room's headers and the command
// line's (src/cli), never a header of the core itself.
#pragma once

#include "driver/failure_reason.h"
#include "driver/path_audit.h"
#include "driver/pipeline.h"
#include "input/load_scripts.h"
#include "input/obstacle_check.h"
#include "input/problem_text.h"
#include "input/swept_paths.h"
#include "input/text_scanner.h"
#include "lattice/fixed_states.h"
#include "lattice/lattice_dimensions.h"
#include "lattice/lattice_records.h"
#include "lattice/node_index.h"
#include "lattice/problem.h"
#include "occupancy/disc_painter.h"
#include "occupancy/disc_rows.h"
#include "occupancy/map_cells.h"
#include "occupancy/solid_map.h"
#include "occupancy/swept_positions.h"
#include "occupancy/swept_summary.h"
#include "search/arriving_move.h"
#include "search/collision_mode.h"
#include "search/search_tables.h"
#include "support/exit_checks.h"
#include "support/fault_kind.h"
#include "support/fault_record.h"
#include "support/input_file.h"
#include "support/memory_stream.h"
#include "support/message_capture.h"
#include "support/replacement_file.h"
#include "support/temporary_files.h"
#include "support/terminal_text.h"

namespace stplan::internal {

// A whole run: the pipeline, its options and result, the folder's inputs it reads, the collision
// modes it plans with, why a run failed in words, the fault a reader or a stage notes (its kind
// and file), and the search's own line for a copy it passed over.
using core::collision_mode_entry_t;
using core::collision_mode_names;
using core::collision_mode_t;
using core::COLLISION_MODES;
using core::failure_reason;
using core::fault_file_names_t;
using core::fault_file_t;
using core::fault_kind_t;
using core::fault_t;
using core::fault_text;
using core::folder_inputs_t;
using core::LOST_ARRIVING_MOVE_TEXT;
using core::parse_collision_mode;
using core::pipeline_options_t;
using core::pipeline_result_t;
using core::planner_inputs_t;
using core::run_pipeline;
using core::search_outcome;
using core::search_outcome_t;

// Primitives loaded once and planned on many times: the batch's shared sets.
using core::build_swept_positions;
using core::load_primitives;
using core::primitive_tables_t;
using core::run_on_primitives;
using core::swept_positions_t;
using core::swept_positions_tables_t;
using core::swept_summary_t;

// The problem planned (start, goal position, goal time) and problem.txt with its overrides.
using core::DEFAULT_PROBLEM;
using core::overridden;
using core::predecessor_of;
using core::problem_fault_t;
using core::problem_file_text;
using core::problem_keys_t;
using core::problem_t;
using core::read_folder_problem;
using core::read_problem_file;
using core::with_keys;

// The lattice: its dimensions and printed units, the fixed states, the state and move records, the
// node index and the move that arrives at a node, for the generator, the checker and the plotter.
using core::CELLS_PER_T_STEP;
using core::CELLS_PER_X_STEP;
using core::CELLS_PER_Y_STEP;
using core::decode_index;
using core::encode_index;
using core::find_arriving_move;
using core::get_neighbour;
using core::MOVE_TABLE_CAPACITY;
using core::move_tables_t;
using core::node_of_state;
using core::NUM_OF_C;
using core::NUM_OF_STATES;
using core::NUM_OF_T;
using core::NUM_OF_V;
using core::NUM_OF_X;
using core::NUM_OF_Y;
using core::point_list_t;
using core::PREDECESSOR_STATE;
using core::PRINTED_T_PER_STEP;
using core::PRINTED_X_PER_STEP;
using core::PRINTED_Y_PER_STEP;
using core::search_tables_t;
using core::SIZE_OF_GRAPH;
using core::space_time_connection_t;
using core::space_time_node_t;
using core::START_STATE;
using core::state_of_node;
using core::swept_path_tables_t;

// The readers and their scanner, which the checker runs over the input files to find the line of
// a fault, and the obstacle file's warnings.
using core::at_end_of_text;
using core::check_obstacle_text;
using core::load_swept_paths;
using core::loads_move;
using core::loads_obstacles_text;
using core::obstacle_issue_t;
using core::read_text_file;
using core::scan_format;
using core::skip_rest_of_line;
using core::text_scanner;

// The map for pictures and the importer's discs: the cell encoding and bitmap, the painted disc
// of the probe test, and the solid discs of the full test and the audit.
using core::ARRIVING_PROBE_POINTS;
using core::build_solid_map;
using core::decode_mapdata;
using core::DISC_RADIUS_CELLS;
using core::draw_circle;
using core::encode_mapdata;
using core::for_each_disc_row;
using core::for_each_solid_word;
using core::get_bit;
using core::MAP_LAYER_STRIDE;
using core::MAP_MAX_T;
using core::MAP_MAX_X;
using core::MAP_MAX_Y;
using core::MAP_MIN_T;
using core::MAP_ROW_STRIDE;
using core::MAP_WORDS;
using core::OBSTACLE_RADIUS;
using core::paint_obstacles;
using core::solid_map_t;

// The path audit: a printed path read back, each step replayed against the solid discs, and where
// the probe test's painted map disagrees.
using core::audit_cell_t;
using core::audit_path;
using core::obstacle_lines;
using core::painted_hit_t;
using core::parse_printed_path;
using core::path_audit_t;
using core::path_node_t;
using core::path_of_chain;
using core::step_audit_t;

// What every executable shares: inputs opened safely, files replaced whole, the temporary files a
// stop signal removes, the checks at exit, text captured in memory and text for a terminal.
using core::file_kind_name;
using core::finish_standard_output;
using core::guard_standard_streams;
using core::input_failure_note_t;
using core::input_failure_t;
using core::input_file_t;
using core::memory_stream_t;
using core::message_capture_t;
using core::open_input_file;
using core::read_input_bytes;
using core::read_whole_input;
using core::remove_temporary_files;
using core::remove_temporary_files_on_signals;
using core::replacement_failure_t;
using core::replacement_file_t;
using core::run_checked;
using core::shown_on;
using core::standard_streams_t;

}  // namespace stplan::internal
