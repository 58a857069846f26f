// SPDX-License-Identifier: Apache-2.0
// The pipeline as the tools call it: each reader's messages in streams of its own, the count of
// the inputs accepted, a run that stops after its loads, and the tables it hands back.
#include "driver/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "driver/path_report.h"
#include "lattice/node_index.h"
#include "occupancy/disc_painter.h"
#include "occupancy/map_cells.h"
#include "run_helper.h"
#include "search/lattice_search.h"
#include "support/memory_stream.h"

using namespace stplan::core;

namespace {

// The bundled data with one file replaced (or left out, when contents is null).
std::map<std::string, std::string> bundled_with(const std::string& file, const char* contents) {
  // The copy is local, so a change made for one case cannot reach the next.
  auto files = bundled_data();
  // Null and the empty string are different cases. Null drops the entry, so the folder never gets
  // that file, while "" leaves a file with nothing in it, as the load-only test does with
  // velocities.txt.
  if (contents == nullptr) {
    files.erase(file);
  } else {
    files[file] = contents;
  }
  return files;
}

// The files written into a fresh temporary folder.
struct data_folder {
  explicit data_folder(const std::map<std::string, std::string>& files) {
    // Members are initialised before the constructor's body runs, so root already has its path
    // here although it is declared further down.
    for (const auto& [name, contents] : files) write_file(root.path / name, contents);
  }
  // The folder's path with a separator at the end, as the pipeline's folder inputs take it.
  std::string dir() const { return (root.path / "").string(); }
  temp_dir root;
};

// What one run wrote: to the main streams, and to each reader's own.
struct split_run {
  pipeline_result_t result;
  std::string out, err;
  // The slots follow the order of the loads: 0 moves, 1 velocities, 2 obstacles, 3 swept paths.
  std::array<std::string, 4> reader_out, reader_err;
};

// The options come by value because the loop below stores pointers to streams that end with this
// call. Only the local copy holds them, so a caller can pass the same options to a second run.
split_run run_split(const data_folder& folder, pipeline_options_t options = {}) {
  const folder_inputs_t inputs(folder.dir());
  memory_stream_t out, err;
  std::array<memory_stream_t, 4> reader_out, reader_err;
  for (std::size_t i = 0; i < 4; ++i)
    options.input_streams[i] = {reader_out[i].file, reader_err[i].file};
  split_run run;
  run.result = run_pipeline(inputs.inputs, options, out.file, err.file);
  // The texts are taken after run_pipeline has returned, while the streams are still alive, and
  // copied into strings that outlive them.
  run.out = out.text();
  run.err = err.text();
  for (std::size_t i = 0; i < 4; ++i) {
    run.reader_out[i] = reader_out[i].text();
    run.reader_err[i] = reader_err[i].text();
  }
  return run;
}

// The same run with every message on one pair of streams.
std::pair<std::string, std::string> run_joined(const data_folder& folder) {
  const folder_inputs_t inputs(folder.dir());
  memory_stream_t out, err;
  // Default options name no reader streams, so the readers' messages fall in with the main ones on
  // this pair.
  run_pipeline(inputs.inputs, {}, out.file, err.file);
  return {out.text(), err.text()};
}

TEST(PipelineStreams, EachReaderWritesToItsOwnAndTheirTextsJoinToTheRunsText) {
  // The loads stop at the first refusal, so accepted is also the index of the reader that refused:
  // a short velocities.txt gives 1, and an absent collision_paths.txt gives 3.
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    uint32_t accepted;
  } cases[] = {
      {"bundled data", bundled_data(), 4},
      {"moves missing", bundled_with("moves.txt", nullptr), 0},
      {"moves malformed", bundled_with("moves.txt", "2;1;0;0\n"), 0},
      {"velocities short", bundled_with("velocities.txt", "1\n2\n"), 1},
      {"obstacles warned about and accepted", bundled_with("obstacles.txt", "N:2\n1;2;3\nxx\n"), 4},
      {"swept paths missing", bundled_with("collision_paths.txt", nullptr), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const data_folder folder(c.files);
    const split_run split = run_split(folder);
    EXPECT_EQ(split.result.inputs_loaded, c.accepted);
    EXPECT_EQ(split.result.loaded, c.accepted == 4);
    // The readers that did not run wrote nothing.
    for (std::size_t i = c.accepted + 1; i < 4; ++i) {
      // Reader number accepted did run and may have explained its refusal, so the check starts one
      // past it. With 1 accepted it covers readers 2 and 3; with 3 or 4 there is nothing left to
      // check.
      EXPECT_EQ(split.reader_out[i] + split.reader_err[i], "") << "reader " << i;
    }
    // Joining in slot order, with the main text last, rebuilds the order in which a run on a
    // single pair of streams writes.
    std::string out, err;
    for (std::size_t i = 0; i < 4; ++i) {
      out += split.reader_out[i];
      err += split.reader_err[i];
    }
    const auto [joined_out, joined_err] = run_joined(folder);
    // The two texts come from separate runs, so the interval is taken out of both before they are
    // compared. The error text is compared as it stands.
    EXPECT_EQ(without_interval(out + split.out), without_interval(joined_out));
    EXPECT_EQ(err + split.err, joined_err);
  }
}

TEST(PipelineStreams, TheReadersMessagesGoToTheirOwnStreams) {
  const split_run moves = run_split(data_folder(bundled_with("moves.txt", nullptr)));
  // rfind with position 0 can only match at the very start, so a result of 0 means "begins with"
  // and leaves the rest of the message open.
  EXPECT_EQ(moves.reader_err[0].rfind("Could not open ", 0), 0u) << moves.reader_err[0];
  EXPECT_EQ(moves.out, "DATA BADLY LOADED");
  EXPECT_EQ(moves.err, "");

  const split_run obstacles =
      run_split(data_folder(bundled_with("obstacles.txt", "N:2\n1;2;3\nxx\n")));
  // The line xx draws this message but does not refuse the file: the fourth reader still runs and
  // the search takes place.
  EXPECT_EQ(obstacles.reader_err[2], "BUG");
  EXPECT_EQ(obstacles.reader_out[3].rfind("Number of paths in 0 velocity: ", 0), 0u);
  EXPECT_TRUE(obstacles.result.searched);
  EXPECT_EQ(obstacles.err, "");
  EXPECT_NE(obstacles.out.find("End of loop!\n\n"), std::string::npos);
}

TEST(PipelineLoadOnly, StopsAfterTheLoadsWithNothingMorePrinted) {
  pipeline_options_t options;
  options.load_only = true;
  const split_run loaded = run_split(data_folder(bundled_data()), options);
  EXPECT_EQ(loaded.result.exit_status, 0);
  EXPECT_TRUE(loaded.result.loaded);
  EXPECT_FALSE(loaded.result.searched);
  EXPECT_EQ(loaded.result.inputs_loaded, 4u);
  // A load-only run that succeeds leaves both main streams empty; what the readers say appears
  // only in their own slots.
  EXPECT_EQ(loaded.out, "");
  EXPECT_EQ(loaded.err, "");
  EXPECT_GT(loaded.result.obstacle_count, 0u);
  // One count for each of the five classes. The 27 at index 1 is the size the kept tables must
  // show for class 1 in the next test.
  EXPECT_EQ(loaded.reader_out[3],
            swept_path_lines({18, 27, 27, 27, 18}) + "Successful load of collision paths!\n");

  // load_only does not silence a failure: moves.txt is accepted, the empty velocities.txt is
  // refused, and the main stream still gets its verdict with exit status 1.
  const split_run failed = run_split(data_folder(bundled_with("velocities.txt", "")), options);
  EXPECT_EQ(failed.result.exit_status, 1);
  EXPECT_FALSE(failed.result.loaded);
  EXPECT_EQ(failed.result.inputs_loaded, 1u);
  EXPECT_EQ(failed.out, "DATA BADLY LOADED");
}

TEST(PipelineTables, KeptTablesAreTheRunsInputsAndSearch) {
  pipeline_options_t options;
  options.keep_tables = true;
  options.keep_swept_points = true;
  const split_run run = run_split(data_folder(bundled_data()), options);
  ASSERT_TRUE(run.result.searched);
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_TRUE(run.result.goal_state_reached);
  EXPECT_EQ(run.result.path.size(), 9u);
  EXPECT_EQ(run.result.moves[1].size(), 27u);
  EXPECT_EQ(run.result.swept[1].size(), 27u);
  // Obstacles are kept as one flat list with three numbers each, so 2 obstacles would make 6
  // entries.
  EXPECT_EQ(run.result.obstacles.size(), 3 * run.result.obstacle_count);
  EXPECT_NE(run.result.search.graph_mapping, nullptr);
  EXPECT_NE(run.result.search.multiroad_graph_indecies, nullptr);
}

// The plotter draws the pipeline's arrival counters and path: the indexed search leaves those of
// the reference search over the painted bitmap, with and without the start's arriving move and
// among many discs.
TEST(PipelineTables, ArrivalsAndPathAreTheReferenceSearchs) {
  std::string without_start_move = bundled_data()["moves.txt"];
  // The newlines on both sides tie the match to a whole line, so a line such as 12;1;0;0;0 cannot
  // match. The text found is 11 characters long, the count replace takes below.
  const std::size_t at = without_start_move.find("\n2;1;0;0;0\n");
  ASSERT_NE(at, std::string::npos);
  // Only the last field changes, so the file keeps its number of lines while the start loses its
  // arriving move.
  without_start_move.replace(at, 11, "\n2;1;0;0;1\n");
  std::string discs = "N:60\n";
  for (int i = 0; i < 60; ++i) {
    // The remainders scatter the discs without a random source, so each run sees the same ones.
    // The values stay within 0..2000, 0..100 and 0..240; i = 21 gives 36;70;149.
    discs += std::to_string(i * 97 % 2001) + ";" + std::to_string(i * 37 % 101) + ";" +
             std::to_string(i * 53 % 241) + "\n";
  }
  const std::map<std::string, std::string> cases[] = {
      bundled_data(),
      bundled_with("moves.txt", without_start_move.c_str()),
      bundled_with("obstacles.txt", discs.c_str()),
  };
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    pipeline_options_t options;
    // The reference search below is fed from this run's kept moves, swept points and obstacles, so
    // both options are needed.
    options.keep_tables = true;
    options.keep_swept_points = true;
    const split_run run = run_split(data_folder(cases[n]), options);
    ASSERT_TRUE(run.result.searched) << n;

    // A fresh, zeroed bitmap for each case keeps the discs of one case out of the next.
    std::vector<uint64_t> map(MAP_WORDS, 0);
    std::vector<int32_t> circle;
    // The circle's points must exist before painting, which stamps them for each obstacle; size
    // tells it how many there are.
    const int32_t size = draw_circle(OBSTACLE_RADIUS, circle);
    paint_obstacles(map.data(), run.result.obstacles, circle.data(), size);
    search_tables_t reference;
    ASSERT_TRUE(allocate_search_tables(reference));
    frontier_ptr frontier(binary_heap_new(BINARY_HEAP_TYPE_MIN, compint));
    // The reference search insists on streams to print to. Its text is not compared, so both go to
    // one sink.
    memory_stream_t sink;
    ASSERT_TRUE(run_search(run.result.moves, run.result.swept, map.data(), frontier.get(),
                           reference, sink.file, sink.file));

    const uint8_t* counters = run.result.search.multiroad_graph_indecies.get();
    const uint8_t* expected = reference.multiroad_graph_indecies.get();
    // All NUM_OF_STATES counters are compared, not just those on the path, so a difference
    // anywhere in the search shows up.
    EXPECT_TRUE(std::equal(counters, counters + NUM_OF_STATES, expected)) << n;
    const uint32_t* mapping = reference.graph_mapping.get();
    // The expected path is rebuilt from the reference's own mapping: the earliest arrival at the
    // goal is picked first, then its chain of predecessors is followed.
    EXPECT_EQ(run.result.path, chain_of(mapping, earliest_goal_arrival(mapping))) << n;
    EXPECT_EQ(run.result.goal_state_reached, goal_state_reached(mapping)) << n;
  }
}

}  // namespace
