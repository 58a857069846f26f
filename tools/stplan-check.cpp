// stplan-check: reports every fault of a data folder that would make stplan fail or mislead it.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "cli.h"
#include "data_check.h"

namespace {

constexpr const char* kUsage =
    "Usage: stplan-check [OPTION]... FOLDER\n"
    "Check the four input files of stplan in FOLDER (moves.txt, velocities.txt, obstacles.txt and\n"
    "collision_paths.txt) and print every fault found, one a line, as FILE:LINE: MESSAGE (FILE:\n"
    "MESSAGE for a fault of a whole file). The checks: records that do not read, classes and\n"
    "fields out of range, a class without moves or with 500 or more, the start's arriving move\n"
    "2;1;0;0;0 missing from class 0, velocity values outside 0..65535, an obstacle count that\n"
    "does not match its lines, obstacle centres outside the map (x 0..2000, y 0..100, t 0..240),\n"
    "chunk counts that do not match the moves of each class, and swept paths of fewer than 15\n"
    "points. When these find nothing, the planner's own readers are run on the folder too.\n"
    "\n"
    "  --strict  also check each swept path against its move: times in order within the move's\n"
    "            span and the last point at the move's end (80 dx, 20 dy, 8 dt); and flag moves\n"
    "            that do not advance time or repeat an earlier move of their class\n"
    "  --quiet   print nothing; only the exit status tells\n"
    "  --help    show this help and exit\n"
    "\n"
    "Exit status: 0 when the folder is sound, 1 when a fault was found, 2 for a bad option.\n";

int usage_error(const std::string& message) {
  return ::usage_error("stplan-check", message);
}

int check(int argc, char** argv) {
  check_options_t options;
  bool quiet = false;
  bool options_ended = false;
  std::string folder;
  bool have_folder = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!options_ended && arg == "--strict") {
      options.strict = true;
    } else if (!options_ended && arg == "--quiet") {
      quiet = true;
    } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option '" + std::string(arg) + "'");
    } else if (have_folder) {
      return usage_error("only one folder may be given");
    } else {
      folder = std::string(arg);
      have_folder = true;
    }
  }
  if (!have_folder) return usage_error("no folder given");

  const std::vector<check_issue_t> issues = check_data_folder(folder, options);
  if (!quiet) {
    for (const check_issue_t& issue : issues) {
      std::printf("%s\n", format_issue(folder, issue).c_str());
    }
    if (issues.empty()) {
      std::printf("%s: sound\n", folder.c_str());
    } else {
      std::printf("%s: %zu fault%s\n", folder.c_str(), issues.size(),
                  issues.size() == 1 ? "" : "s");
    }
  }
  return issues.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return check(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stplan-check: %s\n", e.what());
    return 1;
  }
}
