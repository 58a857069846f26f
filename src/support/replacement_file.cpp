// SPDX-License-Identifier: Apache-2.0
#include "support/replacement_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "support/input_file.h"
#include "support/temporary_files.h"

namespace stplan::core {

namespace {

// Random letters and digits for a temporary name; from the kernel's generator, or, should it
// fail, from the clock, the process and the attempt (still not a name one can plant ahead).
std::string random_suffix(unsigned attempt) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    bits = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
           (static_cast<uint64_t>(::getpid()) << 40) ^ attempt;
    bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9ull;
    bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebull;
  }
  std::string suffix(10, '0');
  for (char& letter : suffix) {
    letter = kAlphabet[bits % 62];
    bits /= 62;
  }
  return suffix;
}

// Creates a new file beside the one named name in folder, under a random name, with mode (less
// the process's file-mode mask); its descriptor, or -1 with errno set. The name is in the table
// of temporary files from before the file exists (slot) until the caller forgets it.
int create_beside(const std::string& folder, const std::string& name, mode_t mode,
                  std::string& created, int& slot) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    created = folder + "." + name + "." + random_suffix(attempt);
    slot = remember_temporary_file(created.c_str());
    // O_EXCL: never an existing file, nor a link planted at the name.
    const int fd =
        ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    const int error = errno;
    forget_temporary_file(slot);
    slot = -1;
    errno = error;
    if (error != EEXIST) return -1;
  }
  return -1;
}

// Gives the new file the old one's owner, group and permissions; false when it may not.
bool take_over(int fd, const struct stat& old) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
    const uid_t owner = made.st_uid != old.st_uid ? old.st_uid : static_cast<uid_t>(-1);
    const gid_t group = made.st_gid != old.st_gid ? old.st_gid : static_cast<gid_t>(-1);
    if (::fchown(fd, owner, group) != 0) return false;
  }
  // After the change of owner, which may clear bits; the file-mode mask applies to a new file
  // only.
  return ::fchmod(fd, old.st_mode & 0777) == 0;
}

// The part of path up to its last '/', and the rest.
void split_path(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

replacement_file_t::~replacement_file_t() {
  discard();
}

void replacement_file_t::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
  forget_temporary_file(temp_slot_);
  temp_slot_ = -1;
}

void replacement_file_t::fail(replacement_failure_t failure, const std::string& reason) {
  failure_ = failure;
  reason_ = failure == replacement_failure_t::out_of_memory ? "" : reason;
  note_ = failure == replacement_failure_t::out_of_memory ? "" : path_ + ": " + reason + "\n";
}

// The stream that writes fd; false, with fd closed and the failure noted, when none can be made.
bool replacement_file_t::stream_of(int fd) {
  stream_ = ::fdopen(fd, "w");
  if (stream_ != nullptr) return true;
  fail(errno == ENOMEM ? replacement_failure_t::out_of_memory : replacement_failure_t::cannot_write,
       std::strerror(errno));
  ::close(fd);
  return false;
}

bool replacement_file_t::open_in_place(unsigned long long device, unsigned long long inode) {
  // Not through a link, and without waiting for a reader should a FIFO have taken the name.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    fail(replacement_failure_t::cannot_write, std::strerror(errno));
    return false;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != device ||
      opened.st_ino != inode) {
    ::close(fd);
    fail(replacement_failure_t::refused, "changed while it was being opened");
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
    fail(replacement_failure_t::cannot_write, std::strerror(errno));
    ::close(fd);
    return false;
  }
  if (!stream_of(fd)) return false;
  in_place_ = true;
  return true;
}

