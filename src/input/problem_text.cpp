// SPDX-License-Identifier: Apache-2.0
#include "input/problem_text.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "support/input_file.h"

namespace stplan::core {

namespace {

// A field's digits as a number, none for anything but 1..3 decimal digits.
std::optional<int> small_number(std::string_view field) {
  // Three digits keep the value at 999 or less, so neither int nor the later casts to uint16_t can
  // lose anything. Signs and spaces are rejected; leading zeros are fine, so "007" gives 7.
  if (field.empty() || field.size() > 3) return std::nullopt;
  int value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Splits text at its commas into exactly N numbers; false otherwise.
template <std::size_t N>
bool read_numbers(std::string_view text, std::array<int, N>& numbers) {
  for (std::size_t i = 0; i < N; ++i) {
    // The last number takes all the text that is left, so a surplus field fails: for N = 3,
    // "1,2,3,4" leaves "3,4", whose comma small_number rejects. A missing field fails on the comma
    // not found. On failure numbers may already hold the fields before the bad one.
    const std::size_t comma = i + 1 < N ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return false;
    const std::optional<int> value = small_number(text.substr(0, comma));
    if (!value) return false;
    numbers[i] = *value;
    text = comma < text.size() ? text.substr(comma + 1) : std::string_view();
  }
  return true;
}

// "x 30 outside 1..25" when value lies outside low..high.
std::optional<std::string> outside(const char* name, int value, int low, int high) {
  if (value >= low && value <= high) return std::nullopt;
  return std::string(name) + ' ' + std::to_string(value) + " outside " + std::to_string(low) +
         ".." + std::to_string(high);
}

// The faults arrive already computed; the order of the list decides which one is named when
// several values are out of range.
std::optional<std::string> first_of(std::initializer_list<std::optional<std::string>> faults) {
  for (const auto& fault : faults) {
    if (fault) return fault;
  }
  return std::nullopt;
}

std::optional<std::string> start_fault(const space_time_node_t& s) {
  // The virtual predecessor lies one move (dt 2, dx 1) before the start.
  return first_of(
      {outside("x", s.x, PREDECESSOR_DX, NUM_OF_X - 1), outside("y", s.y, 0, NUM_OF_Y - 1),
       outside("t", s.t, PREDECESSOR_DT, NUM_OF_T - 1), outside("v", s.v, 0, NUM_OF_V - 1)});
}

// The time g.t is not looked at, because it comes from a key of its own and is checked with that
// key or in problem_state_fault.
std::optional<std::string> goal_position_fault(const space_time_node_t& g) {
  return first_of({outside("x", g.x, 0, NUM_OF_X - 1), outside("y", g.y, 0, NUM_OF_Y - 1),
                   outside("v", g.v, 0, NUM_OF_V - 1)});
}

// Lets files with CR LF line ends read like those with LF alone; a single CR is dropped.
std::string_view without_cr(std::string_view line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

// Reads one "key=value" line into keys; the fault's text otherwise.
std::optional<std::string> read_key_line(std::string_view line, problem_keys_t& keys) {
  // The key ends at the first '=' and nothing is trimmed, so "start =1,2,3,4" is refused with the
  // unknown key 'start '.
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    return "expected key=value (start, goal or goal-time)";
  }
  const std::string_view key = line.substr(0, equals);
  const std::string_view value = line.substr(equals + 1);
  // Asked before the value is read, so a repeated key is reported as such even when its second
  // value is bad too.
  auto once = [&](bool given) -> std::optional<std::string> {
    if (given) return "key '" + std::string(key) + "' given twice";
    return std::nullopt;
  };
  if (key == "start") {
    if (auto fault = once(keys.start.has_value())) return fault;
    space_time_node_t start{};
    if (auto fault = read_start_value(value, start)) return "start: " + *fault;
    keys.start = start;
  } else if (key == "goal") {
    if (auto fault = once(keys.goal_position.has_value())) return fault;
    // The t of this node stays 0 and means nothing: the goal time is kept apart in goal_t, and
    // with_keys copies just x, y and v from goal_position.
    space_time_node_t goal{};
    if (auto fault = read_goal_value(value, goal)) return "goal: " + *fault;
    keys.goal_position = goal;
  } else if (key == "goal-time") {
    if (auto fault = once(keys.goal_t.has_value())) return fault;
    uint16_t t = 0;
    if (auto fault = read_goal_time_value(value, t)) return "goal-time: " + *fault;
    keys.goal_t = t;
  } else {
    return "unknown key '" + std::string(key) + "' (expected start, goal or goal-time)";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_start_value(std::string_view text, space_time_node_t& start) {
  std::array<int, 4> n{};
  if (!read_numbers(text, n)) return "expected X,Y,T,V (lattice steps)";
  // The text has the order X,Y,T,V but the node's fields start with t, hence n[2] first:
  // "3,4,10,1" gives x 3, y 4, t 10, v 1.
  const space_time_node_t read{.t = static_cast<uint16_t>(n[2]),
                               .x = static_cast<uint16_t>(n[0]),
                               .y = static_cast<uint16_t>(n[1]),
                               .v = static_cast<uint16_t>(n[3])};
  if (auto fault = start_fault(read)) return fault;
  // Assigned after all checks have passed, so a fault leaves the caller's start as it was.
  start = read;
  return std::nullopt;
}

std::optional<std::string> read_goal_value(std::string_view text, space_time_node_t& goal) {
  std::array<int, 3> n{};
  if (!read_numbers(text, n)) return "expected X,Y,V (lattice steps)";
  // The goal text carries no time, so the caller's goal.t is carried over into the new value.
  const space_time_node_t read{.t = goal.t,
                               .x = static_cast<uint16_t>(n[0]),
                               .y = static_cast<uint16_t>(n[1]),
                               .v = static_cast<uint16_t>(n[2])};
  if (auto fault = goal_position_fault(read)) return fault;
  goal = read;
  return std::nullopt;
}

std::optional<std::string> read_goal_time_value(std::string_view text, uint16_t& t) {
  std::array<int, 1> n{};
  if (!read_numbers(text, n)) return "expected T (a lattice time step)";
  if (auto fault = outside("t", n[0], 0, NUM_OF_T - 1)) return fault;
  t = static_cast<uint16_t>(n[0]);
  return std::nullopt;
}

// Applies the same ranges and the same message prefixes as the key readers to a whole problem,
// whichever way its values were set.
std::optional<std::string> problem_state_fault(const problem_t& problem) {
  if (auto fault = start_fault(problem.start)) return "start: " + *fault;
  if (auto fault = goal_position_fault(problem.goal)) return "goal: " + *fault;
  if (auto fault = outside("t", problem.goal.t, 0, NUM_OF_T - 1)) return "goal-time: " + *fault;
  return std::nullopt;
}

std::optional<problem_fault_t> read_problem_text(std::string_view text, problem_keys_t& keys) {
  // Keys are gathered here and handed over at the end, so a fault on any line leaves the caller's
  // keys unchanged. Starting empty also means that "given twice" concerns this text alone.
  problem_keys_t read;
  unsigned number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = without_cr(text.substr(0, end));
    // Without a final newline, substr took the whole rest as the last line, and the empty view set
    // here ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank and comment lines are counted as well, so the number in a fault is the line's place in
    // the file.
    ++number;
    // A comment needs its '#' in the first column. A line of spaces is not empty and is refused
    // for lacking key=value.
    if (line.empty() || line.front() == '#') continue;
    if (auto fault = read_key_line(line, read)) {
      // The readers say "expected ..." of a value that does not read.
      const bool out_of_range = fault->find(" outside ") != std::string::npos;
      return problem_fault_t{number, *fault, out_of_range};
    }
  }
  keys = read;
  return std::nullopt;
}

// Each key replaces its own part of base: a goal without a goal-time keeps the time of base, and a
// goal-time alone keeps the position.
problem_t with_keys(problem_t base, const problem_keys_t& keys) {
  if (keys.start) base.start = *keys.start;
  if (keys.goal_position) {
    base.goal.x = keys.goal_position->x;
    base.goal.y = keys.goal_position->y;
    base.goal.v = keys.goal_position->v;
  }
  if (keys.goal_t) base.goal.t = *keys.goal_t;
  return base;
}

// Merges key by key, with over winning: a start in under survives when over gives just a
// goal-time.
problem_keys_t overridden(problem_keys_t under, const problem_keys_t& over) {
  if (over.start) under.start = over.start;
  if (over.goal_position) under.goal_position = over.goal_position;
  if (over.goal_t) under.goal_t = over.goal_t;
  return under;
}

// Writes the order X,Y,T,V that read_start_value expects, so the text can be read back.
std::string start_text(const space_time_node_t& s) {
  return std::to_string(s.x) + ',' + std::to_string(s.y) + ',' + std::to_string(s.t) + ',' +
         std::to_string(s.v);
}

std::string goal_text(const space_time_node_t& g) {
  return std::to_string(g.x) + ',' + std::to_string(g.y) + ',' + std::to_string(g.v);
}

// Keys that are not set get no line, so reading the text back leaves them unset; with no keys at
// all the text is empty, which read_problem_text accepts.
std::string problem_file_text(const problem_keys_t& keys) {
  std::string text;
  if (keys.start) text += "start=" + start_text(*keys.start) + '\n';
  if (keys.goal_position) text += "goal=" + goal_text(*keys.goal_position) + '\n';
  if (keys.goal_t) text += "goal-time=" + std::to_string(*keys.goal_t) + '\n';
  return text;
}

std::optional<problem_fault_t> read_problem_file(const std::string& path, problem_keys_t& keys) {
  struct stat status {};
  // A missing file is no fault and gives empty keys. lstat does not follow links, so a link whose
  // target is gone still counts as present and goes on to the reading below instead of passing for
  // a missing file.
  if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT) {
    keys = {};
    return std::nullopt;
  }
  // Three short lines and comments: a file of megabytes is no problem file.
  constexpr off_t MOST_BYTES = 1 << 20;
  // stat follows links, so the size tested is that of the target, before any of it is read into
  // memory. Exactly 1 MiB still passes. If stat fails or finds another kind of file, the read
  // below settles the outcome.
  if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_size > MOST_BYTES) {
    return problem_fault_t{0, "longer than a problem file can be (1 MiB)", false};
  }
  std::string text;
  const input_failure_note_t note = read_whole_input(path.c_str(), text);
  switch (note.failure) {
    case input_failure_t::none:
      return read_problem_text(text, keys);
    case input_failure_t::not_regular:
      return problem_fault_t{0, std::string("not a regular file (") + note.kind + ")", false};
    case input_failure_t::read_error:
      return problem_fault_t{0, std::string("cannot be read: ") + std::strerror(note.error), false};
    case input_failure_t::out_of_memory:
      return problem_fault_t{0, "does not fit in memory", false};
    case input_failure_t::cannot_open:
      break;
  }
  return problem_fault_t{0, "cannot be opened", false};
}

std::string problem_fault_line(const std::string& path, const problem_fault_t& fault) {
  if (fault.line == 0) return path + ": " + fault.message;
  return path + ':' + std::to_string(fault.line) + ": " + fault.message;
}

std::optional<std::string> read_folder_problem(const std::string& data_dir,
                                               const problem_keys_t& requested,
                                               problem_t& problem) {
  // The name is appended as is, so data_dir must end with its separator: "data/" gives
  // "data/problem.txt", but "data" gives "dataproblem.txt".
  const std::string path = data_dir + "problem.txt";
  problem_keys_t keys;
  if (const std::optional<problem_fault_t> fault = read_problem_file(path, keys)) {
    return problem_fault_line(path, *fault);
  }
  // Precedence is settled key by key: a requested key beats the file's, and the file's beats
  // DEFAULT_PROBLEM. With a fault in the file this is not reached and problem stays as it was.
  problem = with_keys(DEFAULT_PROBLEM, overridden(keys, requested));
  return std::nullopt;
}

}  // namespace stplan::core
