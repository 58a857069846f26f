// SPDX-License-Identifier: Apache-2.0
// The built stplan-batch run as a user runs it, on folders that stplan-gen writes, against the
// planner's own runs of the same folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "records.h"
#include "run_helper.h"

using namespace stplan::internal;

namespace fs = std::filesystem;

namespace {

const char* const INPUTS[] = {"moves.txt", "velocities.txt", "obstacles.txt",
                              "collision_paths.txt"};

// The generated folders: the default scenario, random discs from sparse to dense (the densest
// blocks the goal), a small vehicle model and an empty road. Shared by the tests of one process.
class BatchRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<temp_dir>();
    const std::vector<std::pair<std::string, std::vector<std::string>>> scenarios = {
        {"default", {}},
        {"sparse", {"--random=30", "--seed=1"}},
        {"busy", {"--random=120", "--seed=2"}},
        {"dense", {"--random=1500", "--seed=3"}},
        {"few-moves", {"--random=60", "--seed=4", "--max-moves=6"}},
        {"empty", {"--empty-road"}},
        {"lanes", {"--vehicle=1,40,3", "--vehicle=2,90,-4", "--pedestrian=120,10,1"}},
    };
    for (const auto& [name, options] : scenarios) {
      std::vector<std::string> args = options;
      args.push_back((root_->path / name).string());
      const program_run run = run_program(STPLAN_GEN_BINARY, args);
      ASSERT_EQ(run.status, 0) << name << ": " << run.err;
      folders_.push_back((root_->path / name).string());
    }
  }
  static void TearDownTestSuite() { root_.reset(); }

  static std::unique_ptr<temp_dir> root_;
  static std::vector<std::string> folders_;
};

std::unique_ptr<temp_dir> BatchRun::root_;
std::vector<std::string> BatchRun::folders_;

program_run batch(std::vector<std::string> args) {
  return run_program(STPLAN_BATCH_BINARY, args);
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::vector<run_record_t> records_of(const std::string& text) {
  std::vector<run_record_t> records;
  std::string error;
  EXPECT_TRUE(read_records(text, records, error)) << error;
  return records;
}


// Copies a folder's four input files into a new folder copy.
void copy_inputs(const fs::path& folder, const fs::path& copy) {
  fs::create_directories(copy);
  for (const char* name : INPUTS) fs::copy_file(folder / name, copy / name);
}

// The planner's run of a folder in a mode, as a user makes it (stplan --collision=MODE FOLDER),
// on a copy of the folder that receives its final_path.txt.
stplan_run planner_run(const std::string& folder, collision_mode_t mode) {
  const temp_dir work;
  const fs::path copy = work.path / "data";
  copy_inputs(folder, copy);
  stplan_run run;
  static_cast<program_run&>(run) = run_program(
      STPLAN_BINARY, {std::string("--collision=") + collision_name(mode), copy.string()});
  if (fs::exists(copy / "final_path.txt")) run.final_path = read_file(copy / "final_path.txt");
  return run;
}

// The record's path as the planner prints it: goal first, in printed units.
std::string printed_path(const run_record_t& record, const std::vector<int>& velocities) {
  std::string text;
  for (auto node = record.path.rbegin(); node != record.path.rend(); ++node) {
    text += "Node: (x: " + std::to_string(node->x * 8) + ", y: " + std::to_string(node->y * 2) +
            ", t: " + std::to_string(node->t * 2) +
            ", v: " + std::to_string(velocities.at(node->v)) + ")\n<<\n";
  }
  return text;
}

std::vector<int> velocities_of(const std::string& folder) {
  std::istringstream in(read_file(fs::path(folder) / "velocities.txt"));
  std::vector<int> values;
  for (int value = 0; in >> value;) values.push_back(value);
  return values;
}

TEST_F(BatchRun, RecordsEqualThePlannersRuns) {
  // The batch writes its paths into copies, so that the planner's own files stay apart.
  const temp_dir work;
  std::vector<std::string> copies;
  for (const std::string& folder : folders_) {
    copies.push_back((work.path / fs::path(folder).filename()).string());
    copy_inputs(folder, copies.back());
  }
  const program_run run = batch(with({"--collision=both", "--write-paths"}, copies));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<run_record_t> records = records_of(run.out);
  ASSERT_EQ(records.size(), 2 * folders_.size());
  bool some_success = false, some_failure = false, some_unreached = false, some_collision = false;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const run_record_t& record = records[r];
    const std::size_t i = r / 2;
    const collision_mode_t mode = r % 2 == 0 ? collision_mode_t::probes : collision_mode_t::full;
    SCOPED_TRACE(folders_[i] + " " + collision_name(mode));
    EXPECT_EQ(record.position, i);
    EXPECT_EQ(record.folder, copies[i]);
    EXPECT_EQ(record.collision, mode);
    const stplan_run planned = planner_run(folders_[i], mode);
    EXPECT_EQ(record.exit_status, planned.status);
    EXPECT_TRUE(record.loaded);
    const bool success = planned.out.find("\nSuccess!\n") != std::string::npos;
    EXPECT_EQ(record.goal_state_reached, success);
    some_success |= success;
    some_failure |= !success;
    some_unreached |= record.path.empty();
    // The same path: the planner's file, the batch's file and the record's nodes.
    ASSERT_TRUE(planned.final_path.has_value());
    EXPECT_EQ(read_file(fs::path(copies[i]) /
                        ("final_path." + std::string(collision_name(mode)) + ".txt")),
              *planned.final_path);
    EXPECT_EQ(printed_path(record, velocities_of(folders_[i])), *planned.final_path);
    if (!record.path.empty()) {
      EXPECT_EQ(record.path.front().x, 1);
      EXPECT_EQ(record.path.front().t, 2);
      EXPECT_EQ(record.arrival_t, record.path.back().t);
      ASSERT_TRUE(record.path_collides.has_value());
      // The full test lets no swept point onto an obstacle; the probe test may.
      if (mode == collision_mode_t::full) {
        EXPECT_EQ(*record.path_collides, 0u);
      }
      some_collision |= *record.path_collides > 0;
    }
    EXPECT_GT(record.states_reached, 0u);
    EXPECT_GE(record.arrivals, record.states_reached);
  }
  EXPECT_TRUE(some_success && some_failure && some_unreached && some_collision);
}

