// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the whole run (load, painting, search and report) in-process.
//
// Input: the four input files in load order, separated by the byte '|', which none of the file
// formats accepts anywhere:
//     moves.txt | velocities.txt | obstacles.txt | collision_paths.txt
// Bytes after the third separator, further separators included, belong to the swept-path file.
// A file whose separator is missing (fewer than three in the input) counts as one that could not
// be opened. The swept-path file is written to a file and read by its stage in blocks, as the
// planner reads it. The run is made with each collision test, and with the search of every state
// against the search toward the goal. No final path file is written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "driver/path_report.h"
#include "driver/pipeline.h"
#include "fuzz_support.h"
#include "lattice/fixed_states.h"
#include "search/lattice_search.h"

using namespace stplan::core;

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
  static const std::string swept_file =
      (std::filesystem::temp_directory_path() / ("stplan_fuzz_run_" + std::to_string(getpid())))
          .string();
  static const struct remover_t {
    ~remover_t() { std::remove(swept_file.c_str()); }
  } remover;
  std::remove(swept_file.c_str());
  if (files[3]) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(swept_file.c_str(), "wb"),
                                                     &std::fclose);
    require(file != nullptr &&
                std::fwrite(files[3]->data(), 1, files[3]->size(), file.get()) == files[3]->size(),
            "the swept-path file can be written");
  }
  const planner_inputs_t inputs{
      .moves = {"moves.txt", files[0]},
      .velocities = {"velocities.txt", files[1]},
      .obstacles = {"obstacles.txt", files[2]},
      .swept_paths = {.name = swept_file.c_str(), .contents = std::nullopt, .read_by_stage = true},
  };
  const int status = run_planner_texts(inputs, nullptr, discard_stream(), discard_stream());
  require(status == 0 || status == 1, "exit status 0 or 1");
  // The full swept-path test reads every point of every move, placed at each node.
  pipeline_options_t full;
  full.collision = collision_mode_t::full;
  const int full_status =
      run_pipeline(inputs, full, discard_stream(), discard_stream()).exit_status;
  require(full_status == 0 || full_status == 1, "exit status 0 or 1 in the full mode");
  // The search toward the goal, as a plain run makes it, reports what the whole one does.
  pipeline_options_t whole, toward;
  toward.extent = search_extent_t::toward_goal;
  const pipeline_result_t every = run_pipeline(inputs, whole, discard_stream(), discard_stream());
  const pipeline_result_t goal = run_pipeline(inputs, toward, discard_stream(), discard_stream());
  require(goal.exit_status == every.exit_status && goal.path == every.path &&
              goal.goal_state_reached == every.goal_state_reached,
          "the same report toward the goal as from the whole search");
  return 0;
}
