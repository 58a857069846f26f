// SPDX-License-Identifier: Apache-2.0
#include "svg_writer.h"

#include <bit>
#include <cstdarg>
#include <cstdio>

#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

// The code point of the UTF-8 sequence at text[at] and its length, or length 0 when the bytes
// there are no valid (shortest-form, non-surrogate) sequence.
struct decoded_t {
  uint32_t code = 0;
  std::size_t length = 0;
};

// Needs at < text.size(), since the lead byte is read before any bounds check.
decoded_t decode_utf8(std::string_view text, std::size_t at) {
  // char may be signed; without the cast, bytes from 0x80 up could turn negative and pass the
  // ASCII test.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  uint32_t code = 0;
  // The lowest code that needs this length. It exposes overlong forms: c0 80 decodes to 0, below
  // 0x80, and is refused.
  uint32_t smallest = 0;
  if ((lead & 0xe0) == 0xc0) {
    length = 2, code = lead & 0x1f, smallest = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, code = lead & 0x0f, smallest = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return {};
  }
  // Must precede the loop, which would otherwise read past the end of a cut-off sequence.
  if (at + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return {};
    // Each continuation byte adds six bits: c3 a9 gives 0x03, then (0x03 << 6) | 0x29 = 0xe9.
    code = (code << 6) | (byte(i) & 0x3f);
  }
  if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return {};
  return {code, length};
}

// Surrogates need no test here, because decode_utf8 has already refused them.
bool xml_allows(uint32_t code) {
  if (code < 0x20) return code == '\t' || code == '\n' || code == '\r';
  return code != 0xfffe && code != 0xffff;
}

}  // namespace

std::string xml_safe_text(std::string_view text) {
  static constexpr std::string_view REPLACEMENT = "\xef\xbf\xbd";
  std::string safe;
  safe.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const decoded_t next = decode_utf8(text, at);
    if (next.length == 0 || !xml_allows(next.code)) {
      safe += REPLACEMENT;
      // An invalid sequence is skipped one byte at a time so that valid text after it survives: e2
      // 82 41 becomes two replacements and "A". A disallowed character is skipped whole and gives
      // one.
      at += next.length == 0 ? 1 : next.length;
      continue;
    }
    safe.append(text.substr(at, next.length));
    at += next.length;
  }
  return safe;
}

std::string xml_escape(std::string_view text) {
  std::string escaped;
  // Going byte by byte is sound, as the bytes of a multi-byte UTF-8 sequence are all 0x80 or more
  // and match no case.
  for (const char ch : xml_safe_text(text)) {
    switch (ch) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += ch;
    }
  }
  return escaped;
}

std::string format_px(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  std::string text = buffer;
  // Small negatives such as -0.04 round to "-0.0"; the next step then shortens the result to "0".
  if (text == "-0.0") text = "0.0";
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

std::string hex_colour(rgb_t colour) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", colour.r, colour.g, colour.b);
  return buffer;
}

rgb_t mix(rgb_t a, rgb_t b, int64_t num, int64_t den) {
  auto channel = [&](int first, int second) {
    const int64_t scaled = int64_t{first} * (den - num) + int64_t{second} * num;
    // Adding half the divisor rounds to nearest, halves up: 255 to 240 at 1/2 gives (2 * 495 + 2)
    // / 4 = 248. Needs den > 0 and num in 0..den to stay within a byte.
    return static_cast<uint8_t>((2 * scaled + den) / (2 * den));
  };
  return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

rgb_t time_colour(int32_t t_cells) {
  constexpr rgb_t early{255, 224, 102};
  constexpr rgb_t middle{240, 128, 48};
  constexpr rgb_t late{128, 0, 38};
  constexpr int32_t half = MAP_MAX_T / 2;
  if (t_cells <= 0) return early;
  if (t_cells >= MAP_MAX_T) return late;
  if (t_cells <= half) return mix(early, middle, t_cells, half);
  // The second span is the remainder, not half again, so the scale also fits an odd MAP_MAX_T.
  return mix(middle, late, t_cells - half, MAP_MAX_T - half);
}

int arrival_bin(uint32_t count) {
  // The position of the highest set bit: 5 has bit width 3 and falls in bin 2. A count of 0 shares
  // bin 0.
  return count == 0 ? 0 : static_cast<int>(std::bit_width(count)) - 1;
}

rgb_t arrival_colour(int bin, int bins) {
  constexpr rgb_t light{198, 219, 239};
  constexpr rgb_t dark{8, 48, 107};
  // A single bin takes the midpoint, as bins - 1 would make mix divide by zero.
  if (bins <= 1) return mix(light, dark, 1, 2);
  return mix(light, dark, bin, bins - 1);
}

void append_format(std::string& svg, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) return;
  // length leaves out the terminating null, so a length equal to the buffer's size was already cut
  // short.
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    svg.append(buffer, static_cast<std::size_t>(length));
    return;
  }
  std::string large(static_cast<std::size_t>(length) + 1, '\0');
  // The first vsnprintf used up args, so the list has to be started again for the second pass.
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  large.pop_back();
  svg += large;
}
