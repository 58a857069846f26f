// SPDX-License-Identifier: Apache-2.0
// stplan-check --path: the audit of a printed path against a data folder, as fault lines.
#pragma once

#include <string>
#include <vector>

#include "stplan/internal.h"

// What the audit of a path file found.
struct path_check_t {
  std::vector<std::string> faults;  // one line each, "FILE:LINE: MESSAGE"
  uint32_t steps = 0;               // steps of the path read
};

/// Audits the printed path in path_file (as named in messages) against the tables of the data
/// folder whose file names start with prefix (a folder ending in '/'), and its obstacles as solid
/// discs widened by margin cells. Steps are shown in the path's printed units, swept cells in
/// collision cells. The path must begin at start, the start of the folder's problem.
path_check_t check_path_file(
    const std::string& prefix, const std::string& path_file, double margin = 0,
    const stplan::internal::space_time_node_t& start = stplan::internal::START_STATE);
