// Fuzz target: the swept-path stage on arbitrary file contents.
//
// Input: five bytes that set the move counts of classes 0..4 (1 + byte % 16 each; missing bytes
// give 1), then the contents of the swept-path file. Only the counts of the move tables matter to
// the stage.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  move_tables_t moves;
  const std::size_t prefix = size < NUM_OF_V ? size : NUM_OF_V;
  for (int v = 0; v < NUM_OF_V; ++v) {
    const std::size_t count = static_cast<std::size_t>(v) < prefix ? 1 + data[v] % 16 : 1;
    moves[v].assign(count, space_time_connection_t{2, 1, 0, 0});
  }
  swept_path_tables_t paths;
  if (load_swept_paths_text("collision_paths.txt", input_text(data + prefix, size - prefix), moves,
                            paths, discard_stream(), discard_stream())) {
    for (int v = 0; v < NUM_OF_V; ++v) {
      require(paths[v].size() == moves[v].size(), "one list per move");
      for (const auto& list : paths[v]) {
        require(list.size() % 3 == 0 && list.size() <= 3 * 65535, "whole points, 0..65535");
      }
    }
  }
  return 0;
}
