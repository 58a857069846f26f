// SPDX-License-Identifier: Apache-2.0
// The line of a fault that the readers tell only on the console, or without a line ("BUG!",
// "Alocation memory failure", "Could not allocate memory!", a velocity file with text after its
// fifth value): the input is read again with the readers' own scanner up to where they stopped,
// and the fault named in the words of stplan-check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stplan::core {

// Which of the four inputs stopped a load, in the order they are read.
enum class input_kind_t { moves, velocities, obstacles, swept_paths };

struct fault_line_t {
  uint32_t line = 0;    // 1-based; 0 for a fault of the whole file
  std::string message;  // without the file's name, e.g. "obstacle count -5 is negative"
};

/// The first fault of text (the contents of an input of that kind) at which its reader stops;
/// none when the text gives the reader no fault this can name. The swept paths are told only
/// when they hold no chunk or end before the moves' count of chunks (moves_count of them).
std::optional<fault_line_t> first_fault_line(input_kind_t kind, std::string_view text,
                                             uint32_t moves_count);

}  // namespace stplan::core
