// SPDX-License-Identifier: Apache-2.0
#include "driver/path_audit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "input/text_scanner.h"
#include "lattice/fixed_states.h"
#include "lattice/node_index.h"
#include "occupancy/disc_painter.h"
#include "occupancy/disc_rows.h"
#include "occupancy/map_cells.h"
#include "occupancy/solid_map.h"
#include "search/arriving_move.h"
#include "support/zeroed_array.h"

namespace stplan::core {

namespace {

// Printed units of one lattice step, as the path report prints a node.
constexpr int32_t PRINTED_X_STEP = 8;
constexpr int32_t PRINTED_Y_STEP = 2;
constexpr int32_t PRINTED_T_STEP = 2;

// Reads the literal text, then an integer, from line at pos; false when either does not match.
bool read_field(std::string_view line, std::size_t& pos, std::string_view literal, int32_t& value) {
  if (line.substr(pos, literal.size()) != literal) return false;
  pos += literal.size();
  const char* first = line.data() + pos;
  const auto [end, failure] = std::from_chars(first, line.data() + line.size(), value);
  if (failure != std::errc()) return false;
  pos += static_cast<std::size_t>(end - first);
  return true;
}

// One printed node line: x, y, t and the velocity value, as printed.
bool read_node_line(std::string_view line, int32_t fields[4]) {
  std::size_t pos = 0;
  return read_field(line, pos, "Node: (x: ", fields[0]) &&
         read_field(line, pos, ", y: ", fields[1]) && read_field(line, pos, ", t: ", fields[2]) &&
         read_field(line, pos, ", v: ", fields[3]) && line.substr(pos) == ")";
}

// A printed coordinate in lattice steps; false when it is no multiple of the step or off the
// lattice.
bool lattice_coordinate(int32_t printed, int32_t step, int32_t count, uint16_t& value) {
  if (printed < 0 || printed % step != 0 || printed / step >= count) return false;
  value = static_cast<uint16_t>(printed / step);
  return true;
}

// The class of a printed velocity value for a node reached from previous (null for the first
// node): the first class with that value that the step is a move to; -1 when no class has it.
int32_t class_of_value(int32_t printed, const uint16_t velocities[NUM_OF_V],
                       const move_tables_t& moves, const path_node_t* previous,
                       space_time_node_t state) {
  // The report prints the 16-bit value as a signed short.
  const auto value = static_cast<uint16_t>(printed);
  int32_t first = -1;
  for (int32_t v = 0; v < NUM_OF_V; ++v) {
    if (velocities[v] != value) continue;
    if (first < 0) first = v;
    if (previous == nullptr) return v;
    state.v = static_cast<uint16_t>(v);
    if (find_arriving_move(moves, node_of_state(state), node_of_state(previous->state)) >= 0) {
      return v;
    }
  }
  return first;
}

// True when the probe test's painted map holds the cell: some obstacle's painted disc sets the
// cell's index, as a probe reads it (through the cells that the encoding shares).
bool painted_occupied(const audit_cell_t& cell, const std::vector<int32_t>& obstacles,
                      const std::vector<int32_t>& circle_pts) {
  const int32_t index = encode_mapdata_wide(cell.x, cell.y, cell.t);
  if (index < 0) return false;
  const int32_t size = static_cast<int32_t>(circle_pts.size() / 2);
  int32_t cx = 0, cy = 0, ct = 0;
  decode_mapdata(index, &cx, &cy, &ct);
  for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
    const int64_t ox = obstacles[i], oy = obstacles[i + 1], ot = obstacles[i + 2];
    // A layer's cells reach into the next layer's first row only (the shared row 100).
    if (ot != ct && ot + 1 != ct) continue;
    bool covers = false;
    for_each_disc_row(circle_pts.data(), size, [&](int64_t dy, int64_t half_width) {
      for (int64_t k = -half_width; k <= half_width && !covers; ++k) {
        covers = encode_mapdata_wide(ox + k, oy + dy, ot) == index;
      }
    });
    if (covers) return true;
  }
  return false;
}

// The first obstacle of the cell's layer whose disc, widened by margin, covers it, or -1.
int32_t covering_obstacle(const audit_cell_t& cell, const std::vector<int32_t>& obstacles,
                          double margin) {
  for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
    if (obstacles[i + 2] == cell.t &&
        disc_covers(obstacles[i], obstacles[i + 1], cell.x, cell.y, margin)) {
      return static_cast<int32_t>(i / 3);
    }
  }
  return -1;
}

