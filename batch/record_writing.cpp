// SPDX-License-Identifier: Apache-2.0
// The written forms of a record, made by hand rather than through a JSON library: a record is
// flat, and its line must be made with nothing but plain strings, so that memory running out
// while one is written is an exception like any other (a JSON library's tree frees its nodes
// with allocations of its own, which end the process when they fail). The bytes are those of
// nlohmann's compact dump with invalid UTF-8 replaced, but that a time is written in the
// shortest digits that read back as it, which the library's now and then exceed.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "records.h"

using namespace stplan::internal;

namespace {

// Times are written to the microsecond: finer digits are noise. A time too long for that (read
// from a file, say) is written as it is rather than overflowing to infinity.
double to_microseconds(double seconds) {
  if (!(std::fabs(seconds) < 1e15)) return seconds;
  return std::round(seconds * 1e6) / 1e6;
}

constexpr const char* SECOND_NAMES[] = {"load", "index", "search", "report", "run"};

// The length of the well-formed UTF-8 sequence at text[i] (1 to 4), or 0 when it is none; a
// sequence cut by the end counts as none. invalid_at is where the fault lies (the lead byte,
// or the first byte that does not continue it).
std::size_t utf8_sequence(std::string_view text, std::size_t i, std::size_t& invalid_at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  invalid_at = i;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    invalid_at = i + k;
    if (i + k >= text.size()) return 0;
    const unsigned char b = byte(i + k);
    if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return 0;
  }
  return length;
}

// A JSON string: quotes, backslashes and control characters escaped, each ill-formed UTF-8
// sequence one U+FFFD (the byte that breaks a sequence starts the next one).
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    std::size_t invalid_at = 0;
    const std::size_t length = utf8_sequence(text, i, invalid_at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      i = invalid_at > i && invalid_at < text.size() ? invalid_at : i + 1;
      if (invalid_at >= text.size()) i = text.size();
      continue;
    }
    const char c = text[i];
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  out += '"';
}

template <typename T>
void append_integer(std::string& out, T value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// A double as nlohmann lays it out: the shortest digits that read back, in fixed notation when the
// decimal point falls within -4 < n <= 15 (with ".0" after a whole number), else as d.ddde+XX.
void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits(1, text[0]);
  if (e > 1) digits += text.substr(2, e - 2);
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // the decimal point's place after the first n digits
  if (k <= n && n <= 15) {
    out += digits + std::string(static_cast<std::size_t>(n - k), '0') + ".0";
  } else if (0 < n && n <= 15) {
    out += digits.substr(0, static_cast<std::size_t>(n)) + '.' +
           digits.substr(static_cast<std::size_t>(n));
  } else if (-4 < n && n <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (k > 1) out += '.' + digits.substr(1);
    char power[16];
    std::snprintf(power, sizeof power, "e%c%02d", n - 1 < 0 ? '-' : '+', std::abs(n - 1));
    out += power;
  }
}

void append_path(std::string& out, const std::vector<space_time_node_t>& path) {
  out += '[';
  for (std::size_t i = 0; i < path.size(); ++i) {
    const space_time_node_t& node = path[i];
    out += i == 0 ? "[" : ",[";
    for (const uint16_t value : {node.x, node.y, node.t, node.v}) {
      if (out.back() != '[') out += ',';
      append_integer(out, value);
    }
    out += ']';
  }
  out += ']';
}

// The start [x, y, t, v] and the goal position [x, y, v] of the problem.
void append_start(std::string& out, const space_time_node_t& start) {
  out += '[';
  for (const uint16_t value : {start.x, start.y, start.t, start.v}) {
    if (out.back() != '[') out += ',';
    append_integer(out, value);
  }
  out += ']';
}

void append_goal(std::string& out, const space_time_node_t& goal) {
  out += '[';
  for (const uint16_t value : {goal.x, goal.y, goal.v}) {
    if (out.back() != '[') out += ',';
    append_integer(out, value);
  }
  out += ']';
}

template <typename T>
void append_optional(std::string& out, const std::optional<T>& value, const char* none) {
  if (value)
    append_integer(out, *value);
  else
    out += none;
}

// The record's fields, in their written order, as a sequence of (name, value) pairs given to
// the form: its JSON line, or its CSV row (the moves per class and the times flattened).
struct json_form_t {
  std::string line = "{";
  void name(const char* field) {
    if (line.size() > 1) line += ',';
    line += '"';
    line += field;
    line += "\":";
  }
};

}  // namespace

