// SPDX-License-Identifier: Apache-2.0
// Small data folders that the plot tests write: a folder of given files, and a vehicle too slow
// to reach the goal position.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "run_helper.h"
#include "stplan/internal.h"

namespace plot_test {

/// A data folder holding the given files, made under root.
inline std::filesystem::path make_folder(const temp_dir& root, const std::string& name,
                                         const std::map<std::string, std::string>& files) {
  const std::filesystem::path folder = root.path / name;
  std::filesystem::create_directories(folder);
  for (const auto& [file, contents] : files) write_file(folder / file, contents);
  return folder;
}

/// A swept-path chunk of 17 points along a move of dx, dy lattice steps over dt time steps.
inline std::string chunk(int dt, int dx, int dy) {
  std::string text = "17\n";
  for (int i = 0; i <= 16; ++i) {
    text += std::to_string(dx * stplan::internal::CELLS_PER_X_STEP * i / 16) + ";" +
            std::to_string(dy * stplan::internal::CELLS_PER_Y_STEP * i / 16) + ";" +
            std::to_string(dt * stplan::internal::CELLS_PER_T_STEP * i / 16) + "\n";
  }
  return text;
}

/// Class 0 steps one x step forward and may change lane, so states collect several arrivals
/// (every copy is expanded again); classes 1 to 4 only hold a move each. x advances by one step
/// per two time steps, so the vehicle is at x 15 when time runs out: the goal position (x 20) is
/// never reached.
inline std::map<std::string, std::string> slow_folder(const std::string& obstacles) {
  std::string moves = "2;1;0;0;0\n2;1;1;0;0\n2;1;-1;0;0\n";
  std::string paths = chunk(2, 1, 0) + chunk(2, 1, 1) + chunk(2, 1, -1);
  for (int v = 1; v < stplan::internal::NUM_OF_V; ++v) {
    moves += "2;1;0;" + std::to_string(v) + ";" + std::to_string(v) + "\n";
    paths += chunk(2, 1, 0);
  }
  return {{"moves.txt", moves},
          {"velocities.txt", "2\n4\n6\n8\n10\n"},
          {"obstacles.txt", obstacles},
          {"collision_paths.txt", paths}};
}

}  // namespace plot_test
