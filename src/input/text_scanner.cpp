// SPDX-License-Identifier: Apache-2.0
#include "input/text_scanner.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "support/forms.h"
#include "support/input_file.h"

namespace stplan::core {

namespace {

bool is_space(char c) {
  // '\t', '\n', '\v', '\f' and '\r' are the codes 9 to 13.
  return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

}  // namespace

void skip_space(text_scanner& in) {
  for (;;) {
    const char* const text = in.text.data();
    const std::size_t size = in.text.size();
    std::size_t pos = in.pos;
    uint32_t line = in.line;
    while (pos < size && is_space(text[pos])) {
      line += text[pos] == '\n' ? 1 : 0;
      ++pos;
    }
    in.pos = pos;
    in.line = line;
    if (pos < size) return;
    if (!more_text(in)) break;
  }
  in.eof = true;
}

namespace {

// Value of c as a digit, or 99 when it is none.
int digit_value(char c) {
  if (static_cast<unsigned char>(c - '0') <= 9) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

enum class step { ok, mismatch, end_of_input };

// Looks at the next byte; at the end it sets the end-of-file indicator and returns false.
bool peek(text_scanner& in, char& c) {
  if (in.pos >= in.text.size() && !more_text(in)) {
    in.eof = true;
    return false;
  }
  c = in.text[in.pos];
  return true;
}

// One integer conversion; base 10, or 0 to detect the base from its prefix. Like the C library,
// it consumes the longest prefix of a number ("-" alone, "0x" alone included) and fails when
// that prefix holds no digit.
step scan_integer(text_scanner& in, int base, int64_t& value) {
  skip_space(in);
  char c = 0;
  if (!peek(in, c)) return step::end_of_input;
  if (in.item_line == 0) in.item_line = in.line;

  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++in.pos;
    if (!peek(in, c)) return step::mismatch;
  }

  int digits = 0;
  if (base == 0) {
    if (c == '0') {
      ++in.pos;
      digits = 1;
      if (!peek(in, c)) {
        value = 0;
        return step::ok;
      }
      if (c == 'x' || c == 'X') {
        ++in.pos;
        base = 16;
        if (!peek(in, c)) {
          value = 0;
          return step::ok;
        }
      } else {
        base = 8;
      }
    } else {
      base = 10;
    }
  }

  // Above limit, magnitude * base alone passes the saturation; at or below it, magnitude * base
  // + d stays far inside 64 bits.
  const int64_t limit = SCAN_SATURATION / base;
  const char* text = in.text.data();
  std::size_t size = in.text.size();
  std::size_t pos = in.pos;
  int64_t magnitude = 0;
  for (;;) {
    const int d = digit_value(c);
    if (d >= base) break;
    magnitude =
        magnitude > limit ? SCAN_SATURATION : std::min(SCAN_SATURATION, magnitude * base + d);
    ++digits;
    if (++pos == size) {
      // A number may go on in the next block; its digits read so far are in magnitude.
      in.pos = pos;
      if (!more_text(in)) {
        in.eof = true;
        break;
      }
      text = in.text.data();
      size = in.text.size();
      pos = in.pos;
    }
    c = text[pos];
  }
  in.pos = pos;
  if (digits == 0) return step::mismatch;
  if (magnitude > SCAN_SATURATION) magnitude = SCAN_SATURATION;
  value = negative ? -magnitude : magnitude;
  return step::ok;
}

int scan_directives(text_scanner& in, std::string_view pattern, int64_t* values) {
  int converted = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const char directive = pattern[p];
    if (is_space(directive)) {
      skip_space(in);
      continue;
    }
    if (directive == '%') {
      // The conversions used: %hhd, %hu, %d (decimal) and %i (base detected).
      while (pattern[p + 1] == 'h') ++p;
      ++p;
      const int base = pattern[p] == 'i' ? 0 : 10;
      const step result = scan_integer(in, base, values[converted]);
      if (result == step::ok) {
        ++converted;
        continue;
      }
      if (result == step::end_of_input && converted == 0) return -1;
      return converted;
    }
    char c = 0;
    if (!peek(in, c)) return converted == 0 ? -1 : converted;
    if (c != directive) return converted;
    ++in.pos;
  }
  return converted;
}

}  // namespace

bool read_text_file(const char* path, std::string& contents) {
  return read_whole_input(path, contents).failure == input_failure_t::none;
}

namespace {

// The reference build reads every record through the directives.
constexpr bool DIRECTIVES_ONLY = USE_REFERENCE_FORMS;

// The record shapes of the swept-path and obstacle files: numbers separated by semicolons, then
// white space. The fast reader takes such a record only when it is plainly well formed.
struct record_shape {
  int numbers;
  bool detect_base;  // "%i" rather than "%d"
};

bool is_record_shape(std::string_view pattern, record_shape& shape) {
  if (pattern == "%i;%i;%i\n") {
    shape = {3, true};
  } else if (pattern == "%i\n") {
    shape = {1, true};
  } else if (pattern == "%d;%d;%d\n") {
    shape = {3, false};
  } else {
    return false;
  }
  return true;
}

// Ends a record read in one pass at pos: consumes the white space after it (reaching the end
// sets the end-of-file indicator) and moves the scanner there.
void finish_plain_record(text_scanner& in, std::size_t pos, uint32_t line, uint32_t item_line) {
  in.pos = pos;
  in.line = line;
  skip_space(in);
  in.item_line = item_line;
}

// Reads a record of the given shape when it is plainly well formed: every number decimal, of at
// most 18 digits (a "%i" number with a leading 0 only when it is 0 alone), each followed by its
// semicolon, and the text not ending before the white space after the last number. Then the
// result is what the directives would give; otherwise it returns false with nothing consumed.
bool scan_plain_record(text_scanner& in, const record_shape& shape, int64_t* values) {
  const char* const text = in.text.data();
  const std::size_t size = in.text.size();
  std::size_t pos = in.pos;
  uint32_t line = in.line;
  uint32_t item_line = 0;
  for (int n = 0; n < shape.numbers; ++n) {
    while (pos < size && is_space(text[pos])) {
      line += text[pos] == '\n' ? 1 : 0;
      ++pos;
    }
    if (n == 0) item_line = line;
    if (pos == size) return false;
    const bool negative = text[pos] == '-';
    if (negative || text[pos] == '+') ++pos;
    const std::size_t digits_start = pos;
    // Numbers of more than 18 digits go to the directives.
    const std::size_t digits_end = std::min(size, digits_start + 18);
    int64_t magnitude = 0;
    while (pos < digits_end && static_cast<unsigned char>(text[pos] - '0') <= 9) {
      magnitude = magnitude * 10 + (text[pos] - '0');
      ++pos;
    }
    const std::size_t digits = pos - digits_start;
    if (digits == 0 || pos == size || static_cast<unsigned char>(text[pos] - '0') <= 9) {
      return false;
    }
    if (shape.detect_base && text[digits_start] == '0' &&
        (digits > 1 || text[pos] == 'x' || text[pos] == 'X')) {
      return false;
    }
    values[n] = negative ? -magnitude : magnitude;
    if (n + 1 < shape.numbers) {
      if (text[pos] != ';') return false;
      ++pos;
    }
  }
  finish_plain_record(in, pos, line, item_line);
  return true;
}

// One decimal number of a plain "%i" record at pos, of at most 10 digits (none with a leading 0
// but 0 alone) and within 32 bits, followed by a byte that is not a digit; false, with nothing
// stored, for anything else. With far_from_end, the text is known to hold 12 more bytes.
template <bool far_from_end>
inline bool plain_int32(const char* text, std::size_t size, std::size_t& pos, int32_t& value) {
  std::size_t p = pos;
  if (!far_from_end && p == size) return false;
  const bool negative = text[p] == '-';
  p += negative || text[p] == '+' ? 1 : 0;
  const std::size_t digits_start = p;
  const std::size_t digits_end =
      far_from_end ? digits_start + 10 : std::min(size, digits_start + 10);
  if (p == digits_end) return false;  // a sign at the end of the text: no byte to look at
  uint32_t digit = static_cast<unsigned char>(text[p] - '0');
  if (digit > 9) return false;
  int64_t magnitude = 0;
  do {
    magnitude = magnitude * 10 + digit;
    ++p;
  } while (p < digits_end && (digit = static_cast<unsigned char>(text[p] - '0')) <= 9);
  if ((!far_from_end && p == size) || static_cast<unsigned char>(text[p] - '0') <= 9) return false;
  if (text[digits_start] == '0' && (p - digits_start > 1 || text[p] == 'x' || text[p] == 'X')) {
    return false;
  }
  const int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value < INT32_MIN || signed_value > INT32_MAX) return false;
  value = static_cast<int32_t>(signed_value);
  pos = p;
  return true;
}

// Reads one record at pos into point: three numbers, each read by number(p, value), with a
// semicolon after the first two. False, with nothing consumed or stored, when number refuses one
// of them or a semicolon is missing.
template <typename Number>
inline bool point_of(const char* text, std::size_t& pos, int32_t* point, Number number) {
  std::size_t p = pos;
  int32_t v0 = 0, v1 = 0, v2 = 0;
  if (!number(p, v0) || text[p] != ';') return false;
  ++p;
  if (!number(p, v1) || text[p] != ';') return false;
  ++p;
  if (!number(p, v2)) return false;
  // Stored one by one: a copy of a small array would read back two stores as one load.
  point[0] = v0;
  point[1] = v1;
  point[2] = v2;
  pos = p;
  return true;
}

// Reads one plain record of three numbers at pos into point; false, with nothing consumed or
// stored, for anything else.
template <bool far_from_end>
inline bool plain_point(const char* text, std::size_t size, std::size_t& pos, int32_t* point) {
  return point_of(text, pos, point, [&](std::size_t& p, int32_t& value) {
    return plain_int32<far_from_end>(text, size, p, value);
  });
}

// Digit value of c, or a value above 9 when it is no digit.
inline unsigned digit_of(char c) {
  return static_cast<unsigned char>(c - '0');
}

// One number of the common shape at pos: an optional minus and 1 to 4 decimal digits (a
// leading 0 only as 0 alone, and then not followed by 'x' or 'X'). Reads up to six bytes from
// pos. False, with nothing stored, for any other shape; plain_int32 then decides.
inline bool short_int32(const char* text, std::size_t& pos, int32_t& value) {
  std::size_t p = pos;
  // A branch rather than a select: the place of the digits then does not wait for the load
  // of the sign.
  bool negative = false;
  if (text[p] == '-') {
    negative = true;
    ++p;
  }
  int32_t magnitude = static_cast<int32_t>(digit_of(text[p]));
  if (magnitude > 9) return false;
  if (unsigned d = digit_of(text[p + 1]); d > 9) {
    if (magnitude == 0 && (text[p + 1] | 0x20) == 'x') return false;
    p += 1;
  } else if (magnitude == 0) {
    return false;
  } else if (magnitude = 10 * magnitude + static_cast<int32_t>(d);
             (d = digit_of(text[p + 2])) > 9) {
    p += 2;
  } else if (magnitude = 10 * magnitude + static_cast<int32_t>(d);
             (d = digit_of(text[p + 3])) > 9) {
    p += 3;
  } else if (magnitude = 10 * magnitude + static_cast<int32_t>(d); digit_of(text[p + 4]) > 9) {
    p += 4;
  } else {
    return false;
  }
  value = negative ? -magnitude : magnitude;
  pos = p;
  return true;
}

// Reads one record of short numbers at pos into point; reads up to 18 bytes from pos. False,
// with nothing consumed or stored, for any other; plain_point then decides.
inline bool short_point(const char* text, std::size_t& pos, int32_t* point) {
  return point_of(text, pos, point,
                  [&](std::size_t& p, int32_t& value) { return short_int32(text, p, value); });
}

}  // namespace

