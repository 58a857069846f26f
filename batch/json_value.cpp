// SPDX-License-Identifier: Apache-2.0
#include "json_value.h"

#include <cstdint>
#include <utility>

namespace {

// Parses one JSON text by recursive descent into a tree of json_value_t, and turns a value back
// into a short text. parse_json runs read_value from the top; it picks a reader by the first
// character, and arrays and objects call it again for what they hold. The readers share one
// json_reader_t, whose position moves forward only and whose error keeps the first failure. A
// false from a reader ends the whole parse, so nothing is read after an error.
constexpr int MAX_DEPTH = 64;

struct json_reader_t {
  std::string_view text;
  std::size_t at = 0;
  std::string error;

  // Keeps the first message only and returns false, so that a reader can fail and return in one
  // statement. The column is the byte offset from the start of the whole text plus one; line
  // breaks do not restart it.
  bool fail(const std::string& why) {
    if (error.empty()) error = "column " + std::to_string(at + 1) + ": " + why;
    return false;
  }
  void skip_blanks() {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
      ++at;
    }
  }
  // A mismatch is no error here, as callers try one character and then another. The blanks before
  // it stay skipped either way.
  bool take(char c) {
    skip_blanks();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    // Near the end substr gives a shorter piece, which cannot match. Only the word's own length is
    // compared: in "nullx" the x is left for the caller to refuse.
    if (text.substr(at, w.size()) != w) return fail("not a JSON value");
    at += w.size();
    return true;
  }
};

// Writes the code in one to four bytes, six bits in each byte after the first. For example 0x20AC
// takes three: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, that is E2 82 AC.
void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool read_hex4(json_reader_t& r, uint32_t& code) {
  // Checked once for all four digits, so the loop can index without a test.
  if (r.at + 4 > r.text.size()) return r.fail("a \\u escape is cut short");
  code = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = r.text[r.at++];
    code <<= 4;
    if (c >= '0' && c <= '9')
      code |= static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      code |= static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      code |= static_cast<uint32_t>(c - 'A' + 10);
    else
      return r.fail("a \\u escape holds no hexadecimal digits");
  }
  return true;
}

