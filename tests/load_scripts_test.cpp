// SPDX-License-Identifier: Apache-2.0
// The four input readers and the early steps of the run sequence: each reader's edge cases and
// each refused input, end to end through the built stplan with byte-exact standard output,
// standard error and exit status, and a few in-process checks of the tables that the readers fill.
#include "input/load_scripts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run_helper.h"
#include "search/lattice_search.h"
#include "support/memory_stream.h"

using namespace stplan::core;

namespace {

// ---------------------------------------------------------------------------------------------
// Fixtures: a small valid data set, varied one file per case.

// n swept points of a move that runs along x: (5i, 0, i), all inside the collision map once
// placed at the start's cells.
std::string point_lines(int n) {
  // Each point ends with its own line break, so the text can be cut after whole records or joined
  // to more of them. For n = 3 the result is "0;0;0", "5;0;1" and "10;0;2" on three lines; n = 0
  // gives an empty string.
  std::string lines;
  for (int i = 0; i < n; ++i) lines += std::to_string(5 * i) + ";0;" + std::to_string(i) + "\n";
  return lines;
}

// One chunk: the count line and n point lines.
std::string chunk(int n = 16) {
  return std::to_string(n) + "\n" + point_lines(n);
}

// One 16-point chunk per move.
std::string chunks(int moves) {
  std::string text;
  for (int i = 0; i < moves; ++i) text += chunk();
  return text;
}

// The line must bring its own line break, since nothing is put between the copies.
std::string repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// One move per class; class 0 holds the start's arriving move 2;1;0;0;0.
const char* const kMoves = "2;1;0;0;0\n2;1;0;1;1\n2;1;0;2;2\n2;1;0;3;3\n2;1;0;4;4\n";
// One value for each of the five classes. Tests that reject a velocity file replace this text, so
// the other files still hold valid contents when the refusal comes.
const char* const kVelocities = "10\n20\n30\n40\n50\n";
const char* const kObstacles = "N:1\n1000;60;120\n";

// The defaults belong together: five moves and five chunks. A test that changes the number of
// moves and expects the run to load must also set paths to one chunk per move, or the swept-path
// stage refuses the set.
struct data_set {
  std::string moves = kMoves;
  std::string velocities = kVelocities;
  std::string obstacles = kObstacles;
  std::string paths = chunks(5);
};

// Files listed in missing are never handed to the run. Tests use this to show where the loads
// stop: if a later file is named as missing and standard error still holds only the earlier file's
// message, the later file was not opened.
stplan_run run(const data_set& data, const std::vector<const char*>& missing = {}) {
  stplan_setup setup;
  setup.files = {{"moves.txt", data.moves},
                 {"velocities.txt", data.velocities},
                 {"obstacles.txt", data.obstacles},
                 {"collision_paths.txt", data.paths}};
  // Erasing a name that is not in the set does nothing, so a misspelt name would leave the file in
  // place and weaken the test without a sign.
  for (const char* name : missing) setup.files.erase(name);
  return run_stplan(setup);
}

// Only the move text changes and the swept paths stay at five chunks, so a text passed here can
// load only if it holds five moves. Tests with another number of moves fill a data_set themselves.
data_set with_moves(std::string moves) {
  data_set d;
  d.moves = std::move(moves);
  return d;
}
data_set with_velocities(std::string velocities) {
  data_set d;
  d.velocities = std::move(velocities);
  return d;
}
data_set with_obstacles(std::string obstacles) {
  data_set d;
  d.obstacles = std::move(obstacles);
  return d;
}
data_set with_paths(std::string paths) {
  data_set d;
  d.paths = std::move(paths);
  return d;
}

// The number of moves in each class for kMoves, used for the count lines that the swept-path stage
// prints.
const std::vector<int> kOneEach = {1, 1, 1, 1, 1};
const char* const kLoaded = "Successful load of collision paths!\n";
// There is no line break at the end, nor is one added before it, so expected outputs join it
// straight to earlier text, as in "BUG!DATA BADLY LOADED".
const char* const kBadlyLoaded = "DATA BADLY LOADED";

// A run past the loads: the swept-path stage's lines, the constant and size lines, then the
// search's own output begins ("End of loop!" and an empty line, nothing printed before it).
void expect_loaded(const stplan_run& r, const std::vector<int>& counts,
                   const std::string& err = "") {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err);
  // Only the start of the output is fixed here. What the search prints after its first lines
  // depends on the data set, so it is left out of the comparison.
  const std::string prefix =
      swept_path_lines(counts) + kLoaded + kConstantAndSizeLines + "End of loop!\n\n";
  // Taking a substring from position 0 is valid for a string of any length. An output shorter than
  // the prefix therefore shows up as a failed comparison, not as an exception.
  EXPECT_EQ(r.out.substr(0, prefix.size()), prefix);
  // If without_interval finds nothing to remove, both strings are equal and the check fails. That
  // proves the line is there without comparing its changing value.
  EXPECT_NE(without_interval(r.out), r.out) << "the run ends with the Interval line";
  EXPECT_TRUE(r.final_path.has_value());
}

// A failed load: exactly these bytes, status 1, and no later step ran.
void expect_failed(const stplan_run& r, const std::string& out, const std::string& err) {
  // Both streams are compared whole, not searched, so an extra message from a later step fails the
  // test. The missing final path shows in addition that no result was saved.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_FALSE(r.final_path.has_value());
}

// Standard output of a run whose swept-path stage failed after opening its file.
std::string stage_failed_out(const std::vector<int>& counts = kOneEach) {
  // The stage prints kLoaded once its file is open, before the chunks have been judged. A refused
  // chunk therefore still leaves that line in the output, while a file that cannot be opened does
  // not.
  return swept_path_lines(counts) + kLoaded + kBadlyLoaded;
}

// The baseline for the tests below. They each vary this data set, so their results mean little if
// the unchanged set does not run through.
TEST(Fixture, MinimalDataSetRunsToCompletion) {
  const stplan_run r = run(data_set{});
  expect_loaded(r, kOneEach);
}

// ---------------------------------------------------------------------------------------------
// Every reader at the ends of its text: empty, white space only, blank lines or no line break
// after the last record, and text after it.

// One input file's text at an edge: the run loads past it, or fails with exactly these bytes.
struct text_edge_case {
  const char* name;
  data_set data;
  std::vector<const char*> missing;  // files left out: a rejection ends the loads before them
  // Chooses the check. When true, the run must load with one move in each class and an empty
  // standard error, and out and err are not looked at.
  bool loads;
  std::string out, err;  // of a failed load (empty when it loads)
};

// The text must not be empty, because pop_back on an empty string is undefined.
std::string without_last_byte(std::string text) {
  text.pop_back();
  return text;
}

