#include <gtest/gtest.h>

#include "run_helper.h"

namespace {

TEST(RunSequence, BundledDataPlansToTheGoal) {
  const stplan_run run = run_stplan({bundled_data(), {}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string out = without_interval(run.out);
  EXPECT_NE(out, run.out) << "the last line must be the processor time";
  EXPECT_EQ(out.rfind("Success!\n"), out.size() - 9);
  ASSERT_TRUE(run.final_path.has_value());
  EXPECT_NE(out.find("---------------------\n" "Success!\n"), std::string::npos);
}

TEST(RunSequence, MissingMovesFileStopsBeforeAnyOtherOutput) {
  auto files = bundled_data();
  files.erase("moves.txt");
  const stplan_run run = run_stplan({files, {}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "DATA BADLY LOADED");
  EXPECT_EQ(run.err, "Could not open ../Data/moves.txt !\n");
  EXPECT_FALSE(run.final_path.has_value());
}

}  // namespace
