// SPDX-License-Identifier: Apache-2.0
#include "path_check.h"

#include <cstdio>

#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

// A point as "(x, y, t)".
std::string triple(long long x, long long y, long long t) {
  // Each value takes at most 20 characters (a sign and 19 digits), so three of them, six
  // characters of punctuation and the terminator need 67 bytes and fit the 80.
  char text[80];
  std::snprintf(text, sizeof text, "(%lld, %lld, %lld)", x, y, t);
  return text;
}

// A lattice state in the path's printed units.
std::string printed(const space_time_node_t& state) {
  // Scales lattice steps to printed units: x 10, y 1, t 3 becomes (80, 2, 6).
  return triple(state.x * 8, state.y * 2, state.t * 2);
}

// Stays in collision cells, so a fault line mixes two scales: the step's ends go through
// printed(), its example cell comes through here unscaled.
std::string cell_text(const audit_cell_t& cell) {
  return triple(cell.x, cell.y, cell.t);
}

// A number of cells with one decimal, as "10.4".
std::string cells_text(double cells) {
  char text[40];
  std::snprintf(text, sizeof text, "%.1f", cells);
  return text;
}

// Where the first hit lies from the obstacle, when the planner's painted map leaves it free.
std::string painted_note(const step_audit_t& step, double margin) {
  // Built before the switch because three of the four cases extend it; an occupied hit needs no
  // explanation and drops it.
  const std::string within = ", within " + cells_text(step.distance) + " cells of its centre";
  switch (step.painted) {
    case painted_hit_t::occupied:
      return {};
    case painted_hit_t::empty_row:
      return within + ", on a row the planner's map leaves empty";
    case painted_hit_t::in_margin:
      return within + ", inside the margin of " + cells_text(margin) + " cells";
    case painted_hit_t::free:
      return within + ", on a cell the planner's map leaves free";
  }
  // Reached only by a value outside the four enumerators; the switch has no default, so a compiler
  // can warn when a new one is added.
  return {};
}

// The fault line of a step that failed, or empty.
std::string step_fault(const std::string& where, const path_node_t& from, const path_node_t& to,
                       const step_audit_t& step, const std::string& obstacles_file,
                       const std::vector<uint32_t>& lines, double margin) {
  // Names the line of the node the step ends on, not the one it leaves. where already ends in a
  // colon.
  const std::string head = where + std::to_string(to.line) + ": step " + printed(from.state) +
                           " -> " + printed(to.state);
  // A negative index means that no table entry matches. The message spells the wanted entry in the
  // field order of moves.txt, dt;dx;dy;v_i;v_f: from t 3, x 10, y 0, class 1 to t 5, x 12, y 1,
  // class 2 it reads 2;2;1;1;2.
  if (step.move < 0) {
    const space_time_node_t& a = from.state;
    const space_time_node_t& b = to.state;
    return head + " is no move of the tables: moves.txt has no move " + std::to_string(b.t - a.t) +
           ";" + std::to_string(b.x - a.x) + ";" + std::to_string(b.y - a.y) + ";" +
           std::to_string(a.v) + ";" + std::to_string(b.v);
  }
  // Has to precede front(), which is undefined on an empty vector. An empty result tells the
  // caller that the step passed.
  if (step.hits.empty()) return {};
  const std::string example = cell_text(step.hits.front());
  if (step.first_hit_off_map) return head + " sweeps cells off the map, for example " + example;
  std::string text = head + " sweeps occupied cells, for example " + example;
  // The sign is tested before the cast, since a negative index would turn into a huge unsigned
  // one. Without a known line the message simply ends after the example cell.
  if (step.obstacle >= 0 && static_cast<std::size_t>(step.obstacle) < lines.size()) {
    text += " of the obstacle at " + obstacles_file + ":" + std::to_string(lines[step.obstacle]);
    text += painted_note(step, margin);
  }
  return text;
}

// The folder's tables, loaded by the pipeline (its loads only) with its console text discarded.
bool load_tables(const std::string& prefix, pipeline_result_t& result) {
  memory_stream_t discard;
  if (discard.file == nullptr) return false;
  pipeline_options_t options;
  options.keep_tables = true;
  options.keep_swept_points = true;
  options.load_only = true;  // the audit needs the tables, not the search
  const folder_inputs_t folder(prefix);
  result = run_pipeline(folder.inputs, options, discard.file, discard.file);
  return result.loaded;
}

}  // namespace

// Reading, loading, parsing and the audit each depend on the one before, so a failure there
// returns at once with a single fault and steps still 0. After the audit, faults accumulate
// instead, so one run reports every bad step.
path_check_t check_path_file(const std::string& prefix, const std::string& path_file, double margin,
                             const space_time_node_t& start) {
  path_check_t check;
  std::string text;
  if (!read_text_file(path_file.c_str(), text)) {
    check.faults.push_back(path_file + ": cannot be opened");
    return check;
  }
  pipeline_result_t tables;
  if (!load_tables(prefix, tables)) {
    check.faults.push_back(prefix + ": the planner cannot load the data folder");
    return check;
  }
  std::vector<path_node_t> nodes;
  std::string error;
  // Needs the loaded velocities and moves, which is why the tables come before the path is parsed.
  if (!parse_printed_path(text, tables.velocities.data(), tables.moves, nodes, error)) {
    check.faults.push_back(path_file + ":" + error);
    return check;
  }
  // Guards nodes.front() further down, which needs at least one node.
  if (nodes.empty()) {
    check.faults.push_back(path_file + ": holds no path");
    return check;
  }
  path_audit_t audit;
  if (!audit_path(nodes, tables.moves, tables.swept, tables.obstacles, audit, margin, start)) {
    check.faults.push_back(path_file + ": out of memory for the occupancy bitmap");
    return check;
  }
  check.steps = static_cast<uint32_t>(audit.steps.size());
  // A wrong start does not end the check; the steps are still examined below.
  if (!audit.starts_at_start) {
    check.faults.push_back(path_file + ":" + std::to_string(nodes.front().line) +
                           ": the path starts at " + printed(nodes.front().state) +
                           ", not at the start state " + printed(start));
  }
  std::string obstacles_text;
  const std::string obstacles_file = prefix + "obstacles.txt";
  // The text serves only to give obstacles a line number in messages; step_fault omits the
  // location when an index has no line.
  read_text_file(obstacles_file.c_str(), obstacles_text);
  const std::vector<uint32_t> lines = obstacle_lines(obstacles_text);
  // Step i joins nodes i and i + 1, so the audit must hold fewer steps than there are nodes.
  for (std::size_t i = 0; i < audit.steps.size(); ++i) {
    const std::string fault = step_fault(path_file + ":", nodes[i], nodes[i + 1], audit.steps[i],
                                         obstacles_file, lines, margin);
    if (!fault.empty()) check.faults.push_back(fault);
  }
  return check;
}
