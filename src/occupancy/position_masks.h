// SPDX-License-Identifier: Apache-2.0
// The masks of blocked times that the full swept-path test reads before the occupancy index:
// of each tile of the map, and of each block of 8 cells of a tile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "occupancy/map_tiles.h"
#include "occupancy/solid_map.h"
#include "support/zeroed_array.h"

namespace stplan::core {

// The blocked times at times 0..240 of groups of cells of the solid discs' map, as a tile's
// points read them, made once per run: of each tile, and of each block of 8 cells of a tile
// (in-tile row y, columns 8 b .. 8 b + 7: block 5 y + b) in the words of times where the tile
// has one blocked. The others are all clear, so they are not kept: the blocks of a run's
// obstacles fit a core's cache, where a map of blocks would not. Bit p + 1 of a mask is time
// p; bit 0 (time -1, off the map) is left out. A tile's four words lie side by side (a test
// reads two neighbouring words: one cache line), and so do the 20 blocks of one of its words.
// A time clear in a group's mask is clear at each of its cells; the map tells the rest.
struct position_masks_t {
  zeroed_array_t<uint64_t> tile_words;  // 4 MASK_TILES words, and one of room
  // For each tile word, the slot of its blocks' words in block_words (TILE_BLOCKS words a
  // slot): 0, whose words are all zero, for a word with no time blocked. The slots are given
  // in the order the words' first times are set.
  std::vector<uint16_t> block_slots;
  std::vector<uint64_t> block_words;
};
static_assert(4 * MASK_TILES < UINT16_MAX);

/// The masks of the blocks and tiles of the map, cell by cell; false when memory runs out. The
/// reference of build_position_masks.
bool build_position_masks_reference(const solid_map_t& map, position_masks_t& masks);

/// The masks of the blocks and tiles of the map; false when memory runs out.
bool build_position_masks(const solid_map_t& map, position_masks_t& masks);

/// The masks with no time blocked, to which add_band_masks adds a band at a time; false when
/// memory runs out.
bool prepare_position_masks(position_masks_t& masks);

/// Adds the blocked cells of band band (0..25) of layer t (0..240) of the map to the masks, whose
/// other bands and layers it leaves as they are (a band's rows are those of a row of tiles);
/// false when memory runs out. The masks of every band added in order of layers and bands are
/// those build_position_masks makes.
bool add_band_masks(const solid_map_t& map, int32_t t, int32_t band, position_masks_t& masks);

}  // namespace stplan::core