TEST(ReaderTextEdges, EmptyWhiteSpaceAndTrailingText) {
  const std::string moves = kMoves, paths = chunks(5);
  // The move reader writes its "BUG!" to standard output, just before the closing message. The
  // obstacle and swept-path readers write "BUG" to standard error instead, so the same kind of
  // mistake is expected in different streams.
  const std::string move_bug = std::string("BUG!") + kBadlyLoaded;
  const std::string too_few_chunks =
      "BUG\n../Data/collision_paths.txt: chunks 1, moves 5: every move needs exactly one chunk\n";
  // The readers treat an empty text differently. No moves and no velocities end the run, an empty
  // obstacle file means no obstacles, and an empty swept-path file counts as one chunk whose count
  // did not read, which is too few for five moves. Text after the last record is refused by the
  // move, velocity and swept-path readers.
  const text_edge_case cases[] = {
      {"moves: empty", with_moves(""), {}, false, move_bug, ""},
      {"moves: white space only", with_moves(" \n\t\n\n  "), {}, false, move_bug, ""},
      {"moves: blank lines after the last move",
       with_moves(moves + "\n\n  \n\t\n"),
       {},
       true,
       "",
       ""},
      {"moves: last move without a line break",
       with_moves(without_last_byte(moves)),
       {},
       true,
       "",
       ""},
      {"moves: trailing text", with_moves(moves + "end\n"), {}, false, move_bug, ""},
      {"moves: trailing partial move", with_moves(moves + "2;1;0"), {}, false, move_bug, ""},
      {"velocities: fifth value as the last character",
       with_velocities("10\n20\n30\n40\n50"),
       {},
       true,
       "",
       ""},
      {"velocities: blank lines before the first value",
       with_velocities("\n\n  \n10\n20\n\n30\n40\n50\n\n"),
       {},
       true,
       "",
       ""},
      // A rejected velocity file ends the loads: the obstacle file is not opened (it is missing
      // here and nothing says so).
      {"velocities: a sixth value fails without a message",
       with_velocities("10\n20\n30\n40\n50\n60\n"),
       {"obstacles.txt"},
       false,
       kBadlyLoaded,
       ""},
      {"velocities: trailing text fails without a message",
       with_velocities("10 20 30 40 50 ;"),
       {"obstacles.txt"},
       false,
       kBadlyLoaded,
       ""},
      {"velocities: empty is a bad format",
       with_velocities(""),
       {"obstacles.txt"},
       false,
       kBadlyLoaded,
       "Bad format of ../Data/velocities.txt file!\n"},
      {"obstacles: empty, no obstacles", with_obstacles(""), {}, true, "", ""},
      {"obstacles: ends before the colon", with_obstacles("N"), {}, true, "", ""},
      {"obstacles: ends before the count", with_obstacles("N:"), {}, true, "", ""},
      {"obstacles: only white space after the colon", with_obstacles("N:\n \n"), {}, true, "", ""},
      {"swept paths: empty, one BUG and too few chunks",
       with_paths(""),
       {},
       false,
       stage_failed_out(),
       too_few_chunks},
      {"swept paths: white space only, one BUG and too few chunks",
       with_paths("\n \n\t\n"),
       {},
       false,
       stage_failed_out(),
       too_few_chunks},
      {"swept paths: last point line without a line break",
       with_paths(without_last_byte(paths)),
       {},
       true,
       "",
       ""},
      {"swept paths: blank lines after the last point line",
       with_paths(paths + "\n\n \t\n\n"),
       {},
       true,
       "",
       ""},
      {"swept paths: trailing text stops the stage",
       with_paths(paths + "end\n"),
       {},
       false,
       stage_failed_out(),
       "BUG\n../Data/collision_paths.txt:86: unreadable text 'e'; reading stops here\n"},
  };
  for (const text_edge_case& c : cases) {
    // The checks sit in shared helpers, so a failure would point at the same place for every case.
    // The trace adds the name of the case to it.
    SCOPED_TRACE(c.name);
    const stplan_run r = run(c.data, c.missing);
    if (c.loads) {
      expect_loaded(r, kOneEach);
    } else {
      expect_failed(r, c.out, c.err);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The move file.

TEST(MoveFile, WhiteSpaceBeforeNumbersAndAMoveSpreadOverLinesAreAccepted) {
  // The reader goes by numbers and semicolons, not by lines. White space may stand before any
  // number, so the second move here runs over four lines and still counts as one.
  expect_loaded(run(with_moves("\n\n  2;1;0;0;0\n2; 1;\t0;\n1;\n\n1\n2;1;0;2;2\n"
                               "2;1;0;3;3\n2;1;0;4;4")),
                kOneEach);
}

// White space is skipped before a number but not before a semicolon. In "2;1 ;0;2;2" the 1
// converts, then the blank stands where the semicolon must be, and the record fails.
TEST(MoveFile, BlankBeforeASemicolonIsABug) {
  expect_failed(run(with_moves("2;1;0;0;0\n2;1;0;1;1\n2;1 ;0;2;2\n2;1;0;3;3\n2;1;0;4;4\n")),
                std::string("BUG!") + kBadlyLoaded, "");
}

// 498 moves that leave the lattice at once (dy 10) keep the search cheap.
TEST(MoveFile, FourHundredNinetyNineMovesInAClassAreAccepted) {
  data_set d;
  d.moves = std::string("2;1;0;0;0\n") + repeat("1;0;10;0;0\n", 498) +
            "2;1;0;1;1\n2;1;0;2;2\n2;1;0;3;3\n" + repeat("2;1;0;4;4\n", 499);
  // Class 0 holds 1 + 498 = 499 moves, classes 1 to 3 one each and class 4 another 499, so 1001
  // chunks are needed. 499 is the largest number a class may hold; the next tests add one more.
  d.paths = chunks(499 + 3 + 499);
  expect_loaded(run(d), {499, 1, 1, 1, 499});
}

TEST(MoveFile, FiveHundredthMoveOfAClassFails) {
  // kMoves already holds one move of class 0, so the 498 added moves bring it to 499, which is
  // still allowed. The class 4 move in between must pass, and only the last line, the 500th of
  // class 0, is refused. The swept paths need no change because the run ends before reading them.
  const std::string moves =
      std::string(kMoves) + repeat("1;0;10;0;0\n", 498) + "2;1;0;4;4\n" + "1;0;10;0;0\n";
  expect_failed(run(with_moves(moves)), std::string("SHOULD REWRITE REALOCATION!") + kBadlyLoaded,
                "");
}

TEST(MoveFile, FiveHundredthMoveAsTheLastLineStillFails) {
  // The other classes come first, so the 500th move of class 0 is the end of the text. The refusal
  // must come from that move itself and not from an attempt to read another one after it.
  const std::string moves =
      "2;1;0;1;1\n2;1;0;2;2\n2;1;0;3;3\n2;1;0;4;4\n" + repeat("2;1;0;0;0\n", 500);
  expect_failed(run(with_moves(moves)), std::string("SHOULD REWRITE REALOCATION!") + kBadlyLoaded,
                "");
}

// No move here has start class 2. The end-to-end run refuses such a set after reading the moves,
// although the swept-path stage on its own accepts classes without moves, as
// ClassesWithoutMovesAreSkipped shows.
TEST(MoveFile, ClassWithoutAMoveFails) {
  expect_failed(run(with_moves("2;1;0;0;0\n2;1;0;1;1\n2;1;0;3;3\n2;1;0;4;4\n")), kBadlyLoaded,
                "Could not allocate memory!\n");
}

// The fourth field picks the table, whatever the order of the lines. Here the start classes run 3,
// 0, 0, 4, 1, 3, 0, 2, 3, which gives counts of 3, 1, 1, 3 and 1, and nine chunks to match.
TEST(MoveFile, MixedClassesFillTheirOwnTables) {
  data_set d;
  d.moves =
      "2;1;0;3;3\n2;1;0;0;0\n1;0;10;0;0\n2;1;0;4;4\n2;1;0;1;1\n2;1;0;3;3\n1;0;10;0;0\n"
      "2;1;0;2;2\n2;1;0;3;3\n";
  d.paths = chunks(3 + 1 + 1 + 3 + 1);
  expect_loaded(run(d), {3, 1, 1, 3, 1});
}

// With all four files missing, just the first one is named, which shows that the loads go in order
// and end at the first failure.
TEST(MoveFile, MissingFileStopsBeforeTheOtherFilesAreOpened) {
  expect_failed(
      run(data_set{}, {"moves.txt", "velocities.txt", "obstacles.txt", "collision_paths.txt"}),
      kBadlyLoaded, "Could not open ../Data/moves.txt !\n");
}

TEST(MoveFile, MalformedFileStopsBeforeTheOtherFilesAreOpened) {
  expect_failed(run(with_moves("x"), {"velocities.txt", "obstacles.txt", "collision_paths.txt"}),
                std::string("BUG!") + kBadlyLoaded, "");
}

// Mended faults: a start class or end class outside 0..4, any field outside -128..127.
struct bad_move {
  // The record placed on the third line of the move file, as the third move; message is what
  // follows "move 3: " in the expected error.
  const char* line3;
  const char* message;
};

// Lets GoogleTest show the offending record as the test parameter. Without it the struct would be
// printed as raw bytes, here two pointers.
std::ostream& operator<<(std::ostream& os, const bad_move& c) {
  return os << c.line3;
}

class MoveFileRange : public ::testing::TestWithParam<bad_move> {};

TEST_P(MoveFileRange, IsRejectedWithTheFileAndRecord) {
  const bad_move& c = GetParam();
  const std::string moves =
      std::string("2;1;0;0;0\n2;1;0;1;1\n") + c.line3 + "\n2;1;0;2;2\n2;1;0;3;3\n2;1;0;4;4\n";
  expect_failed(run(with_moves(moves), {"velocities.txt"}), kBadlyLoaded,
                std::string("../Data/moves.txt:3: move 3: ") + c.message + "\n");
}

// The values 256 and 260 matter because a class is kept in 8 bits: cut down to that size they
// become 0 and 4, both valid classes. The range must be checked on the full number before it is
// narrowed.
INSTANTIATE_TEST_SUITE_P(
    Mended, MoveFileRange,
    ::testing::Values(
        bad_move{"2;1;0;5;0", "v_i 5 outside 0..4"}, bad_move{"2;1;0;-1;0", "v_i -1 outside 0..4"},
        bad_move{"2;1;0;0;5", "v_f 5 outside 0..4"}, bad_move{"2;1;0;0;-1", "v_f -1 outside 0..4"},
        bad_move{"2;1;0;127;0", "v_i 127 outside 0..4"},
        bad_move{"128;1;0;0;0", "t 128 outside -128..127"},
        bad_move{"2;-129;0;0;0", "x -129 outside -128..127"},
        bad_move{"2;1;256;0;0", "y 256 outside -128..127"},
        bad_move{"2;1;0;256;0", "v_i 256 outside 0..4"},
        bad_move{"2;1;0;0;260", "v_f 260 outside 0..4"},
        // 2^64 + 2: must not wrap round to 2 (saturates at 2^62 instead).
        bad_move{"18446744073709551618;1;0;0;0", "t 4611686018427387904 or more outside -128..127"},
        bad_move{"2;-18446744073709551617;0;0;0",
                 "x -4611686018427387904 or less outside -128..127"}));

TEST(MoveFile, RangeMessageNamesTheLineWhereTheRecordBegins) {
  const std::string moves = "2;1;0;0;0\n\n\n2;\n1;\n0;\n9;\n0\n2;1;0;1;1\n";
  expect_failed(run(with_moves(moves)), kBadlyLoaded,
                "../Data/moves.txt:4: move 2: v_i 9 outside 0..4\n");
}

TEST(MoveFile, FieldsAtTheEndsOfTheirRangesAreAccepted) {
  // The extreme moves sit in class 4, which no move reaches.
  data_set d;
  // The two extra moves bring class 4 to three and the total to seven, hence seven chunks. Between
  // them they put both -128 and 127 into the displacement fields.
  d.moves = std::string(kMoves) + "127;-128;-128;4;0\n-128;127;127;4;4\n";
  d.paths = chunks(7);
  expect_loaded(run(d), {1, 1, 1, 1, 3});
}

// ---------------------------------------------------------------------------------------------
// The velocity file.

TEST(VelocityFile, FiveValuesOnOneLine) {
  expect_loaded(run(with_velocities("10 20 30 40 50\n")), kOneEach);
}

// Signs and leading zeros are allowed as long as the value fits: -0 is zero and passes, while -1
// is refused below.
TEST(VelocityFile, ExtremeValuesAreAccepted) {
  expect_loaded(run(with_velocities("0 65535 +7 -0 00065535")), kOneEach);
}

// Velocity rejection ends the run at step 3: the obstacle file is not opened (it is missing here
// and nothing says so).
TEST(VelocityFile, FourValuesIsABadFormat) {
  expect_failed(run(with_velocities("10\n20\n30\n40\n"), {"obstacles.txt"}), kBadlyLoaded,
                "Bad format of ../Data/velocities.txt file!\n");
}

// Values are separated by white space alone. After the 10 the next read meets a comma, which
// starts no number, so the file counts as having too few values.
TEST(VelocityFile, CommasAreABadFormat) {
  expect_failed(run(with_velocities("10,20,30,40,50\n"), {"obstacles.txt"}), kBadlyLoaded,
                "Bad format of ../Data/velocities.txt file!\n");
}

TEST(VelocityFile, MissingFile) {
  expect_failed(run(data_set{}, {"velocities.txt", "obstacles.txt"}), kBadlyLoaded,
                "Could not open ../Data/velocities.txt !\n");
}

class VelocityFileRange : public ::testing::TestWithParam<const char*> {};

TEST_P(VelocityFileRange, IsABadFormat) {
  // The tested value stands third among good ones, so the other four cannot be the cause of the
  // refusal.
  const std::string velocities = std::string("10\n20\n") + GetParam() + "\n40\n50\n";
  expect_failed(run(with_velocities(velocities), {"obstacles.txt"}), kBadlyLoaded,
                "Bad format of ../Data/velocities.txt file!\n");
}

// Each value would look valid if it were cut to 16 bits first: 65536 becomes 0, 70000 becomes
// 4464, -65535 becomes 1 and 4294967301, which is 2^32 + 5, becomes 5. The check therefore has to
// come before the value is stored.
INSTANTIATE_TEST_SUITE_P(Mended, VelocityFileRange,
                         ::testing::Values("65536", "70000", "-1", "-65535", "4294967301",
                                           // 2^64 + 5 must not wrap round to 5.
                                           "18446744073709551621"));

// ---------------------------------------------------------------------------------------------
// The obstacle file.

TEST(ObstacleFile, HeaderWithCountZero) {
  expect_loaded(run(with_obstacles("N:0")), kOneEach);
  expect_loaded(run(with_obstacles("N:0\n")), kOneEach);
}

// The header is strict up to the colon and loose after it: the count may follow after blanks or on
// a later line.
TEST(ObstacleFile, WhiteSpaceBetweenTheColonAndTheCount) {
  expect_loaded(run(with_obstacles("N: 1\n1000;60;120\n")), kOneEach);
  expect_loaded(run(with_obstacles("N:\n\n1\n1000;60;120")), kOneEach);
}

TEST(ObstacleFile, WhiteSpaceAroundObstacleNumbers) {
  expect_loaded(run(with_obstacles("N:2\n 1000;\n60;\t120\n\n\n500; 60;120")), kOneEach);
}

class ObstacleFileHeader : public ::testing::TestWithParam<const char*> {};

TEST_P(ObstacleFileHeader, IsABadFormat) {
  expect_failed(run(with_obstacles(GetParam()), {"collision_paths.txt"}), kBadlyLoaded,
                "Bad format of ../Data/obstacles.txt file!\n");
}

// The text must begin with a capital N directly followed by a colon, and a number must come next.
// Wrong characters are refused here, whereas a text that simply ends early, such as "N" or "N:",
// loads as no obstacles.
INSTANTIATE_TEST_SUITE_P(BlankOrSmallN, ObstacleFileHeader,
                         ::testing::Values(" N:1\n1000;60;120\n", "\nN:1\n1000;60;120\n",
                                           "n:1\n1000;60;120\n", "N :1\n1000;60;120\n",
                                           "N;1\n1000;60;120\n", "N:x\n", "N:-\n",
                                           "1000;60;120\n"));

// Of three counted obstacles one is present, so two reads fail and write two "BUG". A short file
// is reported but does not end the run.
TEST(ObstacleFile, FewerLinesThanTheCountWriteOneBugEach) {
  expect_loaded(run(with_obstacles("N:3\n1000;60;120\n")), kOneEach, "BUGBUG");
}

// Reading stops once the count is reached. The last line could not be read as an obstacle, so any
// attempt to read on would show up in standard error.
TEST(ObstacleFile, MoreLinesThanTheCountAreIgnored) {
  expect_loaded(run(with_obstacles("N:1\n1000;60;120\n500;60;120\nnot read\n")), kOneEach);
}

// The first read converts 1000 and stops at the blank. The second skips that blank and meets the
// semicolon, which starts no number, and the third meets it again. The good lines behind it are
// never reached, which gives three "BUG" for three obstacles.
TEST(ObstacleFile, BlankBeforeASemicolonFailsThatLineAndEveryLaterOne) {
  expect_loaded(run(with_obstacles("N:3\n1000 ;60;120\n500;60;120\n700;60;120\n")), kOneEach,
                "BUGBUGBUG");
}

TEST(ObstacleFile, MissingFileStopsBeforeTheSweptPathStage) {
  expect_failed(run(data_set{}, {"obstacles.txt", "collision_paths.txt"}), kBadlyLoaded,
                "Could not open ../Data/obstacles.txt !\n");
}

// Three times -1 fits 32 bits, so the count passes the range check and is refused at the next
// step, the allocation, with its message on standard output.
TEST(ObstacleFile, NegativeCountFailsTheAllocation) {
  expect_failed(run(with_obstacles("N:-1\n1000;60;120\n")),
                std::string("Alocation memory failure") + kBadlyLoaded, "");
}

TEST(ObstacleFile, CoordinatesAtTheEndsOfThe32BitRangeAreAccepted) {
  expect_loaded(run(with_obstacles("N:2\n2147483647;-2147483648;2147483647\n"
                                   "-2147483648;2147483647;-2147483648\n")),
                kOneEach);
}

// Mended: 3N beyond the signed 32-bit range, a coordinate outside it.
TEST(ObstacleFile, CountWhoseTableSizeDoesNotFitIsRejected) {
  // Three times 715827883 is 2147483649, two more than the largest signed 32-bit value. The count
  // 715827882 would give 2147483646 and still fit.
  expect_failed(run(with_obstacles("N:715827883\n1000;60;120\n"), {"collision_paths.txt"}),
                kBadlyLoaded,
                "../Data/obstacles.txt:1: obstacle count 715827883 out of range: three times it "
                "must fit 32 bits\n");
  // Three times -715827883 is -2147483649, one below the smallest 32-bit value. The count stands
  // two lines under the header, and the message names its own line, 3.
  expect_failed(run(with_obstacles("N:\n\n-715827883\n"), {"collision_paths.txt"}), kBadlyLoaded,
                "../Data/obstacles.txt:3: obstacle count -715827883 out of range: three times it "
                "must fit 32 bits\n");
  expect_failed(run(with_obstacles("N:99999999999999999999999\n"), {"collision_paths.txt"}),
                kBadlyLoaded,
                "../Data/obstacles.txt:1: obstacle count 4611686018427387904 or more out of range: "
                "three times it must fit 32 bits\n");
}

TEST(ObstacleFile, CoordinateOutsideThe32BitRangeIsRejected) {
  expect_failed(
      run(with_obstacles("N:3\n1000;60;120\n500;2147483648;0\n1;2;3\n"), {"collision_paths.txt"}),
      kBadlyLoaded, "../Data/obstacles.txt:3: obstacle 2: y 2147483648 outside the 32-bit range\n");
  expect_failed(run(with_obstacles("N:1\n-2147483649;0;0\n"), {"collision_paths.txt"}),
                kBadlyLoaded,
                "../Data/obstacles.txt:2: obstacle 1: x -2147483649 outside the 32-bit range\n");
  // The number is 2^64 + 1000 and would turn into an ordinary 1000 if it wrapped round. It is held
  // at 2^62 instead, and the message says "or more".
  expect_failed(run(with_obstacles("N:1\n1;0;18446744073709552616\n"), {"collision_paths.txt"}),
                kBadlyLoaded,
                "../Data/obstacles.txt:2: obstacle 1: t 4611686018427387904 or more outside the "
                "32-bit range\n");
}

TEST(ObstacleFile, CoordinateOutsideTheRangeInAShortLineIsStillRejected) {
  // Two values convert, the second out of range; the range check comes before the "BUG".
  expect_failed(run(with_obstacles("N:1\n1;4294967296\n")), kBadlyLoaded,
                "../Data/obstacles.txt:2: obstacle 1: y 4294967296 outside the 32-bit range\n");
}

// ---------------------------------------------------------------------------------------------
// The swept-path stage.

TEST(SweptPathFile, MissingFileFailsAfterTheCountLines) {
  // The count lines come from the move tables, so they are printed before the file is opened. The
  // message carries a fixed file name, not the path, unlike those of the other three readers.
  expect_failed(run(data_set{}, {"collision_paths.txt"}), swept_path_lines(kOneEach) + kBadlyLoaded,
                "Could not open collision_paths.txt!\n");
}

TEST(SweptPathFile, CountZeroIsAListOfNoPoints) {
  // Classes 3 and 4 are never reached, so their moves need no points.
  expect_loaded(run(with_paths(chunks(3) + "0\n0\n")), kOneEach);
  expect_loaded(run(with_paths(chunks(3) + "0\n0")), kOneEach);
  expect_loaded(run(with_paths(chunks(3) + "0\n0\n\n\n")), kOneEach);
}

TEST(SweptPathFile, WhiteSpaceBeforeNumbersAndBlankLinesBetweenChunks) {
  std::string paths;
  for (int m = 0; m < 5; ++m) {
    paths += "\n  16\n\n";
    for (int i = 0; i < 16; ++i) {
      paths += ' ';
      paths += std::to_string(5 * i);
      // The tab and the line break are put after semicolons, where a number follows. White space
      // in front of a semicolon would make the read fail.
      paths += ";\t0;\n";
      paths += std::to_string(i);
      paths += "\n\n";
    }
  }
  expect_loaded(run(with_paths(paths)), kOneEach);
}

TEST(SweptPathFile, OctalAndHexadecimalNumbers) {
  // The arriving move's 16 points (5i, 0, i) written in octal and hexadecimal.
  std::string first = "020\n";
  for (int i = 0; i < 16; ++i) {
    char line[64];
    // The base changes from field to field and from line to line. For i = 2 the line is
    // "012;0X0;0x2", for i = 3 it is "0xf;0;03", which are the points (10, 0, 2) and (15, 0, 3).
    // The count 020 is octal for 16.
    std::snprintf(line, sizeof line, i % 2 ? "0x%x;0;0%o\n" : "0%o;0X0;0x%X\n", 5 * i, i);
    first += line;
  }
  expect_loaded(run(with_paths(first + chunks(4))), kOneEach);
}

TEST(SweptPathFile, OfZeroEightOnlyTheZeroConverts) {
  // The last point line of the last chunk begins with 08: its read converts the 0 and fails at
  // the 8 ("BUG"); the 8 then reads as a sixth chunk's count, whose first point read meets the
  // semicolon, where the stream stops for good.
  const std::string paths = chunks(4) + "16\n" + point_lines(15) + "08;0;15\n";
  expect_failed(run(with_paths(paths)), stage_failed_out(),
                "BUGBUG\n../Data/collision_paths.txt:85: unreadable text ';'; reading stops "
                "here\n");
}

// Three of the last chunk's 16 points are missing, hence three "BUG". The chunk still counts as
// the fifth, so the number of chunks matches the moves and the run goes on.
TEST(SweptPathFile, ChunkCutShortByTheEndOfTheFileWritesOneBugPerMissingPoint) {
  const std::string paths = chunks(4) + "16\n" + point_lines(13);
  expect_loaded(run(with_paths(paths)), kOneEach, "BUGBUGBUG");
}

// Mended: a count outside 0..65535.
class SweptPathCount : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(SweptPathCount, IsRejected) {
  const std::string paths = chunk() + GetParam().first + "\n" + point_lines(16) + chunks(3);
  expect_failed(run(with_paths(paths)), stage_failed_out(),
                std::string("../Data/collision_paths.txt:18: chunk 2: point count ") +
                    GetParam().second + " outside 0..65535\n");
}

// Messages give the value in decimal whatever base the file used: 0x10000 and octal 0200000 are
// both 65536, and -0x10 is -16.
INSTANTIATE_TEST_SUITE_P(Mended, SweptPathCount,
                         ::testing::Values(std::pair{"65536", "65536"}, std::pair{"-1", "-1"},
                                           std::pair{"0x10000", "65536"}, std::pair{"-0x10", "-16"},
                                           std::pair{"0200000", "65536"},
                                           std::pair{"99999999999999999999999",
                                                     "4611686018427387904 or more"}));

TEST(SweptPathFile, CountOutsideTheRangeAfterABugEndsTheBugLineFirst) {
  const std::string paths = "16\n" + point_lines(15) + "1;2\n" + "70000\n";
  expect_failed(run(with_paths(paths)), stage_failed_out(),
                "BUG\n../Data/collision_paths.txt:18: chunk 2: point count 70000 outside "
                "0..65535\n");
}

// Mended: fewer or more chunks than moves.
TEST(SweptPathFile, FewerChunksThanMoves) {
  expect_failed(run(with_paths(chunks(4))), stage_failed_out(),
                "../Data/collision_paths.txt: chunks 4, moves 5: every move needs exactly one "
                "chunk\n");
}

TEST(SweptPathFile, MoreChunksThanMoves) {
  expect_failed(run(with_paths(chunks(6))), stage_failed_out(),
                "../Data/collision_paths.txt:86: chunk 6 has no move: the file holds more chunks "
                "than the 5 moves\n");
  expect_failed(run(with_paths(chunks(5) + "0\n")), stage_failed_out(),
                "../Data/collision_paths.txt:86: chunk 6 has no move: the file holds more chunks "
                "than the 5 moves\n");
}

TEST(SweptPathFile, BugsOfTheStageComeBeforeTheChunkCountMessage) {
  // Chunk 4 has 14 of its 16 points, which gives two "BUG". Short as it is, it counts as a chunk,
  // so the message says 4 and not 3.
  const std::string paths = chunks(3) + "16\n" + point_lines(14);
  expect_failed(run(with_paths(paths)), stage_failed_out(),
                "BUGBUG\n../Data/collision_paths.txt: chunks 4, moves 5: every move needs "
                "exactly one chunk\n");
}

// Mended: a character that no read accepts is reported once and the stage ends.
TEST(SweptPathFile, LetterWhereACountMustStartStopsTheStage) {
  const std::string paths = chunks(2) + "x\n" + point_lines(16) + chunks(2);
  expect_failed(run(with_paths(paths)), stage_failed_out(),
                "BUG\n../Data/collision_paths.txt:35: unreadable text 'x'; reading stops here\n");
}

TEST(SweptPathFile, SemicolonWhereAPointMustStartStopsTheStage) {
  const std::string paths =
      chunk() + "16\n" + point_lines(3) + ";1;2\n" + point_lines(12) + chunks(3);
  expect_failed(run(with_paths(paths)), stage_failed_out(),
                "BUG\n../Data/collision_paths.txt:22: unreadable text ';'; reading stops here\n");
}

TEST(SweptPathFile, UnprintableByteIsNamedInHexadecimal) {
  // The length has to be given. Built from the literal alone, the string would end at the zero
  // byte and be empty, and the file would hold nothing to refuse.
  const std::string paths = chunks(5) + std::string("\0\n", 2);
  expect_failed(run(with_paths(paths)), stage_failed_out(),
                "BUG\n../Data/collision_paths.txt:86: unreadable text byte 0x00; reading stops "
                "here\n");
}

TEST(SweptPathFile, StuckStreamWithManyMovesLeftIsReportedOnce) {
  data_set d;
  d.moves = std::string("2;1;0;0;0\n") + repeat("1;0;10;0;0\n", 498) + repeat("2;1;0;1;1\n", 499) +
            "2;1;0;2;2\n2;1;0;3;3\n2;1;0;4;4\n";
  d.paths = "16\n" + point_lines(2) + "2;x;0\n";
  expect_failed(run(d), stage_failed_out({499, 499, 1, 1, 1}),
                "BUG\n../Data/collision_paths.txt:4: unreadable text 'x'; reading stops here\n");
}

TEST(SweptPathFile, PointValueOutsideThe32BitRangeIsRejected) {
  const std::string paths = "16\n0;0;0\n5;0;1\n2147483648;0;2\n" + point_lines(13) + chunks(4);
  expect_failed(run(with_paths(paths)), stage_failed_out(),
                "../Data/collision_paths.txt:4: chunk 1: point 3: value 2147483648 outside the "
                "32-bit range\n");
  const std::string hex = chunk() + "1\n0;-0x80000001;1\n" + chunks(3);
  expect_failed(run(with_paths(hex)), stage_failed_out(),
                "../Data/collision_paths.txt:19: chunk 2: point 1: value -2147483649 outside the "
                "32-bit range\n");
}

// ---------------------------------------------------------------------------------------------
// In process: the tables the readers fill.


std::vector<space_time_connection_t> moves_of(std::initializer_list<space_time_connection_t> l) {
  // Gives a braced list the type of a move table, so that expected moves can be written inside
  // EXPECT_EQ, which cannot take a bare braced list.
  return l;
}

// The start class is not stored in an entry, because the table it lands in already tells it.
// "7;-8;9;3;0" becomes {7, -8, 9, 0} in moves[3], where the last number is the end class. Within a
// table the entries keep the order of their lines.
TEST(LoadsMove, MixedClassesKeepTheFileOrderWithinEachClass) {
  const temp_file file(
      "2;1;0;3;3\n2;1;0;0;0\n1;0;10;0;0\n2;1;0;4;4\n2;1;0;1;1\n2;1;0;3;3\n"
      "-1;0;-1;0;2\n2;1;0;2;2\n7;-8;9;3;0\n2;1;0;0;0\n");
  move_tables_t moves;
  memory_stream_t out, err;
  ASSERT_TRUE(loads_move(file.c_str(), moves, out.file, err.file));
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(moves[0], moves_of({{2, 1, 0, 0}, {1, 0, 10, 0}, {-1, 0, -1, 2}, {2, 1, 0, 0}}))
      << "identical lines are both stored";
  EXPECT_EQ(moves[1], moves_of({{2, 1, 0, 1}}));
  EXPECT_EQ(moves[2], moves_of({{2, 1, 0, 2}}));
  EXPECT_EQ(moves[3], moves_of({{2, 1, 0, 3}, {2, 1, 0, 3}, {7, -8, 9, 0}}));
  EXPECT_EQ(moves[4], moves_of({{2, 1, 0, 4}}));
}

TEST(LoadsMove, MissingFileNamesThePathItWasGiven) {
  move_tables_t moves;
  memory_stream_t out, err;
  EXPECT_FALSE(loads_move("/nonexistent/readers/moves.txt", moves, out.file, err.file));
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "Could not open /nonexistent/readers/moves.txt !\n");
}

TEST(LoadsVelocities, ValuesInClassOrder) {
  const temp_file file("\n 0\t65535\n7\n\n+8 00042");
  // All entries start at 1, a value the file does not hold, so a class the reader leaves unwritten
  // is noticed.
  uint16_t velocities[NUM_OF_V] = {1, 1, 1, 1, 1};
  memory_stream_t out, err;
  ASSERT_TRUE(loads_velocities(file.c_str(), velocities, out.file, err.file));
  EXPECT_EQ(err.text(), "");
  // 00042 is expected as 42, so leading zeros do not make a velocity octal. In the swept-path file
  // the same digits would mean 34.
  const uint16_t expected[NUM_OF_V] = {0, 65535, 7, 8, 42};
  for (int v = 0; v < NUM_OF_V; ++v) EXPECT_EQ(velocities[v], expected[v]) << "class " << v;
}

TEST(LoadsObstacles, FailedLinesKeepWhatTheyConvertedAndTheRestStaysZero) {
  const temp_file file("N:4\n5;6\n7;8;9\n-2147483648;2147483647;0\n");
  // The old entry must be gone afterwards: the reader replaces the contents and does not add to
  // them.
  std::vector<int32_t> obstacles = {99};
  memory_stream_t out, err;
  ASSERT_TRUE(loads_obstacles(file.c_str(), obstacles, out.file, err.file));
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "BUGBUG");
  // Four counted obstacles give 12 numbers. "5;6" ends before its third value, which stays 0, and
  // the next line is read normally. The fourth obstacle has no line at all and stays (0, 0, 0).
  // These two are the two "BUG".
  EXPECT_EQ(obstacles, (std::vector<int32_t>{5, 6, 0, 7, 8, 9, INT32_MIN, INT32_MAX, 0, 0, 0, 0}));
}

TEST(LoadsObstacles, SurplusLinesAreNotRead) {
  const temp_file file("N:1\n1;2;3\n4;5;6\n");
  std::vector<int32_t> obstacles;
  memory_stream_t out, err;
  ASSERT_TRUE(loads_obstacles(file.c_str(), obstacles, out.file, err.file));
  EXPECT_EQ(obstacles, (std::vector<int32_t>{1, 2, 3}));
}

TEST(LoadsObstacles, EmptyFileAndHeaderOnlyGiveNoObstacles) {
  for (const char* text : {"", "N", "N:", "N:0", "N:0\n1;2;3\n"}) {
    const temp_file file(text);
    // Starts filled, so that an empty table afterwards proves that the reader cleared it, also for
    // texts that end before the count.
    std::vector<int32_t> obstacles = {1, 2, 3};
    memory_stream_t out, err;
    ASSERT_TRUE(loads_obstacles(file.c_str(), obstacles, out.file, err.file)) << text;
    EXPECT_TRUE(obstacles.empty()) << text;
    EXPECT_EQ(out.text() + err.text(), "") << text;
  }
}

// The swept-path stage in process, on move tables of given counts.
move_tables_t tables_of(const std::vector<int>& counts) {
  // The list must hold one count for each of the NUM_OF_V classes, since counts[v] is read without
  // a check. A count of 0 leaves that class without moves.
  move_tables_t moves;
  for (int v = 0; v < NUM_OF_V; ++v) {
    moves[v].assign(counts[v], space_time_connection_t{2, 1, 0, static_cast<int8_t>(v)});
  }
  return moves;
}

struct stage_result {
  std::string path;  // the temporary file's path, which the stage's messages name
  bool ok;
  std::string out;
  std::string err;
  swept_path_tables_t paths;
};

// Runs the stage on a temporary file and keeps all it produced. The path and both texts are copied
// into the result as strings, because the file object and the streams end with this function.
stage_result load_stage(const std::vector<int>& counts, const std::string& text) {
  const temp_file file(text);
  const move_tables_t moves = tables_of(counts);
  stage_result r;
  r.path = file.c_str();
  memory_stream_t out, err;
  r.ok = load_swept_paths(file.c_str(), moves, r.paths, out.file, err.file);
  r.out = out.text();
  r.err = err.text();
  return r;
}

// The file does not say which move a chunk belongs to; its position alone decides. The second
// chunk goes to the second move of class 0 and the third to class 1, so a lost or added chunk
// would shift all the later ones.
TEST(LoadSweptPaths, ChunksJoinTheMovesByPositionClassAfterClass) {
  // Move counts 2, 1, 1, 1, 1 and six chunks told apart by their counts.
  const stage_result r = load_stage({2, 1, 1, 1, 1},
                                    "1\n1;0;0\n2\n2;0;0\n2;0;1\n0\n3\n3;0;0\n"
                                    "3;0;1\n3;0;2\n0\n1\n6;6;6");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, swept_path_lines({2, 1, 1, 1, 1}) + kLoaded);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.paths[0].size(), 2u);
  EXPECT_EQ(r.paths[0][0], (point_list_t{1, 0, 0}));
  EXPECT_EQ(r.paths[0][1], (point_list_t{2, 0, 0, 2, 0, 1}));
  ASSERT_EQ(r.paths[1].size(), 1u);
  EXPECT_EQ(r.paths[1][0], point_list_t{});
  EXPECT_EQ(r.paths[2][0], (point_list_t{3, 0, 0, 3, 0, 1, 3, 0, 2}));
  EXPECT_EQ(r.paths[3][0], point_list_t{});
  EXPECT_EQ(r.paths[4][0], (point_list_t{6, 6, 6}));
}

