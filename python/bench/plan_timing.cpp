// SPDX-License-Identifier: Apache-2.0
// plan_timing: the C++ side of python/bench/plan_speed.py. Loads a folder once, then plans its
// obstacles, given as x, y, t triples as a program holds them, ROUNDS times through the
// library exactly as the Python package's Planner.plan does, and prints the seconds of each
// plan, one a line.
// Usage: plan_timing FOLDER probes|full ROUNDS
#include <stplan/stplan.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The triples as obstacles.txt gives them, as the package hands them to the library.
std::string obstacles_text(const std::vector<int32_t>& xyt) {
  std::string text = "N:" + std::to_string(xyt.size() / 3) + '\n';
  char line[40];
  for (std::size_t i = 0; i + 2 < xyt.size(); i += 3) {
    const int n = std::snprintf(line, sizeof line, "%d;%d;%d\n", xyt[i], xyt[i + 1], xyt[i + 2]);
    text.append(line, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: plan_timing FOLDER probes|full ROUNDS\n");
    return 2;
  }
  const std::string folder = argv[1];
  stplan::options how;
  how.collision = std::strcmp(argv[2], "full") == 0 ? stplan::collision_mode::full
                                                     : stplan::collision_mode::probes;
  const int rounds = std::atoi(argv[3]);

  stplan::scenario texts;
  std::vector<int32_t> xyt;
  std::optional<stplan::error> failure = stplan::load_folder(folder, texts);
  if (!failure) failure = stplan::load_obstacles(folder + "/obstacles.txt", xyt);
  if (failure) {
    std::fprintf(stderr, "%s\n", failure->message.c_str());
    return 1;
  }
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    stplan::scenario planned = texts;
    planned.obstacles = obstacles_text(xyt);
    stplan::result found;
    failure = stplan::plan(planned, how, found);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (failure) {
      std::fprintf(stderr, "%s\n", failure->message.c_str());
      return 1;
    }
    std::printf("%.9f\n", took.count());
  }
  return 0;
}
