// SPDX-License-Identifier: Apache-2.0
// The class plans' fast forms against their references.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "search/class_plan.h"

using namespace stplan::core;

namespace {

// A move's bits of the nodes it leads on from, read through the bits of a copy's x and y found
// once, against reading them bit by bit: every lattice x and y, on random bits (sparse, dense,
// and with the bits between the x and the y fields set).
TEST(LeadsOn, BitsOfTheCopyReadWhatTheBitsOfXAndYRead) {
  std::mt19937_64 rng(43);
  for (int n = 0; n < 3000; ++n) {
    uint64_t from = rng();
    if (n % 3 == 1) from &= rng() & rng();
    if (n % 3 == 2) from |= rng() | rng();
    for (uint16_t x = 0; x < NUM_OF_X; ++x) {
      for (uint16_t y = 0; y < NUM_OF_Y; ++y) {
        ASSERT_EQ(leads_on_at(from, leads_on_bits(x, y)), leads_on(from, x, y))
            << std::hex << from << " x " << x << " y " << y;
      }
    }
  }
}

}  // namespace
