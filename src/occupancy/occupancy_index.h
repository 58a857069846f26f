// The occupancy index: for every collision position, the set of its occupied time layers, made
// from the painted bitmap or straight from the obstacle discs, so that a probe of all times at
// one position is a few word operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "occupancy/time_mask.h"
#include "support/zeroed_array.h"

// The occupied time layers of every collision position (x + 2000 y, x 0..1999, y 0..99), as the
// mask whose bit L + 1 is set when the cell of layer L (0..241) is occupied, and whose bit 0 is
// always set, since probe time -1 lies off the map at such a position. The index keeps the
// non-zero map words of each column (64 positions, one word of the map in each layer), gathered
// in column order when it is built. A probe in a column of few words reads them straight. For
// the other columns the masks are made for a group of 16 positions when one of them is first
// read, and only their non-zero words are stored: four bits per position tell which of its
// words are, and the words follow one another in position order. Being a cache of what the map
// holds, they are filled in through a constant index. An index of many discs keeps the painted
// map itself in place of the column words, and every column is read through its groups, made
// from the column's word in each layer of the map.
struct occupancy_index_t {
  // The map's non-zero words (or parts of them, a place possibly more than once), by column:
  // their cells, and the bit of each one's layer in a position's mask (layer + 1).
  std::vector<uint64_t> column_cells;
  std::vector<uint8_t> column_mask_bits;
  std::vector<uint32_t> column_start;  // where each column's words begin, and the end
  // Columns of fewer words than this are read straight; 0 when the index keeps a map.
  uint32_t long_column_words = 0;
  std::unique_ptr<uint64_t[]> map;  // the painted map (to its last cell's word), or null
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
// gathered by column, or a painted map kept in the index.
enum class disc_index_form_t { chosen, words, painted_map };

/// Discs from which the chosen form paints a map: below it, gathering the words takes less time
/// than painting the map and faulting in its pages (whole runs of the obstacle disc, measured).
/// The words' room bounds them as well: the map is painted once the discs could take more words
/// than it has (about 15,600 obstacle discs).
inline constexpr std::size_t MIN_DISCS_PAINTED = 14000;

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
  if (index.map) {
    // The last cell of the map, 48202000, is bit 16 of the last word read.
    constexpr uint32_t last_word = (MAP_MAX_T + 1) * words_per_layer + MAP_MAX_X / 64;
    constexpr uint64_t last_word_cells = (uint64_t{1} << ((MAP_MAX_X + 1) % 64)) - 1;
    for (uint32_t w = 0; w <= last_word; ++w) {
      const uint64_t cells = w == last_word ? index.map[w] & last_word_cells : index.map[w];
      if (cells != 0) word(w % words_per_layer, cells, w / words_per_layer + 1);
    }
    return;
  }
  for (uint32_t column = 0; column + 1 < index.column_start.size(); ++column) {
    for (uint32_t next = index.column_start[column]; next < index.column_start[column + 1];
         ++next) {
      word(column, index.column_cells[next], uint32_t{index.column_mask_bits[next]});
    }
  }
}
