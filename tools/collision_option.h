// The --collision option of the planner and the tools: its value read into a collision mode, and
// the command line that the planner and stplan-counters share.
#pragma once

#include <string>

#include "cli.h"
#include "search/collision_mode.h"

/// Reads the value of --collision into mode; -1 when it is probes or full, else the usage
/// error's exit status after its message.
inline int read_collision_mode(const char* program, const std::string& value,
                               collision_mode_t& mode) {
  if (value == "probes" || value == "full") {
    mode = value == "full" ? collision_mode_t::full : collision_mode_t::probes;
    return -1;
  }
  return usage_error(program, "bad value '" + value + "' for --collision: expected probes or full");
}

/// Parses the command line of a program that takes --collision and one DATA_DIR (as the planner
/// does), and reads the collision mode from it (the last value counts); -1 to go on with the
/// arguments, else the exit status.
inline int parse_collision_command_line(const char* name, const char* help, int argc, char** argv,
                                        cli_arguments_t& arguments, collision_mode_t& collision) {
  const cli_program_t program{
      .name = name,
      .help = help,
      .options = {{"--collision", cli_value_t::required}},
      .too_many_operands = "more than one DATA_DIR given ('{}' and '{}')",
      .operand = "DATA_DIR",
  };
  if (const int status = parse_command_line(program, argc, argv, arguments); status >= 0) {
    return status;
  }
  for (const cli_given_t& option : arguments.options) {
    if (const int status = read_collision_mode(name, option.value, collision); status >= 0) {
      return status;
    }
  }
  return -1;
}