std::string record_json(const run_record_t& record) {
  json_form_t f;
  std::string& s = f.line;
  f.name("position");
  append_integer(s, record.position);
  f.name("folder");
  append_json_string(s, record.folder);
  f.name("collision");
  append_json_string(s, collision_name(record.collision));
  f.name("margin");
  append_double(s, record.margin);
  f.name("start");
  append_start(s, record.problem.start);
  f.name("goal");
  append_goal(s, record.problem.goal);
  f.name("goal_t");
  append_integer(s, record.problem.goal.t);
  f.name("exit_status");
  append_integer(s, record.exit_status);
  f.name("loaded");
  s += record.loaded ? "true" : "false";
  f.name("error");
  if (record.error.empty())
    s += "null";
  else
    append_json_string(s, record.error);
  f.name("goal_state_reached");
  s += record.goal_state_reached ? "true" : "false";
  f.name("arrival_t");
  append_optional(s, record.arrival_t, "null");
  f.name("path");
  append_path(s, record.path);
  f.name("path_collides");
  append_optional(s, record.path_collides, "null");
  f.name("states_reached");
  append_integer(s, record.states_reached);
  f.name("arrivals");
  append_integer(s, record.arrivals);
  f.name("moves_per_class");
  for (int v = 0; v < NUM_OF_V; ++v) {
    s += v == 0 ? '[' : ',';
    append_integer(s, record.moves_per_class[v]);
  }
  s += ']';
  f.name("swept_points");
  append_integer(s, record.swept_points);
  f.name("obstacles");
  append_integer(s, record.obstacles);
  if (!record.batch.empty()) {
    f.name("batch");
    append_json_string(s, record.batch);
    f.name("batch_folders");
    append_integer(s, record.batch_folders);
  }
  if (record.seconds) {
    const record_seconds_t& t = *record.seconds;
    const double values[] = {t.load, t.index, t.search, t.report, t.run};
    f.name("seconds");
    for (int i = 0; i < 5; ++i) {
      s += i == 0 ? "{\"" : ",\"";
      s += SECOND_NAMES[i];
      s += "\":";
      append_double(s, to_microseconds(values[i]));
    }
    s += '}';
  }
  s += '}';
  return s;
}

std::string csv_header(bool with_seconds) {
  run_record_t record;
  if (with_seconds) record.seconds = record_seconds_t{};
  return csv_header(record);
}

std::string csv_header(const run_record_t& like) {
  std::string line =
      "position,folder,collision,margin,start,goal,goal_t,exit_status,loaded,error,"
      "goal_state_reached,arrival_t,path,"
      "path_collides,states_reached,arrivals";
  for (int v = 0; v < NUM_OF_V; ++v) line += ",moves_v" + std::to_string(v);
  line += ",swept_points,obstacles";
  if (!like.batch.empty()) line += ",batch,batch_folders";
  if (like.seconds) {
    for (const char* stage : SECOND_NAMES) line += std::string(",seconds_") + stage;
  }
  return line;
}

std::string record_csv(const run_record_t& record) {
  std::string s;
  auto next = [&] { s += ','; };
  append_integer(s, record.position);
  next();
  s += csv_text_field(record.folder);
  next();
  s += collision_name(record.collision);
  next();
  append_double(s, record.margin);
  next();
  std::string node;
  append_start(node, record.problem.start);
  s += csv_field(node, true);
  next();
  node.clear();
  append_goal(node, record.problem.goal);
  s += csv_field(node, true);
  next();
  append_integer(s, record.problem.goal.t);
  next();
  append_integer(s, record.exit_status);
  next();
  s += record.loaded ? "true" : "false";
  next();
  s += csv_text_field(record.error);
  next();
  s += record.goal_state_reached ? "true" : "false";
  next();
  append_optional(s, record.arrival_t, "");
  next();
  std::string path;
  append_path(path, record.path);
  s += csv_field(path, true);
  next();
  append_optional(s, record.path_collides, "");
  next();
  append_integer(s, record.states_reached);
  next();
  append_integer(s, record.arrivals);
  for (int v = 0; v < NUM_OF_V; ++v) {
    next();
    append_integer(s, record.moves_per_class[v]);
  }
  next();
  append_integer(s, record.swept_points);
  next();
  append_integer(s, record.obstacles);
  if (!record.batch.empty()) {
    next();
    s += csv_text_field(record.batch);
    next();
    append_integer(s, record.batch_folders);
  }
  if (record.seconds) {
    const record_seconds_t& t = *record.seconds;
    for (const double value : {t.load, t.index, t.search, t.report, t.run}) {
      next();
      append_double(s, to_microseconds(value));
    }
  }
  return s;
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

std::string csv_text_field(std::string_view text) {
  if (!text.empty() && std::string_view("=+-@'").find(text.front()) != std::string_view::npos) {
    std::string marked(1, '\'');
    marked.append(text);
    return csv_field(marked);
  }
  return csv_field(text);
}
