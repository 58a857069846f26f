// SPDX-License-Identifier: Apache-2.0
// Linked into sanitizer builds of a test program in place of alloc_failure_hook.cpp, whose
// replacement of the C library's allocator the sanitizers' runtimes do not allow: operator new
// fails one chosen allocation instead (throwing std::bad_alloc; the nothrow forms return null),
// so that the sanitizers watch what memory running out leaves behind. The same settings:
//   STPLAN_FAIL_ALLOCATION=N   the N-th operator new from the start of main fails; with
//                              STPLAN_FAIL_FROM=1, every one from the N-th on does;
//   STPLAN_COUNT_ALLOCATIONS=F at exit, the number made is written to file F.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct hook_state_t {
  bool armed = false;
  bool fail_from = false;
  unsigned long fail_at = 0;  // 0: none fails
  std::atomic<unsigned long> made{0};
  char count_file[512] = {};
};
hook_state_t hook;

bool fails_now() {
  if (!hook.armed) return false;
  const unsigned long made = hook.made.fetch_add(1, std::memory_order_relaxed) + 1;
  if (hook.fail_at == 0) return false;
  return made == hook.fail_at || (hook.fail_from && made > hook.fail_at);
}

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

void* allocate(std::size_t size) {
  if (fails_now()) throw std::bad_alloc();
  void* const made = std::malloc(size == 0 ? 1 : size);
  if (made == nullptr) throw std::bad_alloc();
  return made;
}

}  // namespace

// Every form but the aligned ones, which stay the runtime's own (new and delete alike), so that
// each block is freed by the allocator that made it.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

extern "C" {

// The program's main, renamed by the linker (--wrap=main): counting starts with main.
int __real_main(int argc, char** argv, char** envp);

int __wrap_main(int argc, char** argv, char** envp) {
  arm_hook();
  return __real_main(argc, argv, envp);
}

}  // extern "C"
