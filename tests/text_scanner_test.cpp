// SPDX-License-Identifier: Apache-2.0
// The formatted-input scanner against the semantics that the readers' patterns rely on: one table
// of cases drawn from the edge cases of the move, velocity, obstacle and swept-path files, each
// checked for the return value, the converted values, the position after the read and the
// end-of-file indicator. Cases whose numbers fit the C conversions are also run through the C
// library's fscanf on an fmemopen stream with the same pattern, as a reference.
#include "input/text_scanner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace stplan::core;

namespace {

// A value that no case converts, to see which slots a read left alone.
constexpr int64_t kUntouched = -777777;

struct scan_case {
  const char* pattern;
  std::string input;
  int result;                   // return of scan_format
  std::vector<int64_t> values;  // the converted values, result of them (none when result <= 0)
  std::size_t pos;              // position of the next unread byte
  bool eof;                     // end-of-file indicator after the read
  bool reference;               // the C library's fscanf must agree (numbers in range)
};

// Text with its control characters escaped, so that test names stay on one line.
std::string escaped(std::string_view text) {
  std::string result;
  for (char ch : text) {
    switch (ch) {
      case '\n':
        result += "\\n";
        break;
      case '\t':
        result += "\\t";
        break;
      case '\r':
        result += "\\r";
        break;
      case '\v':
        result += "\\v";
        break;
      case '\f':
        result += "\\f";
        break;
      default:
        result += ch;
    }
  }
  return result;
}

std::ostream& operator<<(std::ostream& os, const scan_case& c) {
  return os << "pattern \"" << escaped(c.pattern) << "\" on \"" << escaped(c.input) << "\"";
}

// The readers' patterns.
constexpr const char* kMove = " %hhd;%hhd;%hhd;%hhd;%hhd ";
constexpr const char* kVelocity = " %hu ";
constexpr const char* kHeader = "N:%d";
constexpr const char* kObstacle = "%d;%d;%d\n";
constexpr const char* kCount = "%i\n";
constexpr const char* kPoint = "%i;%i;%i\n";

const std::vector<scan_case>& cases() {
  static const std::vector<scan_case> table = {
      // --- White space: a blank or line break in a pattern matches any run, including none.
      {kMove, "2;1;0;0;0", 5, {2, 1, 0, 0, 0}, 9, true, true},
      {kMove, "2;1;0;0;0\n", 5, {2, 1, 0, 0, 0}, 10, true, true},
      {kMove, "2;1;0;0;0\n\n \t\n", 5, {2, 1, 0, 0, 0}, 14, true, true},
      {kMove, " \t\n2;1;0;0;0\n2;1;0;0;0\n", 5, {2, 1, 0, 0, 0}, 13, false, true},
      {kMove, "2; 1;\t0;\n0;  -3\n", 5, {2, 1, 0, 0, -3}, 16, true, true},
      {kMove, "\r\n\v\f2;1;0;0;0\r\n", 5, {2, 1, 0, 0, 0}, 15, true, true},
      {kVelocity, "  7  8", 1, {7}, 5, false, true},
      {kVelocity, "\n\n65535\n", 1, {65535}, 8, true, true},
      {kVelocity, "0", 1, {0}, 1, true, true},
      {kVelocity, "+12\n", 1, {12}, 4, true, true},
      // --- A blank before a semicolon: the literal ';' meets the blank and the read stops there.
      {kMove, "2 ;1;0;0;0\n", 1, {2}, 1, false, true},
      {kMove, "2;1;0;0 ;0\n", 4, {2, 1, 0, 0}, 7, false, true},
      {kObstacle, "1 ;2;3\n", 1, {1}, 1, false, true},
      {kPoint, "1;2 ;3\n", 2, {1, 2}, 3, false, true},
      // --- A literal mismatch leaves the character unread.
      {kObstacle, "1,2,3\n", 1, {1}, 1, false, true},
      {kObstacle, ";2;3\n", 0, {}, 0, false, true},
      {kMove, "2;1;0;0;0x", 5, {2, 1, 0, 0, 0}, 9, false, true},
      {kMove, "2;1;0;0;0 x", 5, {2, 1, 0, 0, 0}, 10, false, true},
      {kMove, "x", 0, {}, 0, false, true},
      {kMove, "  x", 0, {}, 2, false, true},
      {kHeader, " N:5", 0, {}, 0, false, true},
      {kHeader, "\nN:5", 0, {}, 0, false, true},
      {kHeader, "n:5", 0, {}, 0, false, true},
      {kHeader, "N;5", 0, {}, 1, false, true},
      {kHeader, "N :5", 0, {}, 1, false, true},
      {kHeader, "N:x", 0, {}, 2, false, true},
      // --- Header cases.
      {kHeader, "N:5\n1;2;3\n", 1, {5}, 3, false, true},
      {kHeader, "N: 5", 1, {5}, 4, true, true},
      {kHeader, "N:\n\n 12\n", 1, {12}, 7, false, true},
      {kHeader, "N:0", 1, {0}, 3, true, true},
      {kHeader, "N:-4\n", 1, {-4}, 4, false, true},
      {kHeader, "N:010", 1, {10}, 5, true, true},  // decimal: no base detection
      {kHeader, "N:0x10", 1, {0}, 3, false, true},
      {kHeader, "", -1, {}, 0, true, true},
      {kHeader, "N", -1, {}, 1, true, true},
      {kHeader, "N:", -1, {}, 2, true, true},
      {kHeader, "N: \n", -1, {}, 4, true, true},
      {kHeader, "N:-", 0, {}, 3, true, true},
      // --- A sign alone: consumed; at the end of the input the read fails with eof set.
      {"%d", "-", 0, {}, 1, true, true},
      {"%d", "+", 0, {}, 1, true, true},
      {"%d", "-x", 0, {}, 1, false, true},
      {"%d", "+-5", 0, {}, 1, false, true},
      {"%d", "- 5", 0, {}, 1, false, true},
      {"%i", "-", 0, {}, 1, true, true},
      {kVelocity, "-", 0, {}, 1, true, true},
      {kMove, "2;1;0;0;-", 4, {2, 1, 0, 0}, 9, true, true},
      {kMove, "2;1;-;0;0", 2, {2, 1}, 5, false, true},
      {"%d", "-0", 1, {0}, 2, true, true},
      {"%d", "-17;", 1, {-17}, 3, false, true},
      // --- %d is decimal: a leading 0 is no prefix.
      {"%d", "010", 1, {10}, 3, true, true},
      {"%d", "08", 1, {8}, 2, true, true},
      {"%d", "0x1", 1, {0}, 1, false, true},
      // --- %i detects the base.
      {"%i", "010", 1, {8}, 3, true, true},
      {"%i", "0x10", 1, {16}, 4, true, true},
      {"%i", "0X1f", 1, {31}, 4, true, true},
      {"%i", "0xAbC", 1, {0xabc}, 5, true, true},
      {"%i", "-010", 1, {-8}, 4, true, true},
      {"%i", "-0x10", 1, {-16}, 5, true, true},
      {"%i", "+0x10", 1, {16}, 5, true, true},
      {"%i", "0", 1, {0}, 1, true, true},
      {"%i", "00", 1, {0}, 2, true, true},
      {"%i", "0777", 1, {511}, 4, true, true},
      {"%i", "08", 1, {0}, 1, false, true},
      {"%i", "09;", 1, {0}, 1, false, true},
      {"%i", "078", 1, {7}, 2, false, true},
      {"%i", "0x", 1, {0}, 2, true, true},
      {"%i", "0x ", 1, {0}, 2, false, true},
      {"%i", "0xg", 1, {0}, 2, false, true},
      {"%i", "+0x", 1, {0}, 3, true, true},
      {"%i", "12ab", 1, {12}, 2, false, true},
      {"%i", "0x1fg", 1, {31}, 4, false, true},
      {kCount, "17\n0;0;0\n", 1, {17}, 3, false, true},
      {kCount, "0\n\n", 1, {0}, 3, true, true},
      {kCount, "0x10\n", 1, {16}, 5, true, true},
      {kCount, "010", 1, {8}, 3, true, true},
      {kPoint, "010;0x10;0X1f\n", 3, {8, 16, 31}, 14, true, true},
      {kPoint, "08;1;2\n", 1, {0}, 1, false, true},
      {kPoint, "1;08;2\n", 2, {1, 0}, 3, false, true},
      {kPoint, "1;2;08\n", 3, {1, 2, 0}, 5, false, true},
      {kPoint, "-5;0x;7", 3, {-5, 0, 7}, 7, true, true},
      {kPoint, "1;2;3", 3, {1, 2, 3}, 5, true, true},
      {kPoint, "1;2;3\n\n  \n", 3, {1, 2, 3}, 10, true, true},
      {kPoint, "1;2;3\n4", 3, {1, 2, 3}, 6, false, true},
      // --- Well-formed records of the obstacle and swept-path shapes, plain and less plain.
      {kObstacle, "+1;-2;+3\n", 3, {1, -2, 3}, 9, true, true},
      {kPoint, "0;0;0\n", 3, {0, 0, 0}, 6, true, true},
      {kPoint, "00;1;2\n", 3, {0, 1, 2}, 7, true, true},
      {kPoint, "1;2;3x", 3, {1, 2, 3}, 5, false, true},
      {kPoint, "1;2;3\t \n7", 3, {1, 2, 3}, 8, false, true},
      {kCount, "5 ", 1, {5}, 2, true, true},
      // --- -1 when the input ends before the first conversion; the count otherwise.
      {kMove, "", -1, {}, 0, true, true},
      {kMove, " \n\t \n", -1, {}, 5, true, true},
      {kVelocity, "", -1, {}, 0, true, true},
      {kCount, "\n\n", -1, {}, 2, true, true},
      {kPoint, "", -1, {}, 0, true, true},
      {kMove, "2;1", 2, {2, 1}, 3, true, true},
      {kMove, "2;1;", 2, {2, 1}, 4, true, true},
      {kMove, "2;1;0;0;", 4, {2, 1, 0, 0}, 8, true, true},
      {kObstacle, "1;2", 2, {1, 2}, 3, true, true},
      {kObstacle, "1;2;", 2, {1, 2}, 4, true, true},
      // --- Numbers beyond the C conversions: converted exactly in 64 bits, saturated at 2^62.
      {kVelocity, "65536", 1, {65536}, 5, true, false},
      {kVelocity, "-1", 1, {-1}, 2, true, false},
      {kMove, "200;-129;0;5;-1", 5, {200, -129, 0, 5, -1}, 15, true, false},
      {kObstacle, "2147483648;-2147483649;0", 3, {2147483648, -2147483649, 0}, 24, true, false},
      {"%d", "4611686018427387903", 1, {SCAN_SATURATION - 1}, 19, true, false},
      {"%d", "4611686018427387904", 1, {SCAN_SATURATION}, 19, true, false},
      {"%d", "-4611686018427387904", 1, {-SCAN_SATURATION}, 20, true, false},
      {"%d", "9223372036854775807", 1, {SCAN_SATURATION}, 19, true, false},
      {"%d", "40000000000000000000", 1, {SCAN_SATURATION}, 20, true, false},
      {"%d", "18446744073709551621", 1, {SCAN_SATURATION}, 20, true, false},
      {"%d", "-18446744073709551617", 1, {-SCAN_SATURATION}, 21, true, false},
      {"%d", "999999999999999999999999999999;", 1, {SCAN_SATURATION}, 30, false, false},
      {"%i", "0x3FFFFFFFFFFFFFFF", 1, {SCAN_SATURATION - 1}, 18, true, false},
      {"%i", "0x3FFFFFFFFFFFFFFF0", 1, {SCAN_SATURATION}, 19, true, false},
      {"%i", "0x10000000000000005", 1, {SCAN_SATURATION}, 19, true, false},
      {"%i", "0777777777777777777777", 1, {SCAN_SATURATION}, 22, true, false},
      {"%i", "-0xFFFFFFFFFFFFFFFFFFFF", 1, {-SCAN_SATURATION}, 23, true, false},
      {kCount, "65536\n", 1, {65536}, 6, true, false},
      {kCount, "1234567890123456789\n", 1, {1234567890123456789}, 20, true, false},
      {kCount, "99999999999999999999\n", 1, {SCAN_SATURATION}, 21, true, false},
      {kPoint,
       "123456789012345678;-123456789012345678;0\n",
       3,
       {123456789012345678, -123456789012345678, 0},
       41,
       true,
       false},
      {kPoint, "18446744073709551621;0;0\n", 3, {SCAN_SATURATION, 0, 0}, 25, true, false},
      {kObstacle, "1;2;40000000000000000000\n", 3, {1, 2, SCAN_SATURATION}, 25, true, false},
      {kCount, "0x10000\n", 1, {65536}, 8, true, false},
  };
  return table;
}

class ScanFormat : public ::testing::TestWithParam<scan_case> {};

TEST_P(ScanFormat, ReturnValuesPositionAndEndOfFile) {
  const scan_case& c = GetParam();
  text_scanner in{c.input};
  int64_t values[5] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
  const int result = scan_format(in, c.pattern, values);
  EXPECT_EQ(result, c.result);
  for (int i = 0; i < 5; ++i) {
    if (i < static_cast<int>(c.values.size())) {
      EXPECT_EQ(values[i], c.values[i]) << "value " << i;
    } else {
      EXPECT_EQ(values[i], kUntouched) << "value " << i << " must stay as it was";
    }
  }
  EXPECT_EQ(in.pos, c.pos);
  EXPECT_EQ(in.eof, c.eof);
}

// The conversion type of a homogeneous pattern, and fscanf through the C library with it.
struct reference_result {
  int result = 0;
  std::vector<int64_t> values;
  long pos = 0;
  bool eof = false;
};

reference_result c_library_scan(const std::string& pattern, const std::string& input) {
  // fmemopen of an empty buffer with size 0 is valid in glibc (2.22 and later); pass a real
  // buffer anyway so the stream never sees a null pointer.
  std::string buffer = input;
  FILE* f = fmemopen(buffer.data(), buffer.size(), "r");
  EXPECT_NE(f, nullptr);
  reference_result r;
  if (f == nullptr) return r;
  const int conversions = [&] {
    int n = 0;
    for (char ch : pattern) n += ch == '%';
    return n;
  }();
  if (pattern.find("%hhd") != std::string::npos) {
    signed char v[5] = {};
    r.result = std::fscanf(f, pattern.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4]);
    for (int i = 0; i < conversions; ++i) r.values.push_back(v[i]);
  } else if (pattern.find("%hu") != std::string::npos) {
    unsigned short v[5] = {};
    r.result = std::fscanf(f, pattern.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4]);
    for (int i = 0; i < conversions; ++i) r.values.push_back(v[i]);
  } else {
    int v[5] = {};
    r.result = std::fscanf(f, pattern.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4]);
    for (int i = 0; i < conversions; ++i) r.values.push_back(v[i]);
  }
  r.pos = std::ftell(f);
  r.eof = std::feof(f) != 0;
  std::fclose(f);
  return r;
}

