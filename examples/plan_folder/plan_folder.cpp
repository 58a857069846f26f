// SPDX-License-Identifier: Apache-2.0
// plan_folder: plans the data folder given on the command line with the stplan library and
// prints the path, the verdict, what the search did and the audit of the path's swept points.
// Usage: plan_folder FOLDER [probes|full]
#include <stplan/stplan.h>

#include <cstdio>
#include <cstring>
#include <optional>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: plan_folder FOLDER [probes|full]\n");
    return 2;
  }
  stplan::options how;
  if (argc == 3) {
    if (std::strcmp(argv[2], "full") == 0) {
      how.collision = stplan::collision_mode::full;
    } else if (std::strcmp(argv[2], "probes") != 0) {
      std::fprintf(stderr, "plan_folder: unknown collision mode '%s'\n", argv[2]);
      return 2;
    }
  }

  stplan::scenario texts;
  stplan::result found;
  std::optional<stplan::error> failure = stplan::load_folder(argv[1], texts);
  if (!failure) failure = stplan::plan(texts, how, found);
  if (failure) {
    // The file and line of the fault, when the readers gave them.
    if (!failure->file.empty() && failure->line != 0) {
      std::fprintf(stderr, "%s:%u: ", failure->file.c_str(), failure->line);
    }
    std::fprintf(stderr, "%s\n", failure->message.c_str());
    return 1;
  }

  std::printf("stplan %s planned %s\n", stplan::version(), argv[1]);
  for (const stplan::path_node& node : found.path) {
    std::printf("  x %2u  y %u  t %2u  class %u   (printed x %3d, y %2d, t %2d, speed %u)\n",
                node.x, node.y, node.t, node.velocity_class, node.printed_x, node.printed_y,
                node.printed_t, node.speed);
  }
  std::printf("%s: %zu nodes, %u states reached, %u arrivals, search %.3f ms\n",
              found.goal_reached ? "goal state reached" : "goal state not reached",
              found.path.size(), found.figures.states_reached, found.figures.arrivals,
              found.seconds.search * 1e3);

  // Every swept point of the path's moves against the obstacles.
  stplan::audit checked;
  if (const std::optional<stplan::error> unchecked = stplan::audit_path(texts, found, checked)) {
    std::fprintf(stderr, "%s\n", unchecked->message.c_str());
    return 1;
  }
  if (checked.collision_free()) {
    std::printf("audit: every swept point of the path is free\n");
  } else {
    std::printf("audit: %u of %zu steps collide, %u are no move\n", checked.colliding_steps,
                checked.steps.size(), checked.unknown_steps);
  }
  return 0;
}
