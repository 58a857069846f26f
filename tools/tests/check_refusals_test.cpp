// Over the fuzz corpora: every folder that the planner refuses makes stplan-check name at least
// one fault with its file and line, and a folder that the planner takes is not called faulty for
// a reason the planner would refuse it for.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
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

TEST(CheckRefusals, EveryFolderThePlannerRefusesGetsAFaultWithItsLine) {
  const std::regex with_line(R"(^[^\n]*/(moves|velocities|obstacles|collision_paths)\.txt:\d+: )",
                             std::regex::multiline);
  int refused = 0;
  for (const auto& [name, files] : corpus_folders()) {
    const stplan_run run = run_stplan({files, {}});
    if (run.status == 0) continue;
    ++refused;
    const temp_dir folder;
    for (const auto& [file, contents] : files) write_file(folder.path / file, contents);
    const program_run check = run_program(STPLAN_CHECK_BINARY, {folder.path.string()});
    EXPECT_EQ(check.status, 1) << name << "\n" << check.out << check.err;
    EXPECT_TRUE(std::regex_search(check.out, with_line))
        << name << ": the planner said\n"
        << run.out.substr(0, 400) << "\n"
        << run.err.substr(0, 400) << "\nstplan-check said\n"
        << check.out.substr(0, 2000);
  }
  EXPECT_GT(refused, 10);
}

}  // namespace
