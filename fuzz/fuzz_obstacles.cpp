// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the obstacle reader on arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "input/load_scripts.h"

using namespace stplan::core;

// Gives the bytes to loads_obstacles_text and checks the length of the flat list it fills, three
// numbers to an obstacle.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<int32_t> obstacles;
  if (loads_obstacles_text("obstacles.txt", input_text(data, size), obstacles, discard_stream(),
                           discard_stream())) {
    require(obstacles.size() % 3 == 0, "whole obstacles");
    // The added one keeps the bound above zero: empty input may still give one obstacle.
    require(obstacles.size() <= 3 * (size + 1), "no more obstacles than bytes read");
  }
  return 0;
}
