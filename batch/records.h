// SPDX-License-Identifier: Apache-2.0
// The record of one batch run (one folder in one collision mode) and its two written forms: a
// JSON Lines object and a CSV row with the same fields flattened. Both forms read back, so that
// the plotter and the tests take result files as the batch writes them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stplan/internal.h"

// Wall-clock seconds of a run: the pipeline's stages, and the whole run (the three small files
// read, the pipeline, the path written when asked).
struct record_seconds_t {
  double load = 0;
  double index = 0;
  double search = 0;
  double report = 0;
  double run = 0;
};

// What one run of one folder in one collision mode found.
struct run_record_t {
  uint32_t position = 0;  // the folder's place in the whole list of the batch, from 0
  // The batch it belongs to: a fingerprint of the whole folder list and of the options that
  // shape the records, and the number of folders in that list; written only when set, so that
  // merged shards can be told apart from records of another batch.
  std::string batch;
  uint32_t batch_folders = 0;
  std::string folder;  // as given
  stplan::internal::collision_mode_t collision = stplan::internal::collision_mode_t::probes;
  double margin = 0;    // collision cells every disc was widened by (the full test's)
  stplan::internal::problem_t problem;  // the start, goal position and goal time planned
  int exit_status = 1;  // the planner's: 0 after a complete run
  bool loaded = false;
  std::string error;  // what the run wrote on standard error when it failed; empty otherwise
  bool goal_state_reached = false;        // "Success!"
  std::optional<uint16_t> arrival_t;      // time step of the earliest arrival at the goal position
  std::vector<stplan::internal::space_time_node_t>
      path;                               // lattice states from the start to the goal position
  std::optional<uint32_t> path_collides;  // steps of the path whose swept points are not free
  uint32_t states_reached = 0;
  uint32_t arrivals = 0;
  std::array<uint32_t, stplan::internal::NUM_OF_V> moves_per_class{};
  uint64_t swept_points = 0;
  uint32_t obstacles = 0;
  std::optional<record_seconds_t> seconds;  // none when the batch leaves the times out
};

/// "probes" or "full".
const char* collision_name(stplan::internal::collision_mode_t mode);

/// The mode of a name written by collision_name; false for any other text.
bool collision_from_name(std::string_view name, stplan::internal::collision_mode_t& mode);

/// The record as one JSON object on one line (no line break at the end); bytes of the folder name
/// or the error that are no UTF-8 are written as U+FFFD.
std::string record_json(const run_record_t& record);

/// The CSV header line's fields, joined by commas (no line break); with or without the times.
std::string csv_header(bool with_seconds);

/// The CSV header of the columns that record_csv writes for records like this one.
std::string csv_header(const run_record_t& like);

/// The record as one CSV row (no line break): the path as one quoted field holding its JSON
/// array, the times only when the record has them.
std::string record_csv(const run_record_t& record);

/// A CSV field: quoted, with its quotes doubled, when it holds a comma, a quote or a line break,
/// or always with force_quotes.
std::string csv_field(std::string_view text, bool force_quotes = false);

/// A text field of a CSV record made safe for spreadsheets: one that begins with '=', '+', '-'
/// or '@' (which a spreadsheet takes for a formula), or with the apostrophe that marks such a
/// field, gets an apostrophe in front; then quoted as csv_field does.
std::string csv_text_field(std::string_view text);

/// The text of a CSV text field as csv_text_field was given it: one leading apostrophe removed.
std::string_view csv_text_of_field(std::string_view field);

// One record's text in a result file: a JSON line, or a CSV row (which may span lines).
struct record_text_t {
  std::size_t line = 0;   // the line it begins on, from 1
  std::string_view text;  // without its line break
};

// A result file's text split into its records.
struct record_texts_t {
  bool csv = false;
  std::string_view header;  // CSV: the header row
  std::vector<record_text_t> records;
  bool cut_end = false;  // the text does not end with a line break
};

/// Splits a result file's text into its records: JSON Lines (blank lines left out), or CSV
/// whose first row is the header; false (with error naming the line) at a CSV quote never
/// closed.
bool split_record_texts(std::string_view text, record_texts_t& texts, std::string& error);

/// Reads one record's text (a JSON object, or a CSV row under header when csv); false with a
/// message naming the field when it is no record: a field missing, of another type, a number
/// that is no integer or outside its field's range, a time that is not finite.
bool parse_record(std::string_view text, bool csv, std::string_view header, run_record_t& record,
                  std::string& error);

/// Reads a result file's text (JSON Lines, or CSV with its header) into records, in file order;
/// false with a message naming the line when a line is not a record.
bool read_records(std::string_view text, std::vector<run_record_t>& records, std::string& error);

/// read_records, except that a last line cut short (no line break at its end, and no record)
/// is left out with a warning, as a batch that was stopped may leave it.
bool read_records(std::string_view text, std::vector<run_record_t>& records, std::string& error,
                  std::string& warning);
