// SPDX-License-Identifier: Apache-2.0
// What kind of fault stopped a load or a run, as the stages that meet it know it.
#pragma once

namespace stplan::core {

enum class fault_kind_t {
  none,
  unreadable_file,      // no contents: cannot be opened or read, or not a regular file
  malformed_line,       // text that does not read as the file's records
  value_out_of_range,   // a value read that lies outside its field's range
  inconsistent_tables,  // inputs that disagree with each other or with the problem
  out_of_memory,
  cannot_save,  // the path file cannot be written
};

}  // namespace stplan::core
