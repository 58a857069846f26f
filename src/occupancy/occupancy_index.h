// SPDX-License-Identifier: Apache-2.0
// The occupancy index: for every collision position, the set of its occupied time layers, made
// from the painted bitmap or straight from the obstacle discs, so that a probe of all times at
// one position is a few word operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "occupancy/disc_rows.h"
#include "occupancy/time_mask.h"
#include "support/unfilled_vector.h"
#include "support/zeroed_array.h"

namespace stplan::core {

// The occupied time layers of every collision position (x + 2000 y, x 0..1999, y 0..99), as the
// mask whose bit L + 1 is set when the cell of layer L (0..241) is occupied, and whose bit 0 is
// always set, since probe time -1 lies off the map at such a position. The index keeps the
// non-zero map words of each column (64 positions, one word of the map in each layer), gathered
// in column order when it is built. A probe in a column of few words reads them straight. For
// the other columns the masks are made for a group of 16 positions when one of them is first
// read, and only their non-zero words are stored: four bits per position tell which of its
// words are, and the words follow one another in position order. Being a cache of what the map
// holds, they are filled in through a constant index. An index of many discs keeps the discs
// sorted by place instead, and every column is read through its groups, made from the rows of
// the discs that can reach the group.
struct placed_disc_t {
  uint16_t x;
  uint8_t y;
  uint8_t t;
};
// The discs sorted by place are sorted by their centre's row and band of this many columns.
inline constexpr int32_t DISC_BAND_COLUMNS = 64;
inline constexpr int32_t DISC_BANDS = (MAP_MAX_X + DISC_BAND_COLUMNS) / DISC_BAND_COLUMNS;  // 32

struct occupancy_index_t {
  // The map's non-zero words (or parts of them, a place possibly more than once), by column:
  // their cells, and the bit of each one's layer in a position's mask (layer + 1). Every
  // element is written when the index is built.
  unfilled_vector_t<uint64_t> column_cells;
  unfilled_vector_t<uint8_t> column_mask_bits;
  std::vector<uint32_t> column_start;  // where each column's words begin, and the end
  // Columns of fewer words than this are read straight; 0 when the index keeps the discs.
  uint32_t long_column_words = 0;
  // The discs sorted by place (empty unless kept): the discs centred on the map (x 0..2000, y
  // 0..100, t 0..240) by bucket (centre row * DISC_BANDS + x / DISC_BAND_COLUMNS), where each
  // bucket begins and the end, and the disc's rows (row offset and half-width, by offset); the
  // column words above hold the words of the other discs.
  std::vector<placed_disc_t> disc_places;
  std::vector<uint32_t> bucket_start;
  std::vector<std::pair<int64_t, int64_t>> disc_rows;
  // How far the disc's rows reach across and along, and the half-width of its row at each
  // offset -reach_y..reach_y (-1: none).
  int64_t disc_reach_x = 0, disc_reach_y = 0;
  std::vector<int64_t> half_width_at;
  // Per group of a column with more words than a probe reads straight (zero pages that stay
  // untouched for the others; null when no column has that many): whether its masks are made
  // (a bit per group), four bits per position that tell which of its words are present, and the
  // place of its first word.
  zeroed_array_t<uint64_t> group_made;
  zeroed_array_t<uint64_t> present;
  zeroed_array_t<uint32_t> first_word;
  mutable std::vector<uint64_t> words;  // the mask words, bit 0 of the first left out; room for
                                        // all of them is reserved, so making a group never
                                        // reallocates
};

/// Builds the index of a painted bitmap (it keeps a copy of the map's non-zero words); false
/// when memory runs out.
bool build_occupancy_index(const uint64_t* map, occupancy_index_t& index);

// How build_occupancy_index_of_obstacles holds the discs: chosen by their number, their words
// gathered by column, or the discs sorted by place. The words are gathered from the tables of
// the disc's words by the centre's place within a map word, or, in the reference form of the
// same index, a disc's rows each turned into words.
enum class disc_index_form_t { chosen, words, discs_by_place, words_reference };

/// Discs from which the chosen form keeps the discs sorted by place: below it, gathering their
/// words takes less time (whole runs of the obstacle disc, measured). The words' room bounds them
/// as well: the discs are kept once they could take more words than the map has.
inline constexpr std::size_t MIN_DISCS_PLACED = 5000;

/// Builds the index of the map that painting the obstacles (x, y, t triples) with write_obstacle
/// would give, in the form asked; false when memory runs out.
bool build_occupancy_index_of_obstacles(const std::vector<int32_t>& obstacles,
                                        const int32_t* circle_pts, int32_t size,
                                        occupancy_index_t& index,
                                        disc_index_form_t form = disc_index_form_t::chosen);

/// Calls word(column, cells, bit) for each word of the map the index holds (or part of one, a
/// place possibly more than once): the cells of positions 64 column .. 64 column + 63 of a
/// layer, and the bit of that layer in a position's mask (layer + 1, 1..242).
template <typename Word>
void for_each_index_word(const occupancy_index_t& index, Word word);

/// Probe times -1..240 at which a probe at cell (x, y) is blocked (occupied or off the map).
/// Column 2000 and row 100 read the shared cells of the next row and the next layer.
time_mask_t blocked_times(const occupancy_index_t& index, int64_t x, int64_t y);

/// blocked_times of a cell (x, y) on the map, given as its position x + 2000 y (0..202000).
time_mask_t blocked_times_at(const occupancy_index_t& index, int64_t position);

/// Bit `bit` of blocked_times_at(index, position): whether the probe time bit - 1 is blocked
/// there.
bool is_blocked_at(const occupancy_index_t& index, int64_t position, uint32_t bit);

/// The union of blocked_times over the arriving move's probe positions (its last 15 points, all
/// when it has fewer) placed at lattice (x_offset, y_offset).
time_mask_t arriving_blocked_times(const occupancy_index_t& index, const int32_t* odata,
                                   int32_t size_odata, uint16_t x_offset, uint16_t y_offset,
                                   uint64_t* probes = nullptr);

template <typename Word>
void for_each_index_word(const occupancy_index_t& index, Word word) {
  constexpr uint32_t words_per_layer = MAP_LAYER_STRIDE / 64;
  static_assert(MAP_LAYER_STRIDE % 64 == 0);
  for (uint32_t column = 0; column + 1 < index.column_start.size(); ++column) {
    for (uint32_t next = index.column_start[column]; next < index.column_start[column + 1];
         ++next) {
      word(column, index.column_cells[next], uint32_t{index.column_mask_bits[next]});
    }
  }
  for (const placed_disc_t& disc : index.disc_places) {
    for (const auto& [dy, half_width] : index.disc_rows) {
      for_each_row_span_word(disc.x, int64_t{disc.y} + dy, disc.t, half_width,
                             [&](uint64_t place, uint64_t cells) {
                               word(static_cast<uint32_t>(place % words_per_layer), cells,
                                    static_cast<uint32_t>(place / words_per_layer + 1));
                             });
    }
  }
}

}  // namespace stplan::core
