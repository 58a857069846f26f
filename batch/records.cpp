// SPDX-License-Identifier: Apache-2.0
#include "records.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "json_value.h"

using namespace stplan::internal;

namespace {

using kind_t = json_value_t::kind_t;

// A field of a record that is not what its type allows.
[[noreturn]] void bad_field(const std::string& name, const std::string& why) {
  throw std::invalid_argument(name + ": " + why);
}

// Tells an absent member from one that holds null: the absent one throws here, while null is
// returned like any other value for the caller to judge.
const json_value_t& field_of(const json_value_t& object, const std::string& name) {
  if (object.kind != kind_t::object) throw std::invalid_argument("not a JSON object");
  const json_value_t* found = object.member(name);
  if (found == nullptr) bad_field(name, "missing");
  return *found;
}

bool is_whole_number(const json_value_t& value) {
  // Judged by spelling, not by value: 3.0 and 1e3 are refused although both are whole, since
  // integer_field parses plain digits only.
  return value.kind == kind_t::number && value.text.find_first_of(".eE") == std::string::npos;
}

// A whole number within T's range; anything else (a fraction, 1e30, a negative count, a text)
// is an error naming the field, never a conversion.
template <typename T>
T integer_field(const json_value_t& value, const std::string& name) {
  constexpr auto low = std::numeric_limits<T>::min();
  constexpr auto high = std::numeric_limits<T>::max();
  if (is_whole_number(value)) {
    const char* first = value.text.data();
    const char* last = first + value.text.size();
    // The sign picks the parser. A negative number goes through int64_t, any other through
    // uint64_t, so that a uint64_t count above the int64_t maximum, which swept_points may hold,
    // is still read exactly.
    if (value.text.front() == '-') {
      int64_t n = 0;
      const auto [end, failure] = std::from_chars(first, last, n);
      // For an unsigned T low is 0, so -1 fails here and ends in bad_field, while -0 passes as 0.
      if (failure == std::errc() && end == last && n >= static_cast<int64_t>(low)) {
        return static_cast<T>(n);
      }
    } else {
      uint64_t n = 0;
      const auto [end, failure] = std::from_chars(first, last, n);
      // The range is checked before the cast, which would otherwise wrap: for uint16_t, 70000
      // exceeds 65535 and is refused instead of becoming 4464. Digits too long even for uint64_t
      // set failure.
      if (failure == std::errc() && end == last && n <= static_cast<uint64_t>(high)) {
        return static_cast<T>(n);
      }
    }
  }
  bad_field(name, json_text(value) + " is not an integer in " + std::to_string(low) + ".." +
                      std::to_string(high));
}

template <typename T>
T integer_at(const json_value_t& object, const std::string& name) {
  return integer_field<T>(field_of(object, name), name);
}

bool bool_at(const json_value_t& object, const std::string& name) {
  const json_value_t& value = field_of(object, name);
  if (value.kind != kind_t::boolean)
    bad_field(name, json_text(value) + " is neither true nor false");
  return value.boolean;
}

std::string text_at(const json_value_t& object, const std::string& name) {
  const json_value_t& value = field_of(object, name);
  if (value.kind != kind_t::text) bad_field(name, json_text(value) + " is not a text");
  return value.text;
}

bool is_null_at(const json_value_t& object, const std::string& name) {
  // The field must still be there: a missing one throws through field_of, so a nullable field is
  // written as null and not left out.
  return field_of(object, name).kind == kind_t::null;
}

// The value of a number that is finite and not negative; -1 for any other value.
double amount_of(const json_value_t& value) {
  // The starting value is also the refusal mark. A number that is itself negative, such as -3,
  // comes back as parsed, so callers test for below zero and not for -1.
  double amount = -1;
  if (value.kind == kind_t::number) {
    const char* last = value.text.data() + value.text.size();
    const auto [end, failure] = std::from_chars(value.text.data(), last, amount);
    // A number beyond double's range, such as 1e999, sets failure and is refused rather than read
    // as infinity.
    if (failure != std::errc() || end != last || !std::isfinite(amount)) amount = -1;
  }
  return amount;
}

// A time in seconds: finite and not negative.
double seconds_at(const json_value_t& object, const std::string& name) {
  const json_value_t& value = field_of(object, name);
  const double seconds = amount_of(value);
  if (seconds < 0) {
    bad_field("seconds." + name, json_text(value) + " is not a time in seconds");
  }
  return seconds;
}

// A margin in collision cells: finite and not negative.
double margin_at(const json_value_t& object, const std::string& name) {
  const json_value_t& value = field_of(object, name);
  const double margin = amount_of(value);
  if (margin < 0) {
    bad_field(name, json_text(value) + " is not a number of cells, 0 or more");
  }
  return margin;
}

space_time_node_t node_of(const json_value_t& node, const std::string& name = "path") {
  if (node.kind != kind_t::array || node.items.size() != 4) {
    bad_field(name, "a node is not [x, y, t, v]");
  }
  // The list's order is x, y, t, v, but designated initializers must follow the order of the
  // struct's members, hence the index 2 first. [3, 4, 0, 1] gives x 3, y 4, t 0 and v 1.
  return {.t = integer_field<uint16_t>(node.items[2], name),
          .x = integer_field<uint16_t>(node.items[0], name),
          .y = integer_field<uint16_t>(node.items[1], name),
          .v = integer_field<uint16_t>(node.items[3], name)};
}

// The record of a JSON object as record_json writes it (other fields are let be); throws
// std::invalid_argument naming the field when one is missing or not of its type and range
// (parse_record catches it).
run_record_t record_of_object(const json_value_t& object) {
  run_record_t record;
  record.position = integer_at<uint32_t>(object, "position");
  // The two batch fields go together: once batch is there, batch_folders is required. Without
  // batch, both keep their defaults and a stray batch_folders is not looked at.
  if (object.member("batch") != nullptr) {
    record.batch = text_at(object, "batch");
    record.batch_folders = integer_at<uint32_t>(object, "batch_folders");
  }
  record.folder = text_at(object, "folder");
  if (!collision_from_name(text_at(object, "collision"), record.collision)) {
    bad_field("collision", "neither probes nor full");
  }
  // Records written before the problem was recorded planned the default one, without margin.
  if (object.member("margin") != nullptr) record.margin = margin_at(object, "margin");
  if (const json_value_t* start = object.member("start")) {
    record.problem.start = node_of(*start, "start");
  }
  if (const json_value_t* goal = object.member("goal")) {
    // The goal's list has no time, unlike the start's four numbers; the time comes from goal_t,
    // which may be absent on its own.
    if (goal->kind != kind_t::array || goal->items.size() != 3) bad_field("goal", "not [x, y, v]");
    record.problem.goal.x = integer_field<uint16_t>(goal->items[0], "goal");
    record.problem.goal.y = integer_field<uint16_t>(goal->items[1], "goal");
    record.problem.goal.v = integer_field<uint16_t>(goal->items[2], "goal");
  }
  if (object.member("goal_t") != nullptr) {
    record.problem.goal.t = integer_at<uint16_t>(object, "goal_t");
  }
  record.exit_status = integer_at<int>(object, "exit_status");
  record.loaded = bool_at(object, "loaded");
  // null stands for no error and leaves the text empty, which is what record_json turns back into
  // null.
  if (!is_null_at(object, "error")) record.error = text_at(object, "error");
  record.goal_state_reached = bool_at(object, "goal_state_reached");
  if (!is_null_at(object, "arrival_t")) {
    record.arrival_t = integer_at<uint16_t>(object, "arrival_t");
  }
  const json_value_t& path = field_of(object, "path");
  if (path.kind != kind_t::array) bad_field("path", "not a list of nodes");
  for (const json_value_t& node : path.items) record.path.push_back(node_of(node));
  if (!is_null_at(object, "path_collides")) {
    record.path_collides = integer_at<uint32_t>(object, "path_collides");
  }
  record.states_reached = integer_at<uint32_t>(object, "states_reached");
  record.arrivals = integer_at<uint32_t>(object, "arrivals");
  const json_value_t& moves = field_of(object, "moves_per_class");
  // The count must match exactly, because the loop below indexes items up to NUM_OF_V without
  // another check.
  if (moves.kind != kind_t::array || moves.items.size() != NUM_OF_V) {
    bad_field("moves_per_class", "not " + std::to_string(NUM_OF_V) + " counts");
  }
  for (int v = 0; v < NUM_OF_V; ++v) {
    record.moves_per_class[v] = integer_field<uint32_t>(moves.items[v], "moves_per_class");
  }
  record.swept_points = integer_at<uint64_t>(object, "swept_points");
  record.obstacles = integer_at<uint32_t>(object, "obstacles");
  // The times are optional as a whole, but once seconds is there all five are required.
  if (const json_value_t* s = object.member("seconds")) {
    if (s->kind != kind_t::object) bad_field("seconds", "not an object of times");
    record.seconds = record_seconds_t{.load = seconds_at(*s, "load"),
                                      .index = seconds_at(*s, "index"),
                                      .search = seconds_at(*s, "search"),
                                      .report = seconds_at(*s, "report"),
                                      .run = seconds_at(*s, "run")};
  }
  return record;
}

// Splits one CSV row (no line break outside quotes) into its fields; quoted fields may hold
// commas, doubled quotes and line breaks. False at a quote that is never closed.
bool split_csv_row(std::string_view text, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      // A quote opens a quoted stretch anywhere in a field, not just at its start, which matches
      // how csv_row_end counts quotes when it looks for the end of the row.
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      // A moved-from string has no specified content, so it is cleared before the next field is
      // gathered in it.
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no comma after it, so it is added here. An empty text therefore gives one
  // empty field, and "a," gives two.
  fields.push_back(std::move(field));
  return !quoted;
}

// The text columns of a CSV row; every other column holds a JSON value (or nothing for null).
bool is_text_column(const std::string& name) {
  // These columns are never tried as JSON, so a folder called 123 or true stays a text instead of
  // becoming a number or a boolean that text_at would refuse.
  return name == "folder" || name == "collision" || name == "error" || name == "batch";
}

json_value_t text_value(std::string_view text) {
  json_value_t value;
  value.kind = kind_t::text;
  value.text = text;
  return value;
}

// The JSON value of a CSV field of the column name. What is no JSON value stays a text, which
// the field's own check then refuses (a column this reader does not know keeps it so).
json_value_t json_of_field(const std::string& name, const std::string& field) {
  if (is_text_column(name)) {
    const std::string_view text = csv_text_of_field(field);
    // record_csv writes an empty cell when there is no error. The other text columns keep an empty
    // cell as an empty text.
    if (name == "error" && text.empty()) return json_value_t{};
    return text_value(text);
  }
  if (field.empty()) return json_value_t{};
  json_value_t value;
  std::string ignored;
  if (parse_json(field, value, ignored)) return value;
  return text_value(csv_text_of_field(field));
}

// The member name of object, made when it is not there yet.
json_value_t& member_of(json_value_t& object, const std::string& name, kind_t kind) {
  // A member that is already there is returned with the kind it has; kind is used just for a new
  // one.
  for (std::size_t i = 0; i < object.keys.size(); ++i) {
    if (object.keys[i] == name) return object.values[i];
  }
  json_value_t made;
  made.kind = kind;
  return object.add_member(name, std::move(made));
}

// The object of a CSV row under its header: the flattened columns gathered again.
json_value_t object_of_row(const std::vector<std::string>& header,
                           const std::vector<std::string>& row) {
  if (row.size() != header.size()) {
    throw std::invalid_argument(std::to_string(row.size()) + " fields under a header of " +
                                std::to_string(header.size()));
  }
  json_value_t object;
  object.kind = kind_t::object;
  // Made before the columns are read, so a header without moves_v columns yields an empty list,
  // which record_of_object refuses for its count.
  member_of(object, "moves_per_class", kind_t::array);
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string& name = header[i];
    if (name.starts_with("moves_v")) {
      // Counts are gathered in column order and the digits after moves_v are not read, so these
      // columns must stand in the order of their classes, as csv_header writes them.
      member_of(object, "moves_per_class", kind_t::array)
          .items.push_back(json_of_field(name, row[i]));
      continue;
    }
    // The seconds object is made at the first seconds_ column; a header without one leaves the
    // member absent, which record_of_object takes as no times. The prefix is 8 characters long, so
    // seconds_load becomes the key load.
    json_value_t& into =
        name.starts_with("seconds_") ? member_of(object, "seconds", kind_t::object) : object;
    const std::string key = name.starts_with("seconds_") ? name.substr(8) : name;
    if (into.member(key) != nullptr) {
      throw std::invalid_argument("the column " + name + " is given twice");
    }
    into.add_member(key, json_of_field(name, row[i]));
  }
  return object;
}