// The cases whose numbers fit the C conversions (the others have undefined behaviour there).
std::vector<scan_case> reference_cases() {
  std::vector<scan_case> in_range;
  for (const scan_case& c : cases()) {
    if (c.reference) in_range.push_back(c);
  }
  return in_range;
}

class ScanFormatReference : public ::testing::TestWithParam<scan_case> {};

TEST_P(ScanFormatReference, AgreesWithTheCLibrary) {
  const scan_case& c = GetParam();
  const reference_result ref = c_library_scan(c.pattern, c.input);
  text_scanner in{c.input};
  int64_t values[5] = {};
  const int result = scan_format(in, c.pattern, values);
  EXPECT_EQ(result, ref.result);
  for (int i = 0; i < result; ++i) EXPECT_EQ(values[i], ref.values[i]) << "value " << i;
  EXPECT_EQ(static_cast<long>(in.pos), ref.pos);
  EXPECT_EQ(in.eof, ref.eof);
}

INSTANTIATE_TEST_SUITE_P(Table, ScanFormat, ::testing::ValuesIn(cases()));
INSTANTIATE_TEST_SUITE_P(Table, ScanFormatReference, ::testing::ValuesIn(reference_cases()));

// --- Reads in sequence: the next read starts where the previous one stopped.

TEST(ScanSequence, OfZeroEightOnlyTheZeroConvertsAndTheEightIsReadNext) {
  text_scanner in{std::string_view("08;1;2\n")};
  int64_t v[3] = {};
  EXPECT_EQ(scan_format(in, kPoint, v), 1);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(in.pos, 1u);
  EXPECT_EQ(scan_format(in, kPoint, v), 3);
  EXPECT_EQ(v[0], 8);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(v[2], 2);
  EXPECT_TRUE(in.eof);
}

