// SPDX-License-Identifier: Apache-2.0
// End-to-end: runs whose obstacle file paints nothing into the occupancy bitmap (an obstacle file
// with zero obstacles, and obstacles that lie wholly outside the map)
// still complete, with exit status 0 and the usual console blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_helper.h"

namespace {

const char* const kRule = "---------------------\n";

// The console up to and including "End of loop!" and its empty line.
std::string head_of(const std::string& out) {
  const std::string end_of_loop = "End of loop!\n\n";
  const std::size_t at = out.find(end_of_loop);
  return at == std::string::npos ? std::string() : out.substr(0, at + end_of_loop.size());
}

stplan_run run_with_obstacles(const std::string& obstacles) {
  auto files = bundled_data();
  files["obstacles.txt"] = obstacles;
  return run_stplan({files, {}});
}

// Checks a run that got to the end: status 0, nothing on standard error, the same lines as the
// bundled run up to the search's end, then a path of node line pairs ending at the start, the
// rule, the verdict and the interval; the file holds the same path lines.
void expect_complete_run(const stplan_run& run, const std::string& bundled_head) {
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string out = without_interval(run.out);
  EXPECT_NE(out, run.out) << "the last line must be the processor time";

  const std::string head = head_of(out);
  ASSERT_FALSE(head.empty()) << out;
  EXPECT_EQ(head, bundled_head);
  EXPECT_NE(head.find("Successful load of collision paths!\n"), std::string::npos);
  EXPECT_NE(head.find(std::string(kConstantAndSizeLines) + "End of loop!\n\n"), std::string::npos);

  const std::size_t rule = out.find(kRule, head.size());
  ASSERT_NE(rule, std::string::npos) << out;
  const std::string path = out.substr(head.size(), rule - head.size());
  EXPECT_EQ(out.substr(rule), std::string(kRule) + "Success!\n");

  // Two lines per node, the goal position first, the start last.
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < path.size();) {
    const std::size_t eol = path.find('\n', pos);
    ASSERT_NE(eol, std::string::npos) << path;
    lines.push_back(path.substr(pos, eol - pos));
    pos = eol + 1;
  }
  ASSERT_GE(lines.size(), 2u);
  ASSERT_EQ(lines.size() % 2, 0u) << path;
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    EXPECT_EQ(lines[i].rfind("Node: (x: ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[i + 1], "<<");
  }
  EXPECT_EQ(lines[lines.size() - 2], "Node: (x: 8, y: 2, t: 4, v: 2)");
  EXPECT_EQ(path.rfind("Node: (x: 160, y: 4, t: ", 0), 0u) << path;  // goal position x 20, y 2
  ASSERT_TRUE(run.final_path.has_value());
  EXPECT_EQ(*run.final_path, path);
}

class ObstaclesRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const stplan_run bundled = run_stplan({bundled_data(), {}});
    ASSERT_EQ(bundled.status, 0);
    bundled_head_ = head_of(bundled.out);
    zero_ = run_with_obstacles("N:0\n");
  }
  static std::string bundled_head_;
  static stplan_run zero_;
};

std::string ObstaclesRun::bundled_head_;
stplan_run ObstaclesRun::zero_;

TEST_F(ObstaclesRun, ZeroObstaclesCompletes) {
  ASSERT_FALSE(bundled_head_.empty());
  expect_complete_run(zero_, bundled_head_);
}

TEST_F(ObstaclesRun, ZeroObstaclesIsNotTheBundledPath) {
  // The bundled obstacles bend the bundled path; with none the earliest arrival takes another
  // path, so the search did run on an empty bitmap.
  const stplan_run bundled = run_stplan({bundled_data(), {}});
  ASSERT_TRUE(bundled.final_path.has_value());
  ASSERT_TRUE(zero_.final_path.has_value());
  EXPECT_NE(*bundled.final_path, *zero_.final_path);
}

TEST_F(ObstaclesRun, ZeroCountWrittenOtherWays) {
  for (const char* obstacles : {"N:0", "", "N:0\n\n", "N:0\n1000;50;10\n"}) {
    SCOPED_TRACE(testing::Message() << "obstacles.txt: \"" << obstacles << "\"");
    const stplan_run run = run_with_obstacles(obstacles);
    expect_complete_run(run, bundled_head_);
    EXPECT_EQ(without_interval(run.out), without_interval(zero_.out));
    EXPECT_EQ(run.final_path, zero_.final_path);
  }
}

TEST_F(ObstaclesRun, ObstaclesWhollyOutsideTheMapPaintNothing) {
  const stplan_run run = run_with_obstacles(
      "N:6\n"
      "2147483647;50;10\n"
      "-2147483648;-2147483648;-2147483648\n"
      "1000;50;241\n"
      "1000;50;-2147483648\n"
      "0;0;-21474\n"
      "1000;2147483647;2147483647\n");
  expect_complete_run(run, bundled_head_);
  EXPECT_EQ(without_interval(run.out), without_interval(zero_.out));
  EXPECT_EQ(run.final_path, zero_.final_path);
}

}  // namespace
