// SPDX-License-Identifier: Apache-2.0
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

namespace stplan::core {

// The disc radius in collision cells: ten times the radius in printed units.
inline constexpr double DISC_RADIUS_CELLS = 13.017082;

// A disc this wide covers every cell of its layer from anywhere on the map (the map's diagonal
// is under 2003 cells), so wider margins change nothing and are taken as this one.
inline constexpr double WIDEST_DISC_CELLS = 2100;

// The map's layout: cell (x, y, t) is bit x % 64 of word x / 64 (0..31) of row y of layer t, so
// that column 2000 has a place of its own and a row is 32 words; only the words that hold a
// cell are kept (optimisation: a dense map of the layers is 6 MB, nearly all of whose pages a
// run's discs would touch, where its words take some hundred kilobytes).
inline constexpr int32_t SOLID_ROW_STRIDE = 2048;
inline constexpr int32_t SOLID_ROW_WORDS = SOLID_ROW_STRIDE / 64;
inline constexpr int32_t SOLID_ROWS = MAP_MAX_Y + 1;    // 101
inline constexpr int32_t SOLID_LAYERS = MAP_MAX_T + 1;  // 241
inline constexpr std::size_t SOLID_LAYER_ROWS = std::size_t{SOLID_ROWS} * SOLID_LAYERS;
static_assert(MAP_MAX_X < SOLID_ROW_STRIDE && SOLID_ROW_WORDS == 32);

// Which words of a row hold a cell (bit w: word w), and where the first of them lies among the
// map's words; the others follow it in word order.
struct solid_row_t {
  uint32_t first = 0;
  uint32_t present = 0;
  friend bool operator==(const solid_row_t&, const solid_row_t&) = default;
};

// The occupied cells: a row entry for each row of each layer (t * 101 + y), and the words kept.
struct solid_map_t {
  std::vector<solid_row_t> rows;
  std::vector<uint64_t> words;
  friend bool operator==(const solid_map_t&, const solid_map_t&) = default;
};

/// The place of cell (x, y) within its layer, x + 2048 y.
inline int64_t solid_position(int64_t x, int64_t y) { return x + int64_t{SOLID_ROW_STRIDE} * y; }

/// The map with the given cells occupied (x, y, t triples on the map); false when memory runs
/// out. For tests and the reference forms.
bool solid_map_of_cells(const std::vector<int32_t>& cells, solid_map_t& map);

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
  const auto y = static_cast<std::size_t>(position / SOLID_ROW_STRIDE);
  const auto x = static_cast<uint32_t>(position % SOLID_ROW_STRIDE);
  const solid_row_t row = map.rows[std::size_t{t} * SOLID_ROWS + y];
  const uint32_t word = uint32_t{1} << (x / 64);
  if ((row.present & word) == 0) return false;
  const auto at = row.first + static_cast<uint32_t>(__builtin_popcount(row.present & (word - 1)));
  return (map.words[at] >> (x % 64) & 1) != 0;
}

/// The radius of the discs widened by margin cells (margin 0 or more), as the map paints them.
double disc_radius_with(double margin);

/// True when the disc of the obstacle at (ox, oy), widened by margin, covers the cell (x, y).
bool disc_covers(int64_t ox, int64_t oy, int64_t x, int64_t y, double margin);

/// The half-width of the disc's row at each distance 0, 1, 2, ... from its centre's row, up to
/// the last row that holds a cell: cell (ox + dx, oy + dy) is covered when |dx| <= half[|dy|].
std::vector<int32_t> disc_half_widths(double margin);

/// Paints the discs of the obstacles (x, y, t triples; an incomplete last triple is not one),
/// each row as a run of bits, into a map of the words they touch; false when memory runs out.
bool build_solid_map(const std::vector<int32_t>& obstacles, double margin, solid_map_t& map);

// The map's rows in bands of 4 (rows 4 j .. 4 j + 3; the last band is row 100 alone), the rows
// of a row of the full test's tiles.
inline constexpr int32_t SOLID_BAND_ROWS = 4;
inline constexpr int32_t SOLID_BANDS = MAP_MAX_Y / SOLID_BAND_ROWS + 1;  // 26

/// The discs of a run, to paint the map a band of a layer at a time as the full search first
/// reaches each (optimisation: a dense scene's search may read a few of the 241 layers' 26
/// bands, where painting them all would cost most of the run). The obstacles must outlive it.
struct solid_layers_t {
  const std::vector<int32_t>* obstacles = nullptr;
  std::vector<int32_t> half;         // disc_half_widths of the margin
  std::vector<uint32_t> order;       // the obstacles on the layers, by their centres' bands
  std::vector<uint32_t> band_start;  // where each band's discs (t * 26 + band) begin in order
  std::vector<uint8_t> painted;      // per band of a layer (t * 26 + band): 1 once painted
  solid_map_t map;                   // every row entry; the words of the painted bands
  std::vector<uint64_t> band_words;  // a band's rows of 32 words as it is painted; then zero
};

/// The discs of the obstacles ready to be painted, with no band painted yet (every row of the
/// map empty); false when memory runs out.
bool prepare_solid_layers(const std::vector<int32_t>& obstacles, double margin,
                          solid_layers_t& layers);

/// Paints band band (0..25) of layer t (0..240) of the discs into layers.map unless it is
/// painted already, its words after those of the bands painted before; false when memory runs
/// out. A map whose bands are all painted, in order of layers and bands, is the one
/// build_solid_map makes.
bool paint_solid_band(solid_layers_t& layers, int32_t t, int32_t band);

/// True once band band of layer t is painted.
inline bool solid_band_painted(const solid_layers_t& layers, int32_t t, int32_t band) {
  return layers.painted[std::size_t{SOLID_BANDS} * static_cast<std::size_t>(t) +
                        static_cast<std::size_t>(band)] != 0;
}

/// The same map cell by cell, each cell of a disc's square tested on its own on a dense map of
/// the layers, whose non-zero words are then kept; the reference of build_solid_map.
bool build_solid_map_reference(const std::vector<int32_t>& obstacles, double margin,
                               solid_map_t& map);

/// Calls cells(t, y, first_x, bits) for each word of rows begin..end - 1 of the map (numbered
/// t * 101 + y) that holds a cell, in the order of rows and words: bit k of bits is the cell
/// first_x + k of row y of layer t.
template <typename Cells>
void for_each_solid_word_of_rows(const solid_map_t& map, std::size_t begin, std::size_t end,
                                 Cells cells) {
  for (std::size_t row = begin; row < end; ++row) {
    const auto t = static_cast<int32_t>(row / SOLID_ROWS);
    const auto y = static_cast<int32_t>(row % SOLID_ROWS);
    uint32_t at = map.rows[row].first;
    for (uint32_t used = map.rows[row].present; used != 0; used &= used - 1) {
      const auto w = static_cast<int32_t>(__builtin_ctz(used));
      cells(t, y, 64 * w, map.words[at++]);
    }
  }
}

/// for_each_solid_word_of_rows over every row of the map, in the order of layers and rows.
template <typename Cells>
void for_each_solid_word(const solid_map_t& map, Cells cells) {
  for_each_solid_word_of_rows(map, 0, map.rows.size(), cells);
}

}  // namespace stplan::core
