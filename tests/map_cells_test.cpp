// SPDX-License-Identifier: Apache-2.0
// The collision cells of the occupancy map: the cell encoding with its shared column, shared row
// and time -1, and the bits of the bitmap.

#include "occupancy/map_cells.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "map_test_support.h"

using namespace stplan::core;

namespace {

// ---------------------------------------------------------------------------------------------
// Cell encoding
// ---------------------------------------------------------------------------------------------

TEST(MapEncoding, Constants) {
  EXPECT_EQ(SIZE_OF_MAP, 53948400);
  // 53948400 / 64 is 842943.75, so the word count is rounded up; the last word holds the remaining
  // 48 bits of the map and 16 spare ones.
  EXPECT_EQ(MAP_WORDS, 842944u);
  EXPECT_EQ(MAP_WORDS * sizeof(uint64_t), 6743552u);
}

TEST(MapEncoding, WorkedValues) {
  EXPECT_EQ(encode_mapdata(0, 0, 0), 0);
  // The index is x + 2000 * y + 200000 * t. Here that is 2000 + 200000 + 48000000, the largest
  // index the encoder gives.
  EXPECT_EQ(encode_mapdata(2000, 100, 240), 48202000);
  EXPECT_EQ(encode_mapdata(1, 1, 1), 202001);
  // From here on, one coordinate at a time lies one step outside its range, and the answer is -1
  // instead of an index.
  EXPECT_EQ(encode_mapdata(-1, 0, 0), -1);
  EXPECT_EQ(encode_mapdata(2001, 0, 0), -1);
  EXPECT_EQ(encode_mapdata(0, -1, 0), -1);
  EXPECT_EQ(encode_mapdata(0, 101, 0), -1);
  EXPECT_EQ(encode_mapdata(0, 0, 241), -1);
}

// The ranges of x and y include their upper ends, so x 2000 falls on x 0 of the next row and y 100
// on y 0 of the next layer. For example, 2000 + 5 * 2000 and 0 + 6 * 2000 are both 12000, and with
// t 3 both give 612000.
TEST(MapEncoding, SharedCells) {
  EXPECT_EQ(encode_mapdata(2000, 5, 3), 612000);
  EXPECT_EQ(encode_mapdata(0, 6, 3), 612000);
  EXPECT_EQ(encode_mapdata(7, 100, 3), 800007);
  EXPECT_EQ(encode_mapdata(7, 0, 4), 800007);
  for (int32_t t = 0; t <= 240; t += 40) {
    for (int32_t y = 0; y < 100; ++y) {
      EXPECT_EQ(encode_mapdata(2000, y, t), encode_mapdata(0, y + 1, t));
    }
    // Layer 240 is the last one accepted: at t 241 the right-hand side would be -1, while the
    // left-hand side is still a real index.
    if (t < 240) {
      for (int32_t x = 0; x <= 2000; x += 100) {
        EXPECT_EQ(encode_mapdata(x, 100, t), encode_mapdata(x, 0, t + 1));
      }
      // Both carries at once: 2000 + 200000 + 200000 * t equals 2000 + 200000 * (t + 1), which is
      // row 1 of the next layer.
      EXPECT_EQ(encode_mapdata(2000, 100, t), encode_mapdata(0, 1, t + 1));
    }
  }
}

// At t -1 the index is x + 2000 * y - 200000, so row 100 cancels the negative layer and lands on
// row 0 of layer 0. Point (2000, 99) does the same through the shared column. A caller that tests
// for a negative index therefore still gets a usable cell for these points.
TEST(MapEncoding, TimeMinusOneExceptions) {
  EXPECT_EQ(encode_mapdata(0, 0, -1), -200000);
  EXPECT_EQ(encode_mapdata(5, 100, -1), 5);
  EXPECT_EQ(encode_mapdata(0, 100, -1), 0);
  EXPECT_EQ(encode_mapdata(2000, 100, -1), 2000);
  EXPECT_EQ(encode_mapdata(2000, 99, -1), 0);
  // 1999 + 198000 - 200000 is -1, a computed index that cannot be told apart from the refusal
  // value.
  EXPECT_EQ(encode_mapdata(1999, 99, -1), -1);  // exact value -1
  // Every other point at t -1 is negative.
  for (int32_t y = 0; y < 100; ++y) {
    for (int32_t x = 0; x <= 2000; ++x) {
      if (x == 2000 && y == 99) continue;
      ASSERT_LT(encode_mapdata(x, y, -1), 0) << x << "," << y;
    }
  }
}

// -10737 * 200000 is -2147400000, which still fits in 32 bits, while one step lower gives
// -2147600000, below INT32_MIN. From t -2 down even the largest point stays negative: 2000 +
// 200000 - 400000 is -198000.
TEST(MapEncoding, NegativeTimesDownToMinus10737AreExactAndNegative) {
  for (int32_t t = -2; t >= -10737; --t) {
    for (int32_t x : {0, 1, 1999, 2000}) {
      for (int32_t y : {0, 1, 99, 100}) {
        const int64_t want = int64_t{x} + 2000 * int64_t{y} + 200000 * int64_t{t};
        const int32_t got = encode_mapdata(x, y, t);
        ASSERT_EQ(got, want) << x << "," << y << "," << t;
        ASSERT_LT(got, 0);
      }
    }
  }
  EXPECT_EQ(encode_mapdata(0, 0, -10737), -2147400000);
  EXPECT_EQ(encode_mapdata(2000, 100, -10737), -2147198000);
}

TEST(MapEncoding, BelowMinus10737IsOutside) {
  // Several of these would look valid if the product wrapped at 32 bits: -21474 * 200000 would
  // become 167296, and INT32_MIN * 200000 would become 0.
  for (int32_t t : {-10738, -10739, -21474, -21475, -32212, -1000000, INT32_MIN / 2, INT32_MIN + 1,
                    INT32_MIN}) {
    for (int32_t x : {0, 1000, 2000}) {
      for (int32_t y : {0, 50, 100}) {
        EXPECT_EQ(encode_mapdata(x, y, t), -1) << x << "," << y << "," << t;
      }
    }
  }
  // A sweep of the whole range below -10737 (a wrapped product would land in the map somewhere).
  for (int64_t t = -10738; t >= INT32_MIN; t -= 9973) {
    // The loop counter is 64-bit because its last step of 9973 goes below INT32_MIN; it is
    // narrowed here, where it is still in range.
    ASSERT_EQ(encode_mapdata(0, 0, static_cast<int32_t>(t)), -1) << t;
    ASSERT_EQ(encode_mapdata(2000, 100, static_cast<int32_t>(t)), -1) << t;
  }
}

TEST(MapEncoding, EveryExtremeInputGivesThePartsValueOrMinusOne) {
  const int32_t values[] = {
      INT32_MIN, INT32_MIN + 1, -21474, -10738, -10737, -2,   -1,   0,    1,
      99,        100,           101,    240,    241,    1999, 2000, 2001, INT32_MAX - 1,
      INT32_MAX};
  for (int32_t x : values) {
    for (int32_t y : values) {
      for (int32_t t : values) {
        // The lower limit on t is where the 32-bit product ends, not the start of the map, so
        // negative layers count as inside and keep their computed value.
        const bool inside = x >= 0 && x <= 2000 && y >= 0 && y <= 100 && t <= 240 && t >= -10737;
        const int64_t want =
            inside ? int64_t{x} + 2000 * int64_t{y} + 200000 * int64_t{t} : int64_t{-1};
        ASSERT_EQ(encode_mapdata(x, y, t), want) << x << "," << y << "," << t;
        ASSERT_EQ(encode_mapdata_wide(x, y, t), want) << x << "," << y << "," << t;
      }
    }
  }
}

TEST(MapEncoding, WideEncodingOf64BitSums) {
  EXPECT_EQ(encode_mapdata_wide(2000, 100, 240), 48202000);
  EXPECT_EQ(encode_mapdata_wide(5, 100, -1), 5);
  EXPECT_EQ(encode_mapdata_wide(0, 0, -10737), -2147400000);
  EXPECT_EQ(encode_mapdata_wide(0, 0, -10738), -1);
  const int64_t wrap = int64_t{1} << 32;  // values that truncate to a valid 32-bit coordinate
  // Cut to 32 bits, wrap + 5 would be 5, a valid coordinate. The range check has to see the full
  // 64-bit value.
  EXPECT_EQ(encode_mapdata_wide(wrap + 5, 0, 0), -1);
  EXPECT_EQ(encode_mapdata_wide(0, wrap + 5, 0), -1);
  EXPECT_EQ(encode_mapdata_wide(0, 0, wrap + 5), -1);
  EXPECT_EQ(encode_mapdata_wide(0, 0, -wrap + 5), -1);
  EXPECT_EQ(encode_mapdata_wide(int64_t{INT32_MAX} + 2000, 0, 0), -1);
  EXPECT_EQ(encode_mapdata_wide(int64_t{INT32_MIN} - 1, 0, 0), -1);
  // Widening alone does not help here, since 2000 * INT64_MAX does not fit in 64 bits either.
  EXPECT_EQ(encode_mapdata_wide(INT64_MAX, INT64_MAX, INT64_MAX), -1);
  EXPECT_EQ(encode_mapdata_wide(INT64_MIN, INT64_MIN, INT64_MIN), -1);
  EXPECT_EQ(encode_mapdata_wide(1000, 50, INT64_MIN), -1);
  EXPECT_EQ(encode_mapdata_wide(1000, 50, INT64_MAX), -1);
}

TEST(MapEncoding, DecodeCases) {
  struct Row {
    int32_t index, x, y, t;
  };
  // The last two rows show division rounding toward zero: -200001 / 200000 is -1 with remainder
  // -1, so x comes out as -1.
  for (const Row& row :
       {Row{612000, 0, 6, 3}, Row{800007, 7, 0, 4}, Row{48202000, 0, 1, 241}, Row{0, 0, 0, 0},
        Row{1999, 1999, 0, 0}, Row{2000, 0, 1, 0}, Row{199999, 1999, 99, 0}, Row{200000, 0, 0, 1},
        Row{-200000, 0, 0, -1}, Row{-200001, -1, 0, -1}}) {
    // No row expects 77, so an output left unwritten makes the checks fail.
    int32_t x = 77, y = 77, t = 77;
    decode_mapdata(row.index, &x, &y, &t);
    EXPECT_EQ(x, row.x) << row.index;
    EXPECT_EQ(y, row.y) << row.index;
    EXPECT_EQ(t, row.t) << row.index;
  }
  // 48202000 decodes to a t that the encoder refuses.
  int32_t x = 0, y = 0, t = 0;
  decode_mapdata(48202000, &x, &y, &t);
  EXPECT_EQ(encode_mapdata(x, y, t), -1);
}

TEST(MapEncoding, DecodeThenEncodeEveryCanonicalIndex) {
  // Indices from 48200000 decode to t 241, which the encoder refuses.
  int mismatches = 0;
  for (int32_t index = 0; index < 48200000; ++index) {
    int32_t x = 0, y = 0, t = 0;
    decode_mapdata(index, &x, &y, &t);
    // The counter is raised just for a mismatch, because && stops early otherwise. The first five
    // are reported and the rest are still counted.
    if ((x > 1999 || y > 99 || encode_mapdata(x, y, t) != index) && ++mismatches <= 5) {
      ADD_FAILURE() << "index " << index;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(MapEncoding, EncodeThenDecodeGivesTheCellOrItsOtherForm) {
  for (int32_t t : {0, 1, 119, 239, 240}) {
    for (int32_t y = 0; y <= 100; ++y) {
      for (int32_t x = 0; x <= 2000; ++x) {
        int32_t dx = 0, dy = 0, dt = 0;
        decode_mapdata(encode_mapdata(x, y, t), &dx, &dy, &dt);
        int32_t wx = x, wy = y, wt = t;  // the canonical form
        // The column carry has to come first, since it can push y to 100 and cause the layer
        // carry: (2000, 99, t) becomes (0, 100, t) and then (0, 0, t + 1).
        if (wx == 2000) {
          wx = 0;
          ++wy;
        }
        if (wy >= 100) {
          wy -= 100;
          // From t 240 this gives 241, which the decoder returns although the encoder refuses it.
          ++wt;
        }
        ASSERT_EQ(dx, wx) << x << "," << y << "," << t;
        ASSERT_EQ(dy, wy) << x << "," << y << "," << t;
        ASSERT_EQ(dt, wt) << x << "," << y << "," << t;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Bits
// ---------------------------------------------------------------------------------------------

TEST(MapBits, FreshBitmapIsEmpty) {
  Bitmap map;
  EXPECT_EQ(count_bits(map.get()), 0u);
  uint64_t set = 0;
  // The bound is inclusive because 48202000 is itself a cell.
  for (uint64_t b = 0; b <= 48202000; ++b) set += get_bit(map.get(), b) ? 1 : 0;
  EXPECT_EQ(set, 0u);
}

TEST(MapBits, Bit63IsTheMostSignificantOfWord0) {
  Bitmap map;
  write_bit(map.get(), 63);
  EXPECT_TRUE(get_bit(map.get(), 63));
  EXPECT_FALSE(get_bit(map.get(), 62));
  EXPECT_FALSE(get_bit(map.get(), 64));
  // The words are read directly, since write_bit and get_bit could agree with each other on a
  // wrong layout.
  EXPECT_EQ(map.words[0], uint64_t{1} << 63);
  EXPECT_EQ(map.words[1], 0u);
  EXPECT_EQ(count_bits(map.get()), 1u);
}

TEST(MapBits, Bit64IsTheLeastSignificantOfWord1) {
  Bitmap map;
  write_bit(map.get(), 64);
  EXPECT_EQ(map.words[0], 0u);
  EXPECT_EQ(map.words[1], 1u);
  EXPECT_TRUE(get_bit(map.get(), 64));
  EXPECT_FALSE(get_bit(map.get(), 63));
  EXPECT_FALSE(get_bit(map.get(), 65));
  EXPECT_EQ(count_bits(map.get()), 1u);
}

TEST(MapBits, UpperHalfOfAWordAndTheHighestCell) {
  Bitmap map;
  write_bit(map.get(), 32);
  write_bit(map.get(), 31);
  // The two bits meet at the middle of the word; bit 32 needs a 64-bit one to shift, as a 32-bit
  // one cannot be shifted that far.
  EXPECT_EQ(map.words[0], (uint64_t{1} << 32) | (uint64_t{1} << 31));
  write_bit(map.get(), 48202000);  // word 753156, bit 16
  EXPECT_EQ(map.words[753156], uint64_t{1} << 16);
  EXPECT_TRUE(get_bit(map.get(), 48202000));
  EXPECT_EQ(count_bits(map.get()), 3u);
  // The last word is addressable too (bits up to MAP_WORDS * 64 - 1).
  write_bit(map.get(), MAP_WORDS * 64 - 1);
  // This is bit 53948415, one of the spare bits past SIZE_OF_MAP.
  EXPECT_EQ(map.words[MAP_WORDS - 1], uint64_t{1} << 63);
}

TEST(MapBits, SettingABitTwiceChangesNothing) {
  Bitmap once, twice;
  // Both ends of word 0, the start of word 1, a shared cell and the highest cell. A write that
  // toggled instead of setting would clear them the second time.
  for (uint64_t b : {0ull, 63ull, 64ull, 612000ull, 48202000ull}) {
    write_bit(once.get(), b);
    write_bit(twice.get(), b);
    write_bit(twice.get(), b);
  }
  EXPECT_TRUE(once == twice);
  EXPECT_EQ(count_bits(twice.get()), 5u);
}

}  // namespace
