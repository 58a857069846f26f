// Unit tests of the time_space_lattice module: the node index and neighbours, the occupancy
// bitmap, the obstacle disc painter and the swept-path collision test, pinned to their worked
// values and edge cases.
#include "lattice/node_index.h"
#include "occupancy/collision_test.h"
#include "occupancy/disc_painter.h"
#include "occupancy/map_cells.h"
#include "occupancy/occupancy_index.h"
#include "occupancy/swept_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

constexpr int64_t kLayer = 200000;  // cell-index stride of t
constexpr int64_t kRow = 2000;      // cell-index stride of y

// A zero-filled occupancy bitmap of MAP_WORDS words on the heap, as the driver allocates it.
struct Bitmap {
  std::unique_ptr<uint64_t[]> words{new uint64_t[MAP_WORDS]()};
  uint64_t* get() { return words.get(); }
  const uint64_t* get() const { return words.get(); }
  bool operator==(const Bitmap& other) const {
    return std::equal(words.get(), words.get() + MAP_WORDS, other.words.get());
  }
};

// The bits of the whole bitmap that are set.
uint64_t count_bits(const uint64_t* map) {
  uint64_t n = 0;
  for (std::size_t w = 0; w < MAP_WORDS; ++w) n += static_cast<uint64_t>(std::popcount(map[w]));
  return n;
}

// The bits set among the bit indices begin .. end - 1.
uint64_t count_range(const uint64_t* map, int64_t begin, int64_t end) {
  begin = std::max<int64_t>(begin, 0);
  end = std::min<int64_t>(end, static_cast<int64_t>(MAP_WORDS) * 64);
  uint64_t n = 0;
  for (int64_t b = begin; b < end; ++b) n += get_bit(map, static_cast<uint64_t>(b)) ? 1 : 0;
  return n;
}

// The bits set in time layer t (canonical cells x 0..1999, y 0..99).
uint64_t count_layer(const uint64_t* map, int64_t t) {
  return count_range(map, t * kLayer, (t + 1) * kLayer);
}

// The bits set in row y of layer t (canonical cells x 0..1999).
uint64_t count_row(const uint64_t* map, int64_t y, int64_t t) {
  return count_range(map, t * kLayer + y * kRow, t * kLayer + y * kRow + kRow);
}

// The bits set in columns x_lo .. x_hi of row y of layer t.
uint64_t count_cols(const uint64_t* map, int64_t y, int64_t t, int64_t x_lo, int64_t x_hi) {
  const int64_t base = t * kLayer + y * kRow;
  return count_range(map, base + x_lo, base + x_hi + 1);
}

// True when row y of layer t holds exactly the cells x_lo .. x_hi (canonical columns 0..1999).
::testing::AssertionResult row_is_span(const uint64_t* map, int64_t y, int64_t t, int64_t x_lo,
                                       int64_t x_hi) {
  const uint64_t in_row = count_row(map, y, t);
  const uint64_t in_span = count_cols(map, y, t, x_lo, x_hi);
  const auto wanted = static_cast<uint64_t>(x_hi - x_lo + 1);
  if (in_row == wanted && in_span == wanted) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "row y " << y << " t " << t << ": " << in_row << " bits, " << in_span
         << " of them in x " << x_lo << ".." << x_hi << " (want exactly that span)";
}

void set_at(uint64_t* map, int32_t x, int32_t y, int32_t t) {
  const int32_t index = encode_mapdata(x, y, t);
  ASSERT_GE(index, 0) << x << "," << y << "," << t;
  write_bit(map, static_cast<uint64_t>(index));
}

// The module has no clearing operation; tests clear bits of their own bitmap directly.
void clear_at(uint64_t* map, int32_t x, int32_t y, int32_t t) {
  const int32_t index = encode_mapdata(x, y, t);
  ASSERT_GE(index, 0);
  map[index / 64] &= ~(uint64_t{1} << (index % 64));
}

// Sets every bit of the layers t_lo .. t_hi.
void fill_layers(uint64_t* map, int64_t t_lo, int64_t t_hi) {
  for (int64_t b = t_lo * kLayer; b < (t_hi + 1) * kLayer; ++b) {
    write_bit(map, static_cast<uint64_t>(b));
  }
}

// The driver's outline: radius 1.3017082, four entries.
std::vector<int32_t> driver_outline() {
  std::vector<int32_t> pts;
  EXPECT_EQ(draw_circle(OBSTACLE_RADIUS, pts), 4);
  return pts;
}

// Half-width of the row at distance d from the centre for the driver's outline (its shape
// table), or -1 when the row stays empty.
int half_width(int d) {
  static constexpr int kHalfWidth[15] = {14, 14, 13, 13, 13, 12, 12, 12, 11, -1, -1, 8, 7, 4, 1};
  const int distance = d < 0 ? -d : d;
  return distance < 15 ? kHalfWidth[distance] : -1;
}

// A heap copy of exactly n points (3n integers), so that a read past it is a heap overflow.
std::unique_ptr<int32_t[]> exact_points(const std::vector<int32_t>& triples) {
  auto copy = std::make_unique<int32_t[]>(triples.size());
  std::copy(triples.begin(), triples.end(), copy.get());
  return copy;
}

int32_t count_of(const std::vector<int32_t>& triples) {
  return static_cast<int32_t>(triples.size() / 3);
}

// ---------------------------------------------------------------------------------------------
// Node index
// ---------------------------------------------------------------------------------------------

TEST(NodeIndex, Constants) {
  EXPECT_EQ(C_COEFF, 1);
  EXPECT_EQ(X_COEFF, 10);
  EXPECT_EQ(T_COEFF, 260);
  EXPECT_EQ(Y_COEFF, 8060);
  EXPECT_EQ(V_COEFF, 48360);
  EXPECT_EQ(SIZE_OF_GRAPH, 241800);
}

