// SPDX-License-Identifier: Apache-2.0
// Formatted input over a file's bytes, with the semantics of the C library's scanf family for the
// few conversions the input files use, but free of its undefined behaviour on numbers that do not
// fit: every number is converted exactly into 64 bits (saturated far beyond any accepted range)
// and the readers check its range themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace stplan::core {

struct text_scanner;

// More text for a scanner that reads a file in blocks. refill replaces the scanner's text by its
// unread part (from pos) followed by the file's next bytes, and sets pos to 0; it returns false,
// leaving the scanner as it was, when it added nothing (the file has ended, or a read failed).
struct text_source_t {
  bool (*refill)(text_scanner& in, text_source_t& source) = nullptr;
  bool ended = false;       // the scanner's text holds the file's last byte
  void* context = nullptr;  // what refill reads from
};

struct text_scanner {
  std::string_view text;
  std::size_t pos = 0;     // next unread byte
  bool eof = false;        // end-of-file indicator: set only by a read that reached the end
  uint32_t line = 1;       // line of the next unread byte
  uint32_t item_line = 1;  // line on which the latest read's first conversion began
  // Where more text comes from once text is read; none: text is the whole file.
  text_source_t* source = nullptr;
};

/// Moves past the rest of the current line, so that a checker can go on after a malformed
/// record (a text held whole: no source is asked for more).
inline void skip_rest_of_line(text_scanner& in) {
  while (in.pos < in.text.size() && in.text[in.pos] != '\n') ++in.pos;
  if (in.pos < in.text.size()) {
    ++in.pos;
    ++in.line;
  }
}

/// Consumes white space, asking the source for more text; reaching the end of the file sets the
/// end-of-file indicator.
void skip_space(text_scanner& in);

/// True when every byte of the scanner's text is read.
inline bool at_end_of_text(const text_scanner& in) { return in.pos >= in.text.size(); }

/// True when the end of the scanner's text is the end of the file.
inline bool text_is_final(const text_scanner& in) {
  return in.source == nullptr || in.source->ended;
}

/// Asks the scanner's source for more text (see text_source_t); false when there is none.
inline bool more_text(text_scanner& in) {
  return in.source != nullptr && !in.source->ended && in.source->refill(in, *in.source);
}

/// Magnitude at which converted numbers saturate; far outside every range the readers accept.
inline constexpr int64_t SCAN_SATURATION = int64_t{1} << 62;

/// Reads the whole regular file at path into contents; false when it cannot be opened or read,
/// is not a regular file, or does not fit in memory.
bool read_text_file(const char* path, std::string& contents);

/// Reads one record with a formatted-input pattern and stores each converted number in values.
/// A blank or a line break in the pattern matches any run of white space, including none;
/// "%hhd", "%hu" and "%d" read a decimal number with an optional sign, "%i" detects the base
/// (0x or 0X hexadecimal, a leading 0 octal); any other character must match, and a mismatch
/// stops the read leaving that character unread. Returns the number of conversions made, or -1
/// when the input ended before the first conversion.
int scan_format(text_scanner& in, std::string_view pattern, int64_t* values);

/// Reads up to count records "%i;%i;%i\n" into points (three values each) for as long as each is
/// plainly well formed (decimal numbers within 32 bits, no white space before a semicolon) and
/// the text does not end inside one, exactly as scan_format would; stops before the first other
/// record, leaving it unread, and at the end of the text. Returns the number of records read.
std::size_t scan_plain_points(text_scanner& in, int32_t* points, std::size_t count);

/// True when the latest failed read left the scanner on a byte that no read can ever accept (a
/// byte that is neither white space nor part of a number), so that every later read fails there.
bool scan_is_stuck(text_scanner& in);

/// A converted number as a message shows it: its digits, or a bound when it saturated.
std::string describe_number(int64_t value);

/// A byte as a message shows it: quoted when printable, else in hexadecimal.
std::string describe_byte(char byte);

}  // namespace stplan::core
