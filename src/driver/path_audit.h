// SPDX-License-Identifier: Apache-2.0
// The audit of a path: each step turned back into a move of the tables and every swept point of
// that move, placed at the step's start node, tested against the solid discs the obstacles stand
// for (widened by the run's margin). It decides, independently of the search's own collision
// test and whichever test made the path, whether a path drives through an obstacle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lattice/fixed_states.h"
#include "lattice/lattice_records.h"

namespace stplan::core {

// One node of a path in lattice steps, with the line of the printed path that shows it (0 for a
// path that was not read from text).
struct path_node_t {
  space_time_node_t state;
  uint32_t line = 0;
};

// A point of a swept path as placed in the map, in collision cells.
struct audit_cell_t {
  int64_t x = 0, y = 0, t = 0;
};

// What the probe test's painted map holds at a step's first hit on a disc.
enum class painted_hit_t : uint8_t {
  occupied,   // the painted map has the cell occupied too
  empty_row,  // within the disc, on one of the rows 9 and 10 from its centre that it leaves empty
  in_margin,  // outside the disc itself, within the run's margin
  free,       // elsewhere inside the disc: the painted map leaves the cell free
};

// What the audit found for one step (from node i to node i + 1 of the path).
struct step_audit_t {
  int32_t move = -1;               // the move's position in the from-node's class table; -1: none
  uint32_t points = 0;             // swept points of the move
  std::vector<audit_cell_t> hits;  // its points off the map or on a disc, in list order
  bool first_hit_off_map = false;
  int32_t obstacle = -1;  // first obstacle (list index) whose disc covers the first hit, or -1
  painted_hit_t painted = painted_hit_t::occupied;  // the painted map at the first hit
  double distance = 0;  // of the first hit from the obstacle's centre, when not painted there
};

// The audit of a whole path.
struct path_audit_t {
  bool starts_at_start = false;     // its first node is the start state
  std::vector<step_audit_t> steps;  // one per step, in path order
  uint32_t colliding_steps = 0;     // steps with at least one hit
  uint32_t unknown_steps = 0;       // steps that are no move of the tables
};

/// The path of node indices that the pipeline reports (goal first, the start last) as nodes,
/// start first.
std::vector<path_node_t> path_of_chain(const std::vector<uint32_t>& chain);

/// Reads a printed path (the "Node: (x: X, y: Y, t: T, v: V)" and "<<" lines of final_path.txt,
/// goal first) back into nodes, start first. A node's velocity class is the class of its
/// printed velocity value; where several classes share the value, the first one that the step
/// from the node before it is a move to. False with a message "LINE: ..." in error for a line
/// that is no path line, a position that is no lattice node or a value that is no class's.
bool parse_printed_path(std::string_view text, const uint16_t velocities[NUM_OF_V],
                        const move_tables_t& moves, std::vector<path_node_t>& nodes,
                        std::string& error);

/// Audits every step of nodes against the solid discs of obstacles (x, y, t triples in collision
/// cells) widened by margin cells; a point off the map collides, and a step from or to a node
/// off the lattice is no move. Needs the whole swept-point lists. False only when memory runs
/// out or the margin is not a number of cells, 0 or more. starts_at_start tells whether the
/// first node is start, the start of the run's problem.
bool audit_path(const std::vector<path_node_t>& nodes, const move_tables_t& moves,
                const swept_path_tables_t& swept, const std::vector<int32_t>& obstacles,
                path_audit_t& audit, double margin = 0,
                const space_time_node_t& start = START_STATE);

/// The line of each obstacle record in the text of obstacles.txt, read as the obstacle reader
/// reads it (the header first, then one record after another).
std::vector<uint32_t> obstacle_lines(std::string_view obstacles_text);

}  // namespace stplan::core
