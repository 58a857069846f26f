// SPDX-License-Identifier: Apache-2.0
// stplan-counters DATA_DIR: runs the planner's pipeline on the four input files of DATA_DIR as
// the planner does, discarding the console report and writing no path, and prints the time of
// each stage and the search's work counters as one line of JSON.
#include <cstdio>
#include <memory>
#include <string>

#include "cli.h"
#include "collision_option.h"
#include "driver/pipeline.h"
#include "support/exit_checks.h"

using namespace stplan::cli;
using namespace stplan::core;

namespace {

constexpr const char* HELP =
    "Usage: stplan-counters [OPTION]... DATA_DIR\n"
    "Run the planner's pipeline on the input files in DATA_DIR as stplan does, discarding its\n"
    "console report and writing no path, and print the time of each stage and the search's work\n"
    "counters as one line of JSON. The search runs twice: once timed, once counting.\n"
    "\n"
    "  --collision=MODE  the search's collision test, probes (default) or full, as in stplan\n"
    "  --margin, --start, --goal, --goal-time\n"
    "                    as in stplan\n"
    "  --every-state     enumerate every state the search can reach, as stplan --explain\n"
    "                    does (else only those that can lead to the goal position, as a\n"
    "                    plain stplan run does)\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Exit status: 0 after both runs, 1 when the data could not be loaded or searched, 2 for a\n"
    "bad command line.\n";

// Reads the command line; -1 to go on, else the exit status.
int read_command_line(int argc, char** argv, std::string& data_dir, pipeline_options_t& options) {
  cli_arguments_t arguments;
  plan_request_t request;
  if (const int status =
          parse_plan_command_line("stplan-counters", HELP, argc, argv, arguments, request,
                                  {{"--every-state"}});
      status >= 0) {
    return status;
  }
  options.extent = search_extent_t::toward_goal;
  for (const cli_given_t& option : arguments.options) {
    if (option.name == "--every-state") options.extent = search_extent_t::every_reachable_state;
  }
  if (arguments.operands.empty() || arguments.operands[0].empty()) {
    return usage_error("stplan-counters", "no DATA_DIR given");
  }
  data_dir = folder_prefix(arguments.operands[0]);
  options.collision = request.collision;
  options.margin = request.margin;
  return folder_problem(data_dir, request.problem, options.problem, stderr) ? -1 : 1;
}

}  // namespace

// The timed and the counted run of the command line's folder; the exit status.
int run_counters(int argc, char** argv) {
  std::string data_dir;
  pipeline_options_t timing;
  if (const int status = read_command_line(argc, argv, data_dir, timing); status >= 0) {
    return status;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> discard(std::fopen("/dev/null", "w"), &std::fclose);
  if (!discard) return 1;

  // The search is timed as the planner runs it, without counting, then run again to count its
  // work (counting makes the indexed search look at more moves).
  pipeline_result_t timed;
  {
    const folder_inputs_t folder(data_dir);
    timed = run_pipeline(folder.inputs, timing, discard.get(), stderr);
  }
  if (!timed.searched) {
    std::fputs("DATA BADLY LOADED\n", stderr);
    return 1;
  }
  pipeline_options_t counting = timing;
  counting.count_work = true;
  const folder_inputs_t folder(data_dir);
  const pipeline_result_t counted = run_pipeline(folder.inputs, counting, discard.get(), stderr);
  if (!counted.searched) return 1;

  const search_stats_t& work = counted.work;
  std::printf(
      "{\"load_s\": %.6f, \"load_paths_s\": %.6f, \"paint_s\": %.6f, \"search_s\": %.6f, "
      "\"report_s\": %.6f, "
      "\"nodes_expanded\": %llu, \"moves_tried\": %llu, \"collision_tests\": %llu, "
      "\"probes\": %llu}\n",
      timed.seconds.load, timed.seconds.swept_paths, timed.seconds.index, timed.seconds.search,
      timed.seconds.report, static_cast<unsigned long long>(work.nodes_expanded),
      static_cast<unsigned long long>(work.moves_tried),
      static_cast<unsigned long long>(work.collision_tests),
      static_cast<unsigned long long>(work.probes));
  return 0;
}

int main(int argc, char** argv) {
  return run_checked("stplan-counters", [&] { return run_counters(argc, argv); });
}