TEST(LoadSweptPaths, BaseDetectionOfCountsAndPoints) {
  const stage_result r =
      load_stage(kOneEach, "010\n010;0x10;0X1f\n-010;-0x10;+0\n0;00;0x0\n" + point_lines(5) +
                               "0x1\n0777;-0XfF;07\n01\n1;2;3\n0\n0x0\n");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.err, "");
  // The count 010 is octal for 8, and 8 points of three numbers make 24. Three of them are written
  // out above and five come from point_lines.
  ASSERT_EQ(r.paths[0][0].size(), 24u);
  EXPECT_EQ(std::vector<int32_t>(r.paths[0][0].begin(), r.paths[0][0].begin() + 9),
            (std::vector<int32_t>{8, 16, 31, -8, -16, 0, 0, 0, 0}));
  EXPECT_EQ(r.paths[1][0], (point_list_t{511, -255, 7}));
  EXPECT_EQ(r.paths[2][0], (point_list_t{1, 2, 3}));
  EXPECT_EQ(r.paths[3][0], point_list_t{});
  EXPECT_EQ(r.paths[4][0], point_list_t{});
}

TEST(LoadSweptPaths, EightAfterALeadingZeroIsReadByTheNextConversion) {
  // Of "08;1;2" the first read converts the 0 and fails at the 8; the next read converts 8;1;2.
  const stage_result r = load_stage(kOneEach, "2\n08;1;2\n0\n0\n0\n0\n");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.err, "BUG");
  // The first point keeps its 0 and the unread fields stay 0, while the rest of the same line
  // fills the second point. Both reads of the chunk are thus used up when the line ends, the
  // following counts are read in step, and the load succeeds.
  EXPECT_EQ(r.paths[0][0], (point_list_t{0, 0, 0, 8, 1, 2}));
}

