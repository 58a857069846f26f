// SPDX-License-Identifier: Apache-2.0
#include "support/exit_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace stplan::core {

namespace {

// Opens path on descriptor fd when fd is closed; true when it was closed.
bool stand_in(int fd, const char* path, int flags) {
  if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) return false;
  const int opened = ::open(path, flags);
  if (opened >= 0 && opened != fd) {
    ::dup2(opened, fd);
    ::close(opened);
  }
  return true;
}

}  // namespace

standard_streams_t guard_standard_streams() {
  standard_streams_t streams;
  stand_in(STDIN_FILENO, "/dev/null", O_RDONLY);
  // Every write to /dev/full fails, so a closed output is reported at the end.
  streams.output_was_closed = stand_in(STDOUT_FILENO, "/dev/full", O_WRONLY);
  streams.error_was_closed = stand_in(STDERR_FILENO, "/dev/full", O_WRONLY);
  return streams;
}

int finish_standard_output(const char* program, int status, const standard_streams_t& streams) {
  errno = 0;
  bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  int error = errno;
  if (std::fclose(stdout) != 0 && !lost) {
    lost = true;
    error = errno;
  }
  if (lost) {
    if (streams.output_was_closed) {
      std::fprintf(stderr, "%s: write error on standard output: it is closed\n", program);
    } else {
      std::fprintf(stderr, "%s: write error on standard output: %s\n", program,
                   error != 0 ? std::strerror(error) : "the output is incomplete");
    }
  }
  const bool error_lost = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
  return status == 0 && (lost || error_lost) ? 1 : status;
}

}  // namespace stplan::core