// The end of the CSV row that begins at from: the first line break outside quotes, or the end
// of the text; quoted is left true when a quote is still open there.
std::size_t csv_row_end(std::string_view text, std::size_t from, std::size_t& lines, bool& quoted) {
  quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    // A doubled quote flips the state twice and so leaves it as it was; no look ahead is needed to
    // agree with split_csv_row.
    if (c == '"') quoted = !quoted;
    if (c == '\n') {
      if (!quoted) return i;
      // Counts just the breaks inside quotes; split_record_texts adds the one that ends the row.
      ++lines;
    }
  }
  return text.size();
}

std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

const char* collision_name(collision_mode_t mode) {
  return collision_mode_name(mode);
}

bool collision_from_name(std::string_view name, collision_mode_t& mode) {
  const std::optional<collision_mode_t> named = parse_collision_mode(name);
  // An unknown name leaves mode as it was.
  if (named) mode = *named;
  return named.has_value();
}

std::string_view csv_text_of_field(std::string_view field) {
  // Undoes the mark of csv_text_field. The quote goes only when one of the marked characters
  // follows: '=x becomes =x and ''a becomes 'a, while 'abc, which the writer would have marked,
  // stays whole.
  if (field.size() >= 2 && field.front() == '\'' &&
      std::string_view("=+-@'").find(field[1]) != std::string_view::npos) {
    field.remove_prefix(1);
  }
  return field;
}

