// SPDX-License-Identifier: Apache-2.0
// Joining the result files of a batch's shards into the records of the whole batch: the records
// of every position of the whole folder list, each once, in the order one machine writes them.
#pragma once

#include <string>
#include <vector>

#include "records.h"

// The whole batch joined from its shards.
struct merged_records_t {
  bool csv = false;
  std::string header;                 // CSV: the header line
  std::vector<std::string> lines;     // each record's text as its shard wrote it, in batch order
  std::vector<run_record_t> records;  // the same records read, in the same order
};

/// Reads the result files (all JSON Lines or all CSV, from shards of one batch) and joins their
/// records in position order, each position's probes record before its full one. False with
/// error naming the files and lines at fault: a file that cannot be read or holds no records, a
/// mix of formats or CSV headers, records of another batch (another folder list or other
/// options), a record given twice, or a position of the batch with no record.
bool merge_record_files(const std::vector<std::string>& names, merged_records_t& merged,
                        std::string& error);
