// SPDX-License-Identifier: Apache-2.0
#include "xml_text.h"

#include <algorithm>

// Loads XML through pugixml and shapes fault text: a parse fault's byte offset becomes a 1-based
// line number, and messages are reduced to one bounded line.
std::string parse_xml(const std::string& text, const std::string& name,
                      pugi::xml_document& document) {
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
  if (parsed) return {};
  const std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0)), text.size());
  const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n');
  return name + ":" + std::to_string(line) + ": malformed XML: " + parsed.description();
}

std::string one_line(std::string message) {
  for (char& c : message) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and become
    // '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  if (message.size() > 400) message = message.substr(0, 400) + "...";
  return message;
}

std::string element_tag(const char* name) {
  // Built by appending: GCC 12 warns falsely on operator+ with a literal here.
  std::string tag(1, '<');
  tag.append(name);
  tag.push_back('>');
  return tag;
}
