#include "records.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <utility>

namespace {

using ordered_json = nlohmann::ordered_json;

// A field of a record that is not what its type allows.
[[noreturn]] void bad_field(const std::string& name, const std::string& why) {
  throw std::invalid_argument(name + ": " + why);
}

const ordered_json& field_of(const ordered_json& object, const std::string& name) {
  if (!object.is_object()) throw std::invalid_argument("not a JSON object");
  const auto found = object.find(name);
  if (found == object.end()) bad_field(name, "missing");
  return *found;
}

// A whole number within T's range; anything else (a fraction, 1e30, a negative count, a text)
// is an error naming the field, never a conversion.
template <typename T>
T integer_field(const ordered_json& value, const std::string& name) {
  constexpr auto low = std::numeric_limits<T>::min();
  constexpr auto high = std::numeric_limits<T>::max();
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    if (n <= static_cast<uint64_t>(high)) return static_cast<T>(n);
  } else if (value.is_number_integer()) {
    const int64_t n = value.get<int64_t>();
    if (n >= static_cast<int64_t>(low) && (n < 0 || static_cast<uint64_t>(n) <= high)) {
      return static_cast<T>(n);
    }
  }
  bad_field(name, (value.is_number_float() && !std::isfinite(value.get<double>())
                       ? std::string("a number out of range")
                       : value.dump()) +
                      " is not an integer in " + std::to_string(low) + ".." +
                      std::to_string(high));
}

template <typename T>
T integer_at(const ordered_json& object, const std::string& name) {
  return integer_field<T>(field_of(object, name), name);
}

bool bool_at(const ordered_json& object, const std::string& name) {
  const ordered_json& value = field_of(object, name);
  if (!value.is_boolean()) bad_field(name, value.dump() + " is neither true nor false");
  return value.get<bool>();
}

std::string text_at(const ordered_json& object, const std::string& name) {
  const ordered_json& value = field_of(object, name);
  if (!value.is_string()) bad_field(name, value.dump() + " is not a text");
  return value.get<std::string>();
}

// A time in seconds: finite and not negative.
double seconds_at(const ordered_json& object, const std::string& name) {
  const ordered_json& value = field_of(object, name);
  if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0) {
    bad_field("seconds." + name, value.dump() + " is not a time in seconds");
  }
  return value.get<double>();
}

space_time_node_t node_of(const ordered_json& node) {
  if (!node.is_array() || node.size() != 4) bad_field("path", "a node is not [x, y, t, v]");
  return {.t = integer_field<uint16_t>(node[2], "path"),
          .x = integer_field<uint16_t>(node[0], "path"),
          .y = integer_field<uint16_t>(node[1], "path"),
          .v = integer_field<uint16_t>(node[3], "path")};
}

