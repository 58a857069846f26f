// SPDX-License-Identifier: Apache-2.0
#include "support/fault_record.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace stplan::core {

void note_fault(fault_t* sink, fault_kind_t kind, fault_file_t file, uint32_t line,
                const char* format, ...) {
  if (sink == nullptr || sink->kind != fault_kind_t::none) return;
  sink->kind = kind;
  sink->file = file;
  sink->line = line;
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(sink->message, sizeof sink->message, format, args);
  va_end(args);
}

void note_console_words(fault_t* sink, const char* words) {
  if (sink == nullptr || sink->console_words[0] != '\0') return;
  std::snprintf(sink->console_words, sizeof sink->console_words, "%s", words);
}

uint32_t last_line_at_end(uint32_t line, char last) {
  return last == '\n' && line > 1 ? line - 1 : line;
}

}  // namespace stplan::core