TEST(ScanSequence, EndOfFileIsSetOnlyByTheReadThatReachesTheEnd) {
  text_scanner in{std::string_view("5\n")};
  int64_t v = 0;
  EXPECT_EQ(scan_format(in, "%d", &v), 1);
  EXPECT_FALSE(in.eof) << "the number stops at the line break, before the end";
  EXPECT_EQ(scan_format(in, "%d", &v), -1);
  EXPECT_TRUE(in.eof);
  EXPECT_EQ(scan_format(in, "%d", &v), -1) << "a read after the end fails again";
  EXPECT_TRUE(in.eof);
}

TEST(ScanSequence, BlankBeforeSemicolonMakesEveryLaterObstacleReadFail) {
  text_scanner in{std::string_view("1 ;2;3\n4;5;6\n")};
  int64_t v[3] = {};
  EXPECT_EQ(scan_format(in, kObstacle, v), 1);
  EXPECT_EQ(scan_format(in, kObstacle, v), 0);
  EXPECT_EQ(in.pos, 2u) << "the semicolon stays unread";
  EXPECT_EQ(scan_format(in, kObstacle, v), 0);
  EXPECT_EQ(in.pos, 2u);
  EXPECT_FALSE(in.eof);
}

TEST(ScanSequence, SixVelocityValuesLeaveTheEndUnreached) {
  text_scanner in{std::string_view("1 2 3 4 5 6\n")};
  int64_t v = 0;
  for (int i = 1; i <= 5; ++i) {
    ASSERT_EQ(scan_format(in, kVelocity, &v), 1);
    EXPECT_EQ(v, i);
  }
  EXPECT_FALSE(in.eof);
  text_scanner five{std::string_view("1 2 3 4 5")};
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(scan_format(five, kVelocity, &v), 1);
  EXPECT_TRUE(five.eof);
}

