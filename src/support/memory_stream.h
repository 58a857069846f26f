// SPDX-License-Identifier: Apache-2.0
// A stream that collects in memory what is written to it, for a caller that captures the console
// text of the pipeline or of one of its stages, and for the report, which compares the path with
// the one already saved. Built on POSIX open_memstream, so nothing is written to a file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace stplan::core {

struct memory_stream_t {
  memory_stream_t() : file(open_memstream(&buffer, &size)) {}
  ~memory_stream_t() {
    if (file != nullptr) std::fclose(file);
    std::free(buffer);
  }
  memory_stream_t(const memory_stream_t&) = delete;
  memory_stream_t& operator=(const memory_stream_t&) = delete;

  /// Everything written so far; empty when the stream could not be created.
  std::string text() {
    if (file == nullptr || std::fflush(file) != 0) return {};
    return std::string(buffer, size);
  }

  char* buffer = nullptr;
  std::size_t size = 0;
  FILE* file;  // null when it could not be created
};

}  // namespace stplan::core