TEST(NodeIndex, WorkedValues) {
  EXPECT_EQ(encode_index(0, 1, 2, 1, 0), 8590u);     // start
  EXPECT_EQ(encode_index(0, 1, 0, 0, 0), 8060u);     // virtual predecessor
  EXPECT_EQ(encode_index(0, 2, 20, 20, 0), 21520u);  // goal
  EXPECT_EQ(encode_index(1, 1, 4, 2, 3), 57483u);
  EXPECT_EQ(57483u / NUM_OF_C, 5748u);  // its state index
  EXPECT_EQ(encode_index(4, 5, 30, 25, 9), 241799u);

  struct Row {
    uint32_t index;
    uint16_t v, y, t, x, c;
  };
  for (const Row& row :
       {Row{8590, 0, 1, 2, 1, 0}, Row{8060, 0, 1, 0, 0, 0}, Row{21520, 0, 2, 20, 20, 0},
        Row{57483, 1, 1, 4, 2, 3}, Row{241799, 4, 5, 30, 25, 9}, Row{0, 0, 0, 0, 0, 0}}) {
    uint16_t v = 99, y = 99, t = 99, x = 99, c = 99;
    decode_index(row.index, &v, &y, &t, &x, &c);
    EXPECT_EQ(v, row.v) << row.index;
    EXPECT_EQ(y, row.y) << row.index;
    EXPECT_EQ(t, row.t) << row.index;
    EXPECT_EQ(x, row.x) << row.index;
    EXPECT_EQ(c, row.c) << row.index;
  }
}

