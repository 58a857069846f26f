// SPDX-License-Identifier: Apache-2.0
#include "bounded_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

// A descriptor closed when it goes; standard input is left open.
struct descriptor_t {
  int fd = -1;
  bool owned = false;
  descriptor_t() = default;
  // A copy would close the same descriptor a second time, perhaps after its number had gone to
  // another file.
  descriptor_t(const descriptor_t&) = delete;
  descriptor_t& operator=(const descriptor_t&) = delete;
  ~descriptor_t() {
    // The test of fd covers a failed open, which leaves owned set and fd at -1.
    if (owned && fd >= 0) ::close(fd);
  }
};

bool is_file_or_pipe(mode_t mode) {
  return S_ISREG(mode) || S_ISFIFO(mode);
}

// Opens name: a FIFO is opened to wait for its writer, as a pipe is read; anything else without
// blocking, and only a regular file is kept.
bool open_text(const std::string& name, descriptor_t& file, std::string& error) {
  if (name == "-") {
    file.fd = STDIN_FILENO;
  } else {
    struct stat status {};
    // This look at the name only picks the flags of the open. When it fails, fifo is false and the
    // open below reports the reason.
    const bool fifo = ::stat(name.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
    // Opened with O_NONBLOCK, a FIFO without a writer would open at once and its first read could
    // return 0, which passes for an empty text.
    file.fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (fifo ? 0 : O_NONBLOCK));
    file.owned = true;
    if (file.fd < 0) {
      error = "cannot read " + name + ": " + std::strerror(errno);
      return false;
    }
  }
  // The kind is judged on the open descriptor, since the name may lead to something else by now.
  // Standard input goes through the same test.
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  if (!is_file_or_pipe(status.st_mode)) {
    error = (name == "-" ? std::string("standard input") : name) +
            ": neither a regular file nor a pipe (" + file_kind_name(status.st_mode) + ")";
    return false;
  }
  // Reads block from here on, as a pipe's must.
  const int flags = ::fcntl(file.fd, F_GETFL);
  // With the flag left on, a pipe that is empty for the moment would fail with EAGAIN instead of
  // waiting for its writer.
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

}  // namespace

bool read_bounded_text(const std::string& name, std::size_t max_line, std::string& text,
                       std::string& error) {
  text.clear();
  descriptor_t file;
  if (!open_text(name, file, error)) return false;
  constexpr std::size_t BLOCK = 1 << 16;
  // Both counts outlive a block, so a line split between two reads is measured whole.
  std::size_t line = 1, line_length = 0;
  for (;;) {
    const std::size_t old_size = text.size();
    text.resize(old_size + BLOCK);
    const ssize_t got = ::read(file.fd, text.data() + old_size, BLOCK);
    if (got < 0 && errno == EINTR) {
      // The read took nothing: the room added for it is dropped, or its zero bytes would stay in
      // the text.
      text.resize(old_size);
      continue;
    }
    if (got < 0) {
      text.resize(old_size);
      error = "cannot read " + name + ": " + std::strerror(errno);
      return false;
    }
    text.resize(old_size + static_cast<std::size_t>(got));
    if (got == 0) return true;
    // Only the new bytes are scanned. The line break is not counted: with max_line 3, "abc\n"
    // passes and "abcd" fails at its d, before another block is read.
    for (std::size_t i = old_size; i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        line_length = 0;
      } else if (++line_length > max_line) {
        error = name + ":" + std::to_string(line) + ": a line longer than " +
                std::to_string(max_line) + " bytes";
        return false;
      }
    }
  }
}
