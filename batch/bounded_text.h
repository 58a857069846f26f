// SPDX-License-Identifier: Apache-2.0
// Reading a result file or a folder list: a regular file or a pipe ("-" for standard input), never
// a folder or a device, read whole with a bound on the length of each line, so that a file of
// one endless line or a device that never ends is an error rather than all of memory.
#pragma once

#include <cstddef>
#include <string>

/// Reads the file name ("-": standard input) into text. False with error saying why: it cannot
/// be opened, it is neither a regular file nor a pipe, a read failed, or a line (counted from
/// 1) holds more than max_line bytes. Memory running out throws std::bad_alloc.
bool read_bounded_text(const std::string& name, std::size_t max_line, std::string& text,
                       std::string& error);