bool replacement_file_t::open(const char* path) {
  discard();
  failure_ = replacement_failure_t::none;
  note_.clear();
  in_place_ = false;
  completed_ = false;
  write_error_ = 0;
  try {
    path_ = path;
    // What stands at the name is looked at without following a link: a link is replaced.
    struct stat old {};
    const bool exists = ::lstat(path, &old) == 0;
    if (!exists && errno != ENOENT) {
      fail(errno == ENOMEM ? replacement_failure_t::out_of_memory
                           : replacement_failure_t::cannot_write,
           std::strerror(errno));
      return false;
    }
    const bool is_file = exists && S_ISREG(old.st_mode);
    if (exists && !is_file && !S_ISLNK(old.st_mode)) {
      fail(replacement_failure_t::refused,
           std::string("not a regular file (") + file_kind_name(old.st_mode) + ")");
      return false;
    }
    // An existing file that may not be written stays, as it would for a write in place.
    if (is_file && ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
      fail(replacement_failure_t::cannot_write, std::strerror(errno));
      return false;
    }
    std::string folder, name, temp;
    split_path(path_, folder, name);
    int fd = create_beside(folder, name, is_file ? old.st_mode & 0777 : 0666, temp, temp_slot_);
    int error = errno;
    if (fd >= 0) {
      temp_path_ = std::move(temp);
      if (is_file && !take_over(fd, old)) {
        error = errno;
        ::close(fd);
        discard();
        fd = -1;
      }
    }
    if (fd < 0) {
      if (error == ENOMEM) {
        fail(replacement_failure_t::out_of_memory, "");
        return false;
      }
      // No new file can take the old one's place: a link stays as it is; a file is written in
      // place.
      if (!is_file || old.st_nlink > 1) {
        const char* const kind = !exists             ? ""
                                 : S_ISLNK(old.st_mode) ? "a symbolic link that cannot be replaced: "
                                                        : "a hard link that cannot be replaced: ";
        fail(replacement_failure_t::cannot_write, kind + std::string(std::strerror(error)));
        return false;
      }
      return open_in_place(old.st_dev, old.st_ino);
    }
    if (!stream_of(fd)) {
      discard();
      return false;
    }
  } catch (const std::bad_alloc&) {
    failure_ = replacement_failure_t::out_of_memory;
    note_.clear();
    discard();
    return false;
  }
  return true;
}

bool replacement_file_t::write(std::string_view text) {
  if (stream_ == nullptr) return false;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream_) == text.size()) return true;
  if (write_error_ == 0) write_error_ = errno != 0 ? errno : EIO;
  return false;
}

bool replacement_file_t::complete() {
  if (completed_) return true;
  if (stream_ == nullptr) return false;
  errno = 0;
  const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  int error = write_error_ != 0 ? write_error_ : errno;
  const bool closed = std::fclose(stream_) == 0;
  if (error == 0) error = errno;
  stream_ = nullptr;
  if (!written || !closed) {
    try {
      fail(replacement_failure_t::cannot_write, std::strerror(error != 0 ? error : EIO));
    } catch (const std::bad_alloc&) {
      failure_ = replacement_failure_t::out_of_memory;
      note_.clear();
    }
    discard();
    return false;
  }
  completed_ = true;
  return true;
}

bool replacement_file_t::commit() {
  if (!complete()) return false;
  if (in_place_) return true;
  if (temp_path_.empty()) return false;
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    try {
      fail(replacement_failure_t::cannot_write, std::strerror(error));
    } catch (const std::bad_alloc&) {
      failure_ = replacement_failure_t::out_of_memory;
      note_.clear();
    }
    discard();
    return false;
  }
  temp_path_.clear();
  forget_temporary_file(temp_slot_);
  temp_slot_ = -1;
  return true;
}

bool writable_file_holds(const char* path, std::string_view text) {
  struct stat named {};
  if (::lstat(path, &named) != 0 || !S_ISREG(named.st_mode) ||
      static_cast<unsigned long long>(named.st_size) != text.size() ||
      ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
    return false;
  }
  const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const input_file_t file(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    return false;
  }
  char buffer[4096];
  std::size_t at = 0;
  for (;;) {
    const long long got = read_input_bytes(file, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return at == text.size();
    const auto count = static_cast<std::size_t>(got);
    if (count > text.size() - at || std::memcmp(buffer, text.data() + at, count) != 0) return false;
    at += count;
  }
}

}  // namespace stplan::core
