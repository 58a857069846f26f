// SPDX-License-Identifier: Apache-2.0
// What the full swept-path test reads of a move's list: its points grouped by tiles of the map,
// each tile with the union of its points' times, so that a tile's whole time mask is tested
// against the solid discs' masks in a few word operations.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lattice/lattice_dimensions.h"
#include "lattice/lattice_records.h"
#include "occupancy/map_cells.h"
#include "occupancy/map_tiles.h"
#include "occupancy/position_masks.h"
#include "occupancy/probe_times.h"
#include "occupancy/solid_map.h"
#include "occupancy/time_mask.h"
#include "support/zeroed_array.h"

namespace stplan::core {

// One point of a list as the full test reads it, in 16 bits: its cell within its tile, x + 64 y
// (x 0..39, y 0..3), in the high 8 bits and its time from the list's lowest (at most 241) in the
// low 8.
struct swept_point_t {
  uint16_t word = 0;

  static swept_point_t of(int32_t x_in_tile, int32_t y_in_tile, int32_t time) {
    return {static_cast<uint16_t>((x_in_tile | y_in_tile << 6) << 8 | time)};
  }
  int32_t time() const { return word & 0xff; }
  int32_t x_in_tile() const { return word >> 8 & 63; }
  int32_t y_in_tile() const { return word >> 14; }
  // The cell's place from the tile's first cell, x + 2048 y (as the solid map keeps them).
  int32_t from_tile_corner() const { return x_in_tile() + SOLID_ROW_STRIDE * y_in_tile(); }
  friend bool operator==(const swept_point_t&, const swept_point_t&) = default;
};
static_assert(TILE_WIDTH <= 64 && TILE_ROWS <= 4);

// The points of a list that fall in one tile: the tile's index relative to the node's, a window
// of the union of their times (bit k: time first + offset + k; a union spanning more than the
// window comes as several entries, one after the other), and where they begin in the list's
// points.
// A tile entry in one word, as a test reads a move's entries one after the other: the times'
// window from its offset, a multiple of 8, in the high 28 bits; where its tile's points begin
// among the list's points in the next 16 (a list has at most 65535 points); and in the low 20
// where its tile's mask words lie among the masks' bytes from the node's tile: 32 bytes a tile,
// plus the offset's byte. So a test finds an entry's blocked times with one addition and one
// load, the rest of the address and the shift being the node's (a list that can lie on the map
// has at most 101 rows of 51 tiles, and times spanning at most 241).
inline constexpr int32_t TILE_MASK_BYTES = 32;  // a tile's four mask words
struct swept_tile_t {
  static constexpr int TIME_WINDOW = 28;
  static constexpr int32_t OFFSET_STEP = 8;
  uint64_t word = 0;

  static swept_tile_t of(int32_t tile, int32_t offset, uint64_t times, uint32_t begin) {
    const int64_t bytes = int64_t{TILE_MASK_BYTES} * tile + offset / OFFSET_STEP;
    return {times << 36 | uint64_t{begin & 0xffff} << 20 |
            (static_cast<uint64_t>(bytes) & 0xfffff)};
  }
  uint64_t times() const { return word >> 36; }
  uint32_t begin() const { return static_cast<uint32_t>(word >> 20 & 0xffff); }
  // The entry's bytes from the node's tile's first mask byte: signed, in the low 20 bits.
  int64_t mask_bytes() const { return static_cast<int64_t>(word << 44) >> 44; }
  int32_t tile() const { return static_cast<int32_t>(mask_bytes() >> 5); }
  int32_t offset() const { return static_cast<int32_t>(mask_bytes() & 31) * OFFSET_STEP; }
  friend bool operator==(const swept_tile_t&, const swept_tile_t&) = default;
};
static_assert(TILE_MASK_BYTES == 32 && MAX_PROBE_SPAN / swept_tile_t::OFFSET_STEP < 32);
static_assert(sizeof(swept_tile_t) == 8);

// What a test reads of a list that keeps points, at the head of its words: its times, extent
// and counts (optimisation: a test reads one place of a move, where the list's own record and
// its words would be two).
struct swept_header_t {
  int32_t first;                         // smallest t
  uint16_t span;                         // largest t minus smallest (at most 241)
  uint16_t tile_count, point_count;      // tile entries and points
  int16_t low_x, high_x, low_y, high_y;  // the points' extent
  uint16_t unused[3];                    // to 24 bytes, so that the entries lie 8 bytes apart
};
static_assert(sizeof(swept_header_t) == 24);
inline constexpr std::size_t HEADER_WORDS = sizeof(swept_header_t) / sizeof(uint16_t);

// A list's words as a test reads them: the header, tile_count entries of 4 words, then
// point_count points of a word.
struct swept_words_t {
  const uint16_t* words = nullptr;

