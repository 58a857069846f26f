// SPDX-License-Identifier: Apache-2.0
#include "queue/binary-heap.h"

#include <cstdlib>

namespace stplan::core {

namespace {

constexpr uint32_t INITIAL_SLOTS = 16;

// The comparison in heap order: as given for a least-first heap, negated otherwise.
int32_t binary_heap_cmp(const BinaryHeap* heap, BinaryHeapValue data1, BinaryHeapValue data2) {
  const int32_t result = heap->compare_func(data1, data2);
  if (heap->heap_type == BINARY_HEAP_TYPE_MIN) {
    return result;
  }
  // Negating INT32_MIN would overflow; any positive value orders the same way.
  return result == INT32_MIN ? INT32_MAX : -result;
}

}  // namespace

BinaryHeap* binary_heap_new(BinaryHeapType heap_type, BinaryHeapCompareFunc compare_func) {
  auto* heap = static_cast<BinaryHeap*>(std::malloc(sizeof(BinaryHeap)));
  if (heap == nullptr) {
    return nullptr;
  }
  heap->heap_type = heap_type;
  heap->compare_func = compare_func;
  heap->num_values = 0;
  heap->alloced_size = INITIAL_SLOTS;
  heap->values =
      static_cast<BinaryHeapValue*>(std::malloc(sizeof(BinaryHeapValue) * INITIAL_SLOTS));
  if (heap->values == nullptr) {
    std::free(heap);
    return nullptr;
  }
  return heap;
}

void binary_heap_free(BinaryHeap* heap) {
  std::free(heap->values);
  std::free(heap);
}

int32_t binary_heap_insert(BinaryHeap* heap, BinaryHeapValue value) {
  if (heap->num_values >= heap->alloced_size) {
    if (heap->alloced_size > UINT32_MAX / 2) {
      return 0;  // the slot count would no longer fit its counter
    }
    const uint32_t new_size = heap->alloced_size * 2;
    auto* new_values = static_cast<BinaryHeapValue*>(
        std::realloc(heap->values, sizeof(BinaryHeapValue) * std::size_t{new_size}));
    if (new_values == nullptr) {
      return 0;
    }
    heap->values = new_values;
    heap->alloced_size = new_size;
  }

  uint32_t index = heap->num_values;
  ++heap->num_values;

  // Sift up: a value rises above every parent that does not strictly precede it.
  while (index > 0) {
    const uint32_t parent = (index - 1) / 2;
    if (binary_heap_cmp(heap, heap->values[parent], value) < 0) {
      break;
    }
    heap->values[index] = heap->values[parent];
    index = parent;
  }
  heap->values[index] = value;
  return 1;
}

BinaryHeapValue binary_heap_pop(BinaryHeap* heap) {
  if (heap->num_values == 0) {
    return nullptr;
  }
  BinaryHeapValue result = heap->values[0];
  --heap->num_values;
  BinaryHeapValue new_value = heap->values[heap->num_values];
  const uint32_t n = heap->num_values;
  uint32_t index = 0;

  // Sift down: the moving value sinks below a child only when it strictly follows it; of two
  // equal children the first moves up.
  for (;;) {
    const uint64_t child1 = 2 * uint64_t{index} + 1;
    const uint64_t child2 = 2 * uint64_t{index} + 2;
    uint64_t next_index = 0;
    if (child1 < n && binary_heap_cmp(heap, new_value, heap->values[child1]) > 0) {
      if (child2 < n && binary_heap_cmp(heap, heap->values[child1], heap->values[child2]) > 0) {
        next_index = child2;
      } else {
        next_index = child1;
      }
    } else if (child2 < n && binary_heap_cmp(heap, new_value, heap->values[child2]) > 0) {
      next_index = child2;
    } else {
      heap->values[index] = new_value;
      break;
    }
    heap->values[index] = heap->values[next_index];
    index = static_cast<uint32_t>(next_index);
  }
  return result;
}

uint32_t binary_heap_num_entries(const BinaryHeap* heap) {
  return heap->num_values;
}

}  // namespace stplan::core