bool split_record_texts(std::string_view text, record_texts_t& texts, std::string& error) {
  texts = record_texts_t{};
  texts.cut_end = !text.empty() && text.back() != '\n';
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return true;
  // The first character that is not blank decides the form of the whole text: a brace means one
  // JSON object per line, anything else a CSV header with rows.
  texts.csv = text[first] != '{';
  std::size_t line = 1;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t begins = line;
    bool quoted = false;
    std::size_t end = texts.csv ? csv_row_end(text, at, line, quoted) : text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view row = without_cr(text.substr(at, end - at));
    at = end + 1;
    ++line;
    // An open quote runs to the end of the text. When the text also lacks its final line break,
    // the row is kept as a record that was cut, and parse_record then refuses it, so that the
    // caller can choose between a warning and an error.
    if (quoted && !(texts.cut_end && at >= text.size())) {
      error = "line " + std::to_string(begins) + ": a quoted CSV field is not closed";
      return false;
    }
    if (is_blank(row)) continue;
    if (texts.csv && texts.header.empty()) {
      texts.header = row;
    } else {
      texts.records.push_back({.line = begins, .text = row});
    }
  }
  return true;
}

bool parse_record(std::string_view text, bool csv, std::string_view header, run_record_t& record,
                  std::string& error) {
  try {
    if (!csv) {
      json_value_t object;
      if (!parse_json(text, object, error)) return false;
      // Assigned only once the whole object has been checked, so a refused text leaves the
      // caller's record unchanged.
      record = record_of_object(object);
      return true;
    }
    std::vector<std::string> names, fields;
    if (!split_csv_row(header, names) || !split_csv_row(text, fields)) {
      error = "a quoted CSV field is not closed";
      return false;
    }
    record = record_of_object(object_of_row(names, fields));
    return true;
  } catch (const std::invalid_argument& failure) {
    // Only a refused field or row becomes a false return; other exceptions, such as memory running
    // out, pass through to the caller.
    error = failure.what();
    return false;
  }
}

