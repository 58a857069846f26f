// SPDX-License-Identifier: Apache-2.0
#include "scene_occupancy.h"

#include <bit>

using namespace stplan::internal;

namespace {

// One bit per cell of the canonical map, x 0..2000 in ROW_WORDS words per row.
constexpr int32_t COLUMNS = MAP_MAX_X + 1;
constexpr int32_t ROWS = MAP_MAX_Y + 1;
constexpr int32_t LAYERS = MAP_MAX_T + 1;
// Rounded up to whole words: 2001 columns need 32 words, which leaves 47 spare bits at the end of
// each row.
constexpr std::size_t ROW_WORDS = (COLUMNS + 63) / 64;

// Each row starts at a word of its own, so column 2000 has a real place here and does not run into
// the next row.
struct cell_grid_t {
  std::vector<uint64_t> bits = std::vector<uint64_t>(ROW_WORDS * ROWS * LAYERS, 0);
  uint64_t* row(int32_t t, int32_t y) {
    return bits.data() + (static_cast<std::size_t>(t) * ROWS + y) * ROW_WORDS;
  }
  const uint64_t* row(int32_t t, int32_t y) const {
    return bits.data() + (static_cast<std::size_t>(t) * ROWS + y) * ROW_WORDS;
  }
};

// Sets cells first..last (inclusive, inside the row) of a row.
void fill_cells(uint64_t* row, int32_t first, int32_t last) {
  // Fills one word at a time. Cells 60 to 70 take two rounds: 4 bits at the top of word 0, then 7
  // at the bottom of word 1.
  for (int32_t x = first; x <= last;) {
    const int32_t bit = x % 64;
    const int32_t count = std::min(64 - bit, last - x + 1);
    // Shifting a 64-bit value by 64 is undefined, so a full word gets its mask directly.
    const uint64_t mask = count == 64 ? ~uint64_t{0} : ((uint64_t{1} << count) - 1) << bit;
    row[x / 64] |= mask;
    x += count;
  }
}

void add_runs(cell_grid_t& grid, int32_t t, const std::vector<occupied_run_t>& runs) {
  for (const occupied_run_t& run : runs) {
    fill_cells(grid.row(t, run.y), run.x, run.x + run.length - 1);
  }
}

// The runs of one row's bits, appended.
void row_runs(const uint64_t* row, uint16_t y, std::vector<occupied_run_t>& runs) {
  int32_t x = 0;
  while (x < COLUMNS) {
    // The shift drops the cells before x, so the trailing zeros give the distance to the next set
    // cell. Bits past the last column must be clear, or a run of length 0 would come out.
    const uint64_t word = row[x / 64] >> (x % 64);
    if (word == 0) {
      x = (x / 64 + 1) * 64;
      continue;
    }
    x += std::countr_zero(word);
    int32_t end = x;
    while (end < COLUMNS && ((row[end / 64] >> (end % 64)) & 1) != 0) ++end;
    runs.push_back({y, static_cast<uint16_t>(x), static_cast<uint16_t>(end - x)});
    x = end;
  }
}

layer_runs_t runs_of(const cell_grid_t& grid) {
  layer_runs_t layers(LAYERS);
  for (int32_t t = 0; t < LAYERS; ++t) {
    for (int32_t y = 0; y < ROWS; ++y)
      row_runs(grid.row(t, y), static_cast<uint16_t>(y), layers[t]);
  }
  return layers;
}

}  // namespace

std::vector<occupied_run_t> occupied_layer_runs(const uint64_t* map, int32_t t) {
  std::vector<occupied_run_t> runs;
  if (t < 0 || t > MAP_MAX_T) return runs;
  // A layer is 200000 bits, a whole number of words, so its words hold no other layer's bits.
  static_assert(MAP_LAYER_STRIDE % 64 == 0);
  // The planner's map is packed without gaps between rows, unlike cell_grid_t.
  const std::size_t first_word = static_cast<std::size_t>(t) * (MAP_LAYER_STRIDE / 64);
  // No cell follows -2, so the first set cell always opens a run.
  int32_t last_cell = -2;
  for (std::size_t w = 0; w < MAP_LAYER_STRIDE / 64; ++w) {
    uint64_t bits = map[first_word + w];
    while (bits != 0) {
      const int32_t cell = static_cast<int32_t>(w * 64) + std::countr_zero(bits);
      // Clears the lowest set bit.
      bits &= bits - 1;
      const auto x = static_cast<uint16_t>(cell % MAP_ROW_STRIDE);
      // Cells 1999 and 2000 are neighbours in the map but lie in different rows, so a run must
      // break at column 0.
      if (cell == last_cell + 1 && x != 0) {
        ++runs.back().length;
      } else {
        runs.push_back({static_cast<uint16_t>(cell / MAP_ROW_STRIDE), x, 1});
      }
      last_cell = cell;
    }
  }
  return runs;
}

layer_runs_t painted_layers(const uint64_t* map) {
  layer_runs_t layers(LAYERS);
  // A null map gives the full number of layers, all empty.
  for (int32_t t = 0; t < LAYERS && map != nullptr; ++t) layers[t] = occupied_layer_runs(map, t);
  return layers;
}

bool solid_disc_layers(const std::vector<int32_t>& obstacles, double margin, layer_runs_t& layers) {
  solid_map_t map;
  // On failure the caller's layers stay as they were.
  if (!build_solid_map(obstacles, margin, map)) return false;
  cell_grid_t grid;
  for_each_solid_word(map, [&](int32_t t, int32_t y, int32_t first_x, uint64_t bits) {
    // The bits are stored unshifted, which relies on first_x being a multiple of 64.
    grid.row(t, y)[first_x / 64] |= bits;
  });
  layers = runs_of(grid);
  return true;
}

// Gives the cells of a that b lacks. Layers past the last one are ignored, and a shorter list
// counts as empty from its end on.
layer_runs_t cells_missing(const layer_runs_t& a, const layer_runs_t& b) {
  cell_grid_t have, held;
  for (int32_t t = 0; t < LAYERS && t < static_cast<int32_t>(a.size()); ++t)
    add_runs(have, t, a[t]);
  for (int32_t t = 0; t < LAYERS && t < static_cast<int32_t>(b.size()); ++t)
    add_runs(held, t, b[t]);
  for (std::size_t w = 0; w < have.bits.size(); ++w) have.bits[w] &= ~held.bits[w];
  layer_runs_t missing = runs_of(have);
  for (std::vector<occupied_run_t>& layer : missing) {
    std::vector<occupied_run_t> kept;
    for (occupied_run_t run : layer) {
      // The last row and column have no place of their own in the planner's map, so they are not
      // reported as missing. A run of 1990..2000 is cut to 1990..1999, and one holding only cell
      // 2000 disappears.
      if (run.y == MAP_MAX_Y) continue;
      if (run.x + run.length - 1 == MAP_MAX_X) --run.length;
      if (run.length > 0) kept.push_back(run);
    }
    layer = std::move(kept);
  }
  return missing;
}

uint64_t cells_of(const std::vector<occupied_run_t>& runs) {
  uint64_t cells = 0;
  for (const occupied_run_t& run : runs) cells += run.length;
  return cells;
}
