// SPDX-License-Identifier: Apache-2.0
#include "occupancy/position_masks.h"

#include <algorithm>
#include <bit>
#include <new>

#include "occupancy/map_cells.h"
#include "support/forms.h"

namespace stplan::core {

namespace {

// The slot of the blocks' words of a tile word, which the word gets when its first time is set
// (so two builds that set the same bits in the same order give the same slots).
std::size_t slot_of_word(position_masks_t& masks, std::size_t word) {
  uint16_t& slot = masks.block_slots[word];
  if (slot == 0) {
    slot = static_cast<uint16_t>(masks.block_words.size() / TILE_BLOCKS);
    masks.block_words.resize(masks.block_words.size() + TILE_BLOCKS);
  }
  return slot;
}

// Sets time bit of a tile, and of a block within it, in the slot of the tile's word of that
// time.
void set_time_bit(position_masks_t& masks, std::size_t tile, std::size_t block, uint32_t bit) {
  const std::size_t word = 4 * tile + bit / 64;
  const uint64_t time = uint64_t{1} << (bit % 64);
  masks.tile_words[word] |= time;
  masks.block_words[slot_of_word(masks, word) * std::size_t{TILE_BLOCKS} + block] |= time;
}

// Sets time bit of the tiles and blocks of the cells of a word of row y (bit k: cell first_x +
// k), as set_time_bit does for each cell: a tile's part of the word at a time, its blocks of 8
// cells from the part's cells.
void set_time_bit_of_cells(position_masks_t& masks, int64_t y, int64_t first_x, uint64_t cells,
                           uint32_t bit) {
  const uint64_t time = uint64_t{1} << (bit % 64);
  for (uint64_t left = cells; left != 0;) {
    const auto first = static_cast<int64_t>(std::countr_zero(left));
    const int64_t x = first_x + first;
    const auto x_in_tile = static_cast<int64_t>(column_in_tile(static_cast<uint32_t>(x)));
    const int64_t past = first + TILE_WIDTH - x_in_tile;  // the next tile's first
    const uint64_t in_tile = past >= 64 ? ~uint64_t{0} : (uint64_t{1} << past) - 1;
    // Optimisation: the tile's word and slot once a part, which holds a cell, and each of the
    // row's blocks written without a branch, as which of them hold cells follows no order; the
    // tile's column and the cell's place in it from the table, without a division.
    const uint64_t row = ((left & in_tile) >> first) << x_in_tile;  // from the tile's 0
    const std::size_t tile = static_cast<std::size_t>(y / TILE_ROWS) * TILES_PER_ROW +
                             tile_column_of(static_cast<uint32_t>(x));
    const std::size_t word = 4 * tile + bit / 64;
    masks.tile_words[word] |= time;
    uint64_t* const blocks = &masks.block_words[slot_of_word(masks, word) *
                                                    std::size_t{TILE_BLOCKS} +
                                                row_first_block(y)];
    // Bit 8 b + 7 of held: block b holds a cell (byte b of row is not zero), for all five
    // blocks at once: a byte's low seven bits plus 0x7f carry into its high bit unless they are
    // zero, and its own high bit is or-ed in (optimisation: no test per block).
    constexpr uint64_t LOW_SEVEN = 0x7f7f7f7f7f, HIGH_BITS = 0x8080808080;
    static_assert(TILE_WIDTH == 40 && MASK_BLOCK_CELLS == 8);
    const uint64_t held = (((row & LOW_SEVEN) + LOW_SEVEN) | row) & HIGH_BITS;
    for (int32_t b = 0; b < TILE_ROW_BLOCKS; ++b)
      blocks[b] |= time & (0 - (held >> (MASK_BLOCK_CELLS * b + 7) & 1));
    left &= ~in_tile;
  }
}

}  // namespace

// The tile words, and slot 0 of the blocks.
bool prepare_position_masks(position_masks_t& masks) {
  masks.tile_words = allocate_zeroed<uint64_t>(4 * MASK_TILES + 1);
  try {
    masks.block_slots.assign(4 * MASK_TILES, 0);
    // Room for every word's slot, whose pages only those used touch: the slots never move.
    masks.block_words.reserve((4 * MASK_TILES + 1) * TILE_BLOCKS);
    masks.block_words.assign(TILE_BLOCKS, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return static_cast<bool>(masks.tile_words);
}

bool add_band_masks(const solid_map_t& map, int32_t t, int32_t band, position_masks_t& masks) {
  static_assert(SOLID_BAND_ROWS == TILE_ROWS);
  try {
    // Optimisation: a word of a row's cells at a time, and only the words that hold cells.
    const std::size_t layer = static_cast<std::size_t>(t) * SOLID_ROWS;
    const auto low = static_cast<std::size_t>(SOLID_BAND_ROWS * band);
    const std::size_t high = std::min<std::size_t>(MAP_MAX_Y + 1, low + SOLID_BAND_ROWS);
    for_each_solid_word_of_rows(map, layer + low, layer + high,
                                [&](int32_t, int32_t y, int32_t first_x, uint64_t cells) {
                                  set_time_bit_of_cells(masks, y, first_x, cells,
                                                        static_cast<uint32_t>(t + 1));
                                });
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool build_position_masks_reference(const solid_map_t& map, position_masks_t& masks) {
  if (!prepare_position_masks(masks)) return false;
  try {
    for (int64_t t = 0; t <= MAP_MAX_T; ++t) {
      for (int64_t y = 0; y <= MAP_MAX_Y; ++y) {
        for (int64_t x = 0; x <= MAP_MAX_X; ++x) {
          if (!solid_cell_occupied(map, x, y, t)) continue;
          set_time_bit(masks, tile_index(x, y),
                       row_first_block(y) + static_cast<std::size_t>(x % TILE_WIDTH / MASK_BLOCK_CELLS),
                       static_cast<uint32_t>(t + 1));
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool build_position_masks(const solid_map_t& map, position_masks_t& masks) {
  if (USE_REFERENCE_FORMS) return build_position_masks_reference(map, masks);
  if (!prepare_position_masks(masks)) return false;
  for (int32_t t = 0; t < SOLID_LAYERS; ++t) {
    for (int32_t band = 0; band < SOLID_BANDS; ++band) {
      if (!add_band_masks(map, t, band, masks)) return false;
    }
  }
  return true;
}

}  // namespace stplan::core
