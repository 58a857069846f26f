// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the velocity reader on arbitrary file contents.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "input/load_scripts.h"

using namespace stplan::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint16_t velocities[NUM_OF_V] = {};
  loads_velocities_text("velocities.txt", input_text(data, size), velocities, discard_stream(),
                        discard_stream());
  return 0;
}
