// SPDX-License-Identifier: Apache-2.0
// What every executable checks around its work: that the standard streams are open before it
// starts (so that no file it opens takes their place), that a signal that stops it leaves no
// temporary file behind, that memory running out ends it with a message rather than an uncaught
// exception, and that what it wrote to standard output reached its file, so that a lost report
// is never taken for a success.
#pragma once

#include <cstdio>
#include <exception>
#include <new>

#include "support/temporary_files.h"

namespace stplan::core {

// Which standard streams were closed when the process started.
struct standard_streams_t {
  bool output_was_closed = false;
  bool error_was_closed = false;
};

/// Opens a stand-in for each of the descriptors 0, 1 and 2 that is closed (writes to a closed
/// standard output then fail, and are reported, instead of landing in a file opened later).
standard_streams_t guard_standard_streams();

/// Flushes and closes standard output and flushes standard error. On a write error it writes
/// "PROGRAM: write error on standard output: REASON" to standard error and returns 1 when
/// status is 0; otherwise it returns status.
int finish_standard_output(const char* program, int status, const standard_streams_t& streams);

/// Runs body (returning an exit status) between guard_standard_streams and
/// finish_standard_output, with the temporary files removed by SIGINT, SIGTERM and SIGHUP; memory running out inside it ends the process with "PROGRAM: out of
/// memory" and status 1, any other exception with its text and status 1.
template <typename Body>
int run_checked(const char* program, Body body) {
  const standard_streams_t streams = guard_standard_streams();
  remove_temporary_files_on_signals();
  int status = 1;
  try {
    status = body();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", program);
    status = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    status = 1;
  }
  return finish_standard_output(program, status, streams);
}

}  // namespace stplan::core
