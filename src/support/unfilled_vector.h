// SPDX-License-Identifier: Apache-2.0
// Vectors whose resize leaves the new elements unset, for tables of plain values that are
// written whole right after: filling them with zeros first would write every byte twice.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace stplan::core {

// std::allocator, but a value made without arguments is default-initialised (left unset for a
// plain type) instead of zeroed.
template <typename T>
struct default_init_allocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = default_init_allocator<U>;
  };
  default_init_allocator() noexcept = default;
  template <typename U>
  default_init_allocator(const default_init_allocator<U>&) noexcept {}

  template <typename U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

/// A vector whose resize leaves its new elements unset: every one must be written before it is
/// read.
template <typename T>
using unfilled_vector_t = std::vector<T, default_init_allocator<T>>;

}  // namespace stplan::core
