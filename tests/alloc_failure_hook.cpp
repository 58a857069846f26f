// SPDX-License-Identifier: Apache-2.0
// Linked into test builds of the executables: an allocator that fails one chosen allocation, so
// that a test can make memory run out at each allocation of a run in turn. It counts the
// allocations made from the start of main on (malloc, calloc, realloc and the aligned forms, so
// every operator new too) and hands each to the C library's own allocator, except the one the
// settings (allocation_hook_settings.h) say fails: it returns null, with ENOMEM.
#include <errno.h>

#include <cstddef>

#include "allocation_hook_settings.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

void* refused() {
  errno = ENOMEM;
  return nullptr;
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
