// SPDX-License-Identifier: Apache-2.0
#include "support/temporary_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace stplan::core {

namespace {

// What a slot holds.
enum slot_state : int { slot_free = 0, slot_filling = 1, slot_named = 2 };

struct temporary_slot_t {
  std::atomic<int> state{slot_free};
  char name[TEMPORARY_FILE_NAME_SIZE]{};
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the states");

// The process's one table: a signal handler cannot be handed one. Zero pages until used: it is
// initialised as a constant, since code run at start-up to set each slot's state would touch a
// page a slot (64 page faults in every run).
constinit temporary_slot_t slots[TEMPORARY_FILE_SLOTS];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_signal(int signal_number) {
  const int saved_errno = errno;
  remove_temporary_files();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  errno = saved_errno;
  // Delivered again once the handler returns (it is blocked until then), now with the default
  // action.
  raise(signal_number);
}

}  // namespace

int remember_temporary_file(const char* name) {
  const std::size_t length = std::strlen(name);
  if (length >= TEMPORARY_FILE_NAME_SIZE) return -1;
  for (std::size_t i = 0; i < TEMPORARY_FILE_SLOTS; ++i) {
    int expected = slot_free;
    if (!slots[i].state.compare_exchange_strong(expected, slot_filling,
                                                std::memory_order_acquire)) {
      continue;
    }
    std::memcpy(slots[i].name, name, length + 1);
    slots[i].state.store(slot_named, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void forget_temporary_file(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= TEMPORARY_FILE_SLOTS) return;
  slots[slot].state.store(slot_free, std::memory_order_release);
}

void remove_temporary_files() {
  for (temporary_slot_t& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == slot_named) ::unlink(slot.name);
  }
}

void remove_temporary_files_on_signals() {
  for (const int signal_number : kSignals) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) continue;
    const bool is_default =
        (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    if (!is_default) continue;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // The other two wait while the files are removed.
    for (const int other : kSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace stplan::core