int scan_format(text_scanner& in, std::string_view pattern, int64_t* values) {
  // Near the end of a block, the next bytes come in first, so that the record is read in one
  // pass; one that still reaches the block's end goes to the directives, which read on.
  if (in.text.size() - in.pos <= 64 && !text_is_final(in)) more_text(in);
  if (record_shape shape{};
      !DIRECTIVES_ONLY && is_record_shape(pattern, shape) && scan_plain_record(in, shape, values)) {
    return shape.numbers;
  }
  in.item_line = 0;
  const int converted = scan_directives(in, pattern, values);
  if (in.item_line == 0) in.item_line = in.line;
  return converted;
}

std::size_t scan_plain_points(text_scanner& in, int32_t* points, std::size_t count) {
  if (DIRECTIVES_ONLY) return 0;
  // The scanner's state is kept in locals for the whole batch (the points stored could alias its
  // line numbers) and written back once, or before the text is refilled.
  const char* text = in.text.data();
  std::size_t size = in.text.size();
  std::size_t pos = in.pos;
  uint32_t line = in.line;
  uint32_t item_line = in.item_line;
  bool eof = in.eof;
  std::size_t done = 0;
  while (done < count && !eof) {
    // Near the end of a block, the next bytes of the file are brought in first, so that a
    // record never stops at the block's end; a record that still reaches it (only when the
    // block is smaller than a record) is left to the general reader.
    if (size - pos <= 36 && !text_is_final(in)) {
      in.pos = pos;
      in.line = line;
      more_text(in);
      text = in.text.data();
      size = in.text.size();
      pos = in.pos;
    }
    std::size_t p = pos;
    uint32_t l = line;
    while (p < size && is_space(text[p])) {
      l += text[p] == '\n' ? 1 : 0;
      ++p;
    }
    // A record of three numbers of a sign and 10 digits, two semicolons and a byte after it
    // spans at most 36 bytes. Short of that, one that reaches the text's end is refused.
    if (size - p > 36 ? !short_point(text, p, points + 3 * done) &&
                            !plain_point<true>(text, size, p, points + 3 * done)
                      : !plain_point<false>(text, size, p, points + 3 * done)) {
      break;
    }
    item_line = l;
    ++done;
    // The common run: each record of short numbers, ended by one line break with the next
    // record right after it (a record of short numbers begins with no white space). p is at the
    // byte after the latest record; the line break and the 18 bytes that short_point may read
    // lie inside the text.
    while (done < count && size - p > 19 && text[p] == '\n') {
      std::size_t next = p + 1;
      if (!short_point(text, next, points + 3 * done)) break;
      p = next;
      item_line = ++l;
      ++done;
    }
    // The white space after the latest record; it may go on in the next block.
    while (p < size && is_space(text[p])) {
      l += text[p] == '\n' ? 1 : 0;
      ++p;
    }
    eof = p == size && text_is_final(in);
    pos = p;
    line = l;
  }
  in.pos = pos;
  in.line = line;
  in.item_line = item_line;
  in.eof = eof;
  return done;
}

bool scan_is_stuck(text_scanner& in) {
  if (in.pos >= in.text.size() && !more_text(in)) return false;
  const char c = in.text[in.pos];
  return !is_space(c) && c != '+' && c != '-' && digit_value(c) > 9;
}

std::string describe_number(int64_t value) {
  if (value >= SCAN_SATURATION) return std::to_string(SCAN_SATURATION) + " or more";
  if (value <= -SCAN_SATURATION) return std::to_string(-SCAN_SATURATION) + " or less";
  return std::to_string(value);
}

std::string describe_byte(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  if (code >= 0x20 && code < 0x7f) return std::string{'\'', byte, '\''};
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02x", code);
  return std::string("byte ") + hex;
}

}  // namespace stplan::core
