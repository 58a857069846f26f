// Zero-filled arrays from calloc, released by RAII.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// Frees what calloc gave.
struct calloc_deleter {
  void operator()(void* block) const { std::free(block); }
};
template <typename T>
using zeroed_array_t = std::unique_ptr<T[], calloc_deleter>;

/// A zero-filled array of count elements, or null when memory runs out. Large blocks come
/// straight from the system as untouched zero pages, so only the pages used are ever filled.
template <typename T>
zeroed_array_t<T> allocate_zeroed(std::size_t count) {
  return zeroed_array_t<T>(static_cast<T*>(std::calloc(count, sizeof(T))));
}

/// A zero-filled array of count elements whose pages are all written once, or null when memory
/// runs out: for a table that is read and written all over. A zero page that a read meets first
/// faults twice (the read maps the shared zero page, the write then copies it), and in a
/// threaded process each fault of the second kind interrupts every core. (From new, as the
/// compiler turns malloc and a fill with zeros back into calloc.)
template <typename T>
std::unique_ptr<T[]> allocate_written_zeroed(std::size_t count) {
  std::unique_ptr<T[]> array(new (std::nothrow) T[count]);
  if (array) std::memset(array.get(), 0, count * sizeof(T));
  return array;
}
