// SPDX-License-Identifier: Apache-2.0
// The run and the readers on contents held in memory: the same results as from files, inputs
// that could not be opened, and an obstacle count far beyond the lines of its file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "driver/pipeline.h"
#include "input/load_scripts.h"
#include "run_helper.h"
#include "support/memory_stream.h"

using namespace stplan::core;

namespace {

// Counts the bytes written to it, and the writes that hold anything but "BUG" repeated.
struct counting_stream {
  long long bytes = 0;
  long long stray = 0;
  FILE* file = nullptr;
  counting_stream() {
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
      auto* self = static_cast<counting_stream*>(cookie);
      static const std::string bugs = [] {
        std::string text;
        for (int i = 0; i < 8192; ++i) text += "BUG";
        return text;
      }();
      for (std::size_t done = 0; done < size;) {
        const std::size_t phase = static_cast<std::size_t>(self->bytes % 3);
        const std::size_t now = std::min(size - done, bugs.size() - 3);
        self->stray += std::memcmp(data + done, bugs.data() + phase, now) != 0;
        self->bytes += static_cast<long long>(now);
        done += now;
      }
      return static_cast<ssize_t>(size);
    };
    file = fopencookie(this, "w", io);
  }
  ~counting_stream() { std::fclose(file); }
};

struct run_result {
  int status;
  std::string out;
  std::string err;
};

run_result run_texts(const planner_inputs_t& inputs) {
  memory_stream_t out, err;
  const int status = run_planner_texts(inputs, nullptr, out.file, err.file);
  return {status, without_interval(out.text()), err.text()};
}

TEST(InputTexts, BundledDataInMemoryGivesTheRunFromFiles) {
  const auto data = bundled_data();
  const planner_inputs_t inputs{
      .moves = {"../Data/moves.txt", data.at("moves.txt")},
      .velocities = {"../Data/velocities.txt", data.at("velocities.txt")},
      .obstacles = {"../Data/obstacles.txt", data.at("obstacles.txt")},
      .swept_paths = {"../Data/collision_paths.txt", data.at("collision_paths.txt")},
  };
  const run_result in_memory = run_texts(inputs);
  const stplan_run from_files = run_stplan({.files = data, .folders = {}});
  EXPECT_EQ(in_memory.status, from_files.status);
  EXPECT_EQ(in_memory.out, without_interval(from_files.out));
  EXPECT_EQ(in_memory.err, from_files.err);
  // No state is left behind: a second run prints the same.
  const run_result again = run_texts(inputs);
  EXPECT_EQ(again.out, in_memory.out);
  EXPECT_EQ(again.err, in_memory.err);
}

// An input without contents reads as a file that could not be opened, as in a run from files.
TEST(InputTexts, InputsWithoutContentsAreFilesThatCouldNotBeOpened) {
  const auto data = bundled_data();
  const char* const names[4] = {"moves.txt", "velocities.txt", "obstacles.txt",
                                "collision_paths.txt"};
  for (int missing = 0; missing < 4; ++missing) {
    const std::string paths[4] = {
        std::string("../Data/") + names[0], std::string("../Data/") + names[1],
        std::string("../Data/") + names[2], std::string("../Data/") + names[3]};
    input_text_t files[4];
    for (int f = 0; f < 4; ++f) files[f] = {paths[f].c_str(), data.at(names[f])};
    files[missing].contents = std::nullopt;
    const run_result in_memory = run_texts({files[0], files[1], files[2], files[3]});

    auto without_one = data;
    without_one.erase(names[missing]);
    const stplan_run from_files = run_stplan({.files = without_one, .folders = {}});
    EXPECT_EQ(in_memory.status, 1) << names[missing];
    EXPECT_EQ(in_memory.status, from_files.status) << names[missing];
    EXPECT_EQ(in_memory.out, from_files.out) << names[missing];
    EXPECT_EQ(in_memory.err, from_files.err) << names[missing];
  }
}

// The missing obstacles of a count far beyond the file's lines are all at (0, 0, 0): each still
// writes its "BUG", but the table holds the disc once instead of 3 entries per counted obstacle.
TEST(InputTexts, ObstacleCountFarBeyondTheLinesKeepsTheTableSmall) {
  counting_stream err;
  std::vector<int32_t> obstacles;
  ASSERT_TRUE(
      loads_obstacles_text("o.txt", "N:700000000\n400;20;40\n", obstacles, stdout, err.file));
  std::fflush(err.file);
  EXPECT_EQ(obstacles, (std::vector<int32_t>{400, 20, 40, 0, 0, 0}));
  EXPECT_EQ(err.bytes, 3LL * 699999999);
  EXPECT_EQ(err.stray, 0);
}

TEST(InputTexts, ObstacleTailAfterAStuckLineIsStoredOnce) {
  memory_stream_t err;
  std::vector<int32_t> obstacles;
  // The blank before the semicolon stops the second read after its x; the third consumes the
  // blank and fails at the semicolon, where every later read fails without moving.
  ASSERT_TRUE(loads_obstacles_text("o.txt", "N:5\n400;20;40\n7 ;8;9\n1;2;3\n", obstacles, stdout,
                                   err.file));
  EXPECT_EQ(obstacles, (std::vector<int32_t>{400, 20, 40, 7, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(err.text(), "BUGBUGBUGBUG");
}

}  // namespace
