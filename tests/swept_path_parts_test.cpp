// SPDX-License-Identifier: Apache-2.0
// The swept-path file read in parts by several threads, held against the one-thread stage: on
// plain files the parts are taken and give the same summaries and positions; on anything else
// (faults at and around the parts' seams, a part that is not plain, chunks that do not number
// the moves, counts that lie) the stage reads the file again and every message, fault and table
// is the one-thread stage's. Then whole runs of the built planner on a large generated folder
// against its reference twin, which reads in one thread.
#include "input/swept_path_parts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/swept_paths.h"
#include "run_helper.h"
#include "support/memory_stream.h"

using namespace stplan::core;

namespace {

move_tables_t tables_of(const std::vector<int>& counts) {
  move_tables_t moves;
  for (int v = 0; v < NUM_OF_V; ++v) {
    moves[v].assign(counts[v], space_time_connection_t{2, 1, 0, static_cast<int8_t>(v)});
  }
  return moves;
}

int total_of(const std::vector<int>& counts) {
  int total = 0;
  for (const int c : counts) total += c;
  return total;
}

// A plain swept-path file of chunks chunks: random lengths up to longest points (some empty),
// numbers of every plain width (short ones mostly, some of ten digits, negative ones), times
// rising within a chunk.
std::string plain_file(std::mt19937& random, int chunks, int longest) {
  std::uniform_int_distribution<int> length(0, longest), small(-300, 300), pick(0, 19);
  std::uniform_int_distribution<int32_t> wide(INT32_MIN, INT32_MAX);
  std::string text;
  for (int c = 0; c < chunks; ++c) {
    const int n = pick(random) == 0 ? 0 : length(random);
    text += std::to_string(n) + "\n";
    int t = small(random);
    for (int i = 0; i < n; ++i) {
      const int32_t x = pick(random) == 0 ? wide(random) : small(random);
      const int32_t y = pick(random) == 1 ? wide(random) : small(random);
      t += pick(random) < 4 ? 1 : 0;
      text += std::to_string(x) + ";" + std::to_string(y) + ";" + std::to_string(t) + "\n";
    }
  }
  return text;
}

// Parts of part_bytes bytes read by threads threads in blocks of block_bytes.
swept_parts_limits_t forced(unsigned threads, std::size_t part_bytes, std::size_t block_bytes) {
  return {.requested = threads,
          .min_file_bytes = 0,
          .min_part_bytes = part_bytes,
          .block_bytes = block_bytes};
}

// What the stage made of a file: its result, text, fault and tables.
struct stage_outcome {
  bool ok = false;
  std::string out, err;
  fault_t fault;
  swept_summary_tables_t summaries;
  swept_positions_tables_t positions;
};

// The stage run by load(outcome, out, err), which fills in the outcome's tables and fault.
template <typename Load>
stage_outcome stage_of(Load load) {
  stage_outcome r;
  memory_stream_t out, err;
  r.ok = load(r, out.file, err.file);
  r.out = out.text();
  r.err = err.text();
  return r;
}

stage_outcome summaries_stage(const temp_file& file, const move_tables_t& moves,
                              const swept_parts_limits_t& limits) {
  return stage_of([&](stage_outcome& r, FILE* out, FILE* err) {
    return load_swept_summaries(file.c_str(), moves, r.summaries, out, err, SWEPT_PATH_BLOCK_SIZE,
                                &r.fault, limits);
  });
}

stage_outcome positions_stage(const temp_file& file, const move_tables_t& moves,
                              const swept_parts_limits_t& limits) {
  return stage_of([&](stage_outcome& r, FILE* out, FILE* err) {
    return load_swept_positions(file.c_str(), moves, r.positions, out, err, SWEPT_PATH_BLOCK_SIZE,
                                &r.fault, limits);
  });
}

void expect_same(const stage_outcome& parts, const stage_outcome& one, const std::string& what) {
  EXPECT_EQ(parts.ok, one.ok) << what;
  EXPECT_EQ(parts.out, one.out) << what;
  EXPECT_EQ(parts.err, one.err) << what;
  EXPECT_EQ(parts.fault.kind, one.fault.kind) << what;
  EXPECT_EQ(parts.fault.line, one.fault.line) << what;
  EXPECT_STREQ(parts.fault.message, one.fault.message) << what;
  EXPECT_STREQ(parts.fault.console_words, one.fault.console_words) << what;
  EXPECT_TRUE(parts.summaries == one.summaries) << what;
  EXPECT_TRUE(parts.positions == one.positions) << what;
}

// Both modes of the stage, in parts by limits and in one thread: the same in every respect.
void expect_stage_as_one_thread(const std::string& text, const std::vector<int>& counts,
                                const swept_parts_limits_t& limits, const std::string& what) {
  const temp_file file(text);
  const move_tables_t moves = tables_of(counts);
  expect_same(summaries_stage(file, moves, limits), summaries_stage(file, moves, {}),
              what + " (summaries)");
  expect_same(positions_stage(file, moves, limits), positions_stage(file, moves, {}),
              what + " (positions)");
}

// Whether the parts reader itself takes the file (both modes must agree).
bool parts_take(const std::string& text, const std::vector<int>& counts,
                const swept_parts_limits_t& limits) {
  const temp_file file(text);
  input_failure_note_t note;
  const input_file_t opened = open_input_file(file.c_str(), note);
  EXPECT_TRUE(opened.is_open());
  const move_tables_t moves = tables_of(counts);
  const swept_parts_plan_t plan = plan_swept_parts(text.size(), limits, 64);
  EXPECT_GT(plan.threads, 1u);
  swept_summary_tables_t summaries;
  swept_positions_tables_t positions;
  const bool summaries_taken =
      read_swept_summaries_in_parts(opened, text.size(), moves, summaries, plan);
  const bool positions_taken =
      read_swept_positions_in_parts(opened, text.size(), moves, positions, plan);
  EXPECT_EQ(summaries_taken, positions_taken);
  return summaries_taken;
}

const std::vector<int> kCounts = {13, 0, 21, 8, 17};  // 59 moves, a class without any

// ---------------------------------------------------------------------------------------------
// Plain files: the parts are taken, and hold what one thread reads.

TEST(SweptPathParts, PlainRandomFilesAreTakenAndMatchOneThread) {
  std::mt19937 random(25);
  const int moves = total_of(kCounts);
  for (int round = 0; round < 6; ++round) {
    const std::string text = plain_file(random, moves, round < 3 ? 40 : 300);
    for (const unsigned threads : {2u, 3u, 8u, 64u}) {
      for (const std::size_t part_bytes : {1ul, 64ul, 700ul, 5000ul}) {
        for (const std::size_t block_bytes : {256ul, 301ul, 16384ul}) {
          const swept_parts_limits_t limits = forced(threads, part_bytes, block_bytes);
          const std::string what = "round " + std::to_string(round) + ", " +
                                   std::to_string(threads) + " threads, parts of " +
                                   std::to_string(part_bytes) + ", blocks of " +
                                   std::to_string(block_bytes);
          EXPECT_TRUE(parts_take(text, kCounts, limits)) << what;
          expect_stage_as_one_thread(text, kCounts, limits, what);
        }
      }
    }
  }
}

// White space the one-thread reader takes between records (blank lines, trailing blanks, none
// after the last record, a carriage return) gives the same tables either way, whether the
// parts take the file or leave it.
TEST(SweptPathParts, WhiteSpaceBetweenRecordsMatchesOneThread) {
  std::mt19937 random(7);
  const std::string plain = plain_file(random, total_of(kCounts), 60);
  const std::vector<std::pair<const char*, std::string>> variants = {
      {"blank lines between lines",
       [&] {
         std::string t;
         for (const char c : plain)
           t += c == '\n' && random() % 7 == 0 ? std::string("\n\n") : std::string(1, c);
         return t;
       }()},
      {"blanks at the ends of lines",
       [&] {
         std::string t;
         for (const char c : plain)
           t += c == '\n' && random() % 5 == 0 ? std::string(" \t\n") : std::string(1, c);
         return t;
       }()},
      {"carriage returns",
       [&] {
         std::string t;
         for (const char c : plain) t += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return t;
       }()},
      {"no line break at the end", plain.substr(0, plain.size() - 1)},
      {"white space at the start", "\n\n  " + plain},
      {"white space at the end", plain + "\n\n \n"},
  };
  for (const auto& [name, text] : variants) {
    for (const std::size_t part_bytes : {50ul, 333ul}) {
      expect_stage_as_one_thread(text, kCounts, forced(4, part_bytes, 256),
                                 std::string(name) + ", parts of " + std::to_string(part_bytes));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Anything else: the stage reads the file again in one thread.

// A byte changed, inserted or removed at and around the parts' seams (and at the file's ends):
// the same messages, faults and tables as one thread, the faulty file never taken in parts.
TEST(SweptPathParts, FaultsAtAndAroundTheSeamsReadAsOneThread) {
  std::mt19937 random(3);
  const std::string plain = plain_file(random, total_of(kCounts), 80);
  constexpr std::size_t part_bytes = 997;
  struct edit {
    const char* name;
    std::string (*apply)(const std::string& text, std::size_t at);
  };
  const std::vector<edit> edits = {
      {"a letter in place of a byte",
       [](const std::string& t, std::size_t at) {
         return t.substr(0, at) + "x" + t.substr(at + 1);
       }},
      {"a semicolon in place of a byte",
       [](const std::string& t, std::size_t at) {
         return t.substr(0, at) + ";" + t.substr(at + 1);
       }},
      {"a blank before a byte",
       [](const std::string& t, std::size_t at) { return t.substr(0, at) + " " + t.substr(at); }},
      {"a line break removed",
       [](const std::string& t, std::size_t at) {
         const std::size_t nl = t.find('\n', at);
         return nl == std::string::npos ? t : t.substr(0, nl) + t.substr(nl + 1);
       }},
      {"a hexadecimal number",
       [](const std::string& t, std::size_t at) {
         const std::size_t nl = t.find('\n', at);
         return nl == std::string::npos ? t
                                        : t.substr(0, nl + 1) + "0x1;0x2;0x3\n" + t.substr(nl + 1);
       }},
      {"a value outside 32 bits",
       [](const std::string& t, std::size_t at) {
         const std::size_t nl = t.find('\n', at);
         return nl == std::string::npos
                    ? t
                    : t.substr(0, nl + 1) + "1;2;99999999999\n" + t.substr(nl + 1);
       }},
  };
  std::vector<std::size_t> places = {0, 1, plain.size() - 2, plain.size() - 1};
  for (std::size_t seam = part_bytes; seam < plain.size(); seam += part_bytes) {
    for (int d = -14; d <= 14; d += 2) places.push_back(seam + d);
  }
  int faults = 0;
  for (const edit& e : edits) {
    for (const std::size_t at : places) {
      if (at >= plain.size()) continue;
      const std::string text = e.apply(plain, at);
      const swept_parts_limits_t limits = forced(4, part_bytes, 256);
      const std::string what = std::string(e.name) + " at " + std::to_string(at);
      expect_stage_as_one_thread(text, kCounts, limits, what);
      // A file that one thread refuses is never taken from the parts.
      const temp_file file(text);
      const bool refused = !summaries_stage(file, tables_of(kCounts), {}).ok;
      faults += refused ? 1 : 0;
      if (refused) {
        EXPECT_FALSE(parts_take(text, kCounts, limits)) << what;
      }
    }
  }
  // Most edits make a fault (one may change a byte into itself, or leave a file one thread
  // still reads).
  EXPECT_GT(faults, static_cast<int>(places.size()) * 3);
}

// A part that is not plain (here hexadecimal and octal numbers in one chunk, which the general
// reader takes) leaves the whole file to one thread, which reads it without a fault.
TEST(SweptPathParts, AFileNotPlainInOnePartOnlyIsReadByOneThread) {
  std::mt19937 random(11);
  const std::vector<int> counts = {1, 1, 1, 1, 1};
  std::string text =
      plain_file(random, 2, 50) + "3\n0x10;010;1\n-0x2;07;2\n3;4;5\n" + plain_file(random, 2, 50);
  EXPECT_FALSE(parts_take(text, counts, forced(3, 100, 256)));
  const temp_file file(text);
  const stage_outcome one = summaries_stage(file, tables_of(counts), {});
  EXPECT_TRUE(one.ok) << one.err;
  expect_stage_as_one_thread(text, counts, forced(3, 100, 256), "hexadecimal in one part");
}

// Chunks that do not number the moves, and counts that lie, are the one-thread stage's faults.
TEST(SweptPathParts, ChunksThatDoNotNumberTheMovesOrCountsThatLieReadAsOneThread) {
  std::mt19937 random(5);
  const int moves = total_of(kCounts);
  const std::string plain = plain_file(random, moves, 60);
  // The chunk of line `line`'s count told one more or one less.
  auto recounted = [&](int chunk, int by) {
    std::size_t at = 0;
    for (int c = 0; c < chunk; ++c) {
      const std::size_t nl = plain.find('\n', at);
      const int n = std::stoi(plain.substr(at, nl - at));
      at = nl + 1;
      for (int i = 0; i < n; ++i) at = plain.find('\n', at) + 1;
    }
    const std::size_t nl = plain.find('\n', at);
    const int n = std::stoi(plain.substr(at, nl - at));
    return plain.substr(0, at) + std::to_string(n + by) + plain.substr(nl);
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"one chunk too few", plain_file(random, moves - 1, 60)},
      {"one chunk too many", plain_file(random, moves + 1, 60)},
      {"twice the chunks", plain + plain},
      {"no chunk", ""},
      {"the first count one more", recounted(0, 1)},
      {"a middle count one more", recounted(moves / 2, 1)},
      {"a middle count one less", recounted(moves / 2, -1)},
      {"the last count one more", recounted(moves - 1, 1)},
      {"the last count one less", recounted(moves - 1, -1)},
  };
  for (const auto& [name, text] : cases) {
    for (const std::size_t part_bytes : {64ul, 1000ul}) {
      const swept_parts_limits_t limits = forced(5, part_bytes, 256);
      if (!text.empty()) {
        EXPECT_FALSE(parts_take(text, kCounts, limits)) << name;
      }
      expect_stage_as_one_thread(text, kCounts, limits, name);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// How many threads.

TEST(SweptPathParts, PlanChoosesThreadsByTheFileAndTheCores) {
  constexpr std::size_t MB = std::size_t{1} << 20;
  const swept_parts_limits_t chosen{.requested = 0};
  struct row {
    std::size_t bytes;
    swept_parts_limits_t limits;
    unsigned cores;
    unsigned threads;
  };
  const std::vector<row> rows = {
      {16 * MB, {.requested = 1}, 15, 1},                 // one thread asked for
      {16 * MB, {}, 15, 1},                               // the default is one thread
      {4 * MB - 1, chosen, 15, 1},                        // too small to pay
      {4 * MB, chosen, 15, SWEPT_PARTS_CHOSEN_THREADS},   // from the threshold on
      {16 * MB, chosen, 15, SWEPT_PARTS_CHOSEN_THREADS},  // at most the chosen count
      {16 * MB, chosen, 3, 3},                            // never more than the cores
      {16 * MB, chosen, 1, 1},
      {16 * MB, chosen, 0, 1},                                      // cores unknown
      {16 * MB, {.requested = 6}, 2, 6},                            // a count asked for
      {16 * MB, {.requested = 1000}, 2, SWEPT_PARTS_THREAD_LIMIT},  // within the limit
      {100, {.requested = 3, .min_file_bytes = 0}, 2, 3},           // any size when allowed
  };
  for (const row& r : rows) {
    const swept_parts_plan_t plan = plan_swept_parts(r.bytes, r.limits, r.cores);
    EXPECT_EQ(plan.threads, r.threads) << r.bytes << " bytes, " << r.cores << " cores";
    if (plan.threads > 1) {
      EXPECT_GE(plan.part_bytes, r.limits.min_part_bytes);
      EXPECT_GE(plan.block_bytes, 256u);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Whole runs of the built planner, which reads a large file in parts, against its reference
// twin, which reads in one thread: byte for byte, both collision modes, a plain file and faulty
// ones.

class LargeFolderRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("parts_runs_" + std::to_string(getpid())));
    std::filesystem::create_directories(*folder_ / "run");
    const program_run gen = run_program(
        STPLAN_GEN_BINARY, {"--min-dt=2", "--max-dt=11", "--class-change=4", "--lane-change=5",
                            "--footprint=5", (*folder_ / "Data").string()});
    ASSERT_EQ(gen.status, 0) << gen.err;
    paths_ = new std::string(read_file(*folder_ / "Data" / "collision_paths.txt"));
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*folder_);
    delete folder_;
    delete paths_;
  }

  // Both planners on the folder with the given swept paths, in the given mode: the same bytes.
  static void expect_same_runs(const std::string& paths, const std::string& mode,
                               const std::string& what) {
    write_file(*folder_ / "Data" / "collision_paths.txt", paths);
    const program_run fast = run_program(STPLAN_BINARY, {mode}, *folder_ / "run");
    const std::string fast_path = read_file(*folder_ / "Data" / "final_path.txt");
    std::filesystem::remove(*folder_ / "Data" / "final_path.txt");
    const program_run reference = run_program(STPLAN_REFERENCE_BINARY, {mode}, *folder_ / "run");
    const std::string reference_path = read_file(*folder_ / "Data" / "final_path.txt");
    std::filesystem::remove(*folder_ / "Data" / "final_path.txt");
    EXPECT_EQ(fast.status, reference.status) << what;
    EXPECT_EQ(without_interval(fast.out), without_interval(reference.out)) << what;
    EXPECT_EQ(fast.err, reference.err) << what;
    EXPECT_EQ(fast_path, reference_path) << what;
  }

  static std::filesystem::path* folder_;
  static std::string* paths_;
};

std::filesystem::path* LargeFolderRuns::folder_ = nullptr;
std::string* LargeFolderRuns::paths_ = nullptr;

TEST_F(LargeFolderRuns, PlainAndFaultyFilesGiveTheReferenceBytes) {
  const std::string& plain = *paths_;
  ASSERT_GT(plain.size(), std::size_t{4} << 20) << "the file must be large enough for parts";
  const std::size_t middle = plain.find('\n', plain.size() / 2) + 1;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", plain},
      {"a letter in the middle", plain.substr(0, middle) + "x" + plain.substr(middle + 1)},
      {"a hexadecimal point in the middle",
       plain.substr(0, middle) + "0x0" + plain.substr(middle + 1)},
      {"the last line cut short", plain.substr(0, plain.size() - 3)},
  };
  for (const auto& [name, paths] : cases) {
    for (const std::string mode : {"--collision=probes", "--collision=full"}) {
      expect_same_runs(paths, mode, name + ", " + mode);
    }
  }
}

}  // namespace
