// SPDX-License-Identifier: Apache-2.0
// The batch past one machine and past a stop, run as a user runs it: shards joined by
// `stplan-batch merge`, shards taken from a Slurm job array's environment, batches stopped by a
// signal, and the readers of result files and folder lists on files that are not what they
// should be. Every run has a time limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "records.h"
#include "run_helper.h"
#include "timed_process.h"

namespace fs = std::filesystem;

namespace {

// Adds to a plain command_of command the signal to send and the moment to send it, in seconds from
// the start; run_timed does the sending, so callers read the outcome from its result as with an
// unstopped run.
timed_command_t stopped(std::vector<std::string> args, int signal_number, double moment) {
  timed_command_t command = command_of(std::move(args));
  command.stop_signal = signal_number;
  command.stop_after = moment;
  return command;
}

// Ten generated folders (the last three again under other names), shared by the tests.
class ScaleOut : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The generated folders are costly enough to
  // share, so tests must leave them as they are: one that writes into scene folders or needs other
  // names works on copies. A failed ASSERT here returns early, with folders_ holding what was made
  // so far.
  static void SetUpTestSuite() {
    root_ = std::make_unique<temp_dir>();
    for (int seed = 1; seed <= 10; ++seed) {
      const std::string folder = (root_->path / ("scene-" + std::to_string(seed))).string();
      // The disc count grows with the seed: 37 for seed 1, 74 for seed 2, up to 370 for seed 10.
      // All stay below 400, so the remainder leaves them unchanged.
      const timed_result gen =
          run_timed(STPLAN_GEN_BINARY, command_of({"--random=" + std::to_string(seed * 37 % 400),
                                                "--seed=" + std::to_string(seed), folder}));
      ASSERT_EQ(gen.status, 0) << gen.err;
      folders_.push_back(folder);
    }
    // One folder to a line, in the order of folders_. That order gives the records their positions
    // 0 to 9, and the line break after the last folder matters to the test that cuts the list
    // short.
    list_ = root_->path / "folders.txt";
    std::string text;
    for (const std::string& folder : folders_) text += folder + "\n";
    write_file(list_, text);
  }
  // Drops the temporary folder at the end of the suite, not at the program's exit. folders_ and
  // list_ keep their paths, which are of no use from then on.
  static void TearDownTestSuite() { root_.reset(); }

  // Held by pointer so that the folder is made in SetUpTestSuite and not while the program's
  // static objects are being built.
  static std::unique_ptr<temp_dir> root_;
  static std::vector<std::string> folders_;
  static fs::path list_;
};

std::unique_ptr<temp_dir> ScaleOut::root_;
std::vector<std::string> ScaleOut::folders_;
fs::path ScaleOut::list_;

// Runs stplan-batch to its end and hands back status, output and messages unchecked, since many
// callers expect a failure. With cwd set, relative file names in args and in the expected messages
// are those of that folder.
timed_result batch(std::vector<std::string> args, const fs::path& cwd = {},
                   std::map<std::string, std::string> env = {}) {
  return run_timed(STPLAN_BATCH_BINARY, command_of(std::move(args), cwd, std::move(env)));
}



