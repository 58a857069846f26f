// SPDX-License-Identifier: Apache-2.0
// Unit tests of the binary heap: growth, the order of equal keys that follows from its
// sift rules, both kinds, and the ownership of elements. Elements are ints in arrays of the test;
// identity is checked by pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "lattice/node_index.h"
#include "queue/binary-heap.h"

using namespace stplan::core;

namespace {

// Comparisons made since the last reset (the compare function takes no context).
int g_compare_calls = 0;

// A three-way result built from two 0/1 comparisons: 3 against 9 gives 0 - 1 = -1, equal keys give
// 0. Unlike a - b it cannot overflow for keys far apart, such as INT_MIN and 1.
int32_t compare_ints(const void* first, const void* second) {
  ++g_compare_calls;
  const int a = *static_cast<const int*>(first);
  const int b = *static_cast<const int*>(second);
  return (a > b) - (a < b);
}

// Answers with the extreme magnitudes, INT32_MIN included, to exercise the negation of a
// greatest-first heap.
int32_t compare_ints_extreme(const void* first, const void* second) {
  const int a = *static_cast<const int*>(first);
  const int b = *static_cast<const int*>(second);
  // INT32_MIN has no positive counterpart in 32 bits, so negating it as an int32_t cannot yield
  // the "greater" answer. A heap may rely on the sign of a result, not on its size.
  return a < b ? INT32_MIN : a > b ? INT32_MAX : 0;
}

// Ends the heap when its HeapPtr leaves scope, also when a failed ASSERT returns from a test
// early. The elements stay with the test, which is why they can be plain locals.
struct HeapDeleter {
  void operator()(BinaryHeap* heap) const { binary_heap_free(heap); }
};
using HeapPtr = std::unique_ptr<BinaryHeap, HeapDeleter>;

// An ASSERT cannot stand in a function that returns a value, so a failed creation is only recorded
// here and the null pointer still reaches the caller.
HeapPtr new_heap(BinaryHeapType type, BinaryHeapCompareFunc compare = compare_ints) {
  HeapPtr heap(binary_heap_new(type, compare));
  EXPECT_NE(heap, nullptr);
  return heap;
}

// Dereferences without a check, so it must not be given the null that a pop on an empty heap
// returns. The element has to be an int.
int key(BinaryHeapValue value) {
  return *static_cast<const int*>(value);
}

// The heap order invariant over the slots in use.
::testing::AssertionResult heap_ordered(const BinaryHeap* heap) {
  // Starts at slot 1 because the root has no parent; a heap of no or one element passes at once.
  // Slots 1 and 2 have parent 0, slots 3 and 4 have parent 1.
  for (uint32_t i = 1; i < heap->num_values; ++i) {
    const int parent = key(heap->values[(i - 1) / 2]);
    const int child = key(heap->values[i]);
    // Equality is accepted in both directions, since duplicates may sit above one another.
    const bool ok = heap->heap_type == BINARY_HEAP_TYPE_MIN ? parent <= child : parent >= child;
    if (!ok) {
      return ::testing::AssertionFailure()
             << "slot " << i << " holds " << child << " under " << parent;
    }
  }
  return ::testing::AssertionSuccess();
}

// Pops everything and returns the keys in pop order.
std::vector<int> pop_all(BinaryHeap* heap) {
  // The count is tested before each pop because an empty heap gives null, which key() cannot read.
  // The heap is empty afterwards.
  std::vector<int> keys;
  while (binary_heap_num_entries(heap) != 0) keys.push_back(key(binary_heap_pop(heap)));
  return keys;
}

TEST(BinaryHeap, NewHeap) {
  HeapPtr heap = new_heap(BINARY_HEAP_TYPE_MIN);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(heap->heap_type, BINARY_HEAP_TYPE_MIN);
  EXPECT_EQ(heap->compare_func, compare_ints);
  EXPECT_EQ(heap->num_values, 0u);
  EXPECT_EQ(heap->alloced_size, 16u);
  EXPECT_NE(heap->values, nullptr);
  EXPECT_EQ(binary_heap_num_entries(heap.get()), 0u);
  HeapPtr max = new_heap(BINARY_HEAP_TYPE_MAX);
  EXPECT_EQ(max->heap_type, BINARY_HEAP_TYPE_MAX);
  // The numeric values of the two kinds are pinned as well, so reordering the enumerators fails
  // here.
  EXPECT_EQ(static_cast<uint32_t>(BINARY_HEAP_TYPE_MIN), 0u);
  EXPECT_EQ(static_cast<uint32_t>(BINARY_HEAP_TYPE_MAX), 1u);
}

// Pops twice so that a count lowered below zero would show: an unsigned 0 - 1 becomes 0xFFFFFFFF,
// and the second pop would then find an apparently full heap.
TEST(BinaryHeap, PopOnEmptyReturnsNull) {
  HeapPtr heap = new_heap(BINARY_HEAP_TYPE_MIN);
  EXPECT_EQ(binary_heap_pop(heap.get()), nullptr);
  EXPECT_EQ(binary_heap_num_entries(heap.get()), 0u);
  EXPECT_EQ(binary_heap_pop(heap.get()), nullptr);
  EXPECT_EQ(heap->num_values, 0u);
  EXPECT_EQ(heap->alloced_size, 16u);
}

TEST(BinaryHeap, PoppingTheOnlyElement) {
  HeapPtr heap = new_heap(BINARY_HEAP_TYPE_MIN);
  int only = 42;
  // The counter is shared by the tests of this program, so it is reset right before the calls
  // being measured.
  g_compare_calls = 0;
  ASSERT_EQ(binary_heap_insert(heap.get(), &only), 1);
  EXPECT_EQ(g_compare_calls, 0);  // insertion into an empty heap compares nothing
  EXPECT_EQ(heap->values[0], &only);
  EXPECT_EQ(binary_heap_pop(heap.get()), &only);
  EXPECT_EQ(binary_heap_num_entries(heap.get()), 0u);
  EXPECT_EQ(binary_heap_pop(heap.get()), nullptr);
  EXPECT_EQ(binary_heap_num_entries(heap.get()), 0u);
}

TEST(BinaryHeap, GrowsBy16To32To64) {
  HeapPtr heap = new_heap(BINARY_HEAP_TYPE_MIN);
  int keys[70];
  // 37 and 70 share no factor, so the products modulo 70 hit each value once: 0, 37, 4, 41 and so
  // on. The pop loop below can therefore expect its own loop index as the key.
  for (int i = 0; i < 70; ++i) keys[i] = (i * 37) % 70;  // a permutation of 0..69
  for (int i = 0; i < 70; ++i) {
    ASSERT_EQ(binary_heap_insert(heap.get(), &keys[i]), 1);
    const uint32_t n = static_cast<uint32_t>(i + 1);
    EXPECT_EQ(heap->num_values, n);
    // Capacity doubles on the insertion that finds the array full, not on the one that fills it: n
    // = 16 still has 16 slots, n = 17 has 32, and n = 65 reaches 128.
    EXPECT_EQ(heap->alloced_size, n <= 16 ? 16u : n <= 32 ? 32u : n <= 64 ? 64u : 128u) << n;
    ASSERT_TRUE(heap_ordered(heap.get()));
  }
  // Popping never shrinks the slot array.
  for (int want = 0; want < 70; ++want) {
    ASSERT_EQ(key(binary_heap_pop(heap.get())), want);
    ASSERT_TRUE(heap_ordered(heap.get()));
    EXPECT_EQ(heap->alloced_size, 128u);
  }
  EXPECT_EQ(binary_heap_pop(heap.get()), nullptr);
}

TEST(BinaryHeap, TheSeventeenthAndThirtyThirdInsertionsGrow) {
  HeapPtr heap = new_heap(BINARY_HEAP_TYPE_MIN);
  // The keys are all 0, as only the number of elements matters here; the pointers still differ.
  int keys[33] = {};
  for (int i = 0; i < 16; ++i) ASSERT_EQ(binary_heap_insert(heap.get(), &keys[i]), 1);
  EXPECT_EQ(heap->alloced_size, 16u);
  ASSERT_EQ(binary_heap_insert(heap.get(), &keys[16]), 1);
  EXPECT_EQ(heap->alloced_size, 32u);
  for (int i = 17; i < 32; ++i) ASSERT_EQ(binary_heap_insert(heap.get(), &keys[i]), 1);
  EXPECT_EQ(heap->alloced_size, 32u);
  ASSERT_EQ(binary_heap_insert(heap.get(), &keys[32]), 1);
  EXPECT_EQ(heap->alloced_size, 64u);
  // After pops the capacity stays; refilling to 64 does not grow it.
  for (int i = 0; i < 10; ++i) binary_heap_pop(heap.get());
  EXPECT_EQ(heap->alloced_size, 64u);
  // 33 insertions less 10 pops leave 23 elements, and 41 more make exactly 64, the last count that
  // fits without growth.
  int more[41] = {};
  for (int& m : more) ASSERT_EQ(binary_heap_insert(heap.get(), &m), 1);
  EXPECT_EQ(heap->num_values, 64u);
  EXPECT_EQ(heap->alloced_size, 64u);
}

TEST(BinaryHeap, FailedGrowthLeavesTheHeapUnchanged) {
  // A growth fails when the doubled slot count would not fit its 32-bit counter; the heap
  // refuses before it touches the slot array. The test makes the full heap look that large,
  // tries an insertion, and puts the real counts back before anything reads the slots.
  HeapPtr heap = new_heap(BINARY_HEAP_TYPE_MIN);
  int keys[16];
  for (int i = 0; i < 16; ++i) {
    // Keys fall from 100 to 55, so each new element is the least so far and travels to the root.
    // The slot order thus differs from the insertion order.
    keys[i] = 100 - 3 * i;
    ASSERT_EQ(binary_heap_insert(heap.get(), &keys[i]), 1);
  }
  ASSERT_EQ(heap->alloced_size, 16u);
  // The pointers in slot order are kept, and the array's address next to them, so that both a
  // moved element and a reallocated array would be noticed.
  const std::vector<BinaryHeapValue> slots(heap->values, heap->values + 16);
  BinaryHeapValue* const values = heap->values;

  int extra = -5;
  g_compare_calls = 0;
  // 0x80000000 is the smallest count whose double, 2^32, no longer fits; in 32 bits it would wrap
  // to 0, and 0x80000001 would wrap to 2. Setting both fields alike makes the heap look full,
  // which is what sends the insertion into growth.
  for (uint32_t fake : {0x80000000u, 0x80000001u, 0xFFFFFFFFu}) {
    heap->num_values = fake;
    heap->alloced_size = fake;
    // EXPECT and not ASSERT in this loop: a failure must not leave the test before the real counts
    // are restored.
    EXPECT_EQ(binary_heap_insert(heap.get(), &extra), 0) << fake;
    EXPECT_EQ(heap->num_values, fake);
    EXPECT_EQ(heap->alloced_size, fake);
    EXPECT_EQ(heap->values, values);
  }
  // A comparison would mean that sifting had started, with slot numbers far past the 16 that
  // exist.
  EXPECT_EQ(g_compare_calls, 0);
  heap->num_values = 16;
  heap->alloced_size = 16;

  EXPECT_EQ(std::vector<BinaryHeapValue>(heap->values, heap->values + 16), slots);
  EXPECT_EQ(binary_heap_num_entries(heap.get()), 16u);
  std::vector<int> want;
  for (int k : keys) want.push_back(k);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(pop_all(heap.get()), want);  // -5 was not stored
}

TEST(BinaryHeap, LeastFirstSlotsAndPopOrder) {
  HeapPtr heap = new_heap(BINARY_HEAP_TYPE_MIN);
  int k40 = 40, k10 = 10, k30 = 30, k5 = 5;
  // The slots checked below follow from sifting up: 10 passes 40, 30 stays in slot 2, and 5 enters
  // slot 3, then passes 40 in slot 1 and 10 in slot 0, giving [5, 10, 30, 40].
  for (int* k : {&k40, &k10, &k30, &k5}) ASSERT_EQ(binary_heap_insert(heap.get(), k), 1);
  ASSERT_EQ(heap->num_values, 4u);
  EXPECT_EQ(heap->values[0], &k5);
  EXPECT_EQ(heap->values[1], &k10);
  EXPECT_EQ(heap->values[2], &k30);
  EXPECT_EQ(heap->values[3], &k40);
  EXPECT_EQ(binary_heap_pop(heap.get()), &k5);
  EXPECT_EQ(binary_heap_pop(heap.get()), &k10);
  EXPECT_EQ(binary_heap_pop(heap.get()), &k30);
  EXPECT_EQ(binary_heap_pop(heap.get()), &k40);
  EXPECT_EQ(binary_heap_pop(heap.get()), nullptr);
}

TEST(BinaryHeap, GreatestFirst) {
  HeapPtr heap = new_heap(BINARY_HEAP_TYPE_MAX);
  int k3 = 3, k9 = 9, k1 = 1, k7 = 7;
  for (int* k : {&k3, &k9, &k1, &k7}) ASSERT_EQ(binary_heap_insert(heap.get(), k), 1);
  EXPECT_EQ(binary_heap_pop(heap.get()), &k9);
  EXPECT_EQ(binary_heap_pop(heap.get()), &k7);
  EXPECT_EQ(binary_heap_pop(heap.get()), &k3);
  EXPECT_EQ(binary_heap_pop(heap.get()), &k1);
  EXPECT_EQ(binary_heap_pop(heap.get()), nullptr);
}

TEST(BinaryHeap, GreatestFirstWithExtremeComparisonResults) {
  HeapPtr heap = new_heap(BINARY_HEAP_TYPE_MAX, compare_ints_extreme);
  // The same array serves both heaps, which hold only pointers into it. It has a duplicate 9 and a
  // negative key, so equal results and both extremes occur.
  int keys[] = {3, 9, 1, 7, 9, -4, 12};
  for (int& k : keys) ASSERT_EQ(binary_heap_insert(heap.get(), &k), 1);
  EXPECT_EQ(pop_all(heap.get()), (std::vector<int>{12, 9, 9, 7, 3, 1, -4}));
  HeapPtr min = new_heap(BINARY_HEAP_TYPE_MIN, compare_ints_extreme);
  for (int& k : keys) ASSERT_EQ(binary_heap_insert(min.get(), &k), 1);
  EXPECT_EQ(pop_all(min.get()), (std::vector<int>{-4, 1, 3, 7, 9, 9, 12}));
}

// A new element also rises past an equal parent: second enters slot 1, changes places with first,
// and so leaves before it.
TEST(BinaryHeap, TwoEqualKeysComeOutInReverseOrder) {
  HeapPtr heap = new_heap(BINARY_HEAP_TYPE_MIN);
  int first = 7, second = 7;
  ASSERT_EQ(binary_heap_insert(heap.get(), &first), 1);
  ASSERT_EQ(binary_heap_insert(heap.get(), &second), 1);
  EXPECT_EQ(binary_heap_pop(heap.get()), &second);
  EXPECT_EQ(binary_heap_pop(heap.get()), &first);
}

TEST(BinaryHeap, FourEqualKeys) {
  HeapPtr heap = new_heap(BINARY_HEAP_TYPE_MIN);
  int a = 7, b = 7, c = 7, d = 7;
  // Each newcomer climbs to the root past its equals: [a], [b, a], [c, a, b], and d goes from slot
  // 3 over a and c to give [d, c, b, a].
  for (int* k : {&a, &b, &c, &d}) ASSERT_EQ(binary_heap_insert(heap.get(), k), 1);
  EXPECT_EQ(heap->values[0], &d);
  EXPECT_EQ(heap->values[1], &c);
  EXPECT_EQ(heap->values[2], &b);
  EXPECT_EQ(heap->values[3], &a);
  // A pop puts the last element at the root, where it stays if its children are merely equal.
  // After d comes a from slot 3, leaving [a, c, b]; then b replaces a, and c is last. Equal keys
  // thus leave in neither insertion order nor its reverse.
  EXPECT_EQ(binary_heap_pop(heap.get()), &d);
  EXPECT_EQ(binary_heap_pop(heap.get()), &a);
  EXPECT_EQ(binary_heap_pop(heap.get()), &b);
  EXPECT_EQ(binary_heap_pop(heap.get()), &c);
  EXPECT_EQ(binary_heap_pop(heap.get()), nullptr);
}

TEST(BinaryHeap, EqualChildrenTheFirstMovesUp) {
  HeapPtr heap = new_heap(BINARY_HEAP_TYPE_MIN);
  int one = 1, five_a = 5, five_b = 5, nine = 9;
  for (int* k : {&one, &five_a, &five_b, &nine}) ASSERT_EQ(binary_heap_insert(heap.get(), k), 1);
  // [1, 5a, 5b, 9]: popping 1 sinks 9, and of the equal children 5a and 5b the first moves up.
  EXPECT_EQ(binary_heap_pop(heap.get()), &one);
  EXPECT_EQ(heap->values[0], &five_a);
  EXPECT_EQ(heap->values[1], &nine);
  EXPECT_EQ(heap->values[2], &five_b);
  // The last element, 5b, takes the root and stays there above 9.
  EXPECT_EQ(binary_heap_pop(heap.get()), &five_a);
  EXPECT_EQ(binary_heap_pop(heap.get()), &five_b);
  EXPECT_EQ(binary_heap_pop(heap.get()), &nine);
}

TEST(BinaryHeap, ManyKeysBothKinds) {
  std::vector<int> keys(1000);
  uint32_t state = 12345;
  for (int& k : keys) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined and the same in each
    // run. The remainder 0..199 less 100 gives keys from -100 to 99, and 1000 keys over 200 values
    // must repeat.
    state = state * 1103515245u + 12345u;
    k = static_cast<int>((state >> 16) % 200) - 100;  // many duplicates
  }
  for (BinaryHeapType type : {BINARY_HEAP_TYPE_MIN, BINARY_HEAP_TYPE_MAX}) {
    HeapPtr heap = new_heap(type);
    std::vector<int> popped;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      ASSERT_EQ(binary_heap_insert(heap.get(), &keys[i]), 1);
      // One pop after every third insertion makes 333 pops and leaves 667 elements, so both sifts
      // work on a heap that is still changing.
      if (i % 3 == 2) popped.push_back(key(binary_heap_pop(heap.get())));
      ASSERT_TRUE(heap_ordered(heap.get()));
    }
    EXPECT_EQ(heap->num_values, 1000u - popped.size());
    const std::vector<int> rest = pop_all(heap.get());
    // Only the remainder must be sorted. The keys popped on the way need not be, as a later
    // insertion may bring one that should have come earlier.
    EXPECT_TRUE(type == BINARY_HEAP_TYPE_MIN ? std::is_sorted(rest.begin(), rest.end())
                                             : std::is_sorted(rest.rbegin(), rest.rend()));
    // Joining both parts and comparing them sorted with the input shows that no key was lost,
    // doubled or altered.
    std::vector<int> all = popped;
    all.insert(all.end(), rest.begin(), rest.end());
    std::sort(all.begin(), all.end());
    std::vector<int> want = keys;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(all, want);
  }
}

