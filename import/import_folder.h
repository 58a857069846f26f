// SPDX-License-Identifier: Apache-2.0
// A traffic scene made into a data folder: the four input files, problem.txt and import.json.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scene_frame.h"
#include "traffic_scene.h"

struct import_request_t {
  frame_request_t frame;
  std::optional<double> goal_ahead_m;  // the goal this far ahead of the ego's start, in its lane
};

// What an import kept, for the console.
struct import_counts_t {
  std::size_t obstacles = 0, states = 0, discs = 0, dropped = 0, moves = 0;
  int start[4] = {1, 1, 2, START_CLASS};
  int goal[3] = {20, 2, 0};
  int goal_t = 20;
  frame_choice_t choice;
};

/// The folder's files (name, text) in memory; empty on success, otherwise the one line of the
/// fault.
std::string import_texts(const traffic_scene_t& scene, const import_request_t& request,
                         import_counts_t& counts,
                         std::vector<std::pair<std::string, std::string>>& files);

/// Writes the folder; empty on success, otherwise the one line of the fault (the exit status
/// then is 1).
std::string import_scene(const traffic_scene_t& scene, const import_request_t& request,
                         const std::string& folder, import_counts_t& counts);
