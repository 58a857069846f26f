// SPDX-License-Identifier: Apache-2.0
// The fault that stopped a load or a run, as the stage that met it found it: its kind, the file
// it is of, the line where the reader stopped and what is wrong, in the words of the data
// checker. Fixed-width, so that noting a fault allocates nothing (memory may be what ran out).
#pragma once

#include <cstdint>
#include <string>

#include "support/fault_kind.h"

namespace stplan::core {

// The file a fault is of.
enum class fault_file_t : uint8_t {
  none,  // no file: memory, an option
  moves,
  velocities,
  obstacles,
  swept_paths,
  final_path,
};

struct fault_t {
  fault_kind_t kind = fault_kind_t::none;
  fault_file_t file = fault_file_t::none;
  uint32_t line = 0;       // 1-based line where the reader stopped; 0: the whole file, or none
  char message[256] = {};  // what is wrong, without the file's name and line; cut to fit
  // The words the reader wrote on its output stream (not its error stream) when it stopped, as
  // the planner's console shows them before "DATA BADLY LOADED"; empty when it wrote none.
  char console_words[32] = {};
};

/// Notes the fault into sink when there is one and it holds no fault yet (the first one counts);
/// the message formatted as printf formats it.
void note_fault(fault_t* sink, fault_kind_t kind, fault_file_t file, uint32_t line,
                const char* format, ...) __attribute__((format(printf, 5, 6)));

/// Keeps words, which the reader wrote on its output stream, beside the fault in sink when there
/// is one and it holds no such words yet.
void note_console_words(fault_t* sink, const char* words);

// The names that a run's messages give the files a fault can be of; null: not named.
struct fault_file_names_t {
  const char* moves = nullptr;
  const char* velocities = nullptr;
  const char* obstacles = nullptr;
  const char* swept_paths = nullptr;
  const char* final_path = nullptr;
};

/// The name that names gives the file of a fault; null for none.
const char* name_of_file(fault_file_t file, const fault_file_names_t& names);

/// The fault as one line, "FILE:LINE: what": without ":LINE" for a fault of the whole file, and
/// only what for one of no file (or of a file names leaves unnamed).
std::string fault_text(const fault_t& fault, const fault_file_names_t& names);

/// The line at which a fault of what a text lacks is named: its last line, the one before a
/// final line break. line: the scanner's line at the text's end; last: the text's last byte.
uint32_t last_line_at_end(uint32_t line, char last);

}  // namespace stplan::core