TEST(ScanSequence, LineOfTheLatestPointReadsFirstConversion) {
  text_scanner in{std::string_view("\n\n1;\n2;3\n\nx")};
  int64_t v[3] = {};
  EXPECT_EQ(scan_format(in, kPoint, v), 3);
  EXPECT_EQ(in.item_line, 3u);
  EXPECT_EQ(in.line, 6u);
  EXPECT_EQ(scan_format(in, kPoint, v), 0);
  EXPECT_EQ(in.item_line, 6u);
}

TEST(ScanSequence, LineOfTheLatestReadsFirstConversion) {
  text_scanner in{std::string_view("\n\n2;1;\n0;0;0\n\nx")};
  int64_t v[5] = {};
  EXPECT_EQ(scan_format(in, kMove, v), 5);
  EXPECT_EQ(in.item_line, 3u);
  EXPECT_EQ(in.line, 6u);
  EXPECT_EQ(scan_format(in, kMove, v), 0);
  EXPECT_EQ(in.item_line, 6u) << "a read that converts nothing reports where it stopped";
}

// --- scan_is_stuck: the stream stops for good at a byte that no read accepts.

struct stuck_case {
  const char* pattern;
  const char* input;
  bool stuck;
};

// The batch reader of point records against the general reader, on records of the common shape
// (short decimal numbers, one line break after each) next to every way of leaving it, with
// enough text before and after them for the batch reader's quick forms to be used.
TEST(ScanPlainPoints, ReadsWhatTheGeneralReaderReadsAroundTheCommonShape) {
  const std::string plain = "12;0;3\n-7;45;1\n1234;-999;0\n0;0;0\n-1;-2;-3\n";
  const char* const odd[] = {
      "4",
      "4\n",
      "-",
      "1;2;3",
      "1;2;3\n4",
      "1;2;3\n\n\n",
      "1;2;3\r\n",
      "1;2;3 \n",
      "1;2;3\t\n7;8;9\n",
      "\n4;5;6\n",
      " 4;5;6\n",
      "0X1;2;3\n",
      "1;0x2;3\n",
      "1;2;0X3\n",
      "0;1;2x\n",
      "-0;-00;1\n",
      "00;1;2\n",
      "08;1;2\n",
      "+1;2;3\n",
      "1;+2;3\n",
      "1;2;-3\n",
      "12345;1;1\n",
      "1;-12345;1\n",
      "1;1;99999\n",
      "1;2;3x\n",
      "1 ;2;3\n",
      "-;1;2\n",
      "1;2;;\n",
      "2147483648;0;0\n",
      "1;2;3;4\n",
  };
  for (const char* tail : odd) {
    for (const std::string& text :
         {std::string(tail) + plain, plain + tail, plain + tail + plain}) {
      // A block of the text's exact size, so that a read past its end is an error the
      // sanitizers see.
      const std::unique_ptr<char[]> block(new char[text.size()]);
      std::copy(text.begin(), text.end(), block.get());
      const std::string_view exact(block.get(), text.size());
      text_scanner batch{exact}, single{exact};
      std::vector<int32_t> points(3 * 40 + 3, -77);
      const std::size_t read = scan_plain_points(batch, points.data(), 40);
      for (std::size_t r = 0; r < read; ++r) {
        int64_t values[3] = {};
        ASSERT_EQ(scan_format(single, "%i;%i;%i\n", values), 3) << escaped(text) << " " << r;
        for (int f = 0; f < 3; ++f) ASSERT_EQ(points[3 * r + f], values[f]) << escaped(text);
      }
      EXPECT_EQ(points[3 * read], -77) << escaped(text);
      EXPECT_EQ(batch.pos, single.pos) << escaped(text);
      EXPECT_EQ(batch.line, single.line) << escaped(text);
      EXPECT_EQ(batch.eof, single.eof) << escaped(text);
      if (read > 0) {
        EXPECT_EQ(batch.item_line, single.item_line) << escaped(text);
      }
    }
  }
}

