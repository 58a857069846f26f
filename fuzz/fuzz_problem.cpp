// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the problem file's reader on arbitrary contents. What it accepts is a problem
// that can be planned, and written back it reads as the same keys.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "input/problem_text.h"

using namespace stplan::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  problem_keys_t keys;
  if (read_problem_text(input_text(data, size), keys)) return 0;
  const problem_t problem = with_keys(DEFAULT_PROBLEM, keys);
  require(!problem_state_fault(problem), "an accepted problem file gives a sound problem");
  problem_keys_t again;
  require(!read_problem_text(problem_file_text(keys), again), "a written problem file reads");
  require(problem_file_text(again) == problem_file_text(keys), "and reads as the same keys");
  return 0;
}
