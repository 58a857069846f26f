// SPDX-License-Identifier: Apache-2.0
#include "merge_records.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "bounded_text.h"
#include "record_limits.h"

using namespace stplan::internal;

namespace {

// One record of a shard, with where it came from.
struct shard_record_t {
  // With collision the sort key, copied out of record once the line has parsed; a complete batch
  // holds each pair of the two once.
  uint32_t position = 0;
  collision_mode_t collision = collision_mode_t::probes;
  // An index into the names given to the merge, which where turns back into a file name for
  // messages.
  std::size_t file = 0;
  std::size_t line = 0;
  std::string text;
  run_record_t record;
};

std::string where(const std::vector<std::string>& names, const shard_record_t& r) {
  return names[r.file] + ":" + std::to_string(r.line);
}

// A strict order: (3, probes), (3, full), (4, probes). Two records of equal position and mode come
// before each other in neither direction, which is how each_once recognises a duplicate.
bool comes_before(const shard_record_t& a, const shard_record_t& b) {
  if (a.position != b.position) return a.position < b.position;
  return a.collision == collision_mode_t::probes && b.collision == collision_mode_t::full;
}

// Reads one shard's records into all; the format and header of the first file with records
// bind the others.
bool read_shard(const std::vector<std::string>& names, std::size_t file, bool& format_known,
                merged_records_t& merged, std::vector<shard_record_t>& all, std::string& error) {
  const std::string& name = names[file];
  std::string text;
  if (!read_bounded_text(name, MAX_RECORD_LINE, text, error)) return false;
  record_texts_t texts;
  if (!split_record_texts(text, texts, error)) {
    error = name + ": " + error;
    return false;
  }
  // Returning before the format is bound keeps an empty file from deciding it for the others. A
  // CSV file with a header alone is not skipped: it binds or is checked like the rest.
  if (texts.records.empty() && texts.header.empty()) return true;  // a shard with no folder
  if (!format_known) {
    format_known = true;
    merged.csv = texts.csv;
    // Copied, as the header must outlast text, which ends with this call.
    merged.header = std::string(texts.header);
  } else if (merged.csv != texts.csv) {
    error = name + " is " + (texts.csv ? "CSV" : "JSON Lines") + " and the files before it " +
            (merged.csv ? "CSV" : "JSON Lines") + ": merge files of one format";
    return false;
  } else if (merged.header != texts.header) {
    error = name + ": its CSV header is not that of the other files";
    return false;
  }
  for (const record_text_t& row : texts.records) {
    shard_record_t r;
    r.file = file;
    r.line = row.line;
    r.text = std::string(row.text);
    std::string why;
    // The reason goes into why, so that error can put the file and line in front of it.
    if (!parse_record(row.text, texts.csv, texts.header, r.record, why)) {
      error = name + ":" + std::to_string(row.line) + ": " + why;
      return false;
    }
    r.position = r.record.position;
    r.collision = r.record.collision;
    all.push_back(std::move(r));
  }
  return true;
}

// Every record of the batch of the first: the same fingerprint and folder count, a position
// inside it.
bool same_batch(const std::vector<std::string>& names, const std::vector<shard_record_t>& all,
                std::string& error) {
  // Needs at least one record, which the caller checks. The loop below visits the first record
  // too, so its own batch name and position are checked as well.
  const run_record_t& first = all.front().record;
  for (const shard_record_t& r : all) {
    // Tested before the comparison, since two records that both lack a batch name would compare
    // equal.
    if (r.record.batch.empty()) {
      error = where(names, r) + ": the record does not name its batch (no field batch)";
      return false;
    }
    if (r.record.batch != first.batch || r.record.batch_folders != first.batch_folders) {
      error = where(names, r) + " and " + where(names, all.front()) +
              " are records of different batches (batch " + r.record.batch + " of " +
              std::to_string(r.record.batch_folders) + " folders, batch " + first.batch + " of " +
              std::to_string(first.batch_folders) + " folders)";
      return false;
    }
    // Only the presence of a time is compared; the times themselves may differ.
    if (r.record.seconds.has_value() != first.seconds.has_value()) {
      error = where(names, r) + " and " + where(names, all.front()) +
              " are records of different batches (one with its times, one without)";
      return false;
    }
    // Positions count from 0: in a batch of 5 folders 4 passes and 5 fails. The walk in each_once
    // relies on this bound to reach every record.
    if (r.position >= first.batch_folders) {
      error = where(names, r) + ": position " + std::to_string(r.position) +
              " is outside the batch of " + std::to_string(first.batch_folders) + " folders";
      return false;
    }
  }
  return true;
}

// Each position once in each mode of the batch, in order; all sorted.
bool each_once(const std::vector<std::string>& names, const std::vector<shard_record_t>& all,
               std::string& error) {
  // Index 0 stands for probes, 1 for full. A mode is required only if some record has it, but then
  // at every position: a single full record makes a full one due for each folder.
  bool modes[2] = {false, false};
  for (const shard_record_t& r : all) modes[r.collision == collision_mode_t::full] = true;
  for (std::size_t i = 1; i < all.size(); ++i) {
    // In sorted order, a neighbour that does not come strictly before the next has the same
    // position and mode.
    if (!comes_before(all[i - 1], all[i])) {
      error = "position " + std::to_string(all[i].position) + " (" +
              collision_name(all[i].collision) + ") is given twice: " + where(names, all[i - 1]) +
              " and " + where(names, all[i]);
      return false;
    }
  }
  std::string missing;
  std::size_t count = 0, at = 0;
  const uint32_t folders = all.front().record.batch_folders;
  // Walks the expected pairs in the sort's own order, so one pass suffices and at moves on only at
  // a match. With 3 folders, probes only, and records for 0 and 2, position 1 meets the record of
  // 2 and is noted missing; at stays, and position 2 then matches it.
  for (uint32_t p = 0; p < folders; ++p) {
    for (const collision_mode_t mode : {collision_mode_t::probes, collision_mode_t::full}) {
      if (!modes[mode == collision_mode_t::full]) continue;
      if (at < all.size() && all[at].position == p && all[at].collision == mode) {
        ++at;
        continue;
      }
      // Only the first ten are named, though count goes on: 12 missing give ten positions and ",
      // ...".
      if (++count <= 10) {
        missing +=
            (missing.empty() ? "" : ", ") + std::to_string(p) + " (" + collision_name(mode) + ")";
      }
    }
  }
  if (count == 0) return true;
  error = std::to_string(count) + " record" + (count == 1 ? "" : "s") + " of the batch of " +
          std::to_string(folders) + " folders " + (count == 1 ? "is" : "are") +
          " missing: position" + (count == 1 ? " " : "s ") + missing + (count > 10 ? ", ..." : "");
  return false;
}

}  // namespace

bool merge_record_files(const std::vector<std::string>& names, merged_records_t& merged,
                        std::string& error) {
  merged = merged_records_t{};
  std::vector<shard_record_t> all;
  bool format_known = false;
  for (std::size_t file = 0; file < names.size(); ++file) {
    if (!read_shard(names, file, format_known, merged, all, error)) return false;
  }
  if (all.empty()) {
    error = "no records in " + (names.size() == 1 ? names[0] : std::string("the files"));
    return false;
  }
  // Runs before the sort, so the record all others are measured against is the first one read.
  if (!same_batch(names, all, error)) return false;
  // Stable, so that of two duplicates the message names the one read first before the other.
  std::stable_sort(all.begin(), all.end(), comes_before);
  if (!each_once(names, all, error)) return false;
  merged.lines.reserve(all.size());
  merged.records.reserve(all.size());
  // Texts and records are moved in the same pass, so an index means the same record in both lists.
  for (shard_record_t& r : all) {
    merged.lines.push_back(std::move(r.text));
    merged.records.push_back(std::move(r.record));
  }
  return true;
}
