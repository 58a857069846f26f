// SPDX-License-Identifier: Apache-2.0
// A small JSON reader for the batch's records: a tree of plain vectors and strings, so that
// memory running out while a record is read is an ordinary exception that unwinds (a JSON
// library's tree frees its nodes with allocations of its own, which end the process when they
// fail). Numbers keep their text; the record reader converts them with range checks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct json_value_t {
  enum class kind_t { null, boolean, number, text, array, object };
  kind_t kind = kind_t::null;
  bool boolean = false;
  std::string text;                 // a text's characters, or a number as written
  std::vector<json_value_t> items;  // an array's
  // An object's members in order: keys[i] names values[i] (two vectors, as a pair may not hold
  // the type being defined).
  std::vector<std::string> keys;
  std::vector<json_value_t> values;

  /// The member called name; null when there is none (or this is no object).
  const json_value_t* member(std::string_view name) const;

  /// Adds a member (an object's) and returns its value.
  json_value_t& add_member(std::string key, json_value_t value);
};

/// Reads text as one JSON value (blanks around it allowed); false with error telling where and
/// why it is none: a syntax fault, a key given twice, nesting deeper than 64.
bool parse_json(std::string_view text, json_value_t& value, std::string& error);

/// The value as JSON text, for messages: a number as written, a text quoted.
std::string json_text(const json_value_t& value);
