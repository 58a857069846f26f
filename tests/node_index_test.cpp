// SPDX-License-Identifier: Apache-2.0
// The node index of the space-time lattice: its constants and worked values, encoding and decoding
// every digit combination, the neighbour of a node along a move, and the frontier's comparison.
#include "lattice/node_index.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace stplan::core;

namespace {

// ---------------------------------------------------------------------------------------------
// Node index
// ---------------------------------------------------------------------------------------------

TEST(NodeIndex, Constants) {
  EXPECT_EQ(C_COEFF, 1);
  // Each coefficient is the product of the sizes of the digits below it: 10 copies, 26 values of x
  // (260), 31 of t (8060) and 6 of y (48360). Five values of v then give 241800 nodes.
  EXPECT_EQ(X_COEFF, 10);
  EXPECT_EQ(T_COEFF, 260);
  EXPECT_EQ(Y_COEFF, 8060);
  EXPECT_EQ(V_COEFF, 48360);
  EXPECT_EQ(SIZE_OF_GRAPH, 241800);
}

TEST(NodeIndex, WorkedValues) {
  // The arguments run from the most significant digit to the least: v, y, t, x, c. Here 1 * 8060 +
  // 2 * 260 + 1 * 10 is 8590.
  EXPECT_EQ(encode_index(0, 1, 2, 1, 0), 8590u);     // start
  EXPECT_EQ(encode_index(0, 1, 0, 0, 0), 8060u);     // virtual predecessor
  EXPECT_EQ(encode_index(0, 2, 20, 20, 0), 21520u);  // goal
  EXPECT_EQ(encode_index(1, 1, 4, 2, 3), 57483u);
  // Dividing by the number of copies drops the last digit, so the ten copies of a state share one
  // state index.
  EXPECT_EQ(57483u / NUM_OF_C, 5748u);  // its state index
  EXPECT_EQ(encode_index(4, 5, 30, 25, 9), 241799u);

  struct Row {
    uint32_t index;
    uint16_t v, y, t, x, c;
  };
  for (const Row& row :
       {Row{8590, 0, 1, 2, 1, 0}, Row{8060, 0, 1, 0, 0, 0}, Row{21520, 0, 2, 20, 20, 0},
        Row{57483, 1, 1, 4, 2, 3}, Row{241799, 4, 5, 30, 25, 9}, Row{0, 0, 0, 0, 0, 0}}) {
    // No row expects 99, so a digit that decode_index left unwritten would show.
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
  // The counter ending at the graph size shows that the digit combinations fill the index range
  // with no gap and no overlap.
  EXPECT_EQ(expected, static_cast<uint32_t>(SIZE_OF_GRAPH));
  EXPECT_EQ(mismatches, 0);
}

TEST(NodeIndex, DecodeThenEncodeEveryIndex) {
  int mismatches = 0;
  for (uint32_t index = 0; index < static_cast<uint32_t>(SIZE_OF_GRAPH); ++index) {
    uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
    decode_index(index, &v, &y, &t, &x, &c);
    // Encoding back is not enough by itself: x 26 at t 0 gives 260, the same index as x 0 at t 1,
    // so each digit is also checked against its own range.
    const bool in_range =
        v < NUM_OF_V && y < NUM_OF_Y && t < NUM_OF_T && x < NUM_OF_X && c < NUM_OF_C;
    if (!in_range || encode_index(v, y, t, x, c) != index) {
      if (++mismatches <= 5) ADD_FAILURE() << "index " << index;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(NodeIndex, DecodePastTheLastNode) {
  // Each start value differs from the one expected below, so an output that is not written fails
  // the test.
  uint16_t v = 0, y = 9, t = 9, x = 9, c = 9;
  decode_index(241800, &v, &y, &t, &x, &c);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(c, 0);
  // Past the lattice only v leaves its range.
  decode_index(UINT32_MAX, &v, &y, &t, &x, &c);
  // The quotient is 88812, which does not fit the 16-bit output; it is cut to 88812 - 65536, or
  // 23276.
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
  // The casts are required because braces refuse a narrowing from int to int8_t. The values are
  // positional, so their order has to match the fields of the struct: dt, dx, dy, v_f.
  return {static_cast<int8_t>(dt), static_cast<int8_t>(dx), static_cast<int8_t>(dy),
          static_cast<int8_t>(v_f)};
}

TEST(Neighbour, WorkedTable) {
  // Node 8590 is v 0, y 1, t 2, x 1. The move leads to t 4, x 2 and class 1: 48360 + 8060 + 1040 +
  // 20 is 57480, with copy 0.
  EXPECT_EQ(get_neighbour(8590, move_of(2, 1, 0, 1)), 57480);
  EXPECT_EQ(get_neighbour(57483, move_of(2, 1, 1, 2)), 114430);
  // Here y 1 - 2 is -1, below the lattice.
  EXPECT_EQ(get_neighbour(8590, move_of(1, 1, -2, 0)), -1);
}

TEST(Neighbour, BorderIsValid) {
  for (uint16_t c = 0; c < NUM_OF_C; ++c) {
    const uint32_t node = encode_index(0, 5, 29, 25, c);
    // The move lands on t 30 with x 25 and y 5 already at their upper limits. The result is the
    // last node, 241799, less its copy digit 9, whichever copy the move starts from.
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
  // Without the range check this would give a valid but wrong node: 5 * 8060 + 30 * 260 + 26 * 10
  // is 48360, the index of v 1 with all other digits 0.
  EXPECT_EQ(get_neighbour(high, move_of(0, 1, 0, 0)), -1);  // new x 26
  EXPECT_EQ(get_neighbour(low, move_of(0, -1, 0, 0)), -1);  // new x -1
  EXPECT_EQ(get_neighbour(high, move_of(0, 0, 1, 0)), -1);  // new y 6
  EXPECT_EQ(get_neighbour(low, move_of(0, 0, -1, 0)), -1);  // new y -1
  EXPECT_EQ(get_neighbour(high, move_of(1, 0, 0, 0)), -1);  // new t 31
  EXPECT_EQ(get_neighbour(low, move_of(-1, 0, 0, 0)), -1);  // new t -1
  EXPECT_EQ(get_neighbour(encode_index(0, 5, 29, 25, 0), move_of(2, 0, 0, 4)), -1);
  // The extremes of the signed 8-bit fields.
  EXPECT_EQ(get_neighbour(low, move_of(127, 0, 0, 0)), -1);
  // 30 - 128 is -98, so the sum has to be compared as a signed number.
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
  // The class of the move replaces that of the node and is not added to it: node 57483 has v 1,
  // yet class 0 gives 9120, which has v 0.
  for (int v_f = 0; v_f < NUM_OF_V; ++v_f) {
    EXPECT_EQ(get_neighbour(57483, move_of(0, 0, 0, v_f)),
              static_cast<int32_t>(encode_index(static_cast<uint16_t>(v_f), 1, 4, 2, 0)));
  }
}

TEST(Neighbour, CopyDigitIsDropped) {
  // From y 1, a dy of -2 leaves the lattice and the other values stay inside, so the copies are
  // compared on refused moves as well as accepted ones.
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
          // A refusal is -1, not a node index, so it has no copy digit to check.
          if (from_copy0 >= 0) {
            EXPECT_EQ(from_copy0 % NUM_OF_C, 0);
          }
        }
      }
    }
  }
}

TEST(Neighbour, EveryStateAgainstTheDigitArithmetic) {
  // The first offset of each list leaves the lattice from every start, for example t 30 - 31 is
  // -1. The last one stays inside just from digit 0, as with t 0 + 30.
  const int dts[] = {-31, -1, 0, 1, 2, 30};
  const int dxs[] = {-26, -1, 0, 1, 2, 25};
  const int dys[] = {-6, -1, 0, 1, 5};
  int mismatches = 0;
  for (int v = 0; v < NUM_OF_V; ++v) {
    for (int y = 0; y < NUM_OF_Y; ++y) {
      for (int t = 0; t < NUM_OF_T; ++t) {
        for (int x = 0; x < NUM_OF_X; ++x) {
          // The fixed copy digit 7 would show up in the result if it were carried over. The
          // coefficients are written out so that the expected value does not depend on
          // encode_index.
          const uint32_t node = static_cast<uint32_t>(v * 48360 + y * 8060 + t * 260 + x * 10 + 7);
          for (int dt : dts) {
            for (int dx : dxs) {
              for (int dy : dys) {
                // The final class varies with the start, but v itself does not enter into it, so
                // using the node's own class by mistake would show.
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
  // The two equal values live in separate variables, so the result has to come from the values and
  // not from the addresses.
  EXPECT_EQ(compint(&a, &a2), 0);
  EXPECT_EQ(compint(&a, &a), 0);
  EXPECT_EQ(compint(&a, &b), -1);
  EXPECT_EQ(compint(&b, &a), 1);
  const uint32_t zero = 0, high = 0x80000000u, top = UINT32_MAX;
  EXPECT_EQ(compint(&high, &zero), 1);  // unsigned, not signed
  // A comparison by subtraction would fail here: 0 - UINT32_MAX wraps to 1 and would put zero
  // after the largest value.
  EXPECT_EQ(compint(&zero, &top), -1);
  EXPECT_EQ(compint(&top, &high), 1);
}

}  // namespace
