#include "text_scanner.h"

#include <cstdio>
#include <memory>

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Value of c as a digit, or 99 when it is none.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

enum class step { ok, mismatch, end_of_input };

// Consumes white space; reaching the end sets the end-of-file indicator.
void skip_space(text_scanner& in) {
  while (in.pos < in.text.size()) {
    const char c = in.text[in.pos];
    if (!is_space(c)) return;
    if (c == '\n') ++in.line;
    ++in.pos;
  }
  in.eof = true;
}

// Looks at the next byte; at the end it sets the end-of-file indicator and returns false.
bool peek(text_scanner& in, char& c) {
  if (in.pos >= in.text.size()) {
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

  int64_t magnitude = 0;
  for (;;) {
    const int d = digit_value(c);
    if (d >= base) break;
    // Tested before multiplying: magnitude * base + d must not leave 64 bits.
    magnitude = magnitude > (SCAN_SATURATION - d) / base ? SCAN_SATURATION : magnitude * base + d;
    ++digits;
    ++in.pos;
    if (!peek(in, c)) break;
  }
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
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return false;
  contents.clear();
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    contents.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  return std::ferror(file.get()) == 0;
}

int scan_format(text_scanner& in, std::string_view pattern, int64_t* values) {
  in.item_line = 0;
  const int converted = scan_directives(in, pattern, values);
  if (in.item_line == 0) in.item_line = in.line;
  return converted;
}

bool scan_is_stuck(const text_scanner& in) {
  if (in.pos >= in.text.size()) return false;
  const char c = in.text[in.pos];
  return !is_space(c) && c != '+' && c != '-' && digit_value(c) > 9;
}
