// SPDX-License-Identifier: Apache-2.0
// The settings and the count that both allocation-failure hooks share (alloc_failure_hook.cpp,
// the C library's allocator, and new_failure_hook.cpp, operator new for sanitizer builds):
//   STPLAN_FAIL_ALLOCATION=N   the N-th allocation from the start of main fails; with
//                              STPLAN_FAIL_FROM=1, every one from the N-th on does;
//   STPLAN_COUNT_ALLOCATIONS=F at exit, the number made is written to file F.
// Included by one of them into each test program, so its names stay in that unit.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The hook's settings and count; set once before main, then only counted.
struct hook_state_t {
  bool armed = false;
  bool fail_from = false;
  unsigned long fail_at = 0;  // 0: none fails
  std::atomic<unsigned long> made{0};  // counted by every thread
  char count_file[512] = {};
};
hook_state_t hook;

bool fails_now() {
  if (!hook.armed) return false;
  const unsigned long made = hook.made.fetch_add(1, std::memory_order_relaxed) + 1;
  if (hook.fail_at == 0) return false;
  return made == hook.fail_at || (hook.fail_from && made > hook.fail_at);
}

// Reads the settings and starts counting.
void arm_hook() {
  if (const char* at = std::getenv("STPLAN_FAIL_ALLOCATION")) {
    hook.fail_at = std::strtoul(at, nullptr, 10);
  }
  if (const char* from = std::getenv("STPLAN_FAIL_FROM")) {
    hook.fail_from = std::strcmp(from, "1") == 0;
  }
  if (const char* file = std::getenv("STPLAN_COUNT_ALLOCATIONS")) {
    std::strncpy(hook.count_file, file, sizeof hook.count_file - 1);
  }
  hook.armed = true;
}

__attribute__((destructor)) void write_count() {
  if (hook.count_file[0] == '\0') return;
  const int fd = ::open(hook.count_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%lu\n", hook.made.load());
  if (::write(fd, text, static_cast<std::size_t>(length)) < 0) {
  }
  ::close(fd);
}

}  // namespace
