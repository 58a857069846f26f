// Fuzz target: the whole run (load, painting, search and report) in-process.
//
// Input: the four input files in load order, separated by the byte '|', which none of the file
// formats accepts anywhere:
//     moves.txt | velocities.txt | obstacles.txt | collision_paths.txt
// Bytes after the third separator, further separators included, belong to the swept-path file.
// A file whose separator is missing (fewer than three in the input) counts as one that could not
// be opened. No final path file is written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "driver/path_report.h"
#include "driver/pipeline.h"
#include "fuzz_support.h"
#include "lattice/fixed_states.h"
#include "search/lattice_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = input_text(data, size);
  std::optional<std::string_view> files[4];
  for (int f = 0; f < 4; ++f) {
    const std::size_t bar = f < 3 ? rest.find('|') : std::string_view::npos;
    files[f] = rest.substr(0, bar);
    if (bar == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(bar + 1);
  }
  const planner_inputs_t inputs{
      .moves = {"moves.txt", files[0]},
      .velocities = {"velocities.txt", files[1]},
      .obstacles = {"obstacles.txt", files[2]},
      .swept_paths = {"collision_paths.txt", files[3]},
  };
  const int status = run_planner_texts(inputs, nullptr, discard_stream(), discard_stream());
  require(status == 0 || status == 1, "exit status 0 or 1");
  return 0;
}
