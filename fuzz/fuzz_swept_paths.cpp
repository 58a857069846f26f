// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the swept-path stage on arbitrary file contents.
//
// Input: five bytes that set the move counts of classes 0..4 (1 + byte % 16 each; missing bytes
// give 1), then the contents of the swept-path file. Only the counts of the move tables matter to
// the stage. The file read from disk in blocks (of the planner's size, and of a small one) must
// give what its contents give as one text: the same verdict, messages and point lists, and the
// summaries of those lists; the full test's stage gives the same verdict and messages, with each
// list's positions as the reference sorts them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/path_report.h"
#include "driver/pipeline.h"
#include "fuzz_support.h"
#include "input/swept_paths.h"
#include "lattice/fixed_states.h"
#include "search/lattice_search.h"

using namespace stplan::core;

namespace {

// A stream whose text can be read back.
struct captured {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  ~captured() {
    if (stream != nullptr) std::fclose(stream);
    std::free(text);
  }
  std::string contents() {
    std::fflush(stream);
    return std::string(text, size);
  }
};

// The file that holds the input, one per process, removed when the process ends.
struct input_file_t {
  std::string name = (std::filesystem::temp_directory_path() /
                      ("stplan_fuzz_swept_paths_" + std::to_string(getpid())))
                         .string();
  ~input_file_t() { std::remove(name.c_str()); }
};

const std::string& input_file() {
  static const input_file_t file;
  return file.name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  move_tables_t moves;
  const std::size_t prefix = size < NUM_OF_V ? size : NUM_OF_V;
  for (int v = 0; v < NUM_OF_V; ++v) {
    const std::size_t count = static_cast<std::size_t>(v) < prefix ? 1 + data[v] % 16 : 1;
    moves[v].assign(count, space_time_connection_t{2, 1, 0, 0});
  }
  const std::string_view text = input_text(data + prefix, size - prefix);
  const char* name = input_file().c_str();

  swept_path_tables_t paths;
  captured out, err;
  const bool ok = load_swept_paths_text(name, text, moves, paths, out.stream, err.stream);
  if (ok) {
    for (int v = 0; v < NUM_OF_V; ++v) {
      require(paths[v].size() == moves[v].size(), "one list per move");
      for (const auto& list : paths[v]) {
        require(list.size() % 3 == 0 && list.size() <= 3 * 65535, "whole points, 0..65535");
      }
    }
  }

  {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name, "wb"), &std::fclose);
    require(file != nullptr, "the input file can be written");
    require(std::fwrite(text.data(), 1, text.size(), file.get()) == text.size(),
            "the input file can be written");
  }
  swept_path_tables_t read_paths;
  captured read_out, read_err;
  require(load_swept_paths(name, moves, read_paths, read_out.stream, read_err.stream) == ok,
          "the file gives the verdict of its text");
  require(read_out.contents() == out.contents() && read_err.contents() == err.contents(),
          "the file gives the messages of its text");
  require(!ok || read_paths == paths, "the file gives the point lists of its text");

  // In small blocks, every record and run of blanks of a short input meets a block's end too.
  const std::size_t small_block = MIN_SWEPT_PATH_BLOCK + (size > 0 ? data[size - 1] % 61 : 0);
  swept_path_tables_t small_paths;
  captured small_out, small_err;
  require(load_swept_paths(name, moves, small_paths, small_out.stream, small_err.stream,
                           small_block) == ok,
          "small blocks give the verdict of the text");
  require(small_out.contents() == out.contents() && small_err.contents() == err.contents(),
          "small blocks give the messages of the text");
  require(!ok || small_paths == paths, "small blocks give the point lists of the text");

  swept_summary_tables_t summaries, expected;
  captured summary_out, summary_err;
  require(
      load_swept_summaries(name, moves, summaries, summary_out.stream, summary_err.stream) == ok,
      "the summaries' stage gives the verdict of the text");
  require(summary_out.contents() == out.contents() && summary_err.contents() == err.contents(),
          "the summaries' stage gives the messages of the text");
  require(!ok || (summarize_swept_paths(paths, expected) && summaries == expected),
          "the summaries are those of the point lists");

  // The full test's stage: the same verdict and messages, and the positions of each list as the
  // reference sorts them.
  swept_positions_tables_t positions;
  captured full_out, full_err;
  require(load_swept_positions(name, moves, positions, full_out.stream, full_err.stream,
                               small_block) == ok,
          "the positions' stage gives the verdict of the text");
  require(full_out.contents() == out.contents() && full_err.contents() == err.contents(),
          "the positions' stage gives the messages of the text");
  for (int v = 0; ok && v < NUM_OF_V; ++v) {
    for (std::size_t i = 0; i < paths[v].size(); ++i) {
      const auto count = static_cast<int32_t>(paths[v][i].size() / 3);
      require(positions[v][i] == swept_positions_of_reference(paths[v][i].data(), count),
              "the positions are those of the reference");
    }
  }
  return 0;
}
