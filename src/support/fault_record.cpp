// SPDX-License-Identifier: Apache-2.0
#include "support/fault_record.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace stplan::core {

// Records the first fault of a load or run in fixed buffers and later turns it into a line of
// text. Later faults leave the record unchanged, and a null sink makes noting a no-op, so callers
// need no check. Only fault_text builds strings, taking the file's name from the caller's names.
void note_fault(fault_t* sink, fault_kind_t kind, fault_file_t file, uint32_t line,
                const char* format, ...) {
  if (sink == nullptr || sink->kind != fault_kind_t::none) return;
  sink->kind = kind;
  sink->file = file;
  sink->line = line;
  std::va_list args;
  va_start(args, format);
  // Longer messages are cut to 255 characters and a terminating null.
  std::vsnprintf(sink->message, sizeof sink->message, format, args);
  va_end(args);
}

void note_console_words(fault_t* sink, const char* words) {
  if (sink == nullptr || sink->console_words[0] != '\0') return;
  // Passed through "%s" so that a percent sign in words is copied as it stands.
  std::snprintf(sink->console_words, sizeof sink->console_words, "%s", words);
}

const char* name_of_file(fault_file_t file, const fault_file_names_t& names) {
  switch (file) {
    case fault_file_t::none:
      break;
    case fault_file_t::moves:
      return names.moves;
    case fault_file_t::velocities:
      return names.velocities;
    case fault_file_t::obstacles:
      return names.obstacles;
    case fault_file_t::swept_paths:
      return names.swept_paths;
    case fault_file_t::final_path:
      return names.final_path;
  }
  return nullptr;
}

std::string fault_text(const fault_t& fault, const fault_file_names_t& names) {
  const char* file = name_of_file(fault.file, names);
  if (file == nullptr) return fault.message;
  return std::string(file) + (fault.line != 0 ? ':' + std::to_string(fault.line) : "") + ": " +
         fault.message;
}

uint32_t last_line_at_end(uint32_t line, char last) {
  return last == '\n' && line > 1 ? line - 1 : line;
}

}  // namespace stplan::core