TEST_F(BatchRun, SameBytesWithOneAndEightJobs) {
  // Each folder three times over, so that eight workers overtake one another.
  std::vector<std::string> folders;
  for (int round = 0; round < 3; ++round)
    folders.insert(folders.end(), folders_.begin(), folders_.end());
  for (const char* format : {"--format=jsonl", "--format=csv"}) {
    const program_run one =
        batch(with({"--jobs=1", "--collision=both", "--no-times", format}, folders));
    ASSERT_EQ(one.status, 0) << one.err;
    // Whatever the order the runs are started in, the records come in the folders' order.
    for (const char* order : {"--order=longest", "--order=folders"}) {
      const program_run eight =
          batch(with({"--jobs=8", "--collision=both", "--no-times", format, order}, folders));
      EXPECT_EQ(one.out, eight.out) << format << ' ' << order;
      EXPECT_EQ(eight.status, 0);
    }
    EXPECT_EQ(records_of(one.out).size(), 2 * folders.size());
  }
  // With the times, the records differ in their times alone.
  const program_run timed = batch(with({"--jobs=8", "--collision=both"}, folders));
  const program_run untimed = batch(with({"--jobs=1", "--collision=both", "--no-times"}, folders));
  std::vector<run_record_t> records = records_of(timed.out);
  std::string without_times;
  for (run_record_t& record : records) {
    EXPECT_TRUE(record.seconds.has_value());
    EXPECT_GT(record.seconds->run, 0);
    record.seconds.reset();
    without_times += record_json(record) + "\n";
  }
  EXPECT_EQ(without_times, untimed.out);
}

