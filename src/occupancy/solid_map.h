// The obstacles as the solid discs they stand for, which the full test and the path audit read:
// an obstacle (x, y, t) occupies every cell (x', y') of its own layer t with
// (x' - x)^2 + (y' - y)^2 <= (R + margin)^2, R = 13.017082 cells, in double precision. Every
// cell of x 0..2000, y 0..100, t 0..240 is its own: no column or row shares its cells with
// another, and nothing outside those ranges is painted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "occupancy/map_cells.h"
#include "support/zeroed_array.h"

// The disc radius in collision cells: ten times the radius in printed units.
inline constexpr double DISC_RADIUS_CELLS = 13.017082;

// A disc this wide covers every cell of its layer from anywhere on the map (the map's diagonal
// is under 2003 cells), so wider margins change nothing and are taken as this one.
inline constexpr double WIDEST_DISC_CELLS = 2100;

// The map's layout: bit x + 2048 y + 2048 * 101 t, so that column 2000 has a place of its own
// and a row is 32 whole words.
inline constexpr int32_t SOLID_ROW_STRIDE = 2048;
inline constexpr int32_t SOLID_ROW_WORDS = SOLID_ROW_STRIDE / 64;
inline constexpr int32_t SOLID_ROWS = MAP_MAX_Y + 1;    // 101
inline constexpr int32_t SOLID_LAYERS = MAP_MAX_T + 1;  // 241
inline constexpr int64_t SOLID_LAYER_STRIDE = int64_t{SOLID_ROW_STRIDE} * SOLID_ROWS;
inline constexpr std::size_t SOLID_WORDS =
    static_cast<std::size_t>(SOLID_LAYER_STRIDE * SOLID_LAYERS / 64);
static_assert(MAP_MAX_X < SOLID_ROW_STRIDE && SOLID_ROW_WORDS <= 32);

// The occupied cells, and for each row of a layer (t * 101 + y) which of its 32 words hold one,
// so that a pass over the cells reads only those (both from calloc: a run touches only the
// pages of its discs).
struct solid_map_t {
  zeroed_array_t<uint64_t> words;
  zeroed_array_t<uint32_t> row_words;
};

/// A map with every cell free; false when memory runs out.
bool allocate_solid_map(solid_map_t& map);

/// The place of cell (x, y) within its layer, x + 2048 y.
inline int64_t solid_position(int64_t x, int64_t y) { return x + int64_t{SOLID_ROW_STRIDE} * y; }

/// Marks the cell (x, y, t) of the map (x 0..2000, y 0..100, t 0..240) occupied.
void set_solid_cell(solid_map_t& map, int64_t x, int64_t y, int64_t t);

/// True when the point (x, y, t) lies on the map and its cell is occupied.
bool solid_cell_occupied(const solid_map_t& map, int64_t x, int64_t y, int64_t t);

/// True when the point (x, y, t) lies off the map or on an occupied cell.
inline bool solid_point_blocked(const solid_map_t& map, int64_t x, int64_t y, int64_t t) {
  const bool on_map = x >= 0 && x <= MAP_MAX_X && y >= 0 && y <= MAP_MAX_Y && t >= 0 &&
                      t <= MAP_MAX_T;
  return !on_map || solid_cell_occupied(map, x, y, t);
}

/// Whether the cell at position (solid_position, on the map) is blocked at time bit - 1, bit
/// numbered as the full test's time masks number them (time -1 and times past 240, bits 0 and
/// 242 up, are off the map).
inline bool solid_blocked_at(const solid_map_t& map, int64_t position, uint32_t bit) {
  const uint32_t t = bit - 1;
  if (t > static_cast<uint32_t>(MAP_MAX_T)) return true;
  const auto index = static_cast<uint64_t>(int64_t{t} * SOLID_LAYER_STRIDE + position);
  return (map.words[index / 64] >> (index % 64) & 1) != 0;
}

/// The radius of the discs widened by margin cells (margin 0 or more), as the map paints them.
double disc_radius_with(double margin);

/// True when the disc of the obstacle at (ox, oy), widened by margin, covers the cell (x, y).
bool disc_covers(int64_t ox, int64_t oy, int64_t x, int64_t y, double margin);

/// The half-width of the disc's row at each distance 0, 1, 2, ... from its centre's row, up to
/// the last row that holds a cell: cell (ox + dx, oy + dy) is covered when |dx| <= half[|dy|].
std::vector<int32_t> disc_half_widths(double margin);

/// Paints the discs of the obstacles (x, y, t triples; an incomplete last triple is not one),
/// each row as a run of bits; false when memory runs out.
bool build_solid_map(const std::vector<int32_t>& obstacles, double margin, solid_map_t& map);

/// The same map cell by cell, each cell of a disc's square tested on its own; the reference of
/// build_solid_map.
bool build_solid_map_reference(const std::vector<int32_t>& obstacles, double margin,
                               solid_map_t& map);

/// Calls cells(t, y, first_x, bits) for each non-zero word of the map, in the order of layers,
/// rows and words: bit k of bits is the cell first_x + k of row y of layer t.
template <typename Cells>
void for_each_solid_word(const solid_map_t& map, Cells cells) {
  for (int32_t t = 0; t < SOLID_LAYERS; ++t) {
    for (int32_t y = 0; y < SOLID_ROWS; ++y) {
      const std::size_t row = std::size_t{static_cast<uint32_t>(t)} * SOLID_ROWS +
                              static_cast<uint32_t>(y);
      for (uint32_t used = map.row_words[row]; used != 0; used &= used - 1) {
        const auto w = static_cast<std::size_t>(__builtin_ctz(used));
        cells(t, y, static_cast<int32_t>(64 * w), map.words[row * SOLID_ROW_WORDS + w]);
      }
    }
  }
}
