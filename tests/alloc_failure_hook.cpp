// SPDX-License-Identifier: Apache-2.0
// Linked into test builds of the executables: an allocator that fails one chosen allocation, so
// that a test can make memory run out at each allocation of a run in turn. It counts the
// allocations made from the start of main on (malloc, calloc, realloc and the aligned forms, so
// every operator new too) and hands each to the C library's own allocator, except:
//   STPLAN_FAIL_ALLOCATION=N   the N-th returns null (ENOMEM); with STPLAN_FAIL_FROM=1, every
//                              allocation from the N-th on does;
//   STPLAN_COUNT_ALLOCATIONS=F at exit, the number of allocations made is written to file F.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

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

void* refused() {
  errno = ENOMEM;
  return nullptr;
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

extern "C" {

// The program's main, renamed by the linker (--wrap=main): counting starts with main, after the
// static objects of the program and its libraries are made.
int __real_main(int argc, char** argv, char** envp);

int __wrap_main(int argc, char** argv, char** envp) {
  arm_hook();
  return __real_main(argc, argv, envp);
}

void* malloc(std::size_t size) {
  return fails_now() ? refused() : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  return fails_now() ? refused() : __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
  return fails_now() ? refused() : __libc_realloc(block, size);
}

void free(void* block) {
  __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return fails_now() ? refused() : __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  void* const made = memalign(alignment, size);
  if (made == nullptr) return ENOMEM;
  *block = made;
  return 0;
}

}  // extern "C"
