// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the move reader on arbitrary file contents.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "input/load_scripts.h"

using namespace stplan::core;

// Feeds the bytes to loads_move_text as the contents of moves.txt and, once they are accepted,
// checks each class's table size and each move's final class; refused input ends the run without a
// check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  move_tables_t moves;
  if (loads_move_text("moves.txt", input_text(data, size), moves, discard_stream(),
                      discard_stream())) {
    for (const auto& table : moves) {
      require(!table.empty() && table.size() < MOVE_TABLE_CAPACITY, "1..499 moves in a class");
      for (const auto& move : table) {
        require(move.v_f >= 0 && move.v_f < NUM_OF_V, "final class 0..4");
      }
    }
  }
  return 0;
}