TEST_F(BatchRun, ShardsConcatenatedInPositionOrderEqualTheWhole) {
  // Ten folders, so that the shards differ in size (4, 3 and 3 folders).
  std::vector<std::string> folders = folders_;
  folders.insert(folders.end(), folders_.begin(), folders_.begin() + 3);
  const temp_dir work;
  write_file(work.path / "folders.txt", [&] {
    std::string list;
    for (const std::string& folder : folders) list += folder + "\n";
    return list;
  }());
  const std::vector<std::string> common{"--collision=both", "--no-times",
                                        "--folders=" + (work.path / "folders.txt").string()};
  const program_run whole = batch(common);
  ASSERT_EQ(whole.status, 0) << whole.err;
  for (int shard = 0; shard < 3; ++shard) {
    const std::string out = (work.path / ("shard-" + std::to_string(shard) + ".jsonl")).string();
    const program_run run =
        batch(with(common, {"--shard=" + std::to_string(shard) + "/3", "-o", out}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // A shard holds the folders at positions shard, shard + 3, ... in that order, both modes each.
    std::vector<uint32_t> positions;
    for (const run_record_t& record : records_of(read_file(out)))
      positions.push_back(record.position);
    std::vector<uint32_t> expected;
    for (std::size_t p = shard; p < folders.size(); p += 3) expected.insert(expected.end(), 2, p);
    EXPECT_EQ(positions, expected);
  }
  // Concatenated in position order: the shards' files one after the other, then the lines
  // sorted stably by their position (the first field), as the README does it.
  const program_run merged =
      run_program("/bin/sh", {"-c", "cd '" + work.path.string() +
                                        "' && cat shard-0.jsonl shard-1.jsonl shard-2.jsonl | "
                                        "sort -s -t: -k2,2n"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, whole.out);
  // The same list given as operands or on standard input.
  EXPECT_EQ(batch(with({"--collision=both", "--no-times"}, folders)).out, whole.out);
  const program_run from_stdin = run_program(
      "/bin/sh", {"-c", std::string(STPLAN_BATCH_BINARY) + " --collision=both --no-times " +
                            "--folders=- < '" + (work.path / "folders.txt").string() + "'"});
  EXPECT_EQ(from_stdin.out, whole.out);
  // The operands come first, then the lists; an operand after "--folders FILE" stays an operand.
  const program_run mixed =
      batch({"--no-times", "--folders", (work.path / "folders.txt").string(), folders_[4]});
  std::vector<std::string> order;
  for (const run_record_t& record : records_of(mixed.out)) order.push_back(record.folder);
  std::vector<std::string> expected{folders_[4]};
  expected.insert(expected.end(), folders.begin(), folders.end());
  EXPECT_EQ(order, expected);
}

TEST_F(BatchRun, FailedFoldersGiveErrorRecordsAndTheOthersStillRun) {
  const temp_dir work;
  auto folder_with = [&](const std::string& name, const std::map<std::string, std::string>& texts) {
    const fs::path folder = work.path / name;
    fs::create_directories(folder);
    for (const char* input : INPUTS) fs::copy_file(fs::path(folders_[0]) / input, folder / input);
    for (const auto& [file, text] : texts) {
      if (text.empty())
        fs::remove(folder / file);
      else
        write_file(folder / file, text);
    }
    return folder.string();
  };
  const std::vector<std::string> folders{
      folders_[1],
      folder_with("no-velocities", {{"velocities.txt", ""}}),
      folder_with("broken-moves", {{"moves.txt", "2;1;0;0;0\n1;x;0;0;0\n"}}),
      (work.path / "not-there").string(),
      folders_[2],
  };
  const program_run run = batch(with({"--jobs=3"}, folders));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  const std::vector<run_record_t> records = records_of(run.out);
  ASSERT_EQ(records.size(), folders.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(folders[i]);
    EXPECT_EQ(records[i].folder, folders[i]);
    const bool good = i == 0 || i == 4;
    EXPECT_EQ(records[i].loaded, good);
    EXPECT_EQ(records[i].exit_status, good ? 0 : 1);
    EXPECT_EQ(records[i].error.empty(), good) << records[i].error;
    if (!good) {
      EXPECT_TRUE(records[i].path.empty() && !records[i].arrival_t);
    }
  }
  // The reader's own message, naming the file as the run opened it: what the planner writes on
  // standard error for the folder.
  EXPECT_EQ(records[1].error, "Could not open " + folders[1] + "/velocities.txt !");
  EXPECT_EQ(records[3].error, "Could not open " + folders[3] + "/moves.txt !");
  // A reader that says only "BUG!" on standard output: the fault it stopped on, with its line.
  EXPECT_EQ(records[2].error,
            folders[2] + "/moves.txt:2: malformed move record: expected t;x;y;v_i;v_f");
  for (std::size_t i = 1; i <= 3; ++i) {
    const program_run planned = run_program(STPLAN_BINARY, {folders[i]});
    EXPECT_EQ(planned.status, 1);
    std::string message = planned.err;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (!message.empty()) {
      EXPECT_EQ(records[i].error, message);
    }
  }
  // The summary counts them; a run with every folder good exits 0.
  const program_run summary = batch(with({"--summary-only"}, folders));
  EXPECT_EQ(summary.status, 1);
  EXPECT_NE(summary.out.find("\nprobes        5       3    "), std::string::npos) << summary.out;
  EXPECT_EQ(batch({"--summary-only", folders[0]}).status, 0);
}

TEST_F(BatchRun, CsvQuotesAFolderNameWithAComma) {
  const temp_dir work;
  const fs::path odd = work.path / "lane 1, \"slow\" car";
  fs::create_directories(odd);
  for (const char* name : INPUTS) fs::copy_file(fs::path(folders_[0]) / name, odd / name);
  const program_run run = batch({"--format=csv", "--no-times", odd.string(), folders_[1]});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], csv_header(false) + ",batch,batch_folders");
  std::string quoted(1, '"');
  quoted += work.path.string() + "/lane 1, \"\"slow\"\" car\"";
  EXPECT_EQ(lines[1].substr(0, quoted.size() + 2), "0," + quoted);
  const std::string after = ",probes,0.0,\"[1,1,2,0]\",\"[20,2,0]\",20,0,true,,true,13,";
  EXPECT_EQ(lines[1].substr(quoted.size() + 2, after.size()), after);
  EXPECT_EQ(lines[2].substr(0, folders_[1].size() + 3), "1," + folders_[1] + ",");
  // The CSV reads back as the JSON records.
  const program_run json = batch({"--no-times", odd.string(), folders_[1]});
  std::string again;
  for (const run_record_t& record : records_of(run.out)) again += record_json(record) + "\n";
  EXPECT_EQ(again, json.out);
}

TEST_F(BatchRun, SummaryFollowsTheRecords) {
  const program_run run = batch(with({"--collision=both", "--summary", "--no-times"}, folders_));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 2 * folders_.size() + 4);
  EXPECT_EQ(lines[2 * folders_.size()], "");
  EXPECT_EQ(lines[2 * folders_.size() + 1].substr(0, 36), "collision  runs  failed  success  co");
  EXPECT_EQ(lines[2 * folders_.size() + 2].substr(0, 15), "probes        7");
  EXPECT_EQ(lines[2 * folders_.size() + 3].substr(0, 15), "full          7");
  // Without times the run-time columns are empty.
  EXPECT_NE(lines.back().find("-           -"), std::string::npos) << lines.back();
  const program_run alone = batch(with({"--summary-only"}, folders_));
  EXPECT_EQ(lines_of(alone.out).size(), 2u);
  EXPECT_EQ(alone.err, "");  // no progress bar off a terminal
}