// A \u escape (after its backslash and u), a surrogate pair as one character.
bool read_unicode_escape(json_reader_t& r, std::string& out) {
  uint32_t code = 0;
  if (!read_hex4(r, code)) return false;
  // A low half counts only right after a high one, where the branch below consumes it; met first,
  // it stands for no character.
  if (code >= 0xDC00 && code <= 0xDFFF) return r.fail("a lone low surrogate");
  if (code >= 0xD800 && code <= 0xDBFF) {
    uint32_t low = 0;
    if (r.text.substr(r.at, 2) != "\\u") return r.fail("a high surrogate without its pair");
    r.at += 2;
    if (!read_hex4(r, low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return r.fail("a high surrogate without its pair");
    // Each half carries ten bits. For D83D DE00: 0x3D << 10 is 0xF400, plus 0x200 and 0x10000
    // gives 0x1F600.
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, code);
  return true;
}

// Expects the position on the opening quote and leaves it after the closing one. The decoded text
// is appended to out, which the callers pass empty.
bool read_string(json_reader_t& r, std::string& out) {
  ++r.at;  // the opening quote
  for (;;) {
    if (r.at >= r.text.size()) return r.fail("a text is not closed");
    const char c = r.text[r.at++];
    if (c == '"') return true;
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and all
    // non-ASCII text would be refused here.
    if (static_cast<unsigned char>(c) < 0x20) return r.fail("a control character in a text");
    if (c != '\\') {
      out += c;
      continue;
    }
    if (r.at >= r.text.size()) return r.fail("a text is not closed");
    const char e = r.text[r.at++];
    switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u':
        if (!read_unicode_escape(r, out)) return false;
        break;
      default:
        return r.fail("an unknown escape in a text");
    }
  }
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A number in JSON's grammar, kept as written.
bool read_number(json_reader_t& r, std::string& out) {
  const std::size_t start = r.at;
  const std::string_view t = r.text;
  // Steps over a run of digits and tells whether there was at least one.
  auto digits = [&] {
    const std::size_t from = r.at;
    while (r.at < t.size() && is_digit(t[r.at])) ++r.at;
    return r.at > from;
  };
  if (r.at < t.size() && t[r.at] == '-') ++r.at;
  // A leading zero stands alone: of "01" only the 0 is taken, and the caller then fails on the 1.
  if (r.at < t.size() && t[r.at] == '0') {
    ++r.at;
  } else if (!digits()) {
    return r.fail("not a JSON value");
  }
  if (r.at < t.size() && t[r.at] == '.') {
    ++r.at;
    if (!digits()) return r.fail("a number without digits after its point");
  }
  if (r.at < t.size() && (t[r.at] == 'e' || t[r.at] == 'E')) {
    ++r.at;
    if (r.at < t.size() && (t[r.at] == '+' || t[r.at] == '-')) ++r.at;
    if (!digits()) return r.fail("a number without digits in its exponent");
  }
  // The spelling is kept instead of a converted number, so no digits are lost and no range applies
  // here.
  out.assign(t.substr(start, r.at - start));
  return true;
}

bool read_value(json_reader_t& r, json_value_t& value, int depth);

bool read_array(json_reader_t& r, json_value_t& value, int depth) {
  ++r.at;
  value.kind = json_value_t::kind_t::array;
  // The empty array is settled before the loop, which demands a value after each comma; so "[1,]"
  // fails at the bracket.
  if (r.take(']')) return true;
  do {
    // The item is added first and filled in place. The reference stays good during the call, which
    // adds only to the item's own lists.
    value.items.emplace_back();
    if (!read_value(r, value.items.back(), depth + 1)) return false;
  } while (r.take(','));
  return r.take(']') || r.fail("expected ',' or ']'");
}

bool read_object(json_reader_t& r, json_value_t& value, int depth) {
  ++r.at;
  value.kind = json_value_t::kind_t::object;
  if (r.take('}')) return true;
  do {
    r.skip_blanks();
    if (r.at >= r.text.size() || r.text[r.at] != '"') return r.fail("expected a key");
    std::string key;
    if (!read_string(r, key)) return false;
    // The key is looked up before it is added, as add_member itself does not check. The search is
    // linear in the members read so far.
    if (value.member(key) != nullptr) return r.fail("the key \"" + key + "\" is given twice");
    if (!r.take(':')) return r.fail("expected ':'");
    if (!read_value(r, value.add_member(std::move(key), json_value_t{}), depth + 1)) return false;
  } while (r.take(','));
  return r.take('}') || r.fail("expected ',' or '}'");
}

bool read_value(json_reader_t& r, json_value_t& value, int depth) {
  // Bounds the recursion, and so the stack a text can use. The outermost value has depth 0, so a
  // value inside 64 arrays is still read and one inside 65 is refused.
  if (depth > MAX_DEPTH) return r.fail("nested more than 64 deep");
  r.skip_blanks();
  if (r.at >= r.text.size()) return r.fail("a value is missing");
  const char c = r.text[r.at];
  switch (c) {
    case '{':
      return read_object(r, value, depth);
    case '[':
      return read_array(r, value, depth);
    case '"':
      value.kind = json_value_t::kind_t::text;
      return read_string(r, value.text);
    case 't':
      value.kind = json_value_t::kind_t::boolean;
      value.boolean = true;
      return r.word("true");
    case 'f':
      value.kind = json_value_t::kind_t::boolean;
      return r.word("false");
    // Sets no kind: the value comes here newly made and keeps the one it started with.
    case 'n':
      return r.word("null");
    // Any other character lands here too; read_number refuses it unless it is a digit or a minus
    // sign followed by one.
    default:
      value.kind = json_value_t::kind_t::number;
      return read_number(r, value.text);
  }
}

// Puts a backslash before quotes and backslashes only; other characters, line breaks included, are
// copied as they are.
void append_quoted(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

// Null when no key matches. The pointer leads into this value's own list, so it must not be kept
// past a change to the members.
const json_value_t* json_value_t::member(std::string_view name) const {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == name) return &values[i];
  }
  return nullptr;
}

// Keys and values are two lists matched by index, so both must grow together. The reference
// returned lets read_object fill the member in place.
json_value_t& json_value_t::add_member(std::string key, json_value_t value) {
  values.push_back(std::move(value));
  keys.push_back(std::move(key));
  return values.back();
}

bool parse_json(std::string_view text, json_value_t& value, std::string& error) {
  // Clears what an earlier parse left. After a failure, value may hold the part read so far, so it
  // is of use only when the result is true.
  value = json_value_t{};
  json_reader_t reader;
  reader.text = text;
  if (!read_value(reader, value, 0)) {
    error = reader.error;
    return false;
  }
  reader.skip_blanks();
  // One value must be the whole text, blanks aside: "1 2" fails at column 3.
  if (reader.at != text.size()) {
    reader.fail("more after the value");
    error = reader.error;
    return false;
  }
  return true;
}

// Scalars are written out, a number in its original spelling; an array or object is only named, so
// the result is not always JSON.
std::string json_text(const json_value_t& value) {
  using kind_t = json_value_t::kind_t;
  switch (value.kind) {
    case kind_t::null:
      return "null";
    case kind_t::boolean:
      return value.boolean ? "true" : "false";
    case kind_t::number:
      return value.text;
    case kind_t::text: {
      std::string out;
      append_quoted(out, value.text);
      return out;
    }
    case kind_t::array:
      return "an array";
    case kind_t::object:
      return "an object";
  }
  return {};
}