TEST(LoadSweptPaths, FailedPointReadKeepsWhatItConverted) {
  const stage_result r = load_stage(kOneEach, "3\n5;6\n7;8;9\n1;2 ;3\n0\n0\n0\n0\n");
  // Point 1 converts 5 and 6 and stops at the line break; point 2 reads 7;8;9; point 3 converts 1
  // and 2 and stops at the blank; the next count read skips the blank and fails at the semicolon,
  // where the stream stops for good. The message names the first read that failed.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.err, "BUGBUGBUG\n" + r.path +
                       ":2: chunk 1: point 1 does not read; reading goes on astray and stops at "
                       "line 4: unreadable text ';'\n");
  EXPECT_EQ(r.paths[0][0], (point_list_t{5, 6, 0, 7, 8, 9, 1, 2, 0}));
}

TEST(LoadSweptPaths, FailedPointReadWithinAChunkKeepsItsValues) {
  // The failed read stops at the end of its own line, so the next one starts cleanly on the
  // following line. The remaining records stay in step, and one short line costs a single "BUG"
  // without failing the load.
  const stage_result r = load_stage(kOneEach, "3\n5;6\n7;8;9\n1;2;3\n0\n0\n0\n0\n");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.err, "BUG");
  EXPECT_EQ(r.paths[0][0], (point_list_t{5, 6, 0, 7, 8, 9, 1, 2, 3}));
}

