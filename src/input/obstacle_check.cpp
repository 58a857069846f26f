// SPDX-License-Identifier: Apache-2.0
#include "input/obstacle_check.h"

#include <cstdint>

#include "input/text_scanner.h"
#include "occupancy/map_cells.h"

namespace stplan::core {

namespace {

bool fits(int64_t value, int64_t low, int64_t high) {
  return value >= low && value <= high;
}

}  // namespace

// Takes one pass with the scanner: the header first, then the obstacle lines, then the announced
// count against the lines found. A bad line adds its finding and the pass goes on, so one call can
// report several.
std::vector<obstacle_issue_t> check_obstacle_text(std::string_view text) {
  std::vector<obstacle_issue_t> issues;
  text_scanner in{text};
  int64_t count = 0;
  const int header = scan_format(in, "N:%d", &count);
  if (header < 0) return issues;  // an empty file: no obstacles
  const uint32_t header_line = in.item_line;
  // Once false, the obstacle lines are still checked one by one, but no comparison with the count
  // is made, as there is no usable number to compare with.
  bool count_known = header == 1;
  if (header == 0) {
    issues.push_back({in.line, "the header must be N:count at the very start of the file", true});
    skip_rest_of_line(in);
  } else if (count < 0) {
    issues.push_back(
        {header_line, "obstacle count " + std::to_string(count) + " is negative", true});
    count_known = false;
  } else if (count > INT32_MAX / 3) {
    // Compared before multiplying: a count may have any number of digits.
    issues.push_back(
        {header_line, "obstacle count " + describe_number(count) + " is too large", true});
    count_known = false;
  }

  int64_t lines = 0;
  uint32_t first_surplus = 0;
  while (!at_end_of_text(in)) {
    int64_t values[3] = {};
    const int converted = scan_format(in, "%d;%d;%d\n", values);
    if (converted < 0) break;
    ++lines;
    // With N:2 the third obstacle line is noted here. Malformed lines count too, since lines is
    // raised before the conversion is judged.
    if (count_known && lines == count + 1) first_surplus = in.item_line;
    if (converted != 3) {
      // Not refused: loads_obstacles_text writes "BUG" for such a line, stores 0 for the missing
      // values and reads on.
      issues.push_back({in.line, "malformed obstacle line: expected x;y;t", false});
      skip_rest_of_line(in);
      continue;
    }
    static const char* const names[3] = {"x", "y", "t"};
    static const int32_t highs[3] = {MAP_MAX_X, MAP_MAX_Y, MAP_MAX_T};
    for (int i = 0; i < 3; ++i) {
      if (!fits(values[i], 0, highs[i])) {
        // A centre off the map, such as x -1, is reported but not refused; a value beyond 32 bits,
        // such as 3000000000, is refused.
        issues.push_back({in.item_line,
                          "obstacle centre " + std::string(names[i]) + " " +
                              std::to_string(values[i]) + " outside the map's 0.." +
                              std::to_string(highs[i]),
                          !fits(values[i], INT32_MIN, INT32_MAX)});
      }
    }
  }
  if (count_known && lines < count) {
    issues.push_back({header_line,
                      "the header announces " + std::to_string(count) + " obstacles but " +
                          std::to_string(lines) + " lines follow",
                      false});
  } else if (count_known && lines > count) {
    issues.push_back({header_line,
                      "the header announces " + std::to_string(count) + " obstacles but " +
                          std::to_string(lines) + " lines follow; the planner ignores those from " +
                          "line " + std::to_string(first_surplus) + " on",
                      false});
  }
  return issues;
}

}  // namespace stplan::core