TEST(NodeIndex, EncodeThenDecodeEveryDigitCombination) {
  // Walking the digits from the most significant (v) to the least (c) visits the indices in
  // ascending order, so the expected index is a running counter.
  uint32_t expected = 0;
  int mismatches = 0;
  for (uint16_t v = 0; v < NUM_OF_V; ++v) {
    for (uint16_t y = 0; y < NUM_OF_Y; ++y) {
      for (uint16_t t = 0; t < NUM_OF_T; ++t) {
        for (uint16_t x = 0; x < NUM_OF_X; ++x) {
          for (uint16_t c = 0; c < NUM_OF_C; ++c, ++expected) {
            const uint32_t index = encode_index(v, y, t, x, c);
            uint16_t dv = 0, dy = 0, dt = 0, dx = 0, dc = 0;
            decode_index(index, &dv, &dy, &dt, &dx, &dc);
            if (index != expected || dv != v || dy != y || dt != t || dx != x || dc != c) {
              if (++mismatches <= 5) {
                ADD_FAILURE() << "v " << v << " y " << y << " t " << t << " x " << x << " c " << c
                              << " -> " << index << " -> " << dv << " " << dy << " " << dt << " "
                              << dx << " " << dc;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(expected, static_cast<uint32_t>(SIZE_OF_GRAPH));
  EXPECT_EQ(mismatches, 0);
}

TEST(NodeIndex, DecodeThenEncodeEveryIndex) {
  int mismatches = 0;
  for (uint32_t index = 0; index < static_cast<uint32_t>(SIZE_OF_GRAPH); ++index) {
    uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
    decode_index(index, &v, &y, &t, &x, &c);
    const bool in_range =
        v < NUM_OF_V && y < NUM_OF_Y && t < NUM_OF_T && x < NUM_OF_X && c < NUM_OF_C;
    if (!in_range || encode_index(v, y, t, x, c) != index) {
      if (++mismatches <= 5) ADD_FAILURE() << "index " << index;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(NodeIndex, DecodePastTheLastNode) {
  uint16_t v = 0, y = 9, t = 9, x = 9, c = 9;
  decode_index(241800, &v, &y, &t, &x, &c);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(c, 0);
  // Past the lattice only v leaves its range.
  decode_index(UINT32_MAX, &v, &y, &t, &x, &c);
  EXPECT_EQ(v, UINT32_MAX / 48360u % 65536u);
  EXPECT_LT(y, NUM_OF_Y);
  EXPECT_LT(t, NUM_OF_T);
  EXPECT_LT(x, NUM_OF_X);
  EXPECT_LT(c, NUM_OF_C);
}

// ---------------------------------------------------------------------------------------------
// Neighbours and compint
// ---------------------------------------------------------------------------------------------

space_time_connection_t move_of(int dt, int dx, int dy, int v_f) {
  return {static_cast<int8_t>(dt), static_cast<int8_t>(dx), static_cast<int8_t>(dy),
          static_cast<int8_t>(v_f)};
}

TEST(Neighbour, WorkedTable) {
  EXPECT_EQ(get_neighbour(8590, move_of(2, 1, 0, 1)), 57480);
  EXPECT_EQ(get_neighbour(57483, move_of(2, 1, 1, 2)), 114430);
  EXPECT_EQ(get_neighbour(8590, move_of(1, 1, -2, 0)), -1);
}

TEST(Neighbour, BorderIsValid) {
  for (uint16_t c = 0; c < NUM_OF_C; ++c) {
    const uint32_t node = encode_index(0, 5, 29, 25, c);
    EXPECT_EQ(get_neighbour(node, move_of(1, 0, 0, 4)), 241790) << c;
  }
  // Landing exactly on each lower border.
  EXPECT_EQ(get_neighbour(encode_index(2, 1, 1, 1, 5), move_of(-1, -1, -1, 0)), 0);
  // Landing on the last node's state.
  EXPECT_EQ(get_neighbour(0, move_of(30, 25, 5, 4)), 241790);
}

TEST(Neighbour, OneStepBeyondAnyBorderIsRefused) {
  // From each border, one step out.
  const uint32_t high = encode_index(0, 5, 30, 25, 0);      // x 25, y 5, t 30
  const uint32_t low = encode_index(0, 0, 0, 0, 0);         // x 0, y 0, t 0
  EXPECT_EQ(get_neighbour(high, move_of(0, 1, 0, 0)), -1);  // new x 26
  EXPECT_EQ(get_neighbour(low, move_of(0, -1, 0, 0)), -1);  // new x -1
  EXPECT_EQ(get_neighbour(high, move_of(0, 0, 1, 0)), -1);  // new y 6
  EXPECT_EQ(get_neighbour(low, move_of(0, 0, -1, 0)), -1);  // new y -1
  EXPECT_EQ(get_neighbour(high, move_of(1, 0, 0, 0)), -1);  // new t 31
  EXPECT_EQ(get_neighbour(low, move_of(-1, 0, 0, 0)), -1);  // new t -1
  EXPECT_EQ(get_neighbour(encode_index(0, 5, 29, 25, 0), move_of(2, 0, 0, 4)), -1);
  // The extremes of the signed 8-bit fields.
  EXPECT_EQ(get_neighbour(low, move_of(127, 0, 0, 0)), -1);
  EXPECT_EQ(get_neighbour(high, move_of(-128, 0, 0, 0)), -1);
  EXPECT_EQ(get_neighbour(low, move_of(0, 127, 0, 0)), -1);
  EXPECT_EQ(get_neighbour(high, move_of(0, -128, 0, 0)), -1);
  EXPECT_EQ(get_neighbour(low, move_of(0, 0, 127, 0)), -1);
  EXPECT_EQ(get_neighbour(high, move_of(0, 0, -128, 0)), -1);
}

TEST(Neighbour, FinalClassOutsideTheLatticeIsRefused) {
  // Such a move would index past every node table; the header documents -1.
  for (int v_f : {-128, -1, 5, 6, 127}) {
    EXPECT_EQ(get_neighbour(8590, move_of(2, 1, 0, v_f)), -1) << v_f;
  }
}

TEST(Neighbour, ZeroMoveKeepsTheStateWithTheMovesClassAndCopyZero) {
  for (int v_f = 0; v_f < NUM_OF_V; ++v_f) {
    EXPECT_EQ(get_neighbour(57483, move_of(0, 0, 0, v_f)),
              static_cast<int32_t>(encode_index(static_cast<uint16_t>(v_f), 1, 4, 2, 0)));
  }
}

TEST(Neighbour, CopyDigitIsDropped) {
  for (int dt = -2; dt <= 3; ++dt) {
    for (int dx = -2; dx <= 3; ++dx) {
      for (int dy = -2; dy <= 2; ++dy) {
        for (int v_f = 0; v_f < NUM_OF_V; ++v_f) {
          const space_time_connection_t move = move_of(dt, dx, dy, v_f);
          const int32_t from_copy0 = get_neighbour(57480, move);
          EXPECT_EQ(get_neighbour(57483, move), from_copy0);
          for (uint32_t c = 0; c < NUM_OF_C; ++c) {
            EXPECT_EQ(get_neighbour(57480 + c, move), from_copy0);
          }
          if (from_copy0 >= 0) {
            EXPECT_EQ(from_copy0 % NUM_OF_C, 0);
          }
        }
      }
    }
  }
}

TEST(Neighbour, EveryStateAgainstTheDigitArithmetic) {
  const int dts[] = {-31, -1, 0, 1, 2, 30};
  const int dxs[] = {-26, -1, 0, 1, 2, 25};
  const int dys[] = {-6, -1, 0, 1, 5};
  int mismatches = 0;
  for (int v = 0; v < NUM_OF_V; ++v) {
    for (int y = 0; y < NUM_OF_Y; ++y) {
      for (int t = 0; t < NUM_OF_T; ++t) {
        for (int x = 0; x < NUM_OF_X; ++x) {
          const uint32_t node = static_cast<uint32_t>(v * 48360 + y * 8060 + t * 260 + x * 10 + 7);
          for (int dt : dts) {
            for (int dx : dxs) {
              for (int dy : dys) {
                const int v_f = (x + t) % NUM_OF_V;
                const int nx = x + dx, ny = y + dy, nt = t + dt;
                const bool inside =
                    nx >= 0 && nx <= 25 && ny >= 0 && ny <= 5 && nt >= 0 && nt <= 30;
                const int32_t want = inside ? v_f * 48360 + ny * 8060 + nt * 260 + nx * 10 : -1;
                if (get_neighbour(node, move_of(dt, dx, dy, v_f)) != want && ++mismatches <= 5) {
                  ADD_FAILURE() << "node " << node << " move " << dt << "," << dx << "," << dy;
                }
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Compint, ThreeWayUnsigned) {
  const uint32_t a = 8590, b = 21520, a2 = 8590;
  EXPECT_EQ(compint(&a, &a2), 0);
  EXPECT_EQ(compint(&a, &a), 0);
  EXPECT_EQ(compint(&a, &b), -1);
  EXPECT_EQ(compint(&b, &a), 1);
  const uint32_t zero = 0, high = 0x80000000u, top = UINT32_MAX;
  EXPECT_EQ(compint(&high, &zero), 1);  // unsigned, not signed
  EXPECT_EQ(compint(&zero, &top), -1);
  EXPECT_EQ(compint(&top, &high), 1);
}

// ---------------------------------------------------------------------------------------------
// Cell encoding
// ---------------------------------------------------------------------------------------------

TEST(MapEncoding, Constants) {
  EXPECT_EQ(SIZE_OF_MAP, 53948400);
  EXPECT_EQ(MAP_WORDS, 842944u);
  EXPECT_EQ(MAP_WORDS * sizeof(uint64_t), 6743552u);
}

TEST(MapEncoding, WorkedValues) {
  EXPECT_EQ(encode_mapdata(0, 0, 0), 0);
  EXPECT_EQ(encode_mapdata(2000, 100, 240), 48202000);
  EXPECT_EQ(encode_mapdata(1, 1, 1), 202001);
  EXPECT_EQ(encode_mapdata(-1, 0, 0), -1);
  EXPECT_EQ(encode_mapdata(2001, 0, 0), -1);
  EXPECT_EQ(encode_mapdata(0, -1, 0), -1);
  EXPECT_EQ(encode_mapdata(0, 101, 0), -1);
  EXPECT_EQ(encode_mapdata(0, 0, 241), -1);
}

TEST(MapEncoding, SharedCells) {
  EXPECT_EQ(encode_mapdata(2000, 5, 3), 612000);
  EXPECT_EQ(encode_mapdata(0, 6, 3), 612000);
  EXPECT_EQ(encode_mapdata(7, 100, 3), 800007);
  EXPECT_EQ(encode_mapdata(7, 0, 4), 800007);
  for (int32_t t = 0; t <= 240; t += 40) {
    for (int32_t y = 0; y < 100; ++y) {
      EXPECT_EQ(encode_mapdata(2000, y, t), encode_mapdata(0, y + 1, t));
    }
    if (t < 240) {
      for (int32_t x = 0; x <= 2000; x += 100) {
        EXPECT_EQ(encode_mapdata(x, 100, t), encode_mapdata(x, 0, t + 1));
      }
      EXPECT_EQ(encode_mapdata(2000, 100, t), encode_mapdata(0, 1, t + 1));
    }
  }
}

TEST(MapEncoding, TimeMinusOneExceptions) {
  EXPECT_EQ(encode_mapdata(0, 0, -1), -200000);
  EXPECT_EQ(encode_mapdata(5, 100, -1), 5);
  EXPECT_EQ(encode_mapdata(0, 100, -1), 0);
  EXPECT_EQ(encode_mapdata(2000, 100, -1), 2000);
  EXPECT_EQ(encode_mapdata(2000, 99, -1), 0);
  EXPECT_EQ(encode_mapdata(1999, 99, -1), -1);  // exact value -1
  // Every other point at t -1 is negative.
  for (int32_t y = 0; y < 100; ++y) {
    for (int32_t x = 0; x <= 2000; ++x) {
      if (x == 2000 && y == 99) continue;
      ASSERT_LT(encode_mapdata(x, y, -1), 0) << x << "," << y;
    }
  }
}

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
  EXPECT_EQ(encode_mapdata_wide(wrap + 5, 0, 0), -1);
  EXPECT_EQ(encode_mapdata_wide(0, wrap + 5, 0), -1);
  EXPECT_EQ(encode_mapdata_wide(0, 0, wrap + 5), -1);
  EXPECT_EQ(encode_mapdata_wide(0, 0, -wrap + 5), -1);
  EXPECT_EQ(encode_mapdata_wide(int64_t{INT32_MAX} + 2000, 0, 0), -1);
  EXPECT_EQ(encode_mapdata_wide(int64_t{INT32_MIN} - 1, 0, 0), -1);
  EXPECT_EQ(encode_mapdata_wide(INT64_MAX, INT64_MAX, INT64_MAX), -1);
  EXPECT_EQ(encode_mapdata_wide(INT64_MIN, INT64_MIN, INT64_MIN), -1);
  EXPECT_EQ(encode_mapdata_wide(1000, 50, INT64_MIN), -1);
  EXPECT_EQ(encode_mapdata_wide(1000, 50, INT64_MAX), -1);
}

TEST(MapEncoding, DecodeCases) {
  struct Row {
    int32_t index, x, y, t;
  };
  for (const Row& row :
       {Row{612000, 0, 6, 3}, Row{800007, 7, 0, 4}, Row{48202000, 0, 1, 241}, Row{0, 0, 0, 0},
        Row{1999, 1999, 0, 0}, Row{2000, 0, 1, 0}, Row{199999, 1999, 99, 0}, Row{200000, 0, 0, 1},
        Row{-200000, 0, 0, -1}, Row{-200001, -1, 0, -1}}) {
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
        if (wx == 2000) {
          wx = 0;
          ++wy;
        }
        if (wy >= 100) {
          wy -= 100;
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
  for (uint64_t b = 0; b <= 48202000; ++b) set += get_bit(map.get(), b) ? 1 : 0;
  EXPECT_EQ(set, 0u);
}

TEST(MapBits, Bit63IsTheMostSignificantOfWord0) {
  Bitmap map;
  write_bit(map.get(), 63);
  EXPECT_TRUE(get_bit(map.get(), 63));
  EXPECT_FALSE(get_bit(map.get(), 62));
  EXPECT_FALSE(get_bit(map.get(), 64));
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
  EXPECT_EQ(map.words[0], (uint64_t{1} << 32) | (uint64_t{1} << 31));
  write_bit(map.get(), 48202000);  // word 753156, bit 16
  EXPECT_EQ(map.words[753156], uint64_t{1} << 16);
  EXPECT_TRUE(get_bit(map.get(), 48202000));
  EXPECT_EQ(count_bits(map.get()), 3u);
  // The last word is addressable too (bits up to MAP_WORDS * 64 - 1).
  write_bit(map.get(), MAP_WORDS * 64 - 1);
  EXPECT_EQ(map.words[MAP_WORDS - 1], uint64_t{1} << 63);
}

TEST(MapBits, SettingABitTwiceChangesNothing) {
  Bitmap once, twice;
  for (uint64_t b : {0ull, 63ull, 64ull, 612000ull, 48202000ull}) {
    write_bit(once.get(), b);
    write_bit(twice.get(), b);
    write_bit(twice.get(), b);
  }
  EXPECT_TRUE(once == twice);
  EXPECT_EQ(count_bits(twice.get()), 5u);
}

// ---------------------------------------------------------------------------------------------
// draw_circle
// ---------------------------------------------------------------------------------------------

TEST(DrawCircle, DriversRadius) {
  EXPECT_EQ(std::bit_cast<uint32_t>(OBSTACLE_RADIUS), 0x3fa69e60u);
  std::vector<int32_t> pts;
  EXPECT_EQ(draw_circle(1.3017082f, pts), 4);
  EXPECT_EQ(pts, (std::vector<int32_t>{14, 1, 13, 4, 12, 7, 11, 8}));
}

TEST(DrawCircle, RadiusOneAndAHalf) {
  std::vector<int32_t> pts;
  EXPECT_EQ(draw_circle(1.5f, pts), 5);
  EXPECT_EQ(pts, (std::vector<int32_t>{15, 4, 14, 7, 13, 9, 12, 10, 11, 11}));
}

TEST(DrawCircle, RadiusOneHalf) {
  // R 5: number_of_pts ceil(1.4644662) = 2; r 5; F starts at 20 - 25 + 1.25 = -3.75.
  std::vector<int32_t> pts;
  EXPECT_EQ(draw_circle(0.5f, pts), 2);
  EXPECT_EQ(pts, (std::vector<int32_t>{5, 3, 4, 4}));
}

TEST(DrawCircle, ZeroOrNegativeRadiusGivesNoEntries) {
  for (float radius : {0.0f, -0.0f, -1.0f, -1.3017082f}) {
    std::vector<int32_t> pts{1, 2, 3};
    EXPECT_EQ(draw_circle(radius, pts), 0) << radius;
    EXPECT_TRUE(pts.empty()) << radius;
  }
}

// ---------------------------------------------------------------------------------------------
// write_obstacle
// ---------------------------------------------------------------------------------------------

TEST(WriteObstacle, DiscClearOfTheEdges) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 1000, 50, 10, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 533u);
  EXPECT_EQ(count_layer(map.get(), 10), 533u);
  EXPECT_EQ(count_layer(map.get(), 9), 0u);
  EXPECT_EQ(count_layer(map.get(), 11), 0u);
  for (int d = -14; d <= 14; ++d) {
    const int h = half_width(d);
    if (h < 0) {
      EXPECT_EQ(count_row(map.get(), 50 + d, 10), 0u) << "distance " << d;
    } else {
      EXPECT_TRUE(row_is_span(map.get(), 50 + d, 10, 1000 - h, 1000 + h)) << "distance " << d;
    }
  }
  for (int y : {40, 41, 59, 60}) EXPECT_EQ(count_row(map.get(), y, 10), 0u) << y;
  EXPECT_EQ(count_row(map.get(), 35, 10), 0u);
  EXPECT_EQ(count_row(map.get(), 65, 10), 0u);
}

TEST(WriteObstacle, DiscCutAtTheLeftEdge) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 5, 50, 10, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 394u);
  for (int d = -14; d <= 14; ++d) {
    const int h = half_width(d);
    if (h < 0) {
      EXPECT_EQ(count_row(map.get(), 50 + d, 10), 0u) << d;
    } else {
      EXPECT_TRUE(row_is_span(map.get(), 50 + d, 10, std::max(0, 5 - h), 5 + h)) << d;
    }
  }
  // Nothing at the end of a preceding row.
  for (int y = 30; y <= 70; ++y) EXPECT_EQ(count_cols(map.get(), y, 10, 1900, 1999), 0u) << y;
}

TEST(WriteObstacle, DiscAtTheRightEdgeUsesTheSharedColumn) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 1995, 50, 10, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 394u);
  EXPECT_EQ(count_layer(map.get(), 10), 394u);
  // Columns 1..1999: the disc cut at x 1999.
  for (int d = -14; d <= 14; ++d) {
    const int h = half_width(d);
    const uint64_t want =
        h < 0 ? 0 : static_cast<uint64_t>(std::min(1999, 1995 + h) - (1995 - h) + 1);
    EXPECT_EQ(count_cols(map.get(), 50 + d, 10, 1, 1999), want) << d;
    if (h >= 0) {
      EXPECT_EQ(count_cols(map.get(), 50 + d, 10, 1995 - h, 1999), want) << d;
    }
  }
  // Column 0: the cells with x 2000 of the row before.
  std::vector<int> column0_rows;
  for (int y = 0; y < 100; ++y) {
    if (get_bit(map.get(), static_cast<uint64_t>(10 * kLayer + y * kRow)))
      column0_rows.push_back(y);
  }
  std::vector<int> want_rows{39, 40};
  for (int y = 43; y <= 59; ++y) want_rows.push_back(y);
  want_rows.push_back(62);
  want_rows.push_back(63);
  EXPECT_EQ(column0_rows, want_rows);
  // Nothing else on the left side of the layer (x 2001..2009 skipped, nothing wrapped further).
  for (int y = 0; y < 100; ++y) EXPECT_EQ(count_cols(map.get(), y, 10, 1, 1980), 0u) << y;
}

TEST(WriteObstacle, DiscAtTheTopEdgeUsesTheNextLayersRowZero) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 1000, 95, 10, pts.data(), 4);
  EXPECT_EQ(count_layer(map.get(), 10), 391u);
  EXPECT_EQ(count_layer(map.get(), 11), 25u);
  EXPECT_EQ(count_bits(map.get()), 416u);
  for (int d = -14; d <= 4; ++d) {
    const int h = half_width(d);
    if (h < 0) {
      EXPECT_EQ(count_row(map.get(), 95 + d, 10), 0u) << d;
    } else {
      EXPECT_TRUE(row_is_span(map.get(), 95 + d, 10, 1000 - h, 1000 + h)) << d;
    }
  }
  // Row y 100 (distance 5, half-width 12) is row 0 of layer 11; the rows above are skipped.
  EXPECT_TRUE(row_is_span(map.get(), 0, 11, 988, 1012));
  EXPECT_EQ(count_row(map.get(), 1, 11), 0u);
}

TEST(WriteObstacle, DiscAtTheOrigin) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 0, 0, 0, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 147u);
  EXPECT_TRUE(get_bit(map.get(), 0));
  for (int d = 0; d <= 14; ++d) {
    const int h = half_width(d);
    if (h < 0) {
      EXPECT_EQ(count_row(map.get(), d, 0), 0u) << d;
    } else {
      EXPECT_TRUE(row_is_span(map.get(), d, 0, 0, h)) << d;
    }
  }
}

TEST(WriteObstacle, TimeOutsideTheMap) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 1000, 50, 241, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 0u);
  write_obstacle(map.get(), 1000, 100, -1, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 29u);
  EXPECT_TRUE(row_is_span(map.get(), 0, 0, 986, 1014));
}

TEST(WriteObstacle, JustOutsideTheMapPaintsNothing) {
  const std::vector<int32_t> pts = driver_outline();
  struct Point {
    int32_t x, y, t;
  };
  for (const Point& p :
       {Point{-15, 50, 10}, Point{2015, 50, 10}, Point{1000, -15, 10}, Point{1000, 115, 240},
        Point{1000, 50, -1}, Point{1000, 50, -2}, Point{1000, 100, -2}, Point{1000, 50, 241}}) {
    Bitmap map;
    write_obstacle(map.get(), p.x, p.y, p.t, pts.data(), 4);
    EXPECT_EQ(count_bits(map.get()), 0u) << p.x << "," << p.y << "," << p.t;
  }
  // One cell further in, the edge of the disc shows.
  Bitmap map;
  write_obstacle(map.get(), -14, 50, 10, pts.data(), 4);
  EXPECT_EQ(count_bits(map.get()), 3u);  // rows 49..51, column 0
}

TEST(WriteObstacle, FarOutsideTheMapPaintsNothing) {
  const std::vector<int32_t> pts = driver_outline();
  struct Point {
    int32_t x, y, t;
  };
  for (const Point& p :
       {Point{INT32_MAX, 50, 10}, Point{INT32_MIN, 50, 10}, Point{1000, INT32_MAX, 10},
        Point{1000, INT32_MIN, 10}, Point{1000, 50, INT32_MAX}, Point{1000, 50, INT32_MIN},
        Point{1000, 100, INT32_MIN}, Point{1000, 50, -10738}, Point{0, 0, -21474},
        Point{1000, 50, -21474}, Point{INT32_MAX, INT32_MAX, INT32_MAX},
        Point{INT32_MIN, INT32_MIN, INT32_MIN}, Point{INT32_MAX - 5, INT32_MIN + 5, 10},
        Point{INT32_MIN + 13, INT32_MAX - 13, INT32_MIN + 1}}) {
    Bitmap map;
    write_obstacle(map.get(), p.x, p.y, p.t, pts.data(), 4);
    EXPECT_EQ(count_bits(map.get()), 0u) << p.x << "," << p.y << "," << p.t;
  }
}

TEST(WriteObstacle, NoEntriesPaintsNothingAndReadsNothing) {
  Bitmap map;
  const std::vector<int32_t> pts = driver_outline();
  write_obstacle(map.get(), 1000, 50, 10, pts.data(), 0);
  write_obstacle(map.get(), 1000, 50, 10, nullptr, 0);
  write_obstacle(map.get(), 1000, 50, 10, nullptr, -1);
  // The outline of a radius of 0 has no entries.
  std::vector<int32_t> empty;
  const int32_t size = draw_circle(0.0f, empty);
  write_obstacle(map.get(), 1000, 50, 10, empty.data(), size);
  EXPECT_EQ(count_bits(map.get()), 0u);
}

TEST(WriteObstacle, OverlapsAndRepeatsLeaveTheUnion) {
  const std::vector<int32_t> pts = driver_outline();
  Bitmap a, b, both, again;
  write_obstacle(a.get(), 1000, 50, 10, pts.data(), 4);
  write_obstacle(b.get(), 1010, 55, 10, pts.data(), 4);
  write_obstacle(both.get(), 1000, 50, 10, pts.data(), 4);
  write_obstacle(both.get(), 1010, 55, 10, pts.data(), 4);
  for (std::size_t w = 0; w < MAP_WORDS; ++w) {
    ASSERT_EQ(both.words[w], a.words[w] | b.words[w]) << w;
  }
  EXPECT_LT(count_bits(both.get()), 2u * 533u);
  write_obstacle(again.get(), 1000, 50, 10, pts.data(), 4);
  write_obstacle(again.get(), 1000, 50, 10, pts.data(), 4);
  EXPECT_TRUE(again == a);
}

TEST(WriteObstacle, DirectWriteBranchPaintsWhatTheClippingBranchPaints) {
  // Radius 0.5: r 5, probes 50 cells out, so a centre at y 50 takes the direct-write branch and
  // one at y 51 the clipping branch (its probe at y 101 is outside).
  std::vector<int32_t> pts;
  ASSERT_EQ(draw_circle(0.5f, pts), 2);
  Bitmap direct, clipped;
  write_obstacle(direct.get(), 1000, 50, 10, pts.data(), 2);
  write_obstacle(clipped.get(), 1000, 51, 10, pts.data(), 2);
  EXPECT_EQ(count_bits(direct.get()), 109u);  // 7 rows of 11, 2 of 9, 2 of 7
  EXPECT_EQ(count_bits(clipped.get()), 109u);
  for (int d = -5; d <= 5; ++d) {
    const int h = (d <= 3 && d >= -3) ? 5 : (d == 4 || d == -4) ? 4 : 3;
    EXPECT_TRUE(row_is_span(direct.get(), 50 + d, 10, 1000 - h, 1000 + h)) << d;
    EXPECT_TRUE(row_is_span(clipped.get(), 51 + d, 10, 1000 - h, 1000 + h)) << d;
  }
}

// ---------------------------------------------------------------------------------------------
// is_freeway
// ---------------------------------------------------------------------------------------------

// Fifteen distinct arriving points: point k at (3k - 20, k - 7, k).
std::vector<int32_t> arriving15() {
  std::vector<int32_t> pts;
  for (int k = 0; k < 15; ++k) {
    pts.insert(pts.end(), {3 * k - 20, k - 7, k});
  }
  return pts;
}

// The worked example's new move: three points at t 0, 4 and 8.
const std::vector<int32_t> kNewMove{1, 2, 0, 50, 3, 4, 60, 4, 8};

// Node at lattice x 2, y 1, t 4: X 160, Y 20, T 32.
constexpr uint16_t kNx = 2, kNy = 1, kNt = 4;
constexpr int32_t kX = 160, kY = 20, kT = 32;

bool freeway(const Bitmap& map, const std::vector<int32_t>& odata,
             const std::vector<int32_t>& ndata, uint16_t x = kNx, uint16_t y = kNy,
             uint16_t t = kNt) {
  const auto o = exact_points(odata);
  const auto n = exact_points(ndata);
  return is_freeway(map.get(), o.get(), count_of(odata), n.get(), count_of(ndata), x, y, t);
}

TEST(IsFreeway, NoNewPointsIsFreeAndReadsNeitherList) {
  Bitmap map;
  fill_layers(map.get(), 0, 1);
  EXPECT_TRUE(is_freeway(map.get(), nullptr, 15, nullptr, 0, 0, 0, 0));
  EXPECT_TRUE(is_freeway(map.get(), nullptr, 15, nullptr, -3, 0, 0, 0));
}

TEST(IsFreeway, WorkedExampleOnAnEmptyMap) {
  Bitmap map;
  EXPECT_TRUE(freeway(map, arriving15(), kNewMove));
}

TEST(IsFreeway, ExactlyTheSixteenPositionsAtTheNewMovesTimesAreProbed) {
  // Every cell of layers 31..41 occupied except the 16 probe positions at 32, 36 and 40.
  const std::vector<int32_t> odata = arriving15();
  Bitmap map;
  fill_layers(map.get(), 31, 41);
  for (int32_t t : {kT + 0, kT + 4, kT + 8}) {
    for (int k = 0; k < 15; ++k) clear_at(map.get(), kX + odata[3 * k], kY + odata[3 * k + 1], t);
    clear_at(map.get(), kX + kNewMove[0], kY + kNewMove[1], t);
  }
  EXPECT_TRUE(freeway(map, odata, kNewMove));
  // Any one of them occupied blocks the move.
  for (int32_t t : {kT + 0, kT + 4, kT + 8}) {
    for (int k = 0; k <= 15; ++k) {
      const int32_t x = k < 15 ? kX + odata[3 * k] : kX + kNewMove[0];
      const int32_t y = k < 15 ? kY + odata[3 * k + 1] : kY + kNewMove[1];
      set_at(map.get(), x, y, t);
      EXPECT_FALSE(freeway(map, odata, kNewMove)) << "position " << k << " t " << t;
      clear_at(map.get(), x, y, t);
    }
  }
  EXPECT_TRUE(freeway(map, odata, kNewMove));
}

TEST(IsFreeway, ExactlyFifteenArrivingPointsAreAllProbed) {
  const std::vector<int32_t> odata = arriving15();
  for (int k = 0; k < 15; ++k) {
    Bitmap map;
    set_at(map.get(), kX + odata[3 * k], kY + odata[3 * k + 1], kT + 4);
    EXPECT_FALSE(freeway(map, odata, kNewMove)) << k;
  }
  // With a sixteenth point in front, the first point is no longer a probe position.
  std::vector<int32_t> odata16{500, 50, 0};
  odata16.insert(odata16.end(), odata.begin(), odata.end());
  Bitmap map;
  set_at(map.get(), kX + 500, kY + 50, kT + 4);
  EXPECT_TRUE(freeway(map, odata16, kNewMove));
  set_at(map.get(), kX + odata[0], kY + odata[1], kT + 4);
  EXPECT_FALSE(freeway(map, odata16, kNewMove));
}

TEST(IsFreeway, BitUnderTheArrivingLastPointAtTheLastProbeTime) {
  const std::vector<int32_t> odata = arriving15();
  const int32_t lx = kX + odata[3 * 14], ly = kY + odata[3 * 14 + 1];
  Bitmap map;
  set_at(map.get(), lx, ly, kT + 8);  // the new move's last point has t 8
  EXPECT_FALSE(freeway(map, odata, kNewMove));
  // The same position at a time that is no probe time, and the arriving point's own time: free.
  Bitmap other;
  set_at(other.get(), lx, ly, kT + 9);
  set_at(other.get(), lx, ly, kT + 14);
  set_at(other.get(), lx, ly, 14);
  EXPECT_TRUE(freeway(other, odata, kNewMove));
}

TEST(IsFreeway, BitUnderANonProbedNewPointIsNotSeen) {
  Bitmap map;
  for (int32_t t : {kT + 0, kT + 4, kT + 8}) {
    set_at(map.get(), kX + kNewMove[3], kY + kNewMove[4], t);  // second point
    set_at(map.get(), kX + kNewMove[6], kY + kNewMove[7], t);  // third point
  }
  EXPECT_TRUE(freeway(map, arriving15(), kNewMove));
}

TEST(IsFreeway, LeavingTheMapInX) {
  Bitmap map;
  std::vector<int32_t> odata;
  for (int k = 0; k < 15; ++k) odata.insert(odata.end(), {-k, 0, 0});
  EXPECT_FALSE(freeway(map, odata, {1, 0, 0}, 25, 0, 0));  // X 2000: probe x 2001
  EXPECT_TRUE(freeway(map, odata, {0, 0, 0}, 25, 0, 0));   // probe x 2000 is still a cell
  // An arriving point leaving the map on the left.
  std::vector<int32_t> left = odata;
  left[0] = -1;
  EXPECT_FALSE(freeway(map, left, {0, 0, 0}, 0, 0, 0));
  // And in y.
  EXPECT_FALSE(freeway(map, odata, {0, 1, 0}, 10, 5, 0));  // Y 100: probe y 101
  EXPECT_TRUE(freeway(map, odata, {0, 0, 0}, 10, 5, 0));
}

TEST(IsFreeway, LeavingTheMapInT) {
  Bitmap map;
  const std::vector<int32_t> odata = arriving15();
  EXPECT_FALSE(freeway(map, odata, {0, 0, 0, 0, 0, 1}, 10, 2, 30));  // T 240: probe time 241
  EXPECT_TRUE(freeway(map, odata, {0, 0, 0, 0, 0, 0}, 10, 2, 30));
}

TEST(IsFreeway, BitZeroIsSeen) {
  std::vector<int32_t> odata;
  for (int k = 0; k < 15; ++k) odata.insert(odata.end(), {5 + k, 5, 0});
  Bitmap map;
  EXPECT_TRUE(freeway(map, odata, {0, 0, 0}, 0, 0, 0));
  write_bit(map.get(), 0);
  EXPECT_FALSE(freeway(map, odata, {0, 0, 0}, 0, 0, 0));
}

TEST(IsFreeway, ProbeInColumn2000ReadsColumn0OfTheNextRow) {
  std::vector<int32_t> odata;
  for (int k = 0; k < 15; ++k) odata.insert(odata.end(), {-10 - k, 0, 0});
  Bitmap map;
  EXPECT_TRUE(freeway(map, odata, {0, 0, 0}, 25, 1, 0));  // probe (2000, 20, 0)
  set_at(map.get(), 0, 21, 0);
  EXPECT_FALSE(freeway(map, odata, {0, 0, 0}, 25, 1, 0));
  // And a bit painted in column 2000 is the one a probe at column 0 of the next row reads.
  Bitmap other;
  set_at(other.get(), 2000, 40, 0);
  EXPECT_FALSE(freeway(other, odata, {-2000, 1, 0}, 25, 2, 0));  // probe (0, 41, 0)
}

TEST(IsFreeway, OffsetProductsAreTakenModulo65536) {
  // x_offset 820: 820 * 80 = 65600, taken as 64.
  Bitmap map;
  const std::vector<int32_t> odata{0, 0, 0};
  EXPECT_TRUE(freeway(map, odata, {0, 0, 0}, 820, 0, 0));
  set_at(map.get(), 64, 0, 0);
  EXPECT_FALSE(freeway(map, odata, {0, 0, 0}, 820, 0, 0));
  // Offsets past the lattice that do not wrap back are off the map.
  Bitmap empty;
  EXPECT_FALSE(freeway(empty, odata, {0, 0, 0}, 26, 0, 0));
  EXPECT_FALSE(freeway(empty, odata, {0, 0, 0}, 65535, 65535, 65535));
}

// A short arriving list: its last min(15, n) points are probed plus the new move's first point,
// with no read outside the list.
TEST(IsFreeway, EmptyArrivingListProbesOnlyTheNewMovesFirstPoint) {
  // Node x 1, y 2, t 1: X 80, Y 40, T 8; the new move's first point lies at (87, 48) and its
  // probe times are 8 and 9. Every other cell of layers 7..10 is occupied.
  const std::vector<int32_t> ndata{7, 8, 0, 30, 30, 1};
  Bitmap probe;
  fill_layers(probe.get(), 7, 10);
  clear_at(probe.get(), 87, 48, 8);
  clear_at(probe.get(), 87, 48, 9);
  const auto empty = std::make_unique<int32_t[]>(0);
  EXPECT_TRUE(is_freeway(probe.get(), nullptr, 0, exact_points(ndata).get(), 2, 1, 2, 1));
  EXPECT_TRUE(is_freeway(probe.get(), empty.get(), 0, exact_points(ndata).get(), 2, 1, 2, 1));
  set_at(probe.get(), 87, 48, 9);
  EXPECT_FALSE(is_freeway(probe.get(), empty.get(), 0, exact_points(ndata).get(), 2, 1, 2, 1));
}

TEST(IsFreeway, ThreeArrivingPointsProbeExactlyThoseAndTheNewFirstPoint) {
  const std::vector<int32_t> odata{10, 1, 0, 20, 2, 5, 30, 3, 9};
  const std::vector<int32_t> ndata{0, 0, 0, 40, 4, 2, 50, 5, 4};
  // Node x 1, y 1, t 1: X 80, Y 20, T 8; probe times 8, 10, 12.
  Bitmap map;
  fill_layers(map.get(), 6, 14);
  const int32_t positions[4][2] = {{90, 21}, {100, 22}, {110, 23}, {80, 20}};
  for (int32_t t : {8, 10, 12}) {
    for (const auto& p : positions) clear_at(map.get(), p[0], p[1], t);
  }
  const auto o = exact_points(odata);
  const auto n = exact_points(ndata);
  EXPECT_TRUE(is_freeway(map.get(), o.get(), 3, n.get(), 3, 1, 1, 1));
  for (int32_t t : {8, 10, 12}) {
    for (const auto& p : positions) {
      set_at(map.get(), p[0], p[1], t);
      EXPECT_FALSE(is_freeway(map.get(), o.get(), 3, n.get(), 3, 1, 1, 1))
          << p[0] << "," << p[1] << "," << t;
      clear_at(map.get(), p[0], p[1], t);
    }
  }
  // One to fourteen points: never a read outside the list (checked by the sanitizer build).
  Bitmap empty;
  for (int n_points = 1; n_points <= 14; ++n_points) {
    std::vector<int32_t> list;
    for (int k = 0; k < n_points; ++k) list.insert(list.end(), {k, k, 0});
    EXPECT_TRUE(freeway(empty, list, ndata, 1, 1, 1)) << n_points;
  }
}

TEST(IsFreeway, HugePointValuesAreRefusedWithoutOverflow) {
  // Node x 25, y 5, t 30: X 2000, Y 100, T 240, with an arriving list that stays in the map.
  Bitmap map;
  std::vector<int32_t> ok_odata;
  for (int k = 0; k < 15; ++k) ok_odata.insert(ok_odata.end(), {-3 * k - 1, -k - 1, k});
  const std::vector<int32_t> ok_ndata{0, 0, 0};
  ASSERT_TRUE(freeway(map, ok_odata, ok_ndata, 25, 5, 30));
  for (int32_t huge : {INT32_MAX, INT32_MIN, INT32_MAX - 1999, INT32_MIN + 1}) {
    for (int field = 0; field < 2; ++field) {
      std::vector<int32_t> odata = ok_odata;
      odata[3 * 14 + field] = huge;
      EXPECT_FALSE(freeway(map, odata, ok_ndata, 25, 5, 30)) << "odata " << field << " " << huge;
      std::vector<int32_t> ndata = ok_ndata;
      ndata[field] = huge;
      EXPECT_FALSE(freeway(map, ok_odata, ndata, 25, 5, 30)) << "ndata " << field << " " << huge;
    }
    std::vector<int32_t> ndata{0, 0, 0, 0, 0, huge};
    EXPECT_FALSE(freeway(map, ok_odata, ndata, 25, 5, 30)) << "t " << huge;
  }
  // Times whose product 200000 t would wrap into the map.
  for (int32_t t : {-10738, -21474, -21474 - 30 * 8}) {
    EXPECT_FALSE(freeway(map, {0, 0, 0}, {0, 0, t}, 0, 0, 0)) << t;
    EXPECT_FALSE(freeway(map, {0, 0, 0}, {0, 0, t}, 0, 0, 30)) << t;
  }
}

}  // namespace
