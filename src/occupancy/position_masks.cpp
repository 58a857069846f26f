#include "occupancy/position_masks.h"

#include <algorithm>
#include <bit>
#include <new>

#include "occupancy/map_cells.h"
#include "support/forms.h"

namespace {

// The tiles that read the cell index position, and the blocks within them: (x, y), and
// (2000, y - 1) for the cell of column 0. Calls read(tile, block) for each.
template <typename Read>
void for_each_reader(std::size_t position, Read read) {
  const auto x = static_cast<int64_t>(position % MAP_ROW_STRIDE);
  const auto y = static_cast<int64_t>(position / MAP_ROW_STRIDE);
  if (y <= MAP_MAX_Y) {
    read(tile_index(x, y),
         row_first_block(y) + static_cast<std::size_t>(x % TILE_WIDTH / MASK_BLOCK_CELLS));
  }
  if (x == 0 && y >= 1) read(tile_index(MAP_MAX_X, y - 1), row_first_block(y - 1));
}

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

// Sets time bit of a tile that reads a cell, and of the block of the cell within it, in the
// slot of the tile's word of that time.
void set_time_bit(position_masks_t& masks, std::size_t tile, std::size_t block, uint32_t bit) {
  const std::size_t word = 4 * tile + bit / 64;
  const uint64_t time = uint64_t{1} << (bit % 64);
  masks.tile_words[word] |= time;
  masks.block_words[slot_of_word(masks, word) * std::size_t{TILE_BLOCKS} + block] |= time;
}

// Calls segment(x, y, cells) for the cells of one tile row at a time of a column word (bit k:
// cell index base + k, base a multiple of 64): from its lowest cell, at x, y, to the end of the
// tile's row (bit k of cells: x + k).
template <typename Segment>
void for_each_tile_segment(std::size_t base, uint64_t cells, Segment segment) {
  for (uint64_t left = cells; left != 0;) {
    const auto first = static_cast<std::size_t>(std::countr_zero(left));
    const auto x = static_cast<int64_t>((base + first) % MAP_ROW_STRIDE);
    const auto y = static_cast<int64_t>((base + first) / MAP_ROW_STRIDE);
    const int64_t tile_end = std::min<int64_t>((x / TILE_WIDTH + 1) * TILE_WIDTH, MAP_ROW_STRIDE);
    const auto past = first + static_cast<std::size_t>(tile_end - x);  // the next tile's first
    const uint64_t in_segment = past >= 64 ? ~uint64_t{0} : (uint64_t{1} << past) - 1;
    segment(x, y, (left & in_segment) >> first);
    left &= ~in_segment;
  }
}

// Sets time bit of the tiles and blocks that read the cells (bit k: cell index base + k, base a
// multiple of 64), as set_time_bit does for each cell's readers: a tile row at a time, its
// blocks of 8 cells from the segment's cells in the row.
void set_time_bit_of_cells(position_masks_t& masks, std::size_t base, uint64_t cells,
                           uint32_t bit) {
  constexpr uint64_t BLOCK_CELLS = (uint64_t{1} << MASK_BLOCK_CELLS) - 1;
  const uint64_t time = uint64_t{1} << (bit % 64);
  for_each_tile_segment(base, cells, [&](int64_t x, int64_t y, uint64_t segment) {
    if (y <= MAP_MAX_Y) {
      // Optimisation: the tile's word and slot once a segment, which holds a cell, and each of
      // the row's blocks written without a branch, as which of them hold cells follows no order.
      const uint64_t row = segment << (x % TILE_WIDTH);  // the cells of the tile's row, from 0
      const std::size_t word = 4 * tile_index(x, y) + bit / 64;
      masks.tile_words[word] |= time;
      uint64_t* const blocks =
          &masks.block_words[slot_of_word(masks, word) * std::size_t{TILE_BLOCKS} +
                             row_first_block(y)];
      for (int32_t b = 0; b < TILE_ROW_BLOCKS; ++b)
        blocks[b] |= (row >> (MASK_BLOCK_CELLS * b) & BLOCK_CELLS) != 0 ? time : 0;
    }
    if (x == 0 && y >= 1)
      set_time_bit(masks, tile_index(MAP_MAX_X, y - 1), row_first_block(y - 1), bit);
  });
}

// The cells 0..2000 of a column word (bit k: cell index base + k), those that a shared position
// reads.
uint64_t shared_cells(std::size_t base, uint64_t cells) {
  if (base > MAP_MAX_X) return 0;
  const std::size_t count = MAP_MAX_X + 1 - base;
  return count >= 64 ? cells : cells & ((uint64_t{1} << count) - 1);
}

// Column c holds the cells of positions 64 c .. 64 c + 63 of a layer; a cell of layer L is time
// L - 1 at its position and, for the positions of row 0 and column 2000 of row 99 (the cells
// 0..2000), time L - 2 at the shared position 200000 above it. Calls set(base, cells, bit) for
// each.
template <typename Set>
void for_each_time_of_cells(const occupancy_index_t& index, Set set) {
  static_assert(MAP_LAYER_STRIDE % 64 == 0);
  for_each_index_word(index, [&](uint32_t column, uint64_t cells, uint32_t bit) {
    const std::size_t base = std::size_t{64} * column;
    set(base, cells, bit);  // bit: layer + 1
    const uint64_t shared = shared_cells(base, cells);
    if (shared != 0 && bit >= 2) set(base + MAP_LAYER_STRIDE, shared, bit - 1);
  });
}

// The masks with no time blocked: the tile words, and slot 0 of the blocks; false when memory
// runs out.
bool allocate_position_masks(position_masks_t& masks) {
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

}  // namespace

bool build_position_masks_reference(const occupancy_index_t& index, position_masks_t& masks) {
  if (!allocate_position_masks(masks)) return false;
  try {
    for_each_time_of_cells(index, [&](std::size_t base, uint64_t cells, uint32_t bit) {
      for (; cells != 0; cells &= cells - 1) {
        for_each_reader(
            base + static_cast<std::size_t>(std::countr_zero(cells)),
            [&](std::size_t tile, std::size_t block) { set_time_bit(masks, tile, block, bit); });
      }
    });
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool build_position_masks(const occupancy_index_t& index, position_masks_t& masks) {
  if (USE_REFERENCE_FORMS) return build_position_masks_reference(index, masks);
  if (!allocate_position_masks(masks)) return false;
  try {
    // Optimisation: a tile row of a word of cells at a time.
    for_each_time_of_cells(index, [&](std::size_t base, uint64_t cells, uint32_t bit) {
      set_time_bit_of_cells(masks, base, cells, bit);
    });
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
