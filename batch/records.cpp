#include "records.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

namespace {

using ordered_json = nlohmann::ordered_json;

// Times are written to the microsecond: finer digits are noise.
double to_microseconds(double seconds) {
  return std::round(seconds * 1e6) / 1e6;
}

ordered_json path_json(const std::vector<space_time_node_t>& path) {
  ordered_json nodes = ordered_json::array();
  for (const space_time_node_t& node : path) nodes.push_back({node.x, node.y, node.t, node.v});
  return nodes;
}

template <typename T>
ordered_json optional_json(const std::optional<T>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

// The record's fields in their written order; CSV flattens the same object.
ordered_json record_object(const run_record_t& record) {
  ordered_json object;
  object["position"] = record.position;
  object["folder"] = record.folder;
  object["collision"] = collision_name(record.collision);
  object["margin"] = record.margin;
  const space_time_node_t& start = record.problem.start;
  const space_time_node_t& goal = record.problem.goal;
  object["start"] = ordered_json::array({start.x, start.y, start.t, start.v});
  object["goal"] = ordered_json::array({goal.x, goal.y, goal.v});
  object["goal_t"] = goal.t;
  object["exit_status"] = record.exit_status;
  object["loaded"] = record.loaded;
  object["error"] = record.error.empty() ? ordered_json(nullptr) : ordered_json(record.error);
  object["goal_state_reached"] = record.goal_state_reached;
  object["arrival_t"] = optional_json(record.arrival_t);
  object["path"] = path_json(record.path);
  object["path_collides"] = optional_json(record.path_collides);
  object["states_reached"] = record.states_reached;
  object["arrivals"] = record.arrivals;
  object["moves_per_class"] = record.moves_per_class;
  object["swept_points"] = record.swept_points;
  object["obstacles"] = record.obstacles;
  if (record.seconds) {
    const record_seconds_t& s = *record.seconds;
    object["seconds"] = {{"load", to_microseconds(s.load)},
                         {"index", to_microseconds(s.index)},
                         {"search", to_microseconds(s.search)},
                         {"report", to_microseconds(s.report)},
                         {"run", to_microseconds(s.run)}};
  }
  return object;
}

constexpr const char* SECOND_NAMES[] = {"load", "index", "search", "report", "run"};

// The CSV columns of an object: nested objects and the moves per class spread over columns of
// their own, the path kept whole.
std::vector<std::pair<std::string, const ordered_json*>> csv_columns(const ordered_json& object) {
  std::vector<std::pair<std::string, const ordered_json*>> columns;
  for (const auto& [name, value] : object.items()) {
    if (name == "seconds") {
      for (const char* stage : SECOND_NAMES)
        columns.emplace_back("seconds_" + std::string(stage), &value.at(stage));
    } else if (name == "moves_per_class") {
      for (int v = 0; v < NUM_OF_V; ++v) {
        columns.emplace_back("moves_v" + std::to_string(v), &value.at(v));
      }
    } else {
      columns.emplace_back(name, &value);
    }
  }
  return columns;
}

std::string csv_value(const std::string& name, const ordered_json& value) {
  if (name == "path" || name == "start" || name == "goal") return csv_field(value.dump(), true);
  if (value.is_null()) return {};
  if (value.is_string()) return csv_field(value.get_ref<const std::string&>());
  return value.dump();
}

// The record of a JSON object as record_object writes it; throws nlohmann's exceptions when a
// field is missing or of the wrong type (read_records catches them).
run_record_t record_of_object(const ordered_json& object) {
  run_record_t record;
  record.position = object.at("position").get<uint32_t>();
  record.folder = object.at("folder").get<std::string>();
  if (!collision_from_name(object.at("collision").get<std::string>(), record.collision)) {
    throw std::invalid_argument("collision is neither probes nor full");
  }
  // Records written before the problem was recorded planned the default one, without margin.
  if (object.contains("margin")) record.margin = object.at("margin").get<double>();
  if (object.contains("start")) {
    const ordered_json& start = object.at("start");
    record.problem.start = {.t = start.at(2).get<uint16_t>(),
                            .x = start.at(0).get<uint16_t>(),
                            .y = start.at(1).get<uint16_t>(),
                            .v = start.at(3).get<uint16_t>()};
  }
  if (object.contains("goal")) {
    const ordered_json& goal = object.at("goal");
    record.problem.goal.x = goal.at(0).get<uint16_t>();
    record.problem.goal.y = goal.at(1).get<uint16_t>();
    record.problem.goal.v = goal.at(2).get<uint16_t>();
  }
  if (object.contains("goal_t")) record.problem.goal.t = object.at("goal_t").get<uint16_t>();
  record.exit_status = object.at("exit_status").get<int>();
  record.loaded = object.at("loaded").get<bool>();
  if (!object.at("error").is_null()) record.error = object.at("error").get<std::string>();
  record.goal_state_reached = object.at("goal_state_reached").get<bool>();
  if (!object.at("arrival_t").is_null()) record.arrival_t = object.at("arrival_t").get<uint16_t>();
  for (const ordered_json& node : object.at("path")) {
    record.path.push_back({.t = node.at(2).get<uint16_t>(),
                           .x = node.at(0).get<uint16_t>(),
                           .y = node.at(1).get<uint16_t>(),
                           .v = node.at(3).get<uint16_t>()});
  }
  if (!object.at("path_collides").is_null()) {
    record.path_collides = object.at("path_collides").get<uint32_t>();
  }
  record.states_reached = object.at("states_reached").get<uint32_t>();
  record.arrivals = object.at("arrivals").get<uint32_t>();
  record.moves_per_class = object.at("moves_per_class").get<std::array<uint32_t, NUM_OF_V>>();
  record.swept_points = object.at("swept_points").get<uint64_t>();
  record.obstacles = object.at("obstacles").get<uint32_t>();
  if (object.contains("seconds")) {
    const ordered_json& s = object.at("seconds");
    record.seconds = record_seconds_t{.load = s.at("load").get<double>(),
                                      .index = s.at("index").get<double>(),
                                      .search = s.at("search").get<double>(),
                                      .report = s.at("report").get<double>(),
                                      .run = s.at("run").get<double>()};
  }
  return record;
}

// Splits CSV text into rows of fields; quoted fields may hold commas, doubled quotes and line
// breaks. False at a quote that is never closed.
bool split_csv(std::string_view text, std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, row_started = false;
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
      quoted = row_started = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      row_started = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (row_started || !field.empty()) row.push_back(std::move(field));
      if (!row.empty()) rows.push_back(std::move(row));
      row.clear();
      field.clear();
      row_started = false;
    } else {
      field += c;
      row_started = true;
    }
  }
  if (quoted) return false;
  if (row_started || !field.empty()) row.push_back(std::move(field));
  if (!row.empty()) rows.push_back(std::move(row));
  return true;
}

