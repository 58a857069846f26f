// The occupancy index: for every collision position, the set of its occupied time layers, made
// from the painted bitmap or straight from the obstacle discs, so that a probe of all times at
// one position is a few word operations.
#pragma once

#include <cstdint>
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
// holds, they are filled in through a constant index.
struct occupancy_index_t {
  // The map's non-zero words (or parts of them, a place possibly more than once), by column:
  // their cells, and the bit of each one's layer in a position's mask (layer + 1).
  std::vector<uint64_t> column_cells;
  std::vector<uint8_t> column_mask_bits;
  std::vector<uint32_t> column_start;  // where each column's words begin, and the end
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

/// Builds the index of the map that painting the obstacles (x, y, t triples) with write_obstacle
/// would give, without painting a map when the discs' words take less room than one; false when
/// memory runs out.
bool build_occupancy_index_of_obstacles(const std::vector<int32_t>& obstacles,
                                        const int32_t* circle_pts, int32_t size,
                                        occupancy_index_t& index);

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
