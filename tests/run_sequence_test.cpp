// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "run_helper.h"

namespace {

// Runs the built planner on the bundled data and compares its console output, error stream, exit
// status and saved path exactly. One test takes the complete data through to the goal; the other
// removes an input and expects the run to stop at once.
TEST(RunSequence, BundledDataPlansToTheGoal) {
  const stplan_run run = run_stplan({bundled_data(), {}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string out = without_interval(run.out);
  // without_interval returns its input unchanged when the line doesn't fit, so a difference proves
  // it was there.
  EXPECT_NE(out, run.out) << "the last line must be the processor time";
  // "Success!\n" has 9 characters, so this holds when the verdict ends the output.
  EXPECT_EQ(out.rfind("Success!\n"), out.size() - 9);
  ASSERT_TRUE(run.final_path.has_value());
  EXPECT_NE(out.find("---------------------\n"
                     "Success!\n"),
            std::string::npos);

  // The bundled scenario's path: up to speed in lane 1, into lane 2 behind the slower car, and
  // down to class 0 at the goal position.
  const std::string path =
      "Node: (x: 160, y: 4, t: 26, v: 2)\n<<\n"
      "Node: (x: 152, y: 4, t: 24, v: 4)\n<<\n"
      "Node: (x: 128, y: 4, t: 20, v: 6)\n<<\n"
      "Node: (x: 96, y: 2, t: 16, v: 8)\n<<\n"
      "Node: (x: 56, y: 2, t: 12, v: 10)\n<<\n"
      "Node: (x: 40, y: 2, t: 10, v: 8)\n<<\n"
      "Node: (x: 24, y: 2, t: 8, v: 6)\n<<\n"
      "Node: (x: 16, y: 2, t: 6, v: 4)\n<<\n"
      "Node: (x: 8, y: 2, t: 4, v: 2)\n<<\n";
  EXPECT_EQ(out, swept_path_lines({18, 27, 27, 27, 18}) + "Successful load of collision paths!\n" +
                     kConstantAndSizeLines + "End of loop!\n\n" + path +
                     "---------------------\nSuccess!\n");
  EXPECT_EQ(run.final_path, path);
}

TEST(RunSequence, MissingMovesFileStopsBeforeAnyOtherOutput) {
  auto files = bundled_data();
  // An erased entry is never written, so the file is truly absent, not empty.
  files.erase("moves.txt");
  const stplan_run run = run_stplan({files, {}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "DATA BADLY LOADED");
  EXPECT_EQ(run.err, "Could not open ../Data/moves.txt !\n");
  EXPECT_FALSE(run.final_path.has_value());
}

}  // namespace