// The record of a JSON object as record_object writes it; throws std::invalid_argument naming
// the field when one is missing or not of its type and range (parse_record catches it).
run_record_t record_of_object(const ordered_json& object) {
  run_record_t record;
  record.position = integer_at<uint32_t>(object, "position");
  if (object.contains("batch")) {
    record.batch = text_at(object, "batch");
    record.batch_folders = integer_at<uint32_t>(object, "batch_folders");
  }
  record.folder = text_at(object, "folder");
  if (!collision_from_name(text_at(object, "collision"), record.collision)) {
    bad_field("collision", "neither probes nor full");
  }
  record.exit_status = integer_at<int>(object, "exit_status");
  record.loaded = bool_at(object, "loaded");
  if (!field_of(object, "error").is_null()) record.error = text_at(object, "error");
  record.goal_state_reached = bool_at(object, "goal_state_reached");
  if (!field_of(object, "arrival_t").is_null()) {
    record.arrival_t = integer_at<uint16_t>(object, "arrival_t");
  }
  const ordered_json& path = field_of(object, "path");
  if (!path.is_array()) bad_field("path", "not a list of nodes");
  for (const ordered_json& node : path) record.path.push_back(node_of(node));
  if (!field_of(object, "path_collides").is_null()) {
    record.path_collides = integer_at<uint32_t>(object, "path_collides");
  }
  record.states_reached = integer_at<uint32_t>(object, "states_reached");
  record.arrivals = integer_at<uint32_t>(object, "arrivals");
  const ordered_json& moves = field_of(object, "moves_per_class");
  if (!moves.is_array() || moves.size() != NUM_OF_V) {
    bad_field("moves_per_class", "not " + std::to_string(NUM_OF_V) + " counts");
  }
  for (int v = 0; v < NUM_OF_V; ++v) {
    record.moves_per_class[v] = integer_field<uint32_t>(moves[v], "moves_per_class");
  }
  record.swept_points = integer_at<uint64_t>(object, "swept_points");
  record.obstacles = integer_at<uint32_t>(object, "obstacles");
  if (object.contains("seconds")) {
    const ordered_json& s = object.at("seconds");
    record.seconds = record_seconds_t{.load = seconds_at(s, "load"),
                                      .index = seconds_at(s, "index"),
                                      .search = seconds_at(s, "search"),
                                      .report = seconds_at(s, "report"),
                                      .run = seconds_at(s, "run")};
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
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(std::move(field));
  return !quoted;
}

// The text columns of a CSV row; every other column holds a JSON value (or nothing for null).
bool is_text_column(const std::string& name) {
  return name == "folder" || name == "collision" || name == "error" || name == "batch";
}

// The JSON value of a CSV field of the column name. A column this reader does not know keeps
// its field as a text when it is no JSON value.
ordered_json json_of_field(const std::string& name, const std::string& field) {
  if (is_text_column(name)) {
    const std::string_view text = csv_text_of_field(field);
    if (name == "error" && text.empty()) return nullptr;
    return std::string(text);
  }
  if (field.empty()) return nullptr;
  // What is no JSON value stays a text, which the field's own check then refuses.
  if (ordered_json::accept(field)) return ordered_json::parse(field);
  return std::string(csv_text_of_field(field));
}

// The object of a CSV row under its header: the flattened columns gathered again.
ordered_json object_of_row(const std::vector<std::string>& header,
                           const std::vector<std::string>& row) {
  if (row.size() != header.size()) {
    throw std::invalid_argument(std::to_string(row.size()) + " fields under a header of " +
                                std::to_string(header.size()));
  }
  ordered_json object;
  object["moves_per_class"] = ordered_json::array();
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string& name = header[i];
    if (name.starts_with("seconds_")) {
      object["seconds"][name.substr(8)] = json_of_field(name, row[i]);
    } else if (name.starts_with("moves_v")) {
      object["moves_per_class"].push_back(json_of_field(name, row[i]));
    } else {
      object[name] = json_of_field(name, row[i]);
    }
  }
  return object;
}

// The end of the CSV row that begins at from: the first line break outside quotes, or the end
// of the text; quoted is left true when a quote is still open there.
std::size_t csv_row_end(std::string_view text, std::size_t from, std::size_t& lines,
                        bool& quoted) {
  quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    if (c == '\n') {
      if (!quoted) return i;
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
  return mode == collision_mode_t::full ? "full" : "probes";
}

bool collision_from_name(std::string_view name, collision_mode_t& mode) {
  if (name == "probes")
    mode = collision_mode_t::probes;
  else if (name == "full")
    mode = collision_mode_t::full;
  else
    return false;
  return true;
}







std::string_view csv_text_of_field(std::string_view field) {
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
      record = record_of_object(ordered_json::parse(text));
      return true;
    }
    std::vector<std::string> names, fields;
    if (!split_csv_row(header, names) || !split_csv_row(text, fields)) {
      error = "a quoted CSV field is not closed";
      return false;
    }
    record = record_of_object(object_of_row(names, fields));
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& failure) {
    // nlohmann's messages begin with their own code, "[json.exception.parse_error.101] ".
    error = failure.what();
    if (error.starts_with("[json.exception.")) error.erase(0, error.find("] ") + 2);
    return false;
  }
}

namespace {

bool read_all_records(std::string_view text, std::vector<run_record_t>& records,
                      std::string& error, std::string* warning) {
  record_texts_t texts;
  if (!split_record_texts(text, texts, error)) return false;
  for (std::size_t i = 0; i < texts.records.size(); ++i) {
    const record_text_t& row = texts.records[i];
    run_record_t record;
    std::string why;
    if (parse_record(row.text, texts.csv, texts.header, record, why)) {
      records.push_back(std::move(record));
      continue;
    }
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
  return read_all_records(text, records, error, nullptr);
}

bool read_records(std::string_view text, std::vector<run_record_t>& records, std::string& error,
                  std::string& warning) {
  return read_all_records(text, records, error, &warning);
}
