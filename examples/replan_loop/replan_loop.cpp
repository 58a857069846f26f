// SPDX-License-Identifier: Apache-2.0
// replan_loop DATA_DIR [PLANS [MODE [PLANNER]]]: loads the folder's moves, velocities and swept
// paths once, then plans PLANS times (default 200) against the folder's obstacles shifted by one
// time cell after another, as a vehicle replans against fresh predictions, and prints the median
// and 99th percentile time of one plan beside the median time of a whole run, which reads and
// indexes the primitives again each time: in this process (stplan::plan_folder) and, when the
// planner executable PLANNER is given, as the process a user starts (PLANNER --collision=MODE
// DATA_DIR, its output dropped).
#include <fcntl.h>
#include <spawn.h>
#include <stplan/stplan.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The obstacles of an obstacles.txt ("N:count", then x;y;t lines) as x, y, t triples.
bool read_obstacles(const std::string& file, std::vector<int32_t>& list) {
  std::ifstream in(file);
  std::string header;
  if (!std::getline(in, header) || header.rfind("N:", 0) != 0) return false;
  for (std::string line; std::getline(in, line);) {
    long x = 0, y = 0, t = 0;
    if (std::sscanf(line.c_str(), "%ld;%ld;%ld", &x, &y, &t) != 3) continue;
    list.insert(list.end(),
                {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(t)});
  }
  return true;
}

// The value at share (0..1) of the sorted values, by the nearest rank.
double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(share * static_cast<double>(values.size()) + 0.999);
  return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

// Seconds of one run of the planner executable on folder, its output dropped; negative when it
// cannot be started or fails.
double process_run_seconds(const std::string& planner, const std::string& mode,
                           const std::string& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string mode_option = "--collision=" + mode;
  std::vector<char*> args = {const_cast<char*>(planner.c_str()),
                             const_cast<char*>(mode_option.c_str()),
                             const_cast<char*>(folder.c_str()), nullptr};
  const auto start = clock_type::now();
  pid_t child = 0;
  const int spawned =
      posix_spawnp(&child, planner.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: replan_loop DATA_DIR [PLANS [MODE [PLANNER]]]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int plans = argc > 2 ? std::atoi(argv[2]) : 200;
  if (plans < 1 || plans > 1000000) {
    std::fprintf(stderr, "replan_loop: PLANS must be 1..1000000\n");
    return 2;
  }
  stplan::options how;
  if (argc > 3) {
    const std::optional<stplan::collision_mode> mode = stplan::parse_collision_mode(argv[3]);
    if (!mode) {
      std::fprintf(stderr, "replan_loop: unknown collision mode '%s'\n", argv[3]);
      return 2;
    }
    how.collision = *mode;
  }

  // 1. The primitives, once.
  const auto load_start = clock_type::now();
  stplan::planner planner;
  if (const std::optional<stplan::error> fault = stplan::planner::load_folder(folder, planner)) {
    std::fprintf(stderr, "replan_loop: %s\n", fault->message.c_str());
    return 1;
  }
  const double load_seconds = seconds_since(load_start);
  std::vector<int32_t> obstacles;
  if (!read_obstacles(folder + "/obstacles.txt", obstacles)) {
    std::fprintf(stderr, "replan_loop: cannot read %s/obstacles.txt\n", folder.c_str());
    return 1;
  }

  // 2. The plans, each against the obstacles one time cell later than the last.
  std::vector<double> plan_seconds;
  int reached = 0;
  std::vector<int32_t> shifted = obstacles;
  for (int k = 0; k < plans; ++k) {
    for (std::size_t i = 2; i < shifted.size(); i += 3) shifted[i] = obstacles[i] + k % 240;
    stplan::result found;
    const auto start = clock_type::now();
    if (const std::optional<stplan::error> fault = planner.plan(shifted, how, found)) {
      std::fprintf(stderr, "replan_loop: %s\n", fault->message.c_str());
      return 1;
    }
    plan_seconds.push_back(seconds_since(start));
    reached += found.goal_reached ? 1 : 0;
  }

  // 3. Whole runs of the folder, for comparison.
  std::vector<double> run_seconds;
  const int runs = std::max(5, std::min(plans, 50));
  for (int k = 0; k < runs; ++k) {
    stplan::result found;
    const auto start = clock_type::now();
    if (const std::optional<stplan::error> fault = stplan::plan_folder(folder, how, found)) {
      std::fprintf(stderr, "replan_loop: %s\n", fault->message.c_str());
      return 1;
    }
    run_seconds.push_back(seconds_since(start));
  }

  std::vector<double> process_seconds;
  for (int k = 0; argc > 4 && k < runs; ++k) {
    const double seconds = process_run_seconds(argv[4], stplan::name_of(how.collision), folder);
    if (seconds < 0) {
      std::fprintf(stderr, "replan_loop: %s did not run on %s\n", argv[4], folder.c_str());
      return 1;
    }
    process_seconds.push_back(seconds);
  }

  const double median = percentile(plan_seconds, 0.5);
  const double whole = percentile(run_seconds, 0.5);
  std::printf("primitives loaded once in %.3f ms\n", load_seconds * 1e3);
  std::printf(
      "one plan on loaded primitives: median %.3f ms, 99th percentile %.3f ms (%d plans, "
      "%d reach the goal state)\n",
      median * 1e3, percentile(plan_seconds, 0.99) * 1e3, plans, reached);
  std::printf(
      "one whole run in this process: median %.3f ms (%d runs); one plan / one whole "
      "run: %.2f\n",
      whole * 1e3, runs, median / whole);
  if (!process_seconds.empty()) {
    const double process = percentile(process_seconds, 0.5);
    std::printf(
        "one whole run of the planner: median %.3f ms (%d runs); one plan / one whole "
        "run: %.2f\n",
        process * 1e3, runs, median / process);
  }
  return 0;
}