TEST(ScanIsStuck, AfterAFailedRead) {
  const stuck_case table[] = {
      {kCount, "x", true},        {kCount, "  x", true}, {kCount, ";", true},
      {kCount, "a", true},  // a hexadecimal digit starts no number without 0x
      {kCount, "F", true},        {kPoint, "1x", true},  {kPoint, "1;2;x", true},
      {kPoint, "1 ;2;3", false},  // stops at the blank: the next read skips it
      {kPoint, "08;1;2", false},  // stops at the 8: the next read converts it
      {kPoint, "1;+", false},     // the sign is consumed, the end is reached
      {kCount, "-x", true},       // the sign is consumed, the x stays
      {kCount, "- 5", false},     {kCount, "", false},   {kCount, " \n", false},
      {kObstacle, "1,2,3", true},  // the comma after 1 starts no number
  };
  for (const stuck_case& c : table) {
    text_scanner in{std::string_view(c.input)};
    int64_t v[3] = {};
    scan_format(in, c.pattern, v);
    EXPECT_EQ(scan_is_stuck(in), c.stuck)
        << "pattern \"" << c.pattern << "\" on \"" << c.input << "\", stopped at " << in.pos;
  }
}

TEST(ScanIsStuck, NotAfterASuccessfulReadOrAtTheEnd) {
  text_scanner in{std::string_view("7")};
  EXPECT_FALSE(scan_is_stuck(in)) << "before any read, on a digit";
  int64_t v = 0;
  EXPECT_EQ(scan_format(in, kCount, &v), 1);
  EXPECT_FALSE(scan_is_stuck(in));
  text_scanner blank{std::string_view(" ")};
  EXPECT_FALSE(scan_is_stuck(blank));
}