// What the planner's painted map says of the first hit of a step, under obstacle number
// `obstacle` of the solid discs.
void compare_with_painted_map(const audit_cell_t& cell, const std::vector<int32_t>& obstacles,
                              const std::vector<int32_t>& circle_pts, step_audit_t& step) {
  if (painted_occupied(cell, obstacles, circle_pts)) return;
  const auto at = static_cast<std::size_t>(step.obstacle) * 3;
  const double dx = static_cast<double>(cell.x - obstacles[at]);
  const double dy = static_cast<double>(cell.y - obstacles[at + 1]);
  step.distance = std::sqrt(dx * dx + dy * dy);
  const int64_t row = std::abs(cell.y - obstacles[at + 1]);
  step.painted = step.distance > DISC_RADIUS_CELLS ? painted_hit_t::in_margin
                 : row == 9 || row == 10           ? painted_hit_t::empty_row
                                                   : painted_hit_t::free;
}

// Tests the swept points of one step's move, placed at its from-node, against the solid discs.
void audit_step(const space_time_node_t& from, const point_list_t& points, const solid_map_t& solid,
                const std::vector<int32_t>& obstacles, double margin,
                const std::vector<int32_t>& circle_pts, step_audit_t& step) {
  const int64_t X = int64_t{from.x} * CELLS_PER_X_STEP;
  const int64_t Y = int64_t{from.y} * CELLS_PER_Y_STEP;
  const int64_t T = int64_t{from.t} * CELLS_PER_T_STEP;
  step.points = static_cast<uint32_t>(points.size() / 3);
  for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
    const audit_cell_t cell{X + points[i], Y + points[i + 1], T + points[i + 2]};
    if (!solid_point_blocked(solid, cell.x, cell.y, cell.t)) continue;
    step.hits.push_back(cell);
  }
  if (step.hits.empty()) return;
  const audit_cell_t& first = step.hits.front();
  step.first_hit_off_map = !solid_cell_occupied(solid, first.x, first.y, first.t);
  if (step.first_hit_off_map) return;
  step.obstacle = covering_obstacle(first, obstacles, margin);
  if (step.obstacle >= 0) compare_with_painted_map(first, obstacles, circle_pts, step);
}

// True when the state lies on the lattice.
bool on_lattice(const space_time_node_t& state) {
  return state.x < NUM_OF_X && state.y < NUM_OF_Y && state.t < NUM_OF_T && state.v < NUM_OF_V;
}

}  // namespace

std::vector<path_node_t> path_of_chain(const std::vector<uint32_t>& chain) {
  std::vector<path_node_t> nodes;
  for (auto node = chain.rbegin(); node != chain.rend(); ++node) {
    nodes.push_back({.state = state_of_node(*node)});
  }
  return nodes;
}

