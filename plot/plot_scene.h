// SPDX-License-Identifier: Apache-2.0
// What the picture shows, gathered from one data folder by the planner's own pipeline and disc
// painter: the inputs, the occupancy bitmap, the search's tables, the earliest path to
// the goal position and the projections of all of these onto the three views.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import_scene.h"
#include "scene_occupancy.h"
#include "stplan/internal.h"

// One path node as the report prints it: printed units and the class's velocity value.
struct printed_node_t {
  int16_t x;
  int16_t y;
  int16_t t;
  int16_t v;
  friend bool operator==(const printed_node_t&, const printed_node_t&) = default;
};

// One collision cell (x, y, t).
struct cell_t {
  int32_t x;
  int32_t y;
  int32_t t;
};

// What the pictures are asked to show of a folder.
struct plot_request_t {
  stplan::internal::collision_mode_t collision = stplan::internal::collision_mode_t::probes;
  double margin = 0;         // with full: collision cells added to every disc's radius
  stplan::internal::problem_keys_t
      problem{};  // the problem's keys given on the command line, over problem.txt
};

// One move from the start and the positions the probe test looks at: its first swept point and
// its last ones, at their times, in absolute collision cells.
struct start_probe_t {
  stplan::internal::space_time_connection_t move;
  std::vector<cell_t> probes;
  bool refused = false;  // it leads onto the lattice, but the search made no arrival of it
};

struct plot_scene_t {
  plot_request_t request;
  stplan::internal::problem_t problem;  // the start, goal and goal time the search planned
  // The run's problem's start and goal state.
  stplan::internal::space_time_node_t start{};
  stplan::internal::space_time_node_t goal{};
  stplan::internal::move_tables_t moves;
  uint16_t velocities[stplan::internal::NUM_OF_V] = {};
  std::vector<int32_t> obstacles;  // x, y, t per obstacle, in collision cells
  stplan::internal::swept_path_tables_t swept;
  std::unique_ptr<uint64_t[]> map;  // occupancy bitmap with every obstacle painted
  stplan::internal::search_tables_t search;
  std::vector<uint32_t>
      path;  // node indices of the earliest goal arrival, goal first; may be empty
  bool goal_state_reached = false;  // the planner's verdict: the goal state itself has an arrival
  // The path lines of final_path.txt when the folder holds a readable one.
  std::optional<std::vector<printed_node_t>> file_path;
  // Messages of the readers and the search that did not stop the load, and of final_path.txt.
  std::string notes;
  // The full swept-path audit of path: every swept point of each step against the discs.
  stplan::internal::path_audit_t audit;
  // The occupancy drawn: with the full test the solid discs (radius DISC_RADIUS_CELLS plus the
  // margin), with the probe test the painted bitmap as the search reads it.
  layer_runs_t layers;
  // With the probe test: the cells of the solid discs that the painted bitmap leaves empty.
  layer_runs_t empty_cells;
  // The moves from the start and their probes, when the search reached no state beyond it.
  std::vector<start_probe_t> start_probes;
  // The folder's import.json, when it holds one.
  std::optional<import_scene_t> imported;
};

/// Runs the planner's pipeline on the four input files of folder with the given collision test
/// and margin, on the folder's problem (its problem.txt, with the keys of the request over it),
/// keeping its tables, paints the obstacles into a bitmap for the pictures and audits the path;
/// reads final_path.txt when present. False with a message in error when the folder or one of
/// its input files cannot be read.
bool load_scene(const std::string& folder, plot_scene_t& scene, std::string& error,
                const plot_request_t& request);
bool load_scene(
    const std::string& folder, plot_scene_t& scene, std::string& error,
    stplan::internal::collision_mode_t collision = stplan::internal::collision_mode_t::probes);

/// The cells of a lattice state: x times 80, y times 20, t times 8.
cell_t cells_of_state(stplan::internal::space_time_node_t state);

/// The nodes of path as the report prints them (x times 8, y times 2, t times 2, the velocity).
std::vector<printed_node_t> printed_path(const std::vector<uint32_t>& path,
                                         const uint16_t* velocities);

/// Parses path lines ("Node: (x: X, y: Y, t: T, v: V)" then "<<", each ending in a line break).
/// False with "line N: ..." in error for anything else.
bool parse_final_path(const std::string& text, std::vector<printed_node_t>& nodes,
                      std::string& error);

/// Swept points, in absolute collision cells, of the moves that join consecutive nodes of path,
/// each placed at the move's start.
std::vector<cell_t> path_swept_points(const plot_scene_t& scene);

// Arrival counters summed over the axes a view does not show. The virtual predecessor of the
// start is not a state the vehicle holds and is left out.
struct arrival_maps_t {
  std::vector<uint32_t> xy;  // [y * NUM_OF_X + x], summed over t and v
  std::vector<uint32_t> xt;  // [t * NUM_OF_X + x], summed over y and v
  std::vector<uint32_t> yt;  // [t * NUM_OF_Y + y], summed over x and v
};

/// Projects the arrival counters (one per state index) onto the three views, the virtual
/// predecessor's state (its index) left out.
arrival_maps_t project_arrivals(const uint8_t* counters, uint32_t virtual_state);

/// The state index of the virtual predecessor of the scene's start.
uint32_t virtual_state_of(const plot_scene_t& scene);

// Occupied collision cells projected onto the space-time views, one flag per cell.
inline constexpr int OCC_X = stplan::internal::MAP_MAX_X + 1;  // x 0..2000
inline constexpr int OCC_Y = stplan::internal::MAP_MAX_Y + 1;  // y 0..100
inline constexpr int OCC_T = stplan::internal::MAP_MAX_T + 1;  // t 0..240
struct occupancy_maps_t {
  std::vector<uint8_t> xt;  // [t * OCC_X + x]
  std::vector<uint8_t> yt;  // [t * OCC_Y + y]
};

/// Projects the occupied cells of layers onto x-t and y-t.
occupancy_maps_t project_occupancy(const layer_runs_t& layers);