// --- read_text_file

TEST(ReadTextFile, WholeFileByteForByteAndFalseWhenMissing) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("readers_text_scanner_test_" + std::to_string(getpid()) + ".txt");
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i % 251);
  {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  std::string contents = "old";
  EXPECT_TRUE(read_text_file(path.c_str(), contents));
  EXPECT_EQ(contents, bytes);
  std::filesystem::remove(path);
  EXPECT_FALSE(read_text_file(path.c_str(), contents));
}

// Sizes around the block size of the reading loop, and a file whose size the system gives as 0
// although it has contents.
TEST(ReadTextFile, EverySizeAndFilesOfUnknownSize) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("readers_text_scanner_sizes_" + std::to_string(getpid()) + ".txt");
  for (const std::size_t size : {0u, 1u, 4095u, 65535u, 65536u, 65537u, 131072u, 300001u}) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 7 + size) % 256);
    {
      std::ofstream out(path, std::ios::binary);
      out << bytes;
    }
    std::string contents = "previous contents";
    EXPECT_TRUE(read_text_file(path.c_str(), contents)) << size;
    EXPECT_EQ(contents, bytes) << size;
  }
  std::filesystem::remove(path);

  std::string status;
  ASSERT_TRUE(read_text_file("/proc/self/status", status));
  EXPECT_NE(status.find("Name:"), std::string::npos);
}

}  // namespace
