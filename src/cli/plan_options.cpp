// SPDX-License-Identifier: Apache-2.0
#include "cli/plan_options.h"

#include <cmath>
#include <cstdlib>

namespace stplan::cli {

using namespace core;

// Declares the plan options to the command-line parser and turns each parsed option into a field
// of a plan_request_t. The list from plan_options goes into the program description before
// parsing; afterwards the caller hands the given options one by one to read_plan_option, then
// calls check_plan_request on the finished request. The int functions return -1 to go on and 2,
// from usage_error, once a message is written. A repeated option overwrites its field, so the last
// one counts.
const char* const PROBLEM_OPTIONS_HELP =
    "  --start=X,Y,T,V   the start state in lattice steps (default 1,1,2,0; x 1..25, y 0..5,\n"
    "                    t 2..30, class 0..4); the vehicle arrives there by the move dt 2,\n"
    "                    dx 1, dy 0 of its class from the state before it\n"
    "  --goal=X,Y,V      the goal position in lattice steps (default 20,2,0)\n"
    "  --goal-time=T     the time step of the verdict: \"Success!\" when the goal position is\n"
    "                    reached then (default 20; 0..30)\n"
    "                    A folder's problem.txt (lines start=X,Y,T,V, goal=X,Y,V and\n"
    "                    goal-time=T) gives the values these options leave out.\n";
const char* const MARGIN_OPTION_HELP =
    "  --margin=CELLS    with --collision=full: widen every obstacle disc by CELLS collision\n"
    "                    cells (a non-negative decimal number; default 0)\n";

namespace {

constexpr double MOST_MARGIN = 2000;  // the map's length: a wider disc covers it all anyway

// A non-negative decimal number: digits, optionally a point and more digits.
bool read_margin(const std::string& value, double& margin) {
  std::size_t digits = 0, points = 0;
  for (const char c : value) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && points == 0) {
      ++points;
    } else {
      return false;
    }
  }
  // The digit count refuses "" and ".", while "5." and ".5" pass. An empty value does get here,
  // from --margin followed by an empty argument.
  if (digits == 0 || value.size() > 32) return false;
  // strtod alone would also take "1e3", "0x10", "nan" or a number with text after it; the scan
  // above has left only digits and at most one point.
  margin = std::strtod(value.c_str(), nullptr);
  return std::isfinite(margin) && margin >= 0 && margin <= MOST_MARGIN;
}

int bad_value(const char* program, const cli_given_t& option, const std::string& why) {
  return usage_error(program, "bad value '" + option.value + "' for " + option.name + ": " + why);
}

}  // namespace

// The set decides only on --collision and --margin. Since each option requires a value, the parser
// itself refuses a bare name at the end of the line.
std::vector<cli_option_t> plan_options(plan_option_set_t set) {
  std::vector<cli_option_t> options;
  if (set.collision) options.push_back({"--collision", cli_value_t::required});
  if (set.margin) options.push_back({"--margin", cli_value_t::required});
  options.push_back({"--start", cli_value_t::required});
  options.push_back({"--goal", cli_value_t::required});
  options.push_back({"--goal-time", cli_value_t::required});
  return options;
}

int read_collision_value(const char* program, const std::string& value, collision_mode_t& mode) {
  if (const std::optional<collision_mode_t> named = parse_collision_mode(value)) {
    mode = *named;
    return -1;
  }
  return usage_error(
      program, "bad value '" + value + "' for --collision: expected " + collision_mode_names());
}

int read_plan_option(const char* program, const cli_given_t& option, plan_request_t& request) {
  const std::string& name = option.name;
  if (name == "--collision") return read_collision_value(program, option.value, request.collision);
  if (name == "--margin") {
    if (!read_margin(option.value, request.margin)) {
      return bad_value(program, option, "expected a number of collision cells, 0..2000");
    }
    // Set even for --margin=0, so check_plan_request can tell a margin given as 0 from none given.
    request.margin_given = true;
    return -1;
  }
  if (name == "--start") {
    // Read into a local first, so a refused value leaves the request's start as it was.
    space_time_node_t start{};
    if (auto fault = read_start_value(option.value, start))
      return bad_value(program, option, *fault);
    request.problem.start = start;
    return -1;
  }
  if (name == "--goal") {
    space_time_node_t goal{};
    if (auto fault = read_goal_value(option.value, goal)) return bad_value(program, option, *fault);
    request.problem.goal_position = goal;
    return -1;
  }
  if (name == "--goal-time") {
    uint16_t t = 0;
    if (auto fault = read_goal_time_value(option.value, t)) {
      return bad_value(program, option, *fault);
    }
    request.problem.goal_t = t;
    return -1;
  }
  // Not a plan option: 1 tells the caller, which may have declared more options of its own, to
  // carry on without an error.
  return 1;
}

// Must run after the last option is read: --margin may come before the --collision=full that
// permits it.
int check_plan_request(const char* program, const plan_request_t& request, bool margin_allowed) {
  if (request.margin_given && !margin_allowed) {
    return usage_error(program, "--margin needs --collision=full");
  }
  return -1;
}

bool folder_problem(const std::string& data_dir, const problem_keys_t& requested,
                    problem_t& problem, FILE* err) {
  if (const std::optional<std::string> fault = read_folder_problem(data_dir, requested, problem)) {
    // Printed as it stands, without the "try --help" hint of usage_error, and the caller gets
    // false instead of an exit status.
    std::fprintf(err, "%s\n", fault->c_str());
    return false;
  }
  return true;
}

}  // namespace stplan::cli