// For each case, runs the batch whole and in shards, merges the shards' files and compares the
// texts. --no-times is needed for this: measured times would differ from run to run and no
// comparison of bytes could hold.
TEST_F(ScaleOut, MergedShardsAreTheWholeBatchByteForByte) {
  const struct {
    const char* format;
    const char* collision;
    int shards;
  } cases[] = {{"jsonl", "both", 3},
               {"csv", "both", 4},
               {"jsonl", "full", 1},
               {"csv", "probes", 12}};  // 12 shards of 10 folders: two shards hold none
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.collision + " " + std::to_string(c.shards));
    const temp_dir work;
    const std::vector<std::string> common{"--no-times", std::string("--format=") + c.format,
                                          std::string("--collision=") + c.collision,
                                          "--folders=" + list_.string()};
    // The summary is asked of the whole run and of the merge but not of the shards, whose files
    // must hold records alone; hence a copy of common here.
    std::vector<std::string> whole_args = common;
    whole_args.push_back("--summary");
    const timed_result whole = batch(whole_args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    // The shards' files named in reverse order: merge orders the records, not the files.
    std::vector<std::string> merge_args{"merge", "--summary"};
    // Counts down, so three shards are given to merge as shard-2, shard-1, shard-0. The loop needs
    // a signed shard to end after 0.
    for (int shard = c.shards - 1; shard >= 0; --shard) {
      const std::string out = (work.path / ("shard-" + std::to_string(shard))).string();
      std::vector<std::string> args = common;
      args.insert(args.end(),
                  {"--jobs=2", "--shard=" + std::to_string(shard) + "/" + std::to_string(c.shards),
                   "-o", out});
      const timed_result run = batch(args);
      ASSERT_EQ(run.status, 0) << run.err;
      merge_args.push_back(out);
    }
    const timed_result merged = batch(merge_args);
    ASSERT_EQ(merged.status, 0) << merged.err;
    // With 12 shards of 10 folders, two of the files hold no folder's records; merge must take
    // them without a word.
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(merged.out, whole.out);
    // Into a file: the records alone, then the summary on standard output.
    merge_args.insert(merge_args.begin() + 1, {"-o", (work.path / "merged").string()});
    // The option was inserted right after the word merge, which has to stay the first argument;
    // --summary and the files follow as before.
    const timed_result to_file = batch(merge_args);
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    const std::string records = read_file(work.path / "merged");
    // On standard output a blank line parts the records from the summary. With -o that line goes
    // to neither place, so it is put back here to make up the whole text again.
    EXPECT_EQ(records + "\n" + to_file.out, whole.out);
  }
}

