// SPDX-License-Identifier: Apache-2.0
// An XML text parsed by pugixml, its faults as one line naming the file and line.
#pragma once

#include <pugixml.hpp>
#include <string>

/// A message as one line: control characters (a value's new lines among them) shown as '?',
/// and a message longer than 400 bytes cut there with "...".
std::string one_line(std::string message);

/// "<name>", an element's name as faults show it.
std::string element_tag(const char* name);

/// Parses text (the file's whole contents) into document; empty on success, otherwise
/// "NAME:LINE: malformed XML: WHAT".
std::string parse_xml(const std::string& text, const std::string& name,
                      pugi::xml_document& document);
