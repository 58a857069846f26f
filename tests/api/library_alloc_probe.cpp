// SPDX-License-Identifier: Apache-2.0
// A program that calls one entry of the library on a folder and prints what came back, built
// with an allocator that fails a chosen allocation: "ok" and what the plan found, "error KIND",
// "bad_alloc" (the one exception the library lets out, when even its error cannot be made), or
// "setup bad_alloc" when the program's own objects could not be made. Usage: library_alloc_probe plan|check|planner FOLDER
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "stplan/stplan.h"

namespace {

// Prints the outcome of one call: its error, or what the plan found.
void print_outcome(const std::optional<stplan::error>& fault, const stplan::result* found) {
  if (fault) {
    std::printf("error %s\n", stplan::name_of(fault->kind));
  } else if (found != nullptr) {
    std::printf("ok %zu nodes, goal %s\n", found->path.size(), found->goal_reached ? "yes" : "no");
  } else {
    std::printf("ok\n");
  }
}

// What the calls fill in, made before the first call (its own allocations may fail too).
struct call_objects_t {
  std::string folder, obstacles_file;
  stplan::scenario texts;
  stplan::result found;
  stplan::planner planner;
  std::vector<int32_t> obstacles;
};

// The library's entry named by entry on the folder; false for an unknown entry.
bool run_entry(const char* entry, call_objects_t& made) {
  std::optional<stplan::error> fault;
  if (std::strcmp(entry, "planner") == 0) {
    fault = stplan::planner::load_folder(made.folder, made.planner);
    if (!fault) fault = stplan::load_obstacles(made.obstacles_file, made.obstacles);
    if (!fault) fault = made.planner.plan(made.obstacles, {}, made.found);
    print_outcome(fault, &made.found);
    return true;
  }
  fault = stplan::load_folder(made.folder, made.texts);
  if (std::strcmp(entry, "plan") == 0) {
    if (!fault) fault = stplan::plan(made.texts, {}, made.found);
    print_outcome(fault, &made.found);
    return true;
  }
  if (std::strcmp(entry, "check") == 0) {
    if (!fault) fault = stplan::check(made.texts);
    print_outcome(fault, nullptr);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: library_alloc_probe plan|check|planner FOLDER\n", stderr);
    return 2;
  }
  std::optional<call_objects_t> made;
  try {
    made.emplace();
    made->folder = argv[2];
    made->obstacles_file = made->folder + "/obstacles.txt";
  } catch (const std::bad_alloc&) {
    std::printf("setup bad_alloc\n");
    return 0;
  }
  try {
    if (!run_entry(argv[1], *made)) return 2;
  } catch (const std::bad_alloc&) {
    std::printf("bad_alloc\n");
  }
  return 0;
}
