// SPDX-License-Identifier: Apache-2.0
// The check of an obstacle file beyond what its reader refuses: what the planner accepts but a
// user would hardly mean (a header that announces more or fewer lines than follow, a centre off
// the map), and the lines that do not read, each with its line. stplan-check and the library's
// check report them alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stplan::core {

// One finding: its line (1-based) and what it is.
struct obstacle_issue_t {
  uint32_t line;
  std::string message;
  bool refused;  // the planner's reader refuses the file for it (else it reads on)
};

/// The findings in the text of an obstacle file, in the order of its lines (the header's count
/// against the lines last).
std::vector<obstacle_issue_t> check_obstacle_text(std::string_view text);

}  // namespace stplan::core
