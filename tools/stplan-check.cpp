// SPDX-License-Identifier: Apache-2.0
// stplan-check: reports every fault of a data folder that would make stplan fail or mislead it.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "cli.h"
#include "data_check.h"
#include "path_check.h"
#include "plan_options.h"
#include "stplan/internal.h"

using namespace stplan::cli;
using namespace stplan::internal;

namespace {

// Checks a data folder's input files and, on request, a path planned from them, prints the faults
// one a line and turns them into an exit status. Control goes from main into check, which fills a
// check_run_t from the command line, checks the folder, and audits the path only when the folder
// gave no issue. Folder issues and path faults end in one list, and that list alone decides
// between status 0 and 1. A bad command line returns before the folder is looked at.
constexpr const char* kUsage =
    "Usage: stplan-check [OPTION]... FOLDER [--path[=FILE]]\n"
    "Check the four input files of stplan in FOLDER (moves.txt, velocities.txt, obstacles.txt and\n"
    "collision_paths.txt) and print every fault found, one a line, as FILE:LINE: MESSAGE (FILE:\n"
    "MESSAGE for a fault of a whole file). The checks: records that do not read, classes and\n"
    "fields out of range, a class without moves or with 500 or more, the start's arriving move\n"
    "(2;1;0;0;0 for the default start; 2;1;0;V;V for a start of class V) missing from the\n"
    "start's class, a line of problem.txt that does not read, velocity values outside 0..65535, an "
    "obstacle count that\n"
    "does not match its lines, obstacle centres outside the map (x 0..2000, y 0..100, t 0..240),\n"
    "chunk counts that do not match the moves of each class, and swept paths of fewer than 15\n"
    "points. When these find nothing, the planner's own readers are run on the folder too.\n"
    "\n"
    "  --strict   also check each swept path against its move: times in order within the move's\n"
    "             span and the last point at the move's end (80 dx, 20 dy, 8 dt); and flag moves\n"
    "             that do not advance time or repeat an earlier move of their class\n"
    "  --quiet    print nothing; only the exit status tells\n"
    "  --path[=FILE]\n"
    "             also audit the path in FILE (default: FOLDER's final_path.txt), as stplan\n"
    "             prints it, when the folder is sound: each step is turned back into a move of\n"
    "             the tables (the first equal move of its start node's class) and every swept\n"
    "             point of that move, placed at the step's start node, is tested against the\n"
    "             solid obstacle discs (radius 13.017 cells, every cell of the map its own);\n"
    "             a point off the map collides, whichever collision test made the path.\n"
    "             Faults: a step that sweeps occupied cells (with the first one and the obstacle\n"
    "             whose disc covers it), a step that is no move of the tables, and a path that\n"
    "             does not start at the start state. LINE is the line of the step's later node;\n"
    "             steps are given in the path's printed units (x 0..200, y 0..10, t 0..60), cells\n"
    "             in collision cells (x 0..2000, y 0..100, t 0..240)\n"
    "  --margin=CELLS\n"
    "             with --path: widen every disc by CELLS collision cells, as in\n"
    "             stplan --collision=full --margin=CELLS\n"
    "  --start=X,Y,T,V, --goal=X,Y,V, --goal-time=T\n"
    "             the problem, as in stplan, over FOLDER's problem.txt: the start's class\n"
    "             must hold its arriving move, and the path must begin at the start\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when the folder (and the path) is sound, 1 when a fault was found, 2 for a\n"
    "bad command line.\n";

// The options of one run of the tool.
struct check_run_t {
  check_options_t options;
  // Silences the report only; the checks run and the exit status is the same with or without it.
  bool quiet = false;
  std::string folder;
  bool audit = false;      // --path given
  std::string path_file;   // the path to audit as named in messages
  plan_request_t request;  // --margin and the problem
};

// Reads the command line; -1 to go on, else the exit status.
int read_command_line(int argc, char** argv, check_run_t& run) {
  // An entry here only lets an option through the parser. It takes effect in the loop below or in
  // read_plan_option, so a new option needs a place in both. --path takes an optional value
  // because a bare --path has a default file.
  const cli_program_t program{
      .name = "stplan-check",
      .help = kUsage,
      .options = {{"--strict"},
                  {"--quiet"},
                  {"--path", cli_value_t::optional},
                  {"--margin", cli_value_t::required},
                  {"--start", cli_value_t::required},
                  {"--goal", cli_value_t::required},
                  {"--goal-time", cli_value_t::required}},
      .too_many_operands = "only one folder may be given",
      .operand = "FOLDER",
  };
  cli_arguments_t arguments;
  // Zero also ends the run: any status from 0 up becomes the exit status, and only a negative one
  // means go on.
  if (const int status = parse_command_line(program, argc, argv, arguments); status >= 0) {
    return status;
  }
  // Must come before front(), which is undefined on an empty list.
  if (arguments.operands.empty()) return usage_error("stplan-check", "no folder given");
  run.folder = arguments.operands.front();
  for (const cli_given_t& option : arguments.options) {
    // The result has three meanings: negative, the option was taken; 1, it is not a plan option
    // and is matched by name below; any other value ends the run. So 2 is returned here, while 1
    // and -1 go on.
    if (const int status = read_plan_option("stplan-check", option, run.request);
        status != 1 && status >= 0) {
      return status;
    }
    if (option.name == "--strict") run.options.strict = true;
    if (option.name == "--quiet") run.quiet = true;
    if (option.name == "--path") {
      run.audit = true;
      // Both --path and --path= fall back to final_path.txt in the folder, which is why run.folder
      // is set before this loop. When --path is repeated, the last one counts.
      run.path_file = option.has_value && !option.value.empty()
                          ? option.value
                          : folder_prefix(run.folder) + "final_path.txt";
    }
  }
  // Tested after the loop so that --margin may stand before --path on the command line.
  if (run.request.margin_given && !run.audit) {
    return usage_error("stplan-check", "--margin applies to the audit of --path");
  }
  // Copied once all options are read, so the folder check sees every key of the problem wherever
  // it was given.
  run.options.requested = run.request.problem;
  return -1;
}

int check(int argc, char** argv) {
  check_run_t run;
  if (const int status = read_command_line(argc, argv, run); status >= 0) return status;

  const std::vector<check_issue_t> issues = check_data_folder(run.folder, run.options);
  std::vector<std::string> faults;
  for (const check_issue_t& issue : issues) faults.push_back(format_issue(run.folder, issue));
  // The path is audited on a sound folder only: its tables are what the audit reads.
  path_check_t path;
  if (run.audit && issues.empty()) {
    // A sound folder's problem.txt reads.
    problem_t problem;
    (void)read_folder_problem(folder_prefix(run.folder), run.request.problem, problem);
    path = check_path_file(folder_prefix(run.folder), run.path_file, run.request.margin,
                           problem.start);
  }
  // When the audit was skipped, path is still as default-constructed and adds no faults.
  faults.insert(faults.end(), path.faults.begin(), path.faults.end());
  if (!run.quiet) {
    // Names (and the input text that faults quote) shown escaped on a terminal.
    for (const std::string& fault : faults) std::printf("%s\n", shown_on(stdout, fault).c_str());
    const std::string path_file = shown_on(stdout, run.path_file);
    const std::string folder = shown_on(stdout, run.folder);
    // issues.empty() is needed beside the fault test: a skipped audit leaves path.faults empty
    // too, and would otherwise be announced as a path that passed.
    if (run.audit && issues.empty() && path.faults.empty()) {
      std::printf("%s: %u step%s, every swept point on a free cell of the map\n",
                  path_file.c_str(), path.steps, path.steps == 1 ? "" : "s");
    }
    // Path faults count against the folder as well: a folder without issues whose path has two
    // faults ends with "2 faults", not "sound".
    if (faults.empty()) {
      std::printf("%s: sound\n", folder.c_str());
    } else {
      std::printf("%s: %zu fault%s\n", folder.c_str(), faults.size(),
                  faults.size() == 1 ? "" : "s");
    }
  }
  // Outside the quiet block, since with --quiet the status is the only result.
  return faults.empty() ? 0 : 1;
}

}  // namespace

// Reading the arguments is part of the callable too, so an exception from any step is raised
// inside run_checked.
int main(int argc, char** argv) {
  return run_checked("stplan-check", [&] { return check(argc, argv); });
}
