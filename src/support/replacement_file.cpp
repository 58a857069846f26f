#include "support/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "support/input_file.h"

namespace {

// Creates a new file beside the one named name in folder, named after it, the process and a
// number, with mode (less the process's file-mode mask); its descriptor, or -1 with errno set.
int create_beside(const std::string& folder, const std::string& name, mode_t mode,
                  std::string& created) {
  const std::string stem = folder + "." + name + "." + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    created = stem + std::to_string(attempt);
    // O_EXCL: never an existing file, nor a link planted at the name.
    const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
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
}

bool replacement_file_t::open(const char* path) {
  discard();
  failure_ = replacement_failure_t::none;
  note_.clear();
  try {
    path_ = path;
    // What stands at the name is looked at without following a link: a link is replaced. A
    // new file gets the permissions a newly created one would; one that replaces a file keeps
    // that file's.
    mode_t mode = 0666;
    bool replaces_file = false;
    struct stat status {};
    if (::lstat(path, &status) == 0) {
      if (S_ISREG(status.st_mode)) {
        // An existing file that may not be written stays, as it would for a write in place.
        if (::access(path, W_OK) != 0) {
          failure_ = replacement_failure_t::cannot_write;
          return false;
        }
        mode = status.st_mode & 0777;
        replaces_file = true;
      } else if (!S_ISLNK(status.st_mode)) {
        failure_ = replacement_failure_t::refused;
        note_ = path_ + ": not a regular file (" + file_kind_name(status.st_mode) + ")\n";
        return false;
      }
    }
    const std::size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    std::string temp;
    const int fd = create_beside(folder, name, mode, temp);
    if (fd < 0) {
      failure_ = errno == ENOMEM ? replacement_failure_t::out_of_memory
                                 : replacement_failure_t::cannot_write;
      return false;
    }
    temp_path_ = std::move(temp);
    // The file-mode mask applies to a new file only: a replaced one keeps its permissions.
    if (replaces_file) ::fchmod(fd, mode);
    stream_ = ::fdopen(fd, "w");
    if (stream_ == nullptr) {
      failure_ = errno == ENOMEM ? replacement_failure_t::out_of_memory
                                 : replacement_failure_t::cannot_write;
      ::close(fd);
      discard();
      return false;
    }
  } catch (const std::bad_alloc&) {
    failure_ = replacement_failure_t::out_of_memory;
    discard();
    return false;
  }
  return true;
}

bool replacement_file_t::commit() {
  if (stream_ == nullptr) return false;
  const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed || std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    failure_ = replacement_failure_t::cannot_write;
    discard();
    return false;
  }
  temp_path_.clear();
  return true;
}
