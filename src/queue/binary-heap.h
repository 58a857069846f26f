// SPDX-License-Identifier: Apache-2.0
// A priority queue of untyped element pointers, kept as a binary heap in one array that grows by
// doubling. The heap never copies or releases the elements; it reaches them only through the
// comparison given at creation.
#pragma once

#include <cstdint>

namespace stplan::core {

enum BinaryHeapType : uint32_t {
  BINARY_HEAP_TYPE_MIN = 0,  // least element first
  BINARY_HEAP_TYPE_MAX = 1,  // greatest element first
};

using BinaryHeapValue = void*;

/// Negative when first < second, positive when first > second, 0 when equal.
using BinaryHeapCompareFunc = int32_t (*)(const void* first, const void* second);

struct BinaryHeap {
  BinaryHeapType heap_type;
  BinaryHeapValue* values;  // alloced_size slots; the first num_values hold the heap
  uint32_t num_values;
  uint32_t alloced_size;
  BinaryHeapCompareFunc compare_func;
};

/// A new empty heap with 16 slots, or null when memory runs out.
BinaryHeap* binary_heap_new(BinaryHeapType heap_type, BinaryHeapCompareFunc compare_func);

/// Releases the slot array and the record, not the elements.
void binary_heap_free(BinaryHeap* heap);

/// Stores value: 1 on success, 0 when the slot array had to grow and could not (heap unchanged).
int32_t binary_heap_insert(BinaryHeap* heap, BinaryHeapValue value);

/// Removes and returns the root element, or null when the heap is empty.
BinaryHeapValue binary_heap_pop(BinaryHeap* heap);

/// The number of elements held.
uint32_t binary_heap_num_entries(const BinaryHeap* heap);

}  // namespace stplan::core