TEST(LoadSweptPaths, FailedCountReadKeepsThePreviousCount) {
  // The second count is a lone sign: "BUG", and the chunk is read with the previous count, 2.
  const stage_result r = load_stage(kOneEach, "2\n1;1;1\n2;2;2\n-\n3;3;3\n4;4;4\n0\n0\n0\n");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.err, "BUG");
  // The lone sign is used up by the failed read, which is why the points after it can still be
  // read. A letter in the same place would stop the stage.
  EXPECT_EQ(r.paths[1][0], (point_list_t{3, 3, 3, 4, 4, 4}));
}

TEST(LoadSweptPaths, EmptyFileGivesMoveZeroAnEmptyListAndFails) {
  const stage_result r = load_stage(kOneEach, "");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.out, swept_path_lines(kOneEach) + kLoaded);
  // A count that does not read leaves the previous one in force, and before the first chunk that
  // means no points. Move 0 therefore gets an empty list and counts as one chunk, and the stage
  // ends with "chunks 1".
  EXPECT_EQ(r.err, "BUG\n" + r.path + ": chunks 1, moves 5: every move needs exactly one chunk\n");
  EXPECT_EQ(r.paths[0][0], point_list_t{});
}

// 0xFFFF is 65535, the largest count allowed, and gives 196605 numbers in one list. The zeros
// after it are the smallest count, the last one without a line break.
TEST(LoadSweptPaths, CountsAtTheEndsOfTheRange) {
  std::string big = "0xFFFF\n";
  for (int i = 0; i < 65535; ++i) big += "1;2;3\n";
  const stage_result r = load_stage(kOneEach, big + "0\n0\n0\n0");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.paths[0][0].size(), 3u * 65535u);
  EXPECT_EQ(r.paths[1][0], point_list_t{});
}

