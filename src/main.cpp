// stplan: plans a collision-free trajectory through the space-time lattice from the four input
// files of a data folder, ../Data/ unless one is given.
#include <ctime>
#include <string>

#include "cli.h"
#include "collision_option.h"
#include "driver/pipeline.h"
#include "support/exit_checks.h"
#include "support/terminal_text.h"

namespace {

constexpr const char* HELP =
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
    "                    free cell\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Exit status: 0 after a complete run, 1 when the data could not be loaded or the path not\n"
    "saved, 2 for a bad command line.\n";

// Reads the command line into the data folder and the collision mode; -1 to go on, else the
// exit status.
int read_command_line(int argc, char** argv, std::string& data_dir, collision_mode_t& collision) {
  cli_arguments_t arguments;
  if (const int status =
          parse_collision_command_line("stplan", HELP, argc, argv, arguments, collision);
      status >= 0) {
    return status;
  }
  if (!arguments.operands.empty()) {
    if (arguments.operands[0].empty()) return usage_error("stplan", "DATA_DIR is empty");
    data_dir = folder_prefix(arguments.operands[0]);
  }
  return -1;
}

// The run on the command line's data folder; the exit status.
int plan(int argc, char** argv, std::clock_t clock_start) {
  std::string data_dir = "../Data/";
  pipeline_options_t options;
  if (const int status = read_command_line(argc, argv, data_dir, options.collision); status >= 0) {
    return status;
  }
  options.clock_start = clock_start;
  const folder_inputs_t folder(data_dir);
  options.final_path_name = folder.final_path_file.c_str();
  // On a terminal, control characters in the folder's name are shown escaped.
  terminal_streams_t streams;
  const int status = run_pipeline(folder.inputs, options, streams.out(), streams.err()).exit_status;
  if (!streams.close()) {
    std::fputs("stplan: write error on the terminal\n", stderr);
    return status == 0 ? 1 : status;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::clock_t clock_start = std::clock();
  return run_checked("stplan", [&] { return plan(argc, argv, clock_start); });
}
