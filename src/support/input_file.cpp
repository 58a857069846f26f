// SPDX-License-Identifier: Apache-2.0
#include "support/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace stplan::core {

namespace {

input_failure_note_t not_regular(mode_t mode) {
  return {input_failure_t::not_regular, file_kind_name(mode), 0};
}

// Below this, a file of unknown size grows its text by doubling; the size a regular file
// reports is read in one go.
constexpr std::size_t FIRST_READ = std::size_t{1} << 16;

}  // namespace

input_file_t& input_file_t::operator=(input_file_t&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

input_file_t::~input_file_t() {
  if (fd_ >= 0) ::close(fd_);
}

input_file_t open_input_file(const char* path, input_failure_note_t& note) {
  note = {};
  // The kind is told before opening: opening a device or a FIFO may itself have effects.
  struct stat status {};
  if (::stat(path, &status) != 0) {
    note.failure = errno == ENOMEM ? input_failure_t::out_of_memory : input_failure_t::cannot_open;
    return input_file_t();
  }
  if (!S_ISREG(status.st_mode)) {
    note = not_regular(status.st_mode);
    return input_file_t();
  }
  // Without blocking, should the name have been replaced by a FIFO meanwhile.
  input_file_t file(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.is_open()) {
    note.failure = errno == ENOMEM ? input_failure_t::out_of_memory : input_failure_t::cannot_open;
    return file;
  }
  if (::fstat(file.fd(), &status) != 0) {
    note = {input_failure_t::read_error, nullptr, errno};
    return input_file_t();
  }
  if (!S_ISREG(status.st_mode)) {
    note = not_regular(status.st_mode);
    return input_file_t();
  }
  const int flags = ::fcntl(file.fd(), F_GETFL);
  if (flags >= 0) ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

namespace {

// Fills up to size bytes by calls of read(done), which reads from the done-th byte on, until the
// end of the file; the bytes read, or -1 on an error (an interrupted call is made again).
template <typename Read>
long long read_until_full(std::size_t size, Read read) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read(done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long long>(done);
}

}  // namespace

long long read_input_bytes(const input_file_t& file, char* buffer, std::size_t size) {
  return read_until_full(size, [&](std::size_t done) {
    return ::read(file.fd(), buffer + done, size - done);
  });
}

long long read_input_bytes_at(const input_file_t& file, char* buffer, std::size_t size,
                              std::size_t offset) {
  return read_until_full(size, [&](std::size_t done) {
    return ::pread(file.fd(), buffer + done, size - done, static_cast<off_t>(offset + done));
  });
}

std::size_t reported_input_size(const input_file_t& file) {
  struct stat status {};
  return ::fstat(file.fd(), &status) == 0 && status.st_size > 0
             ? static_cast<std::size_t>(status.st_size)
             : 0;
}

input_failure_note_t read_whole_input(const char* path, std::string& contents) {
  contents.clear();
  input_failure_note_t note;
  const input_file_t file = open_input_file(path, note);
  if (!file.is_open()) return note;
  const std::size_t reported = reported_input_size(file);
  try {
    // The size the file reports is read in one go (and a byte more, to see its end); a file
    // that grows meanwhile, or reports no size (as those of /proc do), is read on with its text
    // doubling: no more than twice what it holds is ever allocated.
    std::size_t capacity = reported > 0 ? reported + 1 : FIRST_READ;
    std::size_t held = 0;
    for (;;) {
      contents.resize(capacity);
      const long long got = read_input_bytes(file, contents.data() + held, capacity - held);
      if (got < 0) {
        note = {input_failure_t::read_error, nullptr, errno};
        break;
      }
      held += static_cast<std::size_t>(got);
      if (held < capacity) {
        contents.resize(held);
        return note;
      }
      capacity *= 2;
    }
  } catch (const std::bad_alloc&) {
    note = {input_failure_t::out_of_memory, nullptr, 0};
  }
  std::string().swap(contents);
  return note;
}

void write_input_failure(FILE* err, const char* path, const input_failure_note_t& note) {
  switch (note.failure) {
    case input_failure_t::not_regular:
      std::fprintf(err, "%s: not a regular file (%s)\n", path, note.kind);
      break;
    case input_failure_t::read_error:
      std::fprintf(err, "%s: cannot be read: %s\n", path, std::strerror(note.error));
      break;
    case input_failure_t::out_of_memory:
      std::fprintf(err, "Out of memory: %s does not fit in memory\n", path);
      break;
    case input_failure_t::none:
    case input_failure_t::cannot_open:
      break;
  }
}

void note_unread_input(fault_t* sink, fault_file_t file, const input_failure_note_t& note) {
  switch (note.failure) {
    case input_failure_t::none:
      break;
    case input_failure_t::cannot_open:
      note_fault(sink, fault_kind_t::unreadable_file, file, 0, "cannot be opened");
      break;
    case input_failure_t::not_regular:
      note_fault(sink, fault_kind_t::unreadable_file, file, 0, "not a regular file (%s)",
                 note.kind);
      break;
    case input_failure_t::read_error:
      note_fault(sink, fault_kind_t::unreadable_file, file, 0, "cannot be read: %s",
                 std::strerror(note.error));
      break;
    case input_failure_t::out_of_memory:
      note_fault(sink, fault_kind_t::out_of_memory, file, 0, "does not fit in memory");
      break;
  }
}

const char* file_kind_name(unsigned int mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of an unknown kind";
}

}  // namespace stplan::core