TEST(LoadSweptPaths, MissingFileFailsAfterTheCountLines) {
  const move_tables_t moves = tables_of({3, 1, 4, 1, 5});
  swept_path_tables_t paths;
  memory_stream_t out, err;
  EXPECT_FALSE(load_swept_paths("/nonexistent/readers/collision_paths.txt", moves, paths, out.file,
                                err.file));
  EXPECT_EQ(out.text(), swept_path_lines({3, 1, 4, 1, 5}));
  EXPECT_EQ(err.text(), "Could not open collision_paths.txt!\n");
}

// A file of the stage read in blocks gives what its text read as a whole gives: the same tables,
// messages and result, for plain files and for files with something that is not plain at
// various places, among them the seams between blocks.
TEST(LoadSweptPaths, FileReadInBlocksMatchesTheWholeText) {
  // Eleven moves, one for each chunk built below, so the unchanged text loads completely.
  const std::vector<int> counts = {3, 2, 2, 2, 2};
  // Eleven chunks of 1000 points: about 110 kB, so several blocks; lines of 9 to 15 bytes.
  std::string plain;
  for (int c = 0; c < 11; ++c) {
    // Chunk 4 is an empty list, so the text also holds a count directly followed by another count.
    // The other chunks all start with the point "-500;0;0", which the variant with a count out of
    // range uses to find their count lines.
    plain += (c == 4 ? "0" : "1000") + std::string("\n");
    for (int i = 0; c != 4 && i < 1000; ++i) {
      plain += std::to_string(-500 + 7 * i) + ";" + std::to_string(c * (i % 3)) + ";" +
               std::to_string(i / 10) + "\n";
    }
  }
  // The search resumes behind the inserted text. When a line break is replaced by CR LF, the new
  // text contains the searched one, and starting again at the same place would never end. The
  // searched text must not be empty.
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  // Inserts at the start of the first line after the middle of the text, so no existing record is
  // cut in two. The counts stay as they are, so an inserted point line pushes the later records
  // one place on, and the readers must agree on the outcome of that too.
  auto at_middle = [&](const std::string& insert) {
    std::string text = plain;
    const std::size_t line_end = text.find('\n', text.size() / 2);
    return text.insert(line_end + 1, insert);
  };
  // No point line ends in "1000", because the last field stays below 100. The last match of "1000"
  // and a line break is therefore the final count, and cutting there drops the whole last chunk.
  // The run of 700 blanks and the number with 600 zeros are longer than two of the smaller blocks
  // tested below, so a single item spans several blocks.
  const std::vector<std::pair<const char*, std::string>> variants = {
      {"plain", plain},
      {"no line break at the end", plain.substr(0, plain.size() - 1)},
      {"blank lines at the end", plain + "\n \n\t"},
      {"text after the last chunk", plain + "x"},
      {"a chunk too many", plain + "1\n1;2;3\n"},
      {"a chunk too few", plain.substr(0, plain.rfind("1000\n"))},
      {"CR LF line ends", replaced(plain, "\n", "\r\n")},
      {"blank line inside", at_middle("\n")},
      {"other bases and signs inside", at_middle("0x10;+1;-07\n")},
      {"value beyond 32 bits inside", at_middle("1;2147483648;3\n")},
      {"failed read inside", at_middle("1;2\n")},
      {"unreadable text inside", at_middle("?\n")},
      {"count out of range", replaced(plain, "1000\n-500", "70000\n-500")},
      {"hexadecimal and octal throughout", replaced(replaced(plain, "\n-", "\n-0x"), ";1", ";01")},
      {"blank runs and a long number inside",
       at_middle(std::string(700, ' ') + "\n" + std::string(600, '0') + "7;1;2\n")},
  };
  // Lines at the start shift every record across the seams between blocks.
  for (const auto& [name, body] : variants) {
    for (const std::string shift : {"", "\n", "\n\n\n", "\n\n\n\n\n\n\n"}) {
      const std::string text = shift + body;
      // Read with the default block size. This result is the reference for the smaller blocks and
      // is itself compared with the reading of the whole text further down.
      const stage_result blocks = load_stage(counts, text);
      // Small blocks put every kind of record, blank run and long number across a block's end.
      for (const std::size_t block_size : {256, 263, 1000}) {
        const temp_file small_file(text);
        const move_tables_t moves = tables_of(counts);
        swept_path_tables_t small_paths;
        memory_stream_t small_out, small_err;
        const bool small_ok = load_swept_paths(small_file.c_str(), moves, small_paths,
                                               small_out.file, small_err.file, block_size);
        const std::string what = std::string(name) + ", shifted by " +
                                 std::to_string(shift.size()) + ", blocks of " +
                                 std::to_string(block_size);
        EXPECT_EQ(small_ok, blocks.ok) << what;
        EXPECT_EQ(small_out.text(), blocks.out) << what;
        // Messages name the file they are about, and each temporary file has its own path. The
        // path is swapped before the comparison so that only real differences count.
        EXPECT_EQ(replaced(small_err.text(), small_file.c_str(), blocks.path), blocks.err) << what;
        EXPECT_EQ(small_paths, blocks.paths) << what;
      }
      const move_tables_t moves = tables_of(counts);
      swept_path_tables_t paths;
      memory_stream_t out, err;
      // The text is given the path of the first file as its name, so its messages can be compared
      // without swapping paths.
      const bool ok =
          load_swept_paths_text(blocks.path.c_str(), text, moves, paths, out.file, err.file);
      const std::string what = std::string(name) + ", shifted by " + std::to_string(shift.size());
      EXPECT_EQ(blocks.ok, ok) << what;
      EXPECT_EQ(blocks.out, out.text()) << what;
      EXPECT_EQ(blocks.err, err.text()) << what;
      EXPECT_EQ(blocks.paths, paths) << what;
      // Keeping only the summaries gives the same messages and the summaries of those lists.
      const temp_file file(text);
      swept_summary_tables_t summaries, expected;
      memory_stream_t summary_out, summary_err;
      EXPECT_EQ(
          load_swept_summaries(file.c_str(), moves, summaries, summary_out.file, summary_err.file),
          ok)
          << what;
      EXPECT_EQ(summary_out.text(), out.text()) << what;
      EXPECT_EQ(replaced(summary_err.text(), file.c_str(), blocks.path), err.text()) << what;
      // The tables are compared only after a load that succeeded. For a refused text the result
      // and the messages have to agree, and no claim is made about partly filled summaries or
      // positions.
      if (ok) {
        ASSERT_TRUE(summarize_swept_paths(paths, expected));
        EXPECT_EQ(summaries, expected) << what;
      }
      // Keeping the positions instead, made as the file streams in small blocks: the same
      // messages, and the positions made from the whole lists.
      swept_positions_tables_t streamed, expected_positions;
      memory_stream_t positions_out, positions_err;
      // Streams in blocks of 263 bytes, so records are split across block ends while the positions
      // are being made.
      EXPECT_EQ(load_swept_positions(file.c_str(), moves, streamed, positions_out.file,
                                     positions_err.file, 263),
                ok)
          << what;
      EXPECT_EQ(positions_out.text(), out.text()) << what;
      EXPECT_EQ(replaced(positions_err.text(), file.c_str(), blocks.path), err.text()) << what;
      swept_positions_tables_t from_text;
      memory_stream_t text_out, text_err;
      EXPECT_EQ(load_swept_positions_text(blocks.path.c_str(), text, moves, from_text,
                                          text_out.file, text_err.file),
                ok)
          << what;
      EXPECT_EQ(text_out.text(), out.text()) << what;
      EXPECT_EQ(text_err.text(), err.text()) << what;
      if (ok) {
        // The expected positions are built from the complete lists, which were checked above.
        // Streaming from the file and reading from memory must both give the same.
        ASSERT_TRUE(build_swept_positions(paths, expected_positions));
        EXPECT_EQ(streamed, expected_positions) << what;
        EXPECT_EQ(from_text, expected_positions) << what;
      }
    }
  }
  // The loop only shows that the readers agree, and they would also agree if all of them refused
  // every variant. This makes sure that the unchanged text does load.
  EXPECT_TRUE(load_stage(counts, plain).ok);
}