bool parse_printed_path(std::string_view text, const uint16_t velocities[NUM_OF_V],
                        const move_tables_t& moves, std::vector<path_node_t>& nodes,
                        std::string& error) {
  // The lines, goal first.
  std::vector<path_node_t> printed;
  std::vector<int32_t> values;
  uint32_t line_number = 0;
  bool node_expected = true;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    const std::string where = std::to_string(line_number) + ": ";
    int32_t fields[4] = {};
    if (!node_expected) {
      if (line != "<<") {
        error = where + "expected \"<<\" after a node line";
        return false;
      }
    } else if (!read_node_line(line, fields)) {
      error = where + "not a path line: expected \"Node: (x: X, y: Y, t: T, v: V)\"";
      return false;
    } else {
      path_node_t node{.state = {}, .line = line_number};
      if (!lattice_coordinate(fields[0], PRINTED_X_STEP, NUM_OF_X, node.state.x) ||
          !lattice_coordinate(fields[1], PRINTED_Y_STEP, NUM_OF_Y, node.state.y) ||
          !lattice_coordinate(fields[2], PRINTED_T_STEP, NUM_OF_T, node.state.t)) {
        error = where + "(" + std::to_string(fields[0]) + ", " + std::to_string(fields[1]) + ", " +
                std::to_string(fields[2]) + ") is no node of the lattice";
        return false;
      }
      printed.push_back(node);
      values.push_back(fields[3]);
    }
    node_expected = !node_expected;
  }
  // Start first; each class resolved from the node before it.
  nodes.clear();
  for (std::size_t i = printed.size(); i-- > 0;) {
    path_node_t node = printed[i];
    const int32_t v = class_of_value(values[i], velocities, moves,
                                     nodes.empty() ? nullptr : &nodes.back(), node.state);
    if (v < 0) {
      error = std::to_string(node.line) + ": velocity " + std::to_string(values[i]) +
              " is the value of no class in velocities.txt";
      return false;
    }
    node.state.v = static_cast<uint16_t>(v);
    nodes.push_back(node);
  }
  return true;
}

bool audit_path(const std::vector<path_node_t>& nodes, const move_tables_t& moves,
                const swept_path_tables_t& swept, const std::vector<int32_t>& obstacles,
                path_audit_t& audit, double margin, const space_time_node_t& start) {
  audit = {};
  solid_map_t solid;
  if (!(margin >= 0) || !build_solid_map(obstacles, margin, solid)) return false;
  // The probe test's disc outline, to say where its painted map and the discs disagree: only a
  // colliding step's first hit is looked up, so no map of the painted discs is made.
  std::vector<int32_t> circle_pts;
  if (draw_circle(OBSTACLE_RADIUS, circle_pts, nullptr) < 0) return false;

  audit.starts_at_start = !nodes.empty() && nodes.front().state.x == start.x &&
                          nodes.front().state.y == start.y && nodes.front().state.t == start.t &&
                          nodes.front().state.v == start.v;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const space_time_node_t& from = nodes[i - 1].state;
    step_audit_t step;
    // A node off the lattice makes no move of the tables (and has no node index).
    step.move = on_lattice(from) && on_lattice(nodes[i].state)
                    ? find_arriving_move(moves, node_of_state(nodes[i].state), node_of_state(from))
                    : -1;
    if (step.move < 0 || static_cast<std::size_t>(step.move) >= swept[from.v].size()) {
      step.move = -1;
      ++audit.unknown_steps;
    } else {
      audit_step(from, swept[from.v][step.move], solid, obstacles, margin, circle_pts, step);
      if (!step.hits.empty()) ++audit.colliding_steps;
    }
    audit.steps.push_back(std::move(step));
  }
  return true;
}

std::vector<uint32_t> obstacle_lines(std::string_view obstacles_text) {
  std::vector<uint32_t> lines;
  text_scanner in{obstacles_text};
  int64_t count = 0;
  if (scan_format(in, "N:%d", &count) <= 0) return lines;
  for (int64_t i = 0; i < count; ++i) {
    int64_t values[3] = {};
    const std::size_t pos_before = in.pos;
    const int converted = scan_format(in, "%d;%d;%d\n", values);
    lines.push_back(in.item_line);
    // A read that consumed nothing stores its obstacle once and stops, as the reader does.
    if (converted <= 0 && in.pos == pos_before) break;
  }
  return lines;
}

}  // namespace stplan::core
