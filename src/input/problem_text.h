// SPDX-License-Identifier: Apache-2.0
// The problem as text: the values of --start, --goal and --goal-time (and of the keys of a
// folder's problem.txt), each read and checked against the lattice, and the problem file itself.
//
// problem.txt: lines "key=value" with the keys start (X,Y,T,V), goal (X,Y,V) and goal-time (T),
// each at most once; blank lines and lines starting with '#' are skipped; CRLF is accepted. A key
// not given keeps the default's value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lattice/problem.h"

namespace stplan::core {

// The parts of a problem that a file or a command line gives; the rest comes from elsewhere.
struct problem_keys_t {
  std::optional<space_time_node_t> start;
  std::optional<space_time_node_t> goal_position;  // its t is unused
  std::optional<uint16_t> goal_t;
};

/// A fault in a problem's text: the line (0: none) and what is wrong.
struct problem_fault_t {
  unsigned line = 0;
  std::string message;
  bool out_of_range = false;  // a value that reads but lies off the lattice
};

/// Reads "X,Y,T,V" into start; the fault's text otherwise ("expected X,Y,T,V", "x 0 outside
/// 1..25", ...). A start needs room for its arriving move: x >= 1 and t >= 2.
std::optional<std::string> read_start_value(std::string_view text, space_time_node_t& start);

/// Reads "X,Y,V" into the goal position (t left as it is); the fault's text otherwise.
std::optional<std::string> read_goal_value(std::string_view text, space_time_node_t& goal);

/// Reads the goal's time step "T" (0..30); the fault's text otherwise.
std::optional<std::string> read_goal_time_value(std::string_view text, uint16_t& t);

/// The fault of a problem's states (a value out of the lattice, a start without room for its
/// arriving move), as read_start_value and read_goal_value say it; none when it can be planned.
std::optional<std::string> problem_state_fault(const problem_t& problem);

/// Reads the text of a problem file into keys; the first fault, with its line, otherwise.
std::optional<problem_fault_t> read_problem_text(std::string_view text, problem_keys_t& keys);

/// The problem of base with the keys given replacing its values.
problem_t with_keys(problem_t base, const problem_keys_t& keys);

/// The keys given in over, on top of those given in under.
problem_keys_t overridden(problem_keys_t under, const problem_keys_t& over);

/// The text of a problem file that gives the keys given, one line each (nothing when none is).
std::string problem_file_text(const problem_keys_t& keys);

/// "X,Y,T,V" of a start, "X,Y,V" of a goal position.
std::string start_text(const space_time_node_t& start);
std::string goal_text(const space_time_node_t& goal);

/// Reads the problem file at path into keys (none given when there is no file at path); the
/// fault otherwise: of a line, or of the whole file (line 0) when it cannot be read.
std::optional<problem_fault_t> read_problem_file(const std::string& path, problem_keys_t& keys);

/// The line that says a problem file's fault: "PATH:LINE: message", or "PATH: message".
std::string problem_fault_line(const std::string& path, const problem_fault_t& fault);

/// The problem of a data folder (a prefix of its file names): the keys of its problem.txt (none
/// when it has no such file) with requested over them, into problem; else the file's fault as
/// "FOLDER/problem.txt:LINE: message".
std::optional<std::string> read_folder_problem(const std::string& data_dir,
                                               const problem_keys_t& requested, problem_t& problem);

}  // namespace stplan::core
