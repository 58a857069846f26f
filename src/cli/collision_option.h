// SPDX-License-Identifier: Apache-2.0
// The command line that the planner and stplan-counters share: the plan options (--collision,
// --margin, --start, --goal, --goal-time) and one DATA_DIR.
#pragma once

#include <string>

#include "cli/cli.h"
#include "cli/plan_options.h"

namespace stplan::cli {

/// Reads the value of --collision into mode; -1 when it names a mode, else the usage error's
/// exit status after its message.
inline int read_collision_mode(const char* program, const std::string& value,
                               collision_mode_t& mode) {
  return read_collision_value(program, value, mode);
}

/// Parses the command line of a program that takes the plan options and one DATA_DIR (as the
/// planner does), reading them into request (the last value of each counts); -1 to go on with
/// the arguments, else the exit status.
inline int parse_plan_command_line(const char* name, const char* help, int argc, char** argv,
                                   cli_arguments_t& arguments, plan_request_t& request,
                                   std::vector<cli_option_t> more_options = {}) {
  cli_program_t program{
      .name = name,
      .help = help,
      .options = plan_options(),
      .too_many_operands = "more than one DATA_DIR given ('{}' and '{}')",
      .operand = "DATA_DIR",
  };
  program.options.insert(program.options.end(), more_options.begin(), more_options.end());
  if (const int status = parse_command_line(program, argc, argv, arguments); status >= 0) {
    return status;
  }
  for (const cli_given_t& option : arguments.options) {
    if (const int status = read_plan_option(name, option, request); status != 1 && status >= 0) {
      return status;
    }
  }
  return check_plan_request(name, request, request.collision == collision_mode_t::full);
}

/// parse_plan_command_line for a program that reads only the collision mode of the request.
inline int parse_collision_command_line(const char* name, const char* help, int argc, char** argv,
                                        cli_arguments_t& arguments, collision_mode_t& collision) {
  plan_request_t request;
  const int status = parse_plan_command_line(name, help, argc, argv, arguments, request);
  collision = request.collision;
  return status;
}

}  // namespace stplan::cli
