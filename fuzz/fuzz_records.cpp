// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the reader of the batch's result files (JSON Lines or CSV) on arbitrary text.
// Whatever it reads must be a record that its own two written forms give back unchanged: a
// field converted out of its range (a time step of 1e30, a count of -1) would show here, and
// the float-cast-overflow sanitizer sees the conversion itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "records.h"

namespace {

// The record read back from one of its written forms.
run_record_t read_back(const std::string& text) {
  std::vector<run_record_t> records;
  std::string error;
  require(read_records(text, records, error), "a written record does not read back");
  require(records.size() == 1, "a written record reads back as another number of records");
  return records[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<run_record_t> records;
  std::string error, warning;
  if (!read_records(text, records, error, warning)) {
    require(!error.empty(), "a refused file without a message");
    return 0;
  }
  for (const run_record_t& record : records) {
    const std::string line = record_json(record);
    require(record_json(read_back(line + "\n")) == line, "a JSON record changes when read back");
    const std::string csv = csv_header(record) + "\n" + record_csv(record) + "\n";
    const run_record_t from_csv = read_back(csv);
    // CSV keeps a name's bytes as they are, JSON writes invalid UTF-8 as U+FFFD: the two agree
    // once both are JSON.
    require(record_json(from_csv) == line, "a CSV record changes when read back");
  }
  return 0;
}