// The JSON value of a CSV field of the column name.
ordered_json json_of_field(const std::string& name, const std::string& field) {
  if (name == "folder" || name == "collision") return field;
  if (name == "error") return field.empty() ? ordered_json(nullptr) : ordered_json(field);
  if (field.empty()) return nullptr;
  return ordered_json::parse(field);
}

// The object of a CSV row under its header: the flattened columns gathered again.
ordered_json object_of_row(const std::vector<std::string>& header,
                           const std::vector<std::string>& row) {
  if (row.size() != header.size()) throw std::invalid_argument("wrong number of fields");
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

bool read_csv_records(std::string_view text, std::vector<run_record_t>& records,
                      std::string& error) {
  std::vector<std::vector<std::string>> rows;
  if (!split_csv(text, rows)) {
    error = "a quoted CSV field is not closed";
    return false;
  }
  for (std::size_t i = 1; i < rows.size(); ++i) {
    try {
      records.push_back(record_of_object(object_of_row(rows[0], rows[i])));
    } catch (const std::exception& failure) {
      error = "CSV record " + std::to_string(i) + ": " + failure.what();
      return false;
    }
  }
  return true;
}

}  // namespace

const char* collision_name(collision_mode_t mode) {
  return collision_mode_name(mode);
}

bool collision_from_name(std::string_view name, collision_mode_t& mode) {
  const std::optional<collision_mode_t> named = parse_collision_mode(name);
  if (named) mode = *named;
  return named.has_value();
}

std::string record_json(const run_record_t& record) {
  // A folder name is any bytes; those that are no UTF-8 are written as U+FFFD.
  return record_object(record).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string csv_header(bool with_seconds) {
  run_record_t record;
  if (with_seconds) record.seconds = record_seconds_t{};
  const ordered_json object = record_object(record);
  std::string line;
  for (const auto& [name, value] : csv_columns(object)) {
    if (!line.empty()) line += ',';
    line += name;
  }
  return line;
}

std::string record_csv(const run_record_t& record) {
  const ordered_json object = record_object(record);
  std::string line;
  bool first = true;
  for (const auto& [name, value] : csv_columns(object)) {
    if (!first) line += ',';
    first = false;
    line += csv_value(name, *value);
  }
  return line;
}

std::string csv_field(std::string_view text, bool force_quotes) {
  if (!force_quotes && text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

bool read_records(std::string_view text, std::vector<run_record_t>& records, std::string& error) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return true;
  if (text[first] != '{') return read_csv_records(text, records, error);
  std::size_t line_number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    try {
      records.push_back(record_of_object(ordered_json::parse(line)));
    } catch (const std::exception& failure) {
      error = "line " + std::to_string(line_number) + ": " + failure.what();
      return false;
    }
  }
  return true;
}
