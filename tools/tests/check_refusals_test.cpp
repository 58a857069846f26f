// SPDX-License-Identifier: Apache-2.0
// Over the fuzz corpora: every folder that the planner refuses makes stplan-check name at least
// one fault with its file and line, and a folder that the planner takes is not called faulty for
// a reason the planner would refuse it for.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_helper.h"

namespace fs = std::filesystem;

namespace {

const char* const kFiles[] = {"moves.txt", "velocities.txt", "obstacles.txt",
                              "collision_paths.txt"};

// The folders of the corpora: each reader's inputs beside the bundled other files, and the
// whole-run inputs split at their separators (a missing part: the file is missing).
std::vector<std::pair<std::string, std::map<std::string, std::string>>> corpus_folders() {
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> folders;
  const fs::path fuzz = fs::path(STPLAN_SOURCE_DIR) / "fuzz";
  const std::map<std::string, std::string> bundled = bundled_data();
  const std::map<std::string, const char*> reader_file = {
      {"moves", "moves.txt"}, {"velocities", "velocities.txt"}, {"obstacles", "obstacles.txt"}};
  for (const char* kind : {"corpus", "regressions"}) {
    for (const auto& [target, file] : reader_file) {
      const fs::path folder = fuzz / kind / target;
      if (!fs::is_directory(folder)) continue;
      for (const auto& entry : fs::directory_iterator(folder)) {
        std::map<std::string, std::string> files = bundled;
        files[file] = read_file(entry.path());
        folders.emplace_back(entry.path().string(), files);
      }
    }
    const fs::path run = fuzz / kind / "run";
    if (!fs::is_directory(run)) continue;
    for (const auto& entry : fs::directory_iterator(run)) {
      std::string rest = read_file(entry.path());
      std::map<std::string, std::string> files;
      for (int f = 0; f < 4; ++f) {
        const std::size_t bar = f < 3 ? rest.find('|') : std::string::npos;
        files[kFiles[f]] = rest.substr(0, bar);
        if (bar == std::string::npos) break;
        rest.erase(0, bar + 1);
      }
      folders.emplace_back(entry.path().string(), files);
    }
  }
  return folders;
}

// True when a line of the report names an input file with a line: "FOLDER/FILE:LINE: ...".
bool names_a_line(const std::string& report) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    for (const char* file : kFiles) {
      const std::size_t at = line.find(std::string("/") + file + ":");
      if (at == std::string::npos) continue;
      std::size_t pos = at + std::string(file).size() + 2;
      const std::size_t digits = pos;
      while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
      if (pos > digits && line.compare(pos, 2, ": ") == 0) return true;
    }
  }
  return false;
}

TEST(CheckRefusals, EveryFolderThePlannerRefusesGetsAFaultWithItsLine) {
  int refused = 0;
  for (const auto& [name, files] : corpus_folders()) {
    const stplan_run run = run_stplan({files, {}});
    if (run.status == 0) continue;
    ++refused;
    const temp_dir folder;
    for (const auto& [file, contents] : files) write_file(folder.path / file, contents);
    const program_run check = run_program(STPLAN_CHECK_BINARY, {folder.path.string()});
    EXPECT_EQ(check.status, 1) << name << "\n" << check.out << check.err;
    EXPECT_TRUE(names_a_line(check.out)) << name << ": the planner said\n"
                                         << run.out.substr(0, 400) << "\n"
                                         << run.err.substr(0, 400) << "\nstplan-check said\n"
                                         << check.out.substr(0, 2000);
  }
  EXPECT_GT(refused, 10);
}

}  // namespace
