// SPDX-License-Identifier: Apache-2.0
// Consistency check of a data folder: every fault that would make the planner fail or silently
// mislead it, each with its file and line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stplan/internal.h"

// One fault: the file's name inside the folder, its line (0 for the file as a whole) and what is
// wrong.
struct check_issue_t {
  std::string file;
  uint32_t line;
  std::string message;
};

struct check_options_t {
  // Also compare each swept path with its move (time order, end point) and flag moves that do
  // not advance time or repeat an earlier move of their class.
  bool strict = false;
  // The problem's keys given on the command line, over the folder's problem.txt: the start's
  // class must hold the start's arriving move.
  stplan::internal::problem_keys_t requested;
};

/// Checks the four input files of the folder and returns every fault found, in file order
/// (moves.txt, velocities.txt, obstacles.txt, collision_paths.txt), then those of its
/// problem.txt when it has one. When the own pass finds
/// nothing, the planner's readers are run on the folder as well and anything they report is
/// returned too.
std::vector<check_issue_t> check_data_folder(const std::string& folder,
                                             const check_options_t& options);

/// "<folder>/<file>:<line>: <message>", or without ":<line>" for a fault of the whole file.
std::string format_issue(const std::string& folder, const check_issue_t& issue);