  swept_header_t header() const {
    swept_header_t head;
    std::memcpy(&head, words, sizeof head);
    return head;
  }
  swept_tile_t tile(std::size_t k) const {
    swept_tile_t entry;
    std::memcpy(&entry.word, words + HEADER_WORDS + 4 * k, sizeof entry.word);
    return entry;
  }
  // The first word of the points, past the tile_count entries.
  const uint16_t* points(std::size_t tile_count) const {
    return words + HEADER_WORDS + 4 * tile_count;
  }
};

// A list's points sorted by tile (in list order within a tile; the tiles by the time of their
// first point, latest first, then by row and column), its tiles and the range of its times. A list
// that can lie on the map from no node (its times or its extent too wide) keeps no points.
// The header, the tile entries and the points lie one after the other in one allocation, which
// the accessors read (optimisation: a run makes one allocation a list in place of three, and
// frees as many at its end, and a test reads a list's parts side by side).
struct swept_positions_t {
  int32_t count = 0;                                     // points in the list
  int32_t first = 0;                                     // smallest t
  int64_t span = 0;                                      // largest t minus smallest
  int32_t low_x = 0, high_x = 0, low_y = 0, high_y = 0;  // the points' extent (zero without)
  uint32_t tile_count = 0;                               // tile entries
  // Without points kept, none; else the header, 4 words an entry, then a word a point.
  std::vector<uint16_t> words;

  swept_tile_t tile(std::size_t k) const { return swept_words_t{words.data()}.tile(k); }
  // Where tile entry k's points begin: they run to the next tile's begin (past the tile's other
  // entries), or to the end.
  uint32_t tile_begin(std::size_t k) const { return tile(k).begin(); }
  std::size_t point_count() const {
    return words.empty() ? 0 : words.size() - HEADER_WORDS - 4 * std::size_t{tile_count};
  }
  swept_point_t point(std::size_t p) const {
    return {swept_words_t{words.data()}.points(tile_count)[p]};
  }
  // The words as a test reads them; null without points kept.
  const uint16_t* test_words() const { return words.empty() ? nullptr : words.data(); }
  friend bool operator==(const swept_positions_t&, const swept_positions_t&) = default;
};

/// The block of a point's cell within its tile.
inline int32_t block_in_tile(swept_point_t point) {
  return block_of_cell(point.x_in_tile(), point.y_in_tile());
}

/// The count and the range of times of the list that path was made of, as probe times without
/// their mask (what lowest_probe_time reads).
inline probe_times_t time_range_of(const swept_positions_t& path) {
  return {.count = path.count, .first = path.first, .span = path.span, .mask = {}};
}

// The positions of every swept path, by class and move index.
using swept_positions_tables_t = std::array<std::vector<swept_positions_t>, NUM_OF_V>;

// What swept_positions_of works in, kept from one list to the next so that a run of lists
// allocates it once.
struct swept_positions_scratch_t {
  // The counting sort of the points by tile: each point's tile (a bucket of the grid of tiles
  // that the list's extent covers), the buckets used in their tiles' order (the first
  // buckets_used), where each one's points begin (and the end), and the count or next free
  // place of each bucket (zero between lists). The vectors only grow, so that one list's
  // leftovers are not filled again for the next (optimisation).
  std::vector<uint32_t> bucket_of_point, used, start, place_of_bucket;
  std::size_t buckets_used = 0;
  // The list's points (the first of them, as many as it has) and tile entries as they are
  // made, before they are packed.
  std::vector<swept_point_t> points;
  std::vector<swept_tile_t> tiles;
};

/// The positions of a swept-path list of count points, by a stable sort of the points; the
/// reference of swept_positions_of.
swept_positions_t swept_positions_of_reference(const int32_t* points, int32_t count);

/// The positions of a swept-path list of count points.
swept_positions_t swept_positions_of(const int32_t* points, int32_t count);

/// swept_positions_of working in scratch (the same positions, fewer allocations).
swept_positions_t swept_positions_of(const int32_t* points, int32_t count,
                                     swept_positions_scratch_t& scratch);

/// True when every point of the list (ndata, size_ndata points), placed at lattice (x_offset,
/// y_offset, t_offset), is inside the map and on a free cell of the solid discs; point by point,
/// the reference of the full test. When probes is given, the number of bits read is added to it.
bool is_swept_path_free_reference(const solid_map_t& map, const int32_t* ndata, int32_t size_ndata,
                                  uint16_t x_offset, uint16_t y_offset, uint16_t t_offset,
                                  uint64_t* probes = nullptr);

/// is_swept_path_free_indexed with the masks, for the list whose test words (test_words(), not
/// null) are given: first_tile names the tile entry to test first, and is set to the one that
/// finds the path blocked.
bool is_swept_words_free(const solid_map_t& map, const position_masks_t& masks,
                         swept_words_t path, uint16_t x_offset, uint16_t y_offset,
                         uint16_t t_offset, uint64_t* probes, uint16_t& first_tile);

/// is_swept_path_free_reference from the masks: per tile, its blocked times against the times of
/// its points, and per point of a tile that meets them, its blocked times (its block's first,
/// when the masks are given; without them, point by point from the map). When probes is
/// given, the number of points read is added to it. With the masks, first_tile (when given)
/// names a tile entry to test before the others, and is set to the one that finds the path
/// blocked; the verdict is the same whatever it names.
bool is_swept_path_free_indexed(const solid_map_t& map, const swept_positions_t& path,
                                uint16_t x_offset, uint16_t y_offset, uint16_t t_offset,
                                uint64_t* probes = nullptr, const position_masks_t* masks = nullptr,
                                uint16_t* first_tile = nullptr);

/// The positions of every swept path of the tables (class by class, move by move); false when
/// memory runs out.
bool build_swept_positions(const swept_path_tables_t& paths, swept_positions_tables_t& positions);

}  // namespace stplan::core
