// SPDX-License-Identifier: Apache-2.0
// stplan: plans a collision-free trajectory through the space-time lattice from the four input
// files of a data folder, ../Data/ unless one is given.
#include <cstdio>
#include <ctime>
#include <string>

#include "cli/cli.h"
#include "cli/collision_option.h"
#include "cli/plan_options.h"
#include "driver/pipeline.h"
#include "support/exit_checks.h"
#include "support/terminal_text.h"

using namespace stplan::cli;
using namespace stplan::core;

namespace {

// With --verdict-status: the exit status of a complete run that prints "Failure!".
constexpr int VERDICT_FAILURE_STATUS = 3;

constexpr const char* HELP_HEAD =
    "Usage: stplan [OPTION]... [DATA_DIR]\n"
    "Plan a trajectory of the vehicle through the space-time lattice from the input files in\n"
    "DATA_DIR (moves.txt, velocities.txt, obstacles.txt and collision_paths.txt), print the\n"
    "path found to the goal position and write it to DATA_DIR/final_path.txt. DATA_DIR may end\n"
    "in '/' or not; without it the folder is ../Data/.\n"
    "\n"
    "  --collision=MODE  the collision test of each move the search tries: probes (the\n"
    "                    default) tests, at the times of the new move's swept points, the last\n"
    "                    15 swept points of the move that led into the node and the first\n"
    "                    point of the new move, placed at the node; full tests every swept\n"
    "                    point of the new move, placed at the node, inside the map and on a\n"
    "                    free cell\n";
constexpr const char* HELP_TAIL =
    "  --explain         after \"Failure!\", say why on standard error\n"
    "  --verdict-status  exit with status 3 after \"Failure!\" (0 after \"Success!\")\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Exit status: 0 after a complete run, 1 when the data (or the folder's problem.txt) could\n"
    "not be loaded or the path not saved, 2 for a bad command line; with --verdict-status, 3\n"
    "after a complete run that prints \"Failure!\".\n";

// What the command line asks of the run.
struct command_t {
  std::string data_dir = "../Data/";
  plan_request_t request;
  bool explain = false;
  bool verdict_status = false;
};

// Reads the command line; -1 to go on, else the exit status.
int read_command_line(int argc, char** argv, command_t& command) {
  const std::string help =
      std::string(HELP_HEAD) + MARGIN_OPTION_HELP + PROBLEM_OPTIONS_HELP + HELP_TAIL;
  cli_arguments_t arguments;
  if (const int status =
          parse_plan_command_line("stplan", help.c_str(), argc, argv, arguments, command.request,
                                  {{"--explain"}, {"--verdict-status"}});
      status >= 0) {
    return status;
  }
  for (const cli_given_t& option : arguments.options) {
    command.explain |= option.name == "--explain";
    command.verdict_status |= option.name == "--verdict-status";
  }
  if (!arguments.operands.empty()) {
    if (arguments.operands[0].empty()) return usage_error("stplan", "DATA_DIR is empty");
    command.data_dir = folder_prefix(arguments.operands[0]);
  }
  return -1;
}

// The run on the command line's data folder; the exit status.
int plan(int argc, char** argv, std::clock_t clock_start) {
  command_t command;
  if (const int status = read_command_line(argc, argv, command); status >= 0) return status;
  pipeline_options_t options;
  options.collision = command.request.collision;
  options.margin = command.request.margin;
  if (!folder_problem(command.data_dir, command.request.problem, options.problem, stderr)) {
    return 1;
  }
  options.clock_start = clock_start;
  options.explain = command.explain;
  // A large swept-path file is read by a few cores (the same tables and text).
  options.reader_threads = 0;
  // The path and the verdict need only the states that can lead to the goal position; the
  // explanation of a failure counts every state reached.
  options.extent =
      command.explain ? search_extent_t::every_reachable_state : search_extent_t::toward_goal;
  const folder_inputs_t folder(command.data_dir);
  options.final_path_name = folder.final_path_file.c_str();
  // On a terminal, control characters in the folder's name are shown escaped.
  terminal_streams_t streams;
  const pipeline_result_t run = run_pipeline(folder.inputs, options, streams.out(), streams.err());
  if (command.explain && !run.failure_reason.empty()) {
    std::fflush(streams.out());
    std::fprintf(streams.err(), "stplan: %s\n", shown_on(streams.err(), run.failure_reason).c_str());
  }
  if (!streams.close()) {
    std::fputs("stplan: write error on the terminal\n", stderr);
    return run.exit_status == 0 ? 1 : run.exit_status;
  }
  if (run.exit_status == 0 && command.verdict_status && !run.goal_state_reached) {
    return VERDICT_FAILURE_STATUS;
  }
  return run.exit_status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::clock_t clock_start = std::clock();
  return run_checked("stplan", [&] { return plan(argc, argv, clock_start); });
}
