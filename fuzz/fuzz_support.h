// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the fuzz targets: a stream that discards what the planner writes, and the
// check that stops the process when a target finds a broken guarantee.
#pragma once

#include <stdio.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

/// A stream, opened once, that accepts and drops everything; the planner's console output goes
/// there. It makes no system call, so even the longest "BUG" runs cost little.
inline FILE* discard_stream() {
  static FILE* const sink = [] {
    cookie_io_functions_t drop{};
    drop.write = [](void*, const char*, std::size_t size) -> ssize_t {
      return static_cast<ssize_t>(size);
    };
    return fopencookie(nullptr, "w", drop);
  }();
  if (sink == nullptr) {
    std::fputs("cannot open the discarding stream\n", stderr);
    std::abort();
  }
  return sink;
}

/// Aborts with a message when a guarantee of the code under test does not hold.
inline void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "broken guarantee: %s\n", what);
    std::abort();
  }
}

/// The fuzzer's input as text.
inline std::string_view input_text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}
