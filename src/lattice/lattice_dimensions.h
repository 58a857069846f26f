// SPDX-License-Identifier: Apache-2.0
// Dimensions of the space-time lattice, the place values of its node index and its units.
#pragma once

namespace stplan::core {

// Lattice dimensions.
inline constexpr int NUM_OF_C = 10;  // copies (arrivals) kept per lattice state
inline constexpr int NUM_OF_X = 26;
inline constexpr int NUM_OF_T = 31;
inline constexpr int NUM_OF_Y = 6;
inline constexpr int NUM_OF_V = 5;  // velocity classes

// Place values of the node index digits, least significant first: c, x, t, y, v.
inline constexpr int C_COEFF = 1;
inline constexpr int X_COEFF = NUM_OF_C * C_COEFF;
inline constexpr int T_COEFF = NUM_OF_X * X_COEFF;
inline constexpr int Y_COEFF = NUM_OF_T * T_COEFF;
inline constexpr int V_COEFF = NUM_OF_Y * Y_COEFF;
inline constexpr int SIZE_OF_GRAPH = NUM_OF_V * V_COEFF;        // node indices 0..SIZE_OF_GRAPH-1
inline constexpr int NUM_OF_STATES = SIZE_OF_GRAPH / NUM_OF_C;  // state index = node index / 10

// Collision cells per lattice step.
inline constexpr int CELLS_PER_X_STEP = 80;
inline constexpr int CELLS_PER_Y_STEP = 20;
inline constexpr int CELLS_PER_T_STEP = 8;

// Printed units: a lattice x step is 8 units, a y step 2, a t step 2.
inline constexpr int PRINTED_X_PER_STEP = 8;
inline constexpr int PRINTED_Y_PER_STEP = 2;
inline constexpr int PRINTED_T_PER_STEP = 2;

}  // namespace stplan::core
