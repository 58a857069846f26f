// SPDX-License-Identifier: Apache-2.0
// A stream whose text the library's tests read back, as a caller of the library would make one.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Everything written to a stream in memory.
struct captured_stream {
  char* buffer = nullptr;
  std::size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  ~captured_stream() {
    if (stream != nullptr) std::fclose(stream);
    std::free(buffer);
  }
  std::string text() {
    std::fflush(stream);
    return std::string(buffer, size);
  }
};