TEST_F(BatchRun, WritesPathsOnlyWhenAsked) {
  const temp_dir work;
  const fs::path folder = work.path / "road";
  fs::create_directories(folder);
  for (const char* name : INPUTS) fs::copy_file(fs::path(folders_[0]) / name, folder / name);
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> inputs = files();
  EXPECT_EQ(batch({"--collision=both", folder.string()}).status, 0);
  EXPECT_EQ(files(), inputs);
  // One file per mode with both; the folder given twice is written once.
  EXPECT_EQ(
      batch({"--collision=both", "--write-paths", folder.string(), folder.string() + "/"}).status,
      0);
  std::vector<std::string> expected = inputs;
  expected.insert(expected.end(), {"final_path.full.txt", "final_path.probes.txt"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files(), expected);
  EXPECT_EQ(read_file(folder / "final_path.probes.txt"),
            *planner_run(folder.string(), collision_mode_t::probes).final_path);
  // A file that cannot be written: a message and exit 1 before any run.
  const program_run unwritable =
      batch({"-o", (work.path / "no" / "such.jsonl").string(), folder.string()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err.substr(0, 27), "stplan-batch: cannot write ");
}

// Folders of one vehicle model whose swept paths span several of the blocks in which the batch
// compares them, copied into folders with other obstacles, beside folders of their own and
// folders that differ from the shared ones by one byte late in the file.
TEST(BatchSharing, RecordsEqualRunsThatDoNotShareAndThePlannersOwn) {
  const temp_dir work;
  const fs::path model = work.path / "model";
  ASSERT_EQ(run_program(STPLAN_GEN_BINARY, {"--footprint=5", "--max-dt=4", model.string()}).status,
            0);
  const std::string swept = read_file(model / "collision_paths.txt");
  ASSERT_GT(swept.size(), 2u << 16);
  std::string late_digit = swept, late_letter = swept;
  const std::size_t late = swept.find_last_of("12345678");
  late_digit[late] = static_cast<char>(swept[late] + 1);
  late_letter[late] = 'x';
  struct folder_t {
    const char* name;
    std::vector<std::string> gen;     // stplan-gen's options for the obstacles, or the model
    std::string swept_paths;          // empty: the model's
  };
  const std::vector<folder_t> cases = {
      {"shared-1", {"--random=40", "--seed=1"}, {}},
      {"own-model", {"--random=40", "--seed=2", "--max-moves=9"}, {}},
      {"shared-2", {"--empty-road"}, {}},
      {"late-digit", {"--random=40", "--seed=3"}, late_digit},
      {"late-letter", {"--random=40", "--seed=4"}, late_letter},
      {"shared-3", {"--random=300", "--seed=5"}, {}},
  };
  std::vector<std::string> folders;
  for (const folder_t& c : cases) {
    const fs::path folder = work.path / c.name;
    std::vector<std::string> args = c.gen;
    args.push_back(folder.string());
    ASSERT_EQ(run_program(STPLAN_GEN_BINARY, args).status, 0);
    if (c.gen.size() == 2) {  // the model's files, with the folder's own obstacles
      for (const char* name : {"moves.txt", "velocities.txt", "collision_paths.txt"}) {
        write_file(folder / name, read_file(model / name));
      }
    }
    if (!c.swept_paths.empty()) write_file(folder / "collision_paths.txt", c.swept_paths);
    folders.push_back(folder.string());
  }
  const std::vector<std::string> common = {"--no-times", "--collision=both"};
  const program_run alone =
      batch(with(with(common, {"-j4", "--share-memory=0", "--order=folders"}), folders));
  ASSERT_EQ(alone.status, 1) << alone.err;  // the late letter fails
  // Each order, so that runs find their set being loaded by another worker and are put back.
  const std::vector<std::vector<std::string>> batches = {
      {"-j4", "--share-memory=512", "--order=folders"},
      {"-j4", "--share-memory=512", "--order=longest"},
      {"-j12", "--share-memory=512", "--order=longest"},
      {"-j4", "--share-memory=1", "--order=longest"},
  };
  for (const std::vector<std::string>& options : batches) {
    SCOPED_TRACE(options[0] + ' ' + options[1] + ' ' + options[2]);
    const program_run shared = batch(with(with(common, options), folders));
    EXPECT_EQ(shared.status, 1);
    EXPECT_EQ(shared.out, alone.out);
    EXPECT_EQ(shared.err, alone.err);
  }
  // Each record as the planner's own run of its folder (after the batches) says it.
  const std::vector<run_record_t> records = records_of(alone.out);
  ASSERT_EQ(records.size(), 2 * cases.size());
  for (const run_record_t& record : records) {
    SCOPED_TRACE(record.folder);
    const program_run planned = run_program(
        STPLAN_BINARY, {std::string("--collision=") + collision_name(record.collision),
                        record.folder});
    EXPECT_EQ(record.exit_status, planned.status);
    std::string err = planned.err;
    while (!err.empty() && err.back() == '\n') err.pop_back();
    EXPECT_EQ(record.error, err);
  }
  EXPECT_NE(records[8].error.find("collision_paths.txt"), std::string::npos) << records[8].error;
}

TEST(BatchCommandLine, HelpVersionAndBadCommandLines) {
  const program_run help = batch({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--shard"), std::string::npos);
  const program_run version = batch({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, 13), "stplan-batch ");
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--bogus", "x"},
      {"--jobs=0", "x"},
      {"--jobs=many", "x"},
      {"--collision=half", "x"},
      {"--format=xml", "x"},
      {"--share-memory=-1", "x"},
      {"--share-memory=1048577", "x"},
      {"--order=random", "x"},
      {"--order=", "x"},
      {"--shard=3/3", "x"},
      {"--shard=1", "x"},
      {"--shard=-1/3", "x"},
      {"--folders=/nonexistent/list.txt"},
      {""},
  };
  for (const std::vector<std::string>& args : bad) {
    const program_run run = batch(args);
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, 14), "stplan-batch: ");
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
  }
}

}  // namespace
