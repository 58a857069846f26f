// SPDX-License-Identifier: Apache-2.0
// Memory that runs out at each allocation of a batch in turn (a build of stplan-batch with the
// allocation hook of the planner's own tests): on the workers' threads as on the main one, each
// run must end with whole records and no temporary file left, and either exactly as the run of
// plenty did or with exit status 1 and a record or a message saying that memory ran out; never
// with an abort, a hang or a half record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "records.h"
#include "run_helper.h"
#include "timed_process.h"

namespace fs = std::filesystem;

namespace {

// Each run of a probe, in seconds.
constexpr double kTimeLimit = 30;

// count folders scene-1, scene-2, ... under root, written by stplan-gen with seed × discs random
// discs each.
std::vector<std::string> random_scenes(const temp_dir& root, int count, int discs) {
  std::vector<std::string> folders;
  for (int seed = 1; seed <= count; ++seed) {
    const std::string folder = (root.path / ("scene-" + std::to_string(seed))).string();
    timed_command_t gen;
    gen.args = {"--random=" + std::to_string(seed * discs), "--seed=" + std::to_string(seed),
                folder};
    EXPECT_EQ(run_timed(STPLAN_GEN_BINARY, gen).status, 0) << folder;
    folders.push_back(folder);
  }
  return folders;
}



TEST(BatchOutOfMemory, EveryAllocationThatFailsLeavesWholeRecords) {
  const temp_dir root;
  std::vector<std::string> args{"--jobs=2", "--collision=both", "--no-times", "-o",
                                "../out/results.jsonl"};
  for (const std::string& folder : random_scenes(root, 2, 20)) args.push_back(folder);
  ASSERT_FALSE(HasFailure());
  const fs::path work = root.path / "work", out = root.path / "out";
  fs::create_directories(work);
  fs::create_directories(out);
  const std::string count_file = (root.path / "count").string();
  const timed_result plenty = run_timed(
      STPLAN_BATCH_ALLOC_PROBE, command_of(args, work, {{"STPLAN_COUNT_ALLOCATIONS", count_file}}, kTimeLimit));
  ASSERT_EQ(plenty.status, 0) << plenty.err;
  const std::string expected = read_file(out / "results.jsonl");
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 4);
  const unsigned long allocations = std::stoul(read_file(count_file));
  ASSERT_GT(allocations, 100u);
  const unsigned long stride = allocations > 400 ? allocations / 400 : 1;
  int with_message = 0, worker_records = 0;
  for (const char* from : {"0", "1"}) {
    for (unsigned long n = 1; n <= allocations; n += stride) {
      fs::remove_all(out);
      fs::create_directories(out);
      const timed_result run = run_timed(
          STPLAN_BATCH_ALLOC_PROBE,
          command_of(args, work,
                     {{"STPLAN_FAIL_ALLOCATION", std::to_string(n)}, {"STPLAN_FAIL_FROM", from}},
                     kTimeLimit));
      const std::string what =
          "allocation " + std::to_string(n) + (*from == '1' ? " on" : "") + ": " + run.err;
      ASSERT_FALSE(run.timed_out) << what;
      ASSERT_EQ(run.signal, 0) << what;
      const std::vector<std::string> names = names_in(out);
      const std::string records = names.empty() ? "" : read_file(out / "results.jsonl");
      EXPECT_LE(names.size(), 1u) << what;
      if (!names.empty()) {
        EXPECT_EQ(names[0], "results.jsonl") << what;
        std::vector<run_record_t> read;
        std::string error;
        EXPECT_TRUE(read_records(records, read, error)) << what << error;
        EXPECT_EQ(read.size(), 4u) << what;
      }
      if (run.status == 0) {
        EXPECT_EQ(records, expected) << what;
        EXPECT_EQ(run.err, "") << what;
        continue;
      }
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_TRUE(says_out_of_memory(run.err + records)) << what << records;
      EXPECT_EQ(run.err.find("--help"), std::string::npos) << what;
      ++with_message;
      if (!names.empty()) ++worker_records;
    }
  }
  EXPECT_GT(with_message, static_cast<int>(allocations / stride));
  // Some failures fell inside the runs and became their records.
  EXPECT_GT(worker_records, 10);
}

}  // namespace

namespace {

// Memory that runs out at each allocation in turn of the readers of result files: the merge of
// shards and the batch picture. Each run ends as the run of plenty did, or with exit status 1
// and "out of memory" (never a usage message, an abort or a half-written output).
TEST(BatchOutOfMemory, ReadersOfResultFilesEndWithAMessage) {
  const temp_dir root;
  const fs::path work = root.path / "work";
  fs::create_directories(work);
  const std::vector<std::string> folders = random_scenes(root, 3, 25);
  ASSERT_FALSE(HasFailure());
  for (int shard = 0; shard < 2; ++shard) {
    std::vector<std::string> args{"--collision=both", "--shard=" + std::to_string(shard) + "/2",
                                  "-o", "shard-" + std::to_string(shard) + ".jsonl"};
    args.insert(args.end(), folders.begin(), folders.end());
    ASSERT_EQ(run_timed(STPLAN_BATCH_ALLOC_PROBE, command_of(args, work, {}, kTimeLimit)).status, 0);
  }
  const struct {
    const char* probe;
    std::vector<std::string> args;
    const char* output;
  } readers[] = {
      {STPLAN_BATCH_ALLOC_PROBE,
       {"merge", "--summary", "shard-1.jsonl", "shard-0.jsonl", "-o", "merged.jsonl"},
       "merged.jsonl"},
      {STPLAN_PLOT_ALLOC_PROBE,
       {"--batch", "shard-0.jsonl", "shard-1.jsonl", "-o", "a.svg"},
       "a.svg"},
  };
  const std::string count_file = (root.path / "count").string();
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.args[0]);
    const timed_result plenty = run_timed(
        reader.probe, command_of(reader.args, work, {{"STPLAN_COUNT_ALLOCATIONS", count_file}},
                                 kTimeLimit));
    ASSERT_EQ(plenty.status, 0) << plenty.err;
    const std::string expected = read_file(work / reader.output);
    const unsigned long allocations = std::stoul(read_file(count_file));
    const unsigned long stride = allocations > 300 ? allocations / 300 : 1;
    int with_message = 0;
    for (const char* from : {"0", "1"}) {
      for (unsigned long n = 1; n <= allocations; n += stride) {
        fs::remove(work / reader.output);
        const timed_result run = run_timed(
            reader.probe,
            command_of(reader.args, work,
                       {{"STPLAN_FAIL_ALLOCATION", std::to_string(n)}, {"STPLAN_FAIL_FROM", from}},
                       kTimeLimit));
        const std::string what =
            "allocation " + std::to_string(n) + (*from == '1' ? " on" : "") + ": " + run.err;
        ASSERT_FALSE(run.timed_out) << what;
        ASSERT_EQ(run.signal, 0) << what;
        if (run.status == 0) {
          EXPECT_EQ(run.out, plenty.out) << what;
          EXPECT_EQ(read_file(work / reader.output), expected) << what;
          continue;
        }
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_TRUE(says_out_of_memory(run.err)) << what;
        EXPECT_EQ(run.err.find("--help"), std::string::npos) << what;
        ++with_message;
      }
    }
    EXPECT_GT(with_message, static_cast<int>(allocations / stride));
    // No temporary file of the merge's output is left.
    for (const std::string& name : names_in(work)) {
      EXPECT_FALSE(name.starts_with(".merged")) << name;
    }
  }
}

}  // namespace
