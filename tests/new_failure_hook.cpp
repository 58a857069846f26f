// SPDX-License-Identifier: Apache-2.0
// Linked into sanitizer builds of a test program in place of alloc_failure_hook.cpp, whose
// replacement of the C library's allocator the sanitizers' runtimes do not allow: operator new
// fails one chosen allocation instead (throwing std::bad_alloc; the nothrow forms return null),
// so that the sanitizers watch what memory running out leaves behind. The same settings
// (allocation_hook_settings.h), counted in operator new.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "allocation_hook_settings.h"

namespace {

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
