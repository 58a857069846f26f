// SPDX-License-Identifier: Apache-2.0
// What every picture writer shares: text safe to stand in XML, pixel numbers and colours, and an
// appender that formats into the document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct rgb_t {
  uint8_t r;
  uint8_t g;
  uint8_t b;
  friend bool operator==(const rgb_t&, const rgb_t&) = default;
};

/// Text as valid UTF-8 that XML 1.0 may hold: each byte that starts no valid UTF-8 sequence, and
/// each character XML does not allow (controls other than tab, line feed and carriage return,
/// U+FFFE, U+FFFF), becomes U+FFFD.
std::string xml_safe_text(std::string_view text);

/// xml_safe_text with &, <, >, " and ' replaced by XML entities.
std::string xml_escape(std::string_view text);

/// A pixel coordinate with at most one decimal ("12", "12.5", "-3.2"; never "-0").
std::string format_px(double value);

/// "#rrggbb".
std::string hex_colour(rgb_t colour);

/// The colour num/den of the way from a to b, each channel rounded.
rgb_t mix(rgb_t a, rgb_t b, int64_t num, int64_t den);

/// Colour of a collision-cell time t: yellow at 0 through orange to dark red at the last layer.
rgb_t time_colour(int32_t t_cells);

/// Heat-map bin of an arrival count of 1 or more: 0 for 1, 1 for 2..3, 2 for 4..7, and so on.
int arrival_bin(uint32_t count);

/// Colour of bin out of bins bins, light blue for the first, dark blue for the last.
rgb_t arrival_colour(int bin, int bins);

/// Appends printf-formatted text to svg, however long.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void append_format(std::string& svg, const char* format, ...);
