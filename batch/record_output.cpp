// SPDX-License-Identifier: Apache-2.0
#include "record_output.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// What the signal handler needs, made before it is armed: a handler may only use what is
// already there. The one mutable state at file scope, because a signal handler has no other.
struct interrupt_plan_t {
  char temp[PATH_MAX + 64];
  char kept[PATH_MAX + 64];
  char message[2 * PATH_MAX + 128];
  std::size_t message_size;
  volatile sig_atomic_t armed;
};
interrupt_plan_t interrupt_plan{};

extern "C" void on_stop_signal(int signal_number) {
  if (interrupt_plan.armed != 0) {
    interrupt_plan.armed = 0;
    if (::rename(interrupt_plan.temp, interrupt_plan.kept) == 0) {
      if (::write(STDERR_FILENO, interrupt_plan.message, interrupt_plan.message_size) < 0) {
      }
    } else {
      ::unlink(interrupt_plan.temp);
    }
  }
  // The other writers' temporary files: the workers' paths.
  remove_temporary_files();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Copies text into a buffer of its own; false when it does not fit.
template <std::size_t N>
bool copy_into(char (&buffer)[N], const std::string& text) {
  if (text.size() + 1 > N) return false;
  std::memcpy(buffer, text.data(), text.size() + 1);
  return true;
}

// Blocks (or unblocks) the stop signals in this thread.
void mask_stop_signals(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : STOP_SIGNALS) sigaddset(&set, s);
  pthread_sigmask(how, &set, nullptr);
}

// With the stop signals blocked; allocates nothing.
void arm_interrupt_plan(const std::string& temp, const std::string& kept,
                        const std::string& message) {
  if (copy_into(interrupt_plan.temp, temp) && copy_into(interrupt_plan.kept, kept) &&
      copy_into(interrupt_plan.message, message)) {
    interrupt_plan.message_size = message.size();
    interrupt_plan.armed = 1;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (const int s : STOP_SIGNALS) sigaddset(&action.sa_mask, s);
    for (const int s : STOP_SIGNALS) {
      // A signal that is ignored (as under nohup) stays ignored.
      struct sigaction current {};
      if (::sigaction(s, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
          current.sa_handler == SIG_IGN) {
        continue;
      }
      ::sigaction(s, &action, nullptr);
    }
  }
}

// The permissions of a new file: those of the file it replaces, or what the file-mode mask
// leaves of 0666.
mode_t new_file_mode(const struct stat* old) {
  if (old != nullptr) return old->st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

record_output_t::~record_output_t() {
  discard();
}

void record_output_t::discard() {
  if (!temp_.empty()) {
    mask_stop_signals(SIG_BLOCK);
    interrupt_plan.armed = 0;
    ::unlink(temp_.c_str());
    mask_stop_signals(SIG_UNBLOCK);
    temp_.clear();
  }
  if (owned_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  owned_ = false;
}

bool record_output_t::open(const std::string& name, std::string& error) {
  discard();
  name_ = name;
  if (name == "-") {
    fd_ = STDOUT_FILENO;
    return true;
  }
  auto failed = [&](const std::string& what) {
    error = "cannot write " + what + ": " + std::strerror(errno);
    return false;
  };
  struct stat status {};
  const bool exists = ::stat(name.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return failed(name);
  }
  if (exists && !S_ISREG(status.st_mode)) {
    // A FIFO or a device (a terminal, /dev/null) is written as it is.
    fd_ = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    owned_ = fd_ >= 0;
    return owned_ || failed(name);
  }
  // A link to a file is followed: the file it names is the one replaced.
  path_ = name;
  if (exists) {
    char real[PATH_MAX];
    if (::realpath(name.c_str(), real) != nullptr) path_ = real;
  }
  std::string pattern = folder_of(path_) + "." + base_of(path_) + ".XXXXXX";
  const std::string kept = name + ".interrupted";
  const std::string message =
      "stplan-batch: interrupted; the records written so far are in " + kept + "\n";
  const mode_t mode = new_file_mode(exists ? &status : nullptr);
  // From its creation on, a signal finds the temporary file in the plan.
  mask_stop_signals(SIG_BLOCK);
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  const int create_error = errno;
  if (fd_ >= 0) {
    owned_ = true;
    temp_ = std::move(pattern);  // no allocation between the creation and its record
    ::fchmod(fd_, mode);
    arm_interrupt_plan(temp_, kept, message);
  }
  mask_stop_signals(SIG_UNBLOCK);
  errno = create_error;
  return fd_ >= 0 || failed(name);
}

bool record_output_t::write_line(std::string line) {
  if (fd_ < 0 || write_error_ != 0) return false;
  line += '\n';
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t wrote = ::write(fd_, line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      write_error_ = wrote < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool record_output_t::finish(std::string& error) {
  if (write_error_ != 0) {
    error = "cannot write " + (name_ == "-" ? std::string("the records") : name_) + ": " +
            std::strerror(write_error_);
    discard();
    return false;
  }
  if (!owned_) return true;
  const int fd = fd_;
  fd_ = -1;
  owned_ = false;
  if (::close(fd) != 0) {
    error = "cannot write " + name_ + ": " + std::strerror(errno);
    discard();
    return false;
  }
  if (temp_.empty()) return true;
  // The rename and the handler's disarming go together, so a signal finds either the
  // temporary file or the complete one.
  mask_stop_signals(SIG_BLOCK);
  const bool renamed = ::rename(temp_.c_str(), path_.c_str()) == 0;
  const int rename_error = errno;
  if (renamed) {
    interrupt_plan.armed = 0;
    temp_.clear();
  }
  mask_stop_signals(SIG_UNBLOCK);
  if (!renamed) {
    error = "cannot write " + name_ + ": " + std::strerror(rename_error);
    discard();
    return false;
  }
  return true;
}