// Classes without moves hold no chunk, wherever they stand.
TEST(LoadSweptPaths, ClassesWithoutMovesAreSkipped) {
  // Two chunks serve classes 2 and 4, the only ones with a move. The empty classes before and
  // between them use up no chunk.
  const stage_result r = load_stage({0, 0, 1, 0, 1}, "1\n5;5;5\n2\n6;6;6\n7;7;7\n");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_TRUE(r.paths[0].empty() && r.paths[1].empty() && r.paths[3].empty());
  ASSERT_EQ(r.paths[2].size(), 1u);
  EXPECT_EQ(r.paths[2][0], (point_list_t{5, 5, 5}));
  ASSERT_EQ(r.paths[4].size(), 1u);
  EXPECT_EQ(r.paths[4][0], (point_list_t{6, 6, 6, 7, 7, 7}));
  // One move and two chunks: the empty classes at the end do not absorb the surplus, so the load
  // fails. With a single chunk it succeeds.
  EXPECT_FALSE(load_stage({1, 0, 0, 0, 0}, "1\n5;5;5\n1\n6;6;6\n").ok);
  EXPECT_TRUE(load_stage({1, 0, 0, 0, 0}, "1\n5;5;5\n").ok);
}

// A pipe is refused, not read: nothing waits on a writer, and the stage says why before its
// own message.
TEST(LoadSweptPaths, PipeIsRefused) {
  // The process number in the name keeps test processes that run at the same time from using the
  // same pipe.
  const std::filesystem::path fifo = std::filesystem::temp_directory_path() /
                                     ("readers_swept_paths_" + std::to_string(getpid()) + ".fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const move_tables_t moves = tables_of(kOneEach);
  swept_path_tables_t paths;
  memory_stream_t out, err;
  EXPECT_FALSE(load_swept_paths(fifo.c_str(), moves, paths, out.file, err.file));
  // The line about a successful load is absent because the refusal comes before the file counts as
  // open.
  EXPECT_EQ(out.text(), swept_path_lines(kOneEach));
  EXPECT_EQ(err.text(),
            fifo.string() + ": not a regular file (a FIFO)\nCould not open collision_paths.txt!\n");
  // The checks after the pipe is made are EXPECT, which do not leave the test, so this line is
  // reached and the pipe removed even when one of them fails.
  std::filesystem::remove(fifo);
}

TEST(LoadSweptPaths, OneChunkPerMoveOfLargeTables) {
  const std::vector<int> counts = {499, 1, 250, 3, 499};
  std::string text;
  int serial = 0;
  for (int v = 0; v < NUM_OF_V; ++v) {
    // Every chunk holds one point whose first number is its place in the file. Class 0 gets 0 to
    // 498, class 1 gets 499, class 2 starts at 500, class 3 at 750 and class 4 at 753.
    for (int i = 0; i < counts[v]; ++i) text += "1\n" + std::to_string(serial++) + ";0;0\n";
  }
  const stage_result r = load_stage(counts, text);
  ASSERT_TRUE(r.ok) << r.err;
  // Counting starts again in the same order, so a chunk joined to the wrong move fails at the
  // first place where the order breaks, and the message names its class and move.
  serial = 0;
  for (int v = 0; v < NUM_OF_V; ++v) {
    ASSERT_EQ(r.paths[v].size(), static_cast<std::size_t>(counts[v]));
    for (int i = 0; i < counts[v]; ++i) {
      ASSERT_EQ(r.paths[v][i], (point_list_t{serial++, 0, 0})) << "class " << v << " move " << i;
    }
  }
}

}  // namespace
