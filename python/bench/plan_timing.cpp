// SPDX-License-Identifier: Apache-2.0
// plan_timing: the C++ side of python/bench/plan_speed.py. Loads a folder's primitives once,
// then plans its obstacles, as x, y, t triples, ROUNDS times on them through the library as the
// Python package's Planner.plan does (console text and messages into memory), and prints the
// seconds of each plan, one a line.
// Usage: plan_timing FOLDER probes|full ROUNDS
#include <stplan/stplan.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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
  stplan::planner planner;
  std::vector<int32_t> xyt;
  std::optional<stplan::error> failure = stplan::load_folder(folder, texts);
  if (!failure) failure = stplan::planner::load(texts, planner);
  if (!failure) failure = stplan::load_obstacles(folder + "/obstacles.txt", xyt);
  if (failure) {
    std::fprintf(stderr, "%s\n", failure->message.c_str());
    return 1;
  }
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    char* console_text = nullptr;
    char* message_text = nullptr;
    std::size_t console_size = 0, message_size = 0;
    how.console = open_memstream(&console_text, &console_size);
    how.messages = open_memstream(&message_text, &message_size);
    stplan::result found;
    failure = planner.plan(xyt, how, found);
    std::fclose(how.console);
    std::fclose(how.messages);
    std::free(console_text);
    std::free(message_text);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (failure) {
      std::fprintf(stderr, "%s\n", failure->message.c_str());
      return 1;
    }
    std::printf("%.9f\n", took.count());
  }
  return 0;
}