TEST_F(ScaleOut, MergeRefusesWhatIsNotOneWholeBatch) {
  const temp_dir work;
  // Writes one shard's file into work under a bare name, so the messages can be compared without
  // the path of the temporary folder. It fixes --no-times and the full list; the two variants that
  // differ in just these are run by hand below.
  auto shard = [&](const std::string& name, std::vector<std::string> args) {
    args.insert(args.end(), {"--no-times", "--folders=" + list_.string(), "-o", name});
    const timed_result run = batch(args, work.path);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
  };
  // Ten folders dealt out by position modulo 4: s0 holds 0, 4, 8; s1 holds 1, 5, 9; s2 holds 2, 6;
  // s3 holds 3, 7. In both modes that makes six records in s1.
  for (int i = 0; i < 4; ++i) {
    shard("s" + std::to_string(i), {"--collision=both", "--shard=" + std::to_string(i) + "/4"});
  }
  // Each of these covers the same positions as s1 and differs from it in one setting, so a refusal
  // can come from that setting alone and not from a gap or a repeated position.
  shard("csv1", {"--collision=both", "--shard=1/4", "--format=csv"});
  shard("full1", {"--collision=full", "--shard=1/4"});
  shard("margin1", {"--collision=both", "--margin=1", "--shard=1/4"});
  shard("goal1", {"--collision=both", "--goal-time=22", "--shard=1/4"});
  const std::string s1 = read_file(work.path / "s1");
  // Another list: the same folders but the last.
  const std::string list = read_file(list_);
  // The search for a line break starts one byte before the final one, so it finds the end of the
  // last line but one. For "a\nb\nc\n" (6 bytes) it starts at 4, finds 3, and the first 4 bytes
  // "a\nb\n" are kept.
  write_file(work.path / "short.txt", list.substr(0, list.rfind('\n', list.size() - 2) + 1));
  {
    const timed_result run = batch(
        {"--no-times", "--collision=both", "--shard=1/4", "--folders=short.txt", "-o", "other1"},
        work.path);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  // Run without --no-times, which the helper above always adds.
  const timed_result timed =
      batch({"--collision=both", "--shard=1/4", "--folders=" + list_.string(), "-o", "timed1"},
            work.path);
  ASSERT_EQ(timed.status, 0) << timed.err;
  // Twenty bytes less take the final line break and the end of the sixth record, so the error is
  // expected at cut1:6.
  write_file(work.path / "cut1", s1.substr(0, s1.size() - 20));
  // The first record alone, with its line break, from which the fields batch and batch_folders are
  // then cut out.
  std::string unnamed = s1.substr(0, s1.find('\n') + 1);
  // The colon in the search text keeps it from matching batch_folders. The leading comma is erased
  // with the field, so the rest is still well-formed JSON. Were the field absent, erase would
  // throw instead of leaving the record as it was.
  const std::size_t batch_at = unnamed.find(",\"batch\":");
  unnamed.erase(batch_at, unnamed.find(",\"batch_folders\"") - batch_at);
  // Looked up only now, because the first erase has moved everything behind it. The closing brace
  // that ends this cut is kept.
  const std::size_t folders_at = unnamed.find(",\"batch_folders\"");
  unnamed.erase(folders_at, unnamed.find('}', folders_at) - folders_at);
  write_file(work.path / "unnamed1", unnamed);
  write_file(work.path / "empty", "");
  fs::create_directory(work.path / "folder");

  // Three positions of s1 in two modes give the 6 records, out of the 20 that ten folders make.
  // The list runs by position, then probes before full.
  const std::string missing_1 =
      "stplan-batch merge: 6 records of the batch of 10 folders are missing: positions 1 "
      "(probes), 1 (full), 5 (probes), 5 (full), 9 (probes), 9 (full)\n";
  const struct {
    std::vector<std::string> files;
    std::string err;  // the whole message; or its start when it ends in "..."
  } cases[] = {
      {{"s0", "s2", "s3"}, missing_1},
      {{"s0", "s2", "s3", "empty"}, missing_1},
      {{"s0", "s1", "s2", "s3", "s2"},
       "stplan-batch merge: position 2 (probes) is given twice: s2:1 and s2:1\n"},
      {{"s0", "s1", "s2", "s3", "cut1"}, "stplan-batch merge: cut1:6: ..."},
      {{"s0", "other1", "s2", "s3"},
       "stplan-batch merge: other1:1 and s0:1 are records of different batches (batch ..."},
      {{"s0", "full1", "s2", "s3"},
       "stplan-batch merge: full1:1 and s0:1 are records of different batches (batch ..."},
      {{"s0", "margin1", "s2", "s3"},
       "stplan-batch merge: margin1:1 and s0:1 are records of different batches (batch ..."},
      {{"s0", "goal1", "s2", "s3"},
       "stplan-batch merge: goal1:1 and s0:1 are records of different batches (batch ..."},
      {{"s0", "timed1", "s2", "s3"},
       "stplan-batch merge: timed1:1 and s0:1 are records of different batches (one with its "
       "times, one without)\n"},
      {{"s0", "csv1", "s2", "s3"},
       "stplan-batch merge: csv1 is CSV and the files before it JSON Lines: merge files of one "
       "format\n"},
      {{"unnamed1", "s0"},
       "stplan-batch merge: unnamed1:1: the record does not name its batch (no field batch)\n"},
      {{"empty"}, "stplan-batch merge: no records in empty\n"},
      {{"s0", "gone"}, "stplan-batch merge: cannot read gone: No such file or directory\n"},
      {{"s0", "folder"},
       "stplan-batch merge: folder: neither a regular file nor a pipe (a folder)\n"},
      {{"s0", "/dev/zero"},
       "stplan-batch merge: /dev/zero: neither a regular file nor a pipe (a character "
       "device)\n"},
  };
  // All cases share the output name out, so a file left behind by one would also show up in the
  // ones after it.
  for (const auto& c : cases) {
    std::vector<std::string> args{"merge", "-o", "out"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    const timed_result run = batch(args, work.path);
    SCOPED_TRACE(args.back());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    if (c.err.ends_with("...")) {
      // Compares the text before the dots. As the rest of the message is left open, the next check
      // at least holds it to a single line.
      EXPECT_EQ(run.err.substr(0, c.err.size() - 3), c.err.substr(0, c.err.size() - 3)) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
    EXPECT_FALSE(fs::exists(work.path / "out"));
  }
  // The command line.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"merge"}, {"merge", "--bogus", "s0"}, {"merge", ""}}) {
    // Faults of the command line end with status 2, faults of the files with status 1. An empty
    // file name counts among the former.
    const timed_result run = batch(args, work.path);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.substr(0, 20), "stplan-batch merge: ");
  }
  const timed_result help = batch({"merge", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, 40), "Usage: stplan-batch merge [OPTION]... FI");
}

// Checks --shard=slurm against the explicit shard it should stand for, by comparing whole outputs,
// and then the message for each environment that gives no valid shard.
TEST_F(ScaleOut, SlurmArrayTaskGivesTheShard) {
  // All four variables are given, if empty, so that the values of a job array in which the tests
  // themselves may be running do not decide the result.
  const std::map<std::string, std::string> no_slurm{{"SLURM_ARRAY_TASK_ID", ""},
                                                    {"SLURM_ARRAY_TASK_COUNT", ""},
                                                    {"SLURM_ARRAY_TASK_MIN", ""},
                                                    {"SLURM_ARRAY_TASK_MAX", ""}};
  // Lays the case's variables over the empty ones. The copy keeps no_slurm as it is for the next
  // case and for the runs with an explicit shard.
  auto env = [&](std::map<std::string, std::string> set) {
    std::map<std::string, std::string> all = no_slurm;
    for (const auto& [name, value] : set) all[name] = value;
    return all;
  };
  const std::vector<std::string> common{"--no-times", "--folders=" + list_.string()};
  // The shard is the task's number less the smallest, the count either given or worked out from
  // the range. Task 5 of 4 to 7 is shard 5 - 4 = 1 of 7 - 4 + 1 = 4; task 3 of 1 to 4 is shard 2
  // of 4. Without a smallest number the tasks count from 0.
  const struct {
    std::map<std::string, std::string> env;
    const char* shard;
  } good[] = {
      {{{"SLURM_ARRAY_TASK_ID", "2"},
        {"SLURM_ARRAY_TASK_COUNT", "4"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_MAX", "3"}},
       "2/4"},
      {{{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_MIN", "4"}, {"SLURM_ARRAY_TASK_MAX", "7"}},
       "1/4"},
      {{{"SLURM_ARRAY_TASK_ID", "3"},
        {"SLURM_ARRAY_TASK_COUNT", "4"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_MAX", "4"}},
       "2/4"},
      {{{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "1"}}, "0/1"},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.shard);
    std::vector<std::string> args = common;
    args.push_back(std::string("--shard=") + c.shard);
    const timed_result expected = batch(args, {}, no_slurm);
    ASSERT_EQ(expected.status, 0) << expected.err;
    // Replaces the explicit shard, the last argument, so the two runs differ in nothing else.
    args.back() = "--shard=slurm";
    const timed_result run = batch(args, {}, env(c.env));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected.out);
  }
  // An array of tasks 0, 2, 4, 6 has a count of 4 but a range of 7 numbers, so task 4 cannot be
  // turned into a shard by subtraction. With a count of 4 and no range, the valid tasks are 0 to
  // 3, which shuts out 9.
  const struct {
    std::map<std::string, std::string> env;
    const char* message;
  } bad[] = {
      {{}, "not a task of a Slurm job array (no SLURM_ARRAY_TASK_ID)"},
      {{{"SLURM_ARRAY_TASK_ID", "1"}}, "neither SLURM_ARRAY_TASK_COUNT nor the task range is set"},
      {{{"SLURM_ARRAY_TASK_ID", "x1"}, {"SLURM_ARRAY_TASK_COUNT", "2"}},
       "SLURM_ARRAY_TASK_ID is no number"},
      {{{"SLURM_ARRAY_TASK_ID", "4"},
        {"SLURM_ARRAY_TASK_COUNT", "4"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_MAX", "6"}},
       "the array's tasks 0-6 are not a range without gaps"},
      {{{"SLURM_ARRAY_TASK_ID", "9"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
       "task 9 is not one of 4 tasks from 0"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = common;
    args.push_back("--shard=slurm");
    const timed_result run = batch(args, {}, env(c.env));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("stplan-batch: --shard=slurm: ") + c.message +
                           "; try 'stplan-batch --help'\n");
  }
}

// Every line of text a whole record of a batch in both modes, in order, and the text ends with
// a line break (or is empty).
void expect_whole_lines(const std::string& text, const std::string& what) {
  // A run stopped before its first record has written nothing, which is a valid outcome.
  if (text.empty()) return;
  EXPECT_EQ(text.back(), '\n') << what;
  std::vector<run_record_t> records;
  std::string error;
  EXPECT_TRUE(read_records(text, records, error)) << what << ": " << error;
  // One record for each line of text, so no line was skipped in reading.
  EXPECT_EQ(records.size(), lines_of(text).size()) << what;
  // Both modes give two records to a folder: records 0 and 1 have position 0, records 2 and 3
  // position 1. Any gap or swap breaks this, so what a stopped batch leaves must be an unbroken
  // beginning of the whole.
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].position, i / 2) << what;
}

// Stops a long batch by four signals at three moments, once writing to a file and once to standard
// output. How far a run gets depends on the machine, so the checks accept each stage it may have
// reached: not begun, partly written or done.
TEST_F(ScaleOut, StoppedBatchLeavesWholeRecordsAndNoTemporaryFile) {
  // Forty rounds of copies of the ten folders, so that the batch runs for a while and writes
  // the paths into folders of its own.
  const temp_dir work;
  // --write-paths writes into the scene folders, so copies are used and the folders shared by the
  // suite stay unchanged.
  std::vector<fs::path> copies;
  std::string list;
  for (const std::string& folder : folders_) {
    copies.push_back(work.path / fs::path(folder).filename());
    fs::copy(folder, copies.back());
  }
  // 40 rounds of 10 folders make 400 entries and, in both modes, 800 records.
  for (int round = 0; round < 40; ++round) {
    for (const fs::path& copy : copies) list += copy.string() + "\n";
  }
  write_file(work.path / "long.txt", list);
  const std::vector<std::string> common{"--jobs=2", "--collision=both", "--no-times",
                                        "--write-paths",
                                        "--folders=" + (work.path / "long.txt").string()};
  // No temporary file of a path is left in a folder (but at SIGKILL, which nothing can catch).
  auto expect_no_temporary_path = [&](const std::string& what) {
    for (const fs::path& copy : copies) {
      for (const std::string& name : names_in(copy)) {
        EXPECT_FALSE(name.starts_with(".final_path")) << what << ": " << copy / name;
      }
    }
  };
  int cut_short = 0;
  // SIGKILL has to come last. It may leave temporary path files in the copies, which are not
  // renewed between runs, and these would fail the check after any other signal that followed.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    for (const double moment : {0.0, 0.05, 0.3}) {
      const std::string what =
          std::string(strsignal(signal_number)) + " at " + std::to_string(moment) + " s";
      SCOPED_TRACE(what);
      const fs::path out_folder = work.path / "out";
      // A fresh folder for each run, with an old result file in it, so that whatever else is found
      // there afterwards comes from this run.
      fs::remove_all(out_folder);
      fs::create_directory(out_folder);
      write_file(out_folder / "results.jsonl", "old\n");
      std::vector<std::string> args = common;
      args.insert(args.end(), {"-o", (out_folder / "results.jsonl").string()});
      const timed_result to_file =
          run_timed(STPLAN_BATCH_BINARY, stopped(args, signal_number, moment));
      const timed_result to_stdout =
          run_timed(STPLAN_BATCH_BINARY, stopped(common, signal_number, moment));
      EXPECT_FALSE(to_file.timed_out || to_stdout.timed_out);
      if (signal_number != SIGKILL) expect_no_temporary_path(what);
      // Holds for SIGKILL too: records must reach standard output as whole lines, since a killed
      // process gets no chance to finish one.
      expect_whole_lines(to_stdout.out, what + ", standard output");
      if (to_file.status == 0) {
        // Done before the signal came: the whole batch in place, and nothing else.
        EXPECT_EQ(names_in(out_folder), std::vector<std::string>{"results.jsonl"});
        expect_whole_lines(read_file(out_folder / "results.jsonl"), what);
        continue;
      }
      ++cut_short;
      // The process must end by the signal itself and not by an exit status of its own, so that a
      // shell or scheduler can see that it was stopped.
      EXPECT_EQ(to_file.signal, signal_number) << to_file.err;
      // The old file is left whole.
      EXPECT_EQ(read_file(out_folder / "results.jsonl"), "old\n");
      const std::vector<std::string> names = names_in(out_folder);
      if (signal_number == SIGKILL) {
        // Nothing can be done at SIGKILL: the temporary file stays, of whole lines.
        ASSERT_LE(names.size(), 2u);
        // The names are expected in sorted order, where the leading dot puts the temporary file
        // before results.jsonl. The prefix compared is the file's name between two dots, 15
        // characters; what follows it varies.
        if (names.size() == 2) {
          EXPECT_EQ(names[0].substr(0, 15), ".results.jsonl.");
          expect_whole_lines(read_file(out_folder / names[0]), what);
        }
        continue;
      }
      if (names.size() == 1) continue;  // stopped before the file was begun
      EXPECT_EQ(names, (std::vector<std::string>{"results.jsonl", "results.jsonl.interrupted"}));
      expect_whole_lines(read_file(out_folder / "results.jsonl.interrupted"), what);
      EXPECT_EQ(to_file.err, "stplan-batch: interrupted; the records written so far are in " +
                                 (out_folder / "results.jsonl").string() + ".interrupted\n");
    }
  }
  // Guards against a test that checks nothing because the runs finish too early: at least 7 of the
  // 12 runs into a file must have been stopped before their end.
  EXPECT_GT(cut_short, 6);
}

// Follows -o through three kinds of target: an ordinary file, a device that takes everything and a
// device that takes nothing.
TEST_F(ScaleOut, OutputFileIsReplacedWholeOrWrittenAsADevice) {
  const temp_dir work;
  write_file(work.path / "old.jsonl", "old\n");
  ::chmod((work.path / "old.jsonl").c_str(), 0640);
  const timed_result run = batch({"--no-times", "-o", "old.jsonl", folders_[0]}, work.path);
  ASSERT_EQ(run.status, 0) << run.err;
  // The folder holds the one file, so the temporary file was renamed or removed.
  EXPECT_EQ(names_in(work.path), std::vector<std::string>{"old.jsonl"});
  // The new file keeps the mode 0640 that the old one was given, although its contents were
  // replaced.
  EXPECT_EQ(fs::status(work.path / "old.jsonl").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const timed_result whole = batch({"--no-times", folders_[0]});
  EXPECT_EQ(read_file(work.path / "old.jsonl"), whole.out);
  // A device is written as it is, not replaced.
  const timed_result device = batch({"-o", "/dev/null", folders_[0]});
  EXPECT_EQ(device.status, 0) << device.err;
  // A rename over the device, possible for a privileged user, would have put an ordinary file in
  // its place.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // A full disk: the error, exit 1, and the old file left.
  const timed_result full = batch({"-o", "/dev/full", folders_[0]});
  // On Linux /dev/full answers writes with "no space left". The batch must notice this even though
  // its runs went well.
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "stplan-batch: cannot write /dev/full: No space left on device\n");
}

// Feeds --folders with lists that must be refused, naming the file and, where there is one, the
// line, and then with two unusual forms that must give the same output as the plain one.
TEST_F(ScaleOut, FolderListsAreBoundedAndExact) {
  const temp_dir work;
  // The NUL is added as a string of length 1, because one inside a literal would end the text
  // there and the byte would not reach the file.
  write_file(work.path / "nul.txt",
             folders_[0] + "\n" + folders_[1] + std::string(1, '\0') + "x\n");
  // The second line has 5000 bytes, over the limit of 4096.
  write_file(work.path / "long.txt", folders_[0] + "\n" + std::string(5000, 'a') + "\n");
  // Windows line ends with an empty line between the folders. The comparison below shows that the
  // carriage returns are dropped and that the empty line takes up no position.
  write_file(work.path / "crlf.txt", folders_[0] + "\r\n\r\n" + folders_[1] + "\r\n");
  fs::create_directory(work.path / "folder");
  const struct {
    const char* list;
    const char* err;
  } bad[] = {
      {"nul.txt", "stplan-batch: nul.txt:2: a folder name holds a NUL byte\n"},
      {"long.txt",
       "stplan-batch: --folders: long.txt:2: a line longer than 4096 bytes; try 'stplan-batch "
       "--help'\n"},
      {"folder",
       "stplan-batch: --folders: folder: neither a regular file nor a pipe (a folder); try "
       "'stplan-batch --help'\n"},
      {"/dev/zero",
       "stplan-batch: --folders: /dev/zero: neither a regular file nor a pipe (a character "
       "device); try 'stplan-batch --help'\n"},
  };
  for (const auto& c : bad) {
    const timed_result run = batch({std::string("--folders=") + c.list}, work.path);
    // /dev/zero has neither an end nor a line break, so a reader that did not refuse it at the
    // start could go on without limit.
    EXPECT_FALSE(run.timed_out) << c.list;
    EXPECT_EQ(run.status, 2) << c.list;
    EXPECT_EQ(run.out, "") << c.list;
    EXPECT_EQ(run.err, c.err) << c.list;
  }
  const timed_result crlf = batch({"--no-times", "--folders=crlf.txt"}, work.path);
  EXPECT_EQ(crlf.status, 0) << crlf.err;
  EXPECT_EQ(crlf.out, batch({"--no-times", folders_[0], folders_[1]}).out);
  // A pipe on standard input is read like a file.
  const timed_result piped =
      run_timed("/bin/sh", command_of({"-c", "cat '" + list_.string() + "' | '" + STPLAN_BATCH_BINARY +
                                              "' --no-times --folders=-"}));
  // The shell's status is that of the last command of the pipe, which is the batch.
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, batch({"--no-times", "--folders=" + list_.string()}).out);
}

// Spreadsheets may take a field that starts with =, +, - or @ as a formula. The CSV writer puts an
// apostrophe before such names, and reading must take it off again.
TEST_F(ScaleOut, CsvTextFieldsAreSafeForSpreadsheets) {
  const temp_dir work;
  std::vector<std::string> names;
  // The name that already starts with an apostrophe gets a second one. Otherwise a reader could
  // not tell it from a name that was given its apostrophe by the writer.
  for (const char* name : {"=SUM(A1)", "+1", "-2", "@cmd", "'quoted", "plain"}) {
    const fs::path folder = work.path / name;
    fs::copy(folders_[0], folder);
    names.push_back(folder.filename().string());
  }
  std::vector<std::string> args{"--no-times", "--format=csv"};
  // Bare names, run from within work: a full path would start with a slash and need no apostrophe.
  // The name -2 must also be taken as a folder and not as an option.
  args.insert(args.end(), names.begin(), names.end());
  const timed_result csv = batch(args, work.path);
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> lines = lines_of(csv.out);
  // The header and one record for each of the six names.
  ASSERT_EQ(lines.size(), 7u);
  const char* const written[] = {"'=SUM(A1)", "'+1", "'-2", "'@cmd", "''quoted", "plain"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The part before the mode is the position and the folder's name, for example 0,'=SUM(A1) for
    // the first; i + 1 steps over the header.
    EXPECT_EQ(lines[i + 1].substr(0, lines[i + 1].find(",probes,")),
              std::to_string(i) + "," + written[i]);
  }
  // Read back, the names are as given: the CSV's records are the JSON ones.
  args[1] = "--format=jsonl";
  const timed_result json = batch(args, work.path);
  std::vector<run_record_t> records;
  std::string error;
  ASSERT_TRUE(read_records(csv.out, records, error)) << error;
  std::string again;
  // Turning the records read from the CSV back into JSON Lines lets one comparison of text cover
  // all fields, not just the names.
  for (const run_record_t& record : records) again += record_json(record) + "\n";
  EXPECT_EQ(again, json.out);
}

// Writes result files with one fault each and reads them with stplan-plot --batch: a cut last line
// is left out with a notice, while any other fault ends the run with a message that names its
// line.
TEST_F(ScaleOut, PlotReadsAStoppedBatchAndRefusesBadFields) {
  const temp_dir work;
  // Times are kept here, since one of the faults below is put into the field run. Ten folders in
  // both modes give 20 lines.
  const timed_result whole = batch({"--collision=both", "--folders=" + list_.string()});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::vector<std::string> lines = lines_of(whole.out);
  auto plot = [&](const std::string& text) {
    write_file(work.path / "results.jsonl", text);
    // Removes the picture of the call before, so that a check for the file speaks of this run.
    fs::remove(work.path / "results.svg");
    return run_timed(STPLAN_PLOT_BINARY,
                     command_of({"--batch", "results.jsonl", "-o", "results.svg"}, work.path));
  };
  // The last line cut short, as a batch killed in a write might leave it: left out, said.
  const std::string cut = whole.out.substr(0, whole.out.size() - 30);
  const timed_result cut_run = plot(cut);
  EXPECT_EQ(cut_run.status, 0) << cut_run.err;
  EXPECT_EQ(cut_run.err.substr(0, 42), "stplan-plot: results.jsonl: line 20 is cut");
  EXPECT_EQ(cut_run.err.substr(cut_run.err.size() - 11), "; left out\n") << cut_run.err;
  EXPECT_TRUE(fs::exists(work.path / "results.svg"));
  EXPECT_NE(read_file(work.path / "results.svg").find(": 19 runs</text>"), std::string::npos);
  // A line cut in the middle of the file is an error.
  const std::string second = lines[1];
  // The same kind of cut, but with a line break and a whole record after it: this is damage and
  // not the trace of a stopped write, so no picture is made.
  const timed_result middle = plot(lines[0] + "\n" + second.substr(0, 50) + "\n" + lines[2] + "\n");
  EXPECT_EQ(middle.status, 1);
  EXPECT_EQ(middle.err.substr(0, 35), "stplan-plot: results.jsonl: line 2:");
  EXPECT_FALSE(fs::exists(work.path / "results.svg"));
  // Fields out of their range, not whole, not finite: an error naming the line and the field.
  // The record of line 2 with the value of a field (up to the next comma) replaced.
  auto with = [&](const std::string& field, const std::string& value) {
    std::string line = second;
    const std::size_t at = line.find("\"" + field + "\":");
    EXPECT_NE(at, std::string::npos) << field;
    // Steps over the name, its two quotes and the colon: 9 + 3 = 12 characters for arrival_t. The
    // value then ends before the next comma or brace.
    const std::size_t begin = at + field.size() + 3;
    return lines[0] + "\n" + line.replace(begin, line.find_first_of(",}", begin) - begin, value) +
           "\n";
  };
  // For path the replaced part is the two brackets and the first x. "[[-1" thus changes x, and
  // "[[1,1" adds a number, giving a node of five. The value for loaded brings in a second key of
  // that name. 1e30 is whole but far out of range, and numbers are quoted as written, not as
  // rounded.
  const struct {
    std::string field, value, message;
  } faults[] = {
      {"arrival_t", "-1", "arrival_t: -1 is not an integer in 0..65535"},
      {"arrival_t", "65536", "arrival_t: 65536 is not an integer in 0..65535"},
      {"arrival_t", "1e30", "arrival_t: 1e30 is not an integer in 0..65535"},
      {"arrival_t", "13.5", "arrival_t: 13.5 is not an integer in 0..65535"},
      {"arrival_t", "\"13\"", "arrival_t: \"13\" is not an integer in 0..65535"},
      {"position", "4294967296", "position: 4294967296 is not an integer in 0..4294967295"},
      {"path", "[[-1", "path: -1 is not an integer in 0..65535"},
      {"path", "[[1,1", "path: a node is not [x, y, t, v]"},
      {"exit_status", "1e10", "exit_status: 1e10 is not an integer in -2147483648..2147483647"},
      {"loaded", "1", "loaded: 1 is neither true nor false"},
      {"swept_points", "-5", "swept_points: -5 is not an integer in 0..18446744073709551615"},
      {"run", "-0.001", "seconds.run: -0.001 is not a time in seconds"},
      {"arrival_t", "1e999", "arrival_t: 1e999 is not an integer in 0..65535"},
      {"arrival_t", "NaN", "column "},
      {"loaded", "true,\"loaded\":false", "the key \"loaded\" is given twice"},
  };
  for (const auto& f : faults) {
    const timed_result run = plot(with(f.field, f.value));
    SCOPED_TRACE(f.value);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1);
    const std::string start = "stplan-plot: results.jsonl: line 2: ";
    EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
    // Searched for anywhere in the line, because for NaN, which is not JSON at all, just the word
    // "column" of the parser's message is fixed.
    EXPECT_NE(run.err.find(f.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // The same in CSV, where a field may say nan or inf.
  const timed_result csv = batch({"--format=csv", "--folders=" + list_.string()});
  const std::vector<std::string> rows = lines_of(csv.out);
  // What is not written as a JSON number is shown in quotes, so 0x10 is refused as text and not
  // read as 16. 1e999 and -1 are proper numbers with values that cannot be a time, and are shown
  // bare.
  const struct {
    const char* value;
    const char* shown;
  } times[] = {{"nan", "\"nan\""},
               {"inf", "\"inf\""},
               {"0x10", "\"0x10\""},
               {"1e999", "1e999"},
               {"-1", "-1"}};
  for (const auto& t : times) {
    std::string row = rows[1];
    // The run's time is the last field.
    row = row.substr(0, row.rfind(',') + 1) + t.value;
    write_file(work.path / "results.csv", rows[0] + "\n" + row + "\n");
    const timed_result run = run_timed(
        STPLAN_PLOT_BINARY, command_of({"--batch", "results.csv", "-o", "x.svg"}, work.path));
    EXPECT_EQ(run.status, 1) << t.value;
    EXPECT_EQ(run.err, std::string("stplan-plot: results.csv: line 2: seconds.run: ") + t.shown +
                           " is not a time in seconds\n")
        << t.value;
  }
}

}  // namespace