TEST(BinaryHeap, FrontierOfNodeIndicesWithCompint) {
  HeapPtr heap(binary_heap_new(BINARY_HEAP_TYPE_MIN, compint));
  ASSERT_NE(heap, nullptr);
  // 0x80000000 and 0xFFFFFFFF would be negative as signed ints and come out before 0. The expected
  // order puts them last, so the comparison has to be unsigned.
  uint32_t nodes[] = {21520, 8590, 0xFFFFFFFFu, 0, 0x80000000u, 8060, 241799};
  for (uint32_t& n : nodes) ASSERT_EQ(binary_heap_insert(heap.get(), &n), 1);
  std::vector<uint32_t> order;
  while (binary_heap_num_entries(heap.get()) != 0) {
    order.push_back(*static_cast<uint32_t*>(binary_heap_pop(heap.get())));
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 8060, 8590, 21520, 241799, 0x80000000u, 0xFFFFFFFFu}));
}

TEST(BinaryHeap, FreeWithElementsLeftDoesNotTouchThem) {
  // Heap-allocated elements: were the heap to release one, the sanitizer build would report the
  // double release below; were it to write one, the values would change.
  std::vector<std::unique_ptr<int>> elements;
  // A raw pointer, because the heap must be freed in mid-test, before the elements are looked at.
  BinaryHeap* heap = binary_heap_new(BINARY_HEAP_TYPE_MIN, compare_ints);
  ASSERT_NE(heap, nullptr);
  for (int i = 0; i < 20; ++i) {
    // The vector may move its unique_ptrs as it grows, but the ints they own stay put, so the
    // pointers in the heap remain valid. With the three below, 23 elements also take the heap
    // through one growth.
    elements.push_back(std::make_unique<int>(50 - i));
    ASSERT_EQ(binary_heap_insert(heap, elements.back().get()), 1);
  }
  int on_stack[3] = {1, 2, 3};
  for (int& k : on_stack) ASSERT_EQ(binary_heap_insert(heap, &k), 1);
  binary_heap_free(heap);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(*elements[static_cast<std::size_t>(i)], 50 - i);
  EXPECT_EQ(on_stack[0] + on_stack[1] + on_stack[2], 6);
}

}  // namespace