namespace {

bool read_all_records(std::string_view text, std::vector<run_record_t>& records, std::string& error,
                      std::string* warning) {
  record_texts_t texts;
  if (!split_record_texts(text, texts, error)) return false;
  for (std::size_t i = 0; i < texts.records.size(); ++i) {
    const record_text_t& row = texts.records[i];
    run_record_t record;
    std::string why;
    if (parse_record(row.text, texts.csv, texts.header, record, why)) {
      // Records are added to what the vector already holds, and those read before a faulty row
      // stay in it when the call fails.
      records.push_back(std::move(record));
      continue;
    }
    // Reached only when the row did not parse: a last line that merely lacks its line break but is
    // complete is kept without a warning. A faulty row anywhere else is an error even when a
    // warning is allowed.
    if (warning != nullptr && texts.cut_end && i + 1 == texts.records.size()) {
      *warning = "line " + std::to_string(row.line) + " is cut short (" + why + "); left out";
      return true;
    }
    error = "line " + std::to_string(row.line) + ": " + why;
    return false;
  }
  return true;
}

}  // namespace

bool read_records(std::string_view text, std::vector<run_record_t>& records, std::string& error) {
  // Without a place for a warning, a last record that is cut short is an error like any other.
  return read_all_records(text, records, error, nullptr);
}

bool read_records(std::string_view text, std::vector<run_record_t>& records, std::string& error,
                  std::string& warning) {
  // warning is written only when a cut record was left out, so a caller that tests it should pass
  // it in empty.
  return read_all_records(text, records, error, &warning);
}
