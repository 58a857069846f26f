// SPDX-License-Identifier: Apache-2.0
// Zero-filled arrays from calloc, released by RAII.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace stplan::core {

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

}  // namespace stplan::core
