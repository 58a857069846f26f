// SPDX-License-Identifier: Apache-2.0
#include "occupancy/occupancy_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "occupancy/disc_painter.h"
#include "occupancy/disc_rows.h"
#include "occupancy/map_cells.h"
#include "occupancy/swept_summary.h"
#include "support/forms.h"

namespace stplan::core {

namespace {

// The positions shared by column 2000 or row 100 read the next layer from position base - 200000.
constexpr int64_t SHARED_POSITIONS = MAP_LAYER_STRIDE;

constexpr uint32_t POSITIONS_PER_GROUP = 16;
// Columns of at most this many words are read straight by each probe, without masks.
constexpr uint32_t DIRECT_SCAN_WORDS = 64;

bool is_short_column(const occupancy_index_t& index, uint32_t column) {
  return index.column_start[column + 1] - index.column_start[column] < index.long_column_words;
}

// The number of set bits (the planner is built for the baseline instruction set, which has no
// population count instruction).
uint32_t bit_count(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<uint32_t>((x * 0x0101010101010101u) >> 56);
}

// A layer is 200000 bits, 3125 whole words, so word w of the map holds the 64 positions of
// column w mod 3125 (positions 64 (w mod 3125) .. +63) in layer w / 3125; layer 241 holds the
// single cell 48202000.
constexpr uint32_t WORDS_PER_LAYER = MAP_LAYER_STRIDE / 64;
constexpr uint32_t GROUPS_PER_COLUMN = 64 / POSITIONS_PER_GROUP;

// The last cell of the map is 48202000, bit 16 of word 753156.
constexpr uint32_t CELLS_IN_LAST_LAYER = MAP_MAX_X + 1;
constexpr uint32_t LAST_WORD = (MAP_MAX_T + 1) * WORDS_PER_LAYER + (CELLS_IN_LAST_LAYER - 1) / 64;
constexpr uint64_t LAST_WORD_CELLS = (uint64_t{1} << (CELLS_IN_LAST_LAYER % 64)) - 1;

// Calls word(cells, bit) for the words of the column of positions 64 column .. + 63 that the
// discs sorted by place paint and that can hold a cell of the positions 16 group .. + 15: the
// runs of the disc rows in the rows that reach those positions. A group lies in one row (2000
// is a multiple of 16), at x gx and row gy; a row's run reaches it from that row, from the row
// before when gx is 0 (x 2000 of a row is the next row's x 0, and x 2000 of row 99 is row 0 of
// the next layer), and from row 100 when gy is 0 or 1 (row 100 is row 0 of the next layer, and
// its x 2000 is x 0 of row 1).
template <typename Word>
void for_each_disc_word_of_group(const occupancy_index_t& index, uint32_t group, Word word) {
  const uint32_t column = group / GROUPS_PER_COLUMN;
  const int64_t position = int64_t{POSITIONS_PER_GROUP} * group;
  const int64_t gx = position % MAP_ROW_STRIDE, gy = position / MAP_ROW_STRIDE;
  const int64_t reach_x = index.disc_reach_x, reach_y = index.disc_reach_y;
  auto to_word = [&](uint64_t place, uint64_t cells) {
    if (place % WORDS_PER_LAYER == column) {
      word(cells, static_cast<uint32_t>(place / WORDS_PER_LAYER + 1));
    }
  };
  // The runs in row y of the discs centred within reach of it and of x low..high.
  auto rows_in = [&](int64_t y, int64_t low, int64_t high) {
    const int64_t first_band = std::max<int64_t>(low - reach_x, 0) / DISC_BAND_COLUMNS;
    const int64_t last_band = std::min<int64_t>(high + reach_x, MAP_MAX_X) / DISC_BAND_COLUMNS;
    const int64_t last_row = std::min<int64_t>(y + reach_y, MAP_MAX_Y);
    for (int64_t cy = std::max<int64_t>(y - reach_y, 0); cy <= last_row; ++cy) {
      const int64_t half_width = index.half_width_at[static_cast<std::size_t>(y - cy + reach_y)];
      if (half_width < 0) continue;
      const auto bucket = static_cast<std::size_t>(cy * DISC_BANDS);
      const uint32_t end = index.bucket_start[bucket + static_cast<std::size_t>(last_band) + 1];
      for (uint32_t d = index.bucket_start[bucket + static_cast<std::size_t>(first_band)]; d < end;
           ++d) {
        const placed_disc_t disc = index.disc_places[d];
        if (disc.x + half_width < low || disc.x - half_width > high) continue;
        for_each_row_span_word(disc.x, y, disc.t, half_width, to_word);
      }
    }
  };
  rows_in(gy, gx, gx + POSITIONS_PER_GROUP - 1);
  if (gx == 0) rows_in(gy > 0 ? gy - 1 : MAP_MAX_Y - 1, MAP_MAX_X, MAP_MAX_X);
  if (gy == 0) rows_in(MAP_MAX_Y, gx, gx + POSITIONS_PER_GROUP - 1);
  if (gy == 1 && gx == 0) rows_in(MAP_MAX_Y, MAP_MAX_X, MAP_MAX_X);
}

// Calls word(cells, bit) for the words of the column of group that the index holds and that
// may hold a cell of the group: its gathered words, and those of the discs sorted by place.
template <typename Word>
void for_each_word_of_group(const occupancy_index_t& index, uint32_t group, Word word) {
  const uint32_t column = group / GROUPS_PER_COLUMN;
  for (uint32_t next = index.column_start[column]; next < index.column_start[column + 1]; ++next) {
    word(index.column_cells[next], uint32_t{index.column_mask_bits[next]});
  }
  if (!index.disc_places.empty()) for_each_disc_word_of_group(index, group, word);
}

// Makes the masks of one group of 16 positions from the non-zero map words of its column: they
// are gathered in a small table, then their non-zero words are stored in position order. Groups
// are made one at a time because the probes of a run meet few of the positions of a column.
void make_group(const occupancy_index_t& index, uint32_t group) {
  const uint32_t shift = POSITIONS_PER_GROUP * (group % GROUPS_PER_COLUMN);
  uint64_t masks[4][POSITIONS_PER_GROUP] = {};  // word k of each position's mask
  uint64_t touched = 0;                         // positions of the group with a bit
  for_each_word_of_group(index, group, [&](uint64_t column_cells, uint32_t bit) {
    const uint64_t cells = column_cells >> shift & 0xffff;
    if (cells == 0) return;
    touched |= cells;
    const uint64_t layer_bit = uint64_t{1} << (bit % 64);
    const uint32_t layer_word = bit / 64;
    // Painted cells come in runs (the rows of discs), so the bits are taken a run at a time.
    for (uint64_t bits = cells; bits != 0;) {
      const int first = std::countr_zero(bits);
      const int length = std::countr_one(bits >> first);
      for (int p = first; p < first + length; ++p) masks[layer_word][p] |= layer_bit;
      bits &= ~uint64_t{0} << (first + length);  // first + length <= 16
    }
  });
  index.first_word[group] = static_cast<uint32_t>(index.words.size());
  for (uint64_t bits = touched; bits != 0; bits &= bits - 1) {
    const auto i = static_cast<uint32_t>(std::countr_zero(bits));
    for (uint32_t k = 0; k < 4; ++k) {
      if (masks[k][i] == 0) continue;
      index.present[group] |= uint64_t{1} << (4 * i + k);
      index.words.push_back(masks[k][i]);  // within the reserved room
    }
  }
  index.group_made[group / 64] |= uint64_t{1} << (group % 64);
}

// Sets up an empty index and the counters of its column sort.
void start_index(occupancy_index_t& index) {
  index = {};
  index.column_start.assign(WORDS_PER_LAYER + 1, 0);
  index.long_column_words = DIRECT_SCAN_WORDS + 1;
}

// Sets up the tables of the groups' masks, which only columns of more words than a probe reads
// straight need: room for four words a position of such columns.
void start_groups(occupancy_index_t& index) {
  uint32_t long_columns = 0;
  for (uint32_t column = 0; column < WORDS_PER_LAYER; ++column) {
    long_columns += !is_short_column(index, column);
  }
  if (long_columns == 0) return;
  constexpr uint32_t groups = MAP_LAYER_STRIDE / POSITIONS_PER_GROUP;
  index.present = allocate_zeroed<uint64_t>(groups);
  index.first_word = allocate_zeroed<uint32_t>(groups);
  index.group_made = allocate_zeroed<uint64_t>((groups + 63) / 64);
  if (!index.present || !index.first_word || !index.group_made) throw std::bad_alloc();
  // Pages of the room that stay unused are never touched.
  index.words.reserve(std::size_t{4} * 64 * long_columns);
}

// Makes the index of a map whose set cells are those of the words that visit passes to the
// function it is given, as word(column, bit, cells): the cells of positions 64 column .. + 63
// (column 0..3124) in the layer of mask bit `bit` (layer + 1), parts of map words in any order,
// a place possibly more than once. visit is called twice and must pass the same words each
// time: they are counted by column, then stored in column order, and room is reserved for the
// mask words. False when memory runs out.
template <typename Visit>
bool build_index_of_words(Visit visit, occupancy_index_t& index) try {
  start_index(index);
  // Plain pointers: a byte store may alias anything, so through the vectors every word would
  // reload their places.
  uint32_t* const start = index.column_start.data();
  // 1. Each column's count in start[column + 1], then summed: start[column] is where the column
  //    begins.
  visit([start](uint32_t column, uint32_t, uint64_t) { ++start[column + 1]; });
  for (uint32_t b = 0; b < WORDS_PER_LAYER; ++b) start[b + 1] += start[b];
  // 2. The words stored with start[column] as the column's cursor, which leaves it where the
  //    next column begins. Every element is written, so the tables are not zeroed first.
  index.column_cells.resize(start[WORDS_PER_LAYER]);
  index.column_mask_bits.resize(start[WORDS_PER_LAYER]);
  uint64_t* const column_cells = index.column_cells.data();
  uint8_t* const mask_bits = index.column_mask_bits.data();
  visit([=](uint32_t column, uint32_t bit, uint64_t cells) {
    const uint32_t at = start[column]++;
    column_cells[at] = cells;
    mask_bits[at] = static_cast<uint8_t>(bit);  // at most 242
  });
  // 3. Each cursor moved up to its own column's place.
  std::copy_backward(start, start + WORDS_PER_LAYER, start + WORDS_PER_LAYER + 1);
  start[0] = 0;
  start_groups(index);
  return true;
} catch (const std::bad_alloc&) {
  index = {};
  return false;
}

// Calls word(column, bit, cells) with a map word's column and the mask bit of its layer, as
// build_index_of_words takes it, for word(place, cells) of the word at place of the map.
template <typename Word>
auto word_at_place(Word& word) {
  return [&word](uint64_t place, uint64_t cells) {
    word(static_cast<uint32_t>(place % WORDS_PER_LAYER),
         static_cast<uint32_t>(place / WORDS_PER_LAYER + 1), cells);
  };
}

}  // namespace

bool build_occupancy_index(const uint64_t* map, occupancy_index_t& index) {
  // Each pass is one streaming read of the map that finds the non-zero words, eight at a time.
  return build_index_of_words(
      [map](auto column_word) {
        auto word = word_at_place(column_word);
        uint32_t w = 0;
        for (; w + 8 <= LAST_WORD; w += 8) {
          if ((map[w] | map[w + 1] | map[w + 2] | map[w + 3] | map[w + 4] | map[w + 5] |
               map[w + 6] | map[w + 7]) == 0) {
            continue;
          }
          for (uint32_t u = w; u < w + 8; ++u) {
            if (map[u] != 0) word(u, map[u]);
          }
        }
        for (; w < LAST_WORD; ++w) {
          if (map[w] != 0) word(w, map[w]);
        }
        if ((map[LAST_WORD] & LAST_WORD_CELLS) != 0)
          word(LAST_WORD, map[LAST_WORD] & LAST_WORD_CELLS);
      },
      index);
}

namespace {

// The rows of the obstacle disc, each once, and what the index needs of them.
struct disc_rows_t {
  std::vector<std::pair<int64_t, int64_t>> rows;       // row offset, half-width; sorted
  std::vector<std::pair<int64_t, int64_t>> row_cells;  // a row's first and last cell from the
                                                       // centre's, for a disc wholly inside
  int64_t reach_x = 0, reach_y = 0;  // how far a row reaches from the centre, across and along
  std::size_t words_of_disc = 0;     // at most this many words a disc (each row at full width)
};

// The disc's rows from its outline (none without one); throws when memory runs out. An outline
// gives some rows twice, and a row's cells are then the run of the wider of its half-widths.
disc_rows_t rows_of_disc(const int32_t* circle_pts, int32_t size) {
  disc_rows_t disc;
  auto& rows = disc.rows;
  if (size > 0 && circle_pts != nullptr) {
    for_each_disc_row(circle_pts, size,
                      [&](int64_t dy, int64_t half_width) { rows.emplace_back(dy, half_width); });
  }
  std::sort(rows.begin(), rows.end());
  std::size_t kept = 0;
  for (const auto& row : rows) {
    if (kept > 0 && rows[kept - 1].first == row.first) {
      rows[kept - 1].second = row.second;  // sorted, so the wider half-width comes last
    } else {
      rows[kept++] = row;
    }
  }
  rows.resize(kept);
  for (const auto& [dy, half_width] : rows) {
    disc.words_of_disc +=
        static_cast<std::size_t>(std::clamp<int64_t>(half_width, 0, MAP_MAX_X)) / 32 + 2;
    if (half_width < 0) continue;  // an empty row
    disc.row_cells.emplace_back(MAP_ROW_STRIDE * dy - half_width, MAP_ROW_STRIDE * dy + half_width);
    disc.reach_x = std::max(disc.reach_x, half_width);
    disc.reach_y = std::max(disc.reach_y, dy < 0 ? -dy : dy);
  }
  return disc;
}

// Calls word(place, cells) for the map words that painting the obstacles would set, as
// for_each_disc_word does, a disc wholly inside the map taking each row's cells between two
// fixed offsets from its centre's cell (no row is clipped).
// Only the discs for which wanted(x, y, t) holds, when it is given.
template <typename Word, typename Wanted = bool (*)(int64_t, int64_t, int64_t)>
void for_each_obstacle_word(const std::vector<int32_t>& obstacles, const disc_rows_t& disc,
                            Word word, Wanted wanted = nullptr) {
  if (disc.rows.empty()) return;
  // Painted cells lie within the map, so every place is at most LAST_WORD.
  auto to_word = [&](uint64_t place, uint64_t cells) { word(static_cast<uint32_t>(place), cells); };
  for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
    const int64_t x = obstacles[i], y = obstacles[i + 1], t = obstacles[i + 2];
    if constexpr (!std::is_pointer_v<Wanted>) {
      if (!wanted(x, y, t)) continue;
    }
    if (x >= disc.reach_x && x + disc.reach_x <= MAP_MAX_X && y >= disc.reach_y &&
        y + disc.reach_y <= MAP_MAX_Y && t >= 0 && t <= MAP_MAX_T) {
      const int64_t centre = x + int64_t{MAP_ROW_STRIDE} * y + int64_t{MAP_LAYER_STRIDE} * t;
      for (const auto& [first, last] : disc.row_cells) {
        for_each_range_word(static_cast<uint64_t>(centre + first),
                            static_cast<uint64_t>(centre + last), to_word);
      }
      continue;
    }
    for (const auto& [dy, half_width] : disc.rows) {
      for_each_row_span_word(x, y + dy, t, half_width, to_word);
    }
  }
}

// The words of the disc's rows for each of the 64 places of its centre within a map word, for
// the discs that lie across the map whole (no row cut at x 0 or x 2000) in a layer 0..240. A
// disc centred at position p (x + 2000 y) covers, in its k-th non-empty row (by offset), the
// words of columns p / 64 + offset[w] (rounded down) with the cells cells[w], for w from
// row_start[k] to row_start[k + 1] of the table of p mod 64; a column of 3125 or more is column
// - 3125 of the next layer (row 100 of a layer is row 0 of the next). The rows within the map
// are a run of them. A table is made when a disc first needs it: a few discs need few tables.
struct disc_tables_t {
  std::size_t rows = 0;               // the disc's non-empty rows
  std::vector<uint32_t> rows_before;  // for offset dy -reach_y..reach_y + 1 (at dy + reach_y),
                                      // how many non-empty rows lie before it
  int64_t bias_words = 0;  // whole words added to every cell while a table is made, so that
                           // each is at or above 0
  // The tables made, one after another, in room for all 64: each word's column offset and
  // cells.
  unfilled_vector_t<int16_t> offset;
  unfilled_vector_t<uint64_t> cells;
  uint32_t words_made = 0;
  std::array<uint32_t, 64> first_word{};  // where each table made begins
  unfilled_vector_t<uint16_t> row_start;  // table i's at i (rows + 1): where each row's words
                                          // begin, from the table's first, and the end
  uint64_t made = 0;                      // a bit per table
};

// The tables pay for a small disc, the one the planner paints included; a large one's rows are
// long runs of words, made quickly by the rows' own loop.
constexpr std::size_t MAX_TABLE_WORDS = 1024;
// Rows this far from the centre keep every offset within 16 bits: 2000 * 1000 / 64 words.
constexpr int64_t MAX_TABLE_REACH_Y = 1000;
static_assert((MAP_ROW_STRIDE * MAX_TABLE_REACH_Y + MAP_MAX_X) / 64 + 2 <= INT16_MAX);

// Sets up the tables of the disc (none made yet); false when its tables would be too large or
// no disc can lie across the map whole. Throws when memory runs out.
bool start_disc_tables(const disc_rows_t& disc, disc_tables_t& tables) {
  if (disc.row_cells.empty() || 2 * disc.reach_x > MAP_MAX_X ||
      disc.words_of_disc > MAX_TABLE_WORDS || disc.reach_y > MAX_TABLE_REACH_Y) {
    return false;
  }
  tables.rows = disc.row_cells.size();
  tables.rows_before.assign(static_cast<std::size_t>(2 * disc.reach_y + 2), 0);
  for (const auto& [dy, half_width] : disc.rows) {
    // Every non-empty row lies within reach_y; the empty ones beyond it count for none.
    if (half_width >= 0) ++tables.rows_before[static_cast<std::size_t>(dy + disc.reach_y + 1)];
  }
  for (std::size_t i = 1; i < tables.rows_before.size(); ++i) {
    tables.rows_before[i] += tables.rows_before[i - 1];
  }
  tables.bias_words = (MAP_ROW_STRIDE * disc.reach_y + disc.reach_x) / 64 + 1;
  // Pages of the room that no table takes are never touched.
  tables.offset.resize(64 * disc.words_of_disc);
  tables.cells.resize(64 * disc.words_of_disc);
  tables.row_start.resize(64 * (tables.rows + 1));
  return true;
}

// Makes table `place` (0..63): each row's words for a centre at that place of a word.
void make_disc_table(const disc_rows_t& disc, uint32_t place, disc_tables_t& tables) {
  int16_t* const offset = tables.offset.data() + tables.words_made;
  uint64_t* const cells = tables.cells.data() + tables.words_made;
  const std::size_t rows = tables.rows;
  uint16_t* const row_start = &tables.row_start[place * (rows + 1)];
  const int64_t bias = 64 * tables.bias_words + place;
  uint16_t w = 0;  // at most words_of_disc in all
  for (std::size_t k = 0; k < rows; ++k) {
    row_start[k] = w;
    const auto [first, last] = disc.row_cells[k];
    for_each_range_word(static_cast<uint64_t>(bias + first), static_cast<uint64_t>(bias + last),
                        [&](uint64_t word, uint64_t word_cells) {
                          offset[w] =
                              static_cast<int16_t>(static_cast<int64_t>(word) - tables.bias_words);
                          cells[w++] = word_cells;
                        });
  }
  row_start[rows] = w;
  tables.first_word[place] = tables.words_made;
  tables.words_made += w;
  tables.made |= uint64_t{1} << place;
}

// The disc's non-empty rows that lie within the map (rows 0..100) for a centre in row y, by
// index: first .. in_layer in rows 0..98, whose cells all lie in the centre's layer (x 2000 of
// row 98 is x 0 of row 99), then in_layer .. end in rows 99 and 100, which reach the next.
struct rows_within_map_t {
  std::size_t first, in_layer, end;
};

// How many of the disc's non-empty rows lie before offset dy.
uint32_t rows_before_offset(const disc_rows_t& disc, const disc_tables_t& tables, int64_t dy) {
  const int64_t i = std::clamp<int64_t>(dy + disc.reach_y, 0, 2 * disc.reach_y + 1);
  return tables.rows_before[static_cast<std::size_t>(i)];
}

rows_within_map_t rows_within_map(const disc_rows_t& disc, const disc_tables_t& tables, int64_t y) {
  return {rows_before_offset(disc, tables, -y), rows_before_offset(disc, tables, MAP_MAX_Y - 1 - y),
          rows_before_offset(disc, tables, MAP_MAX_Y + 1 - y)};
}

// Calls word(column, bit, cells) for the words of the disc at (x, y, t), across the map whole in
// a layer 0..240, in the order for_each_obstacle_word gives them: its table's words of the rows
// within the map.
template <typename Word>
void for_each_table_word(const disc_rows_t& disc, disc_tables_t& tables, int64_t x, int64_t y,
                         int64_t t, Word word) {
  // 1. The rows within the map: all of them when they end in rows 0..98.
  rows_within_map_t rows{0, tables.rows, tables.rows};
  if (y < disc.reach_y || y + disc.reach_y > MAP_MAX_Y - 2) {
    rows = rows_within_map(disc, tables, y);
    if (rows.first >= rows.end) return;
  }
  // 2. The centre's word (below 0 when rows above the map are cut) and its table.
  const int64_t position = x + int64_t{MAP_ROW_STRIDE} * y;
  const auto place = static_cast<uint32_t>(position & 63);
  const int64_t base = position >> 6;  // rounded down
  if ((tables.made >> place & 1) == 0) make_disc_table(disc, place, tables);
  const int16_t* const offset = tables.offset.data() + tables.first_word[place];
  const uint64_t* const cells = tables.cells.data() + tables.first_word[place];
  const uint16_t* const row_start = &tables.row_start[place * (tables.rows + 1)];
  // 3. The words of the rows in the centre's layer: columns 0..3093.
  const auto bit = static_cast<uint32_t>(t + 1);
  uint32_t w = row_start[rows.first];
  const uint32_t in_layer = row_start[rows.in_layer], end = row_start[rows.end];
  for (; w < in_layer; ++w) word(static_cast<uint32_t>(base + offset[w]), bit, cells[w]);
  // 4. Those of rows 99 and 100: columns 0..3156, where 3125 and on are the next layer's.
  for (; w < end; ++w) {
    const auto column = static_cast<uint32_t>(base + offset[w]);
    const uint32_t next_layer = column >= WORDS_PER_LAYER ? 1 : 0;
    word(column - next_layer * WORDS_PER_LAYER, bit + next_layer, cells[w]);
  }
}

// Calls word(column, bit, cells) for the words of for_each_obstacle_word, in the same order:
// from the tables for the discs across the map whole in a layer 0..240, row by row for the
// others.
template <typename Word>
void for_each_obstacle_table_word(const std::vector<int32_t>& obstacles, const disc_rows_t& disc,
                                  disc_tables_t& tables, Word word) {
  auto place_word = word_at_place(word);
  for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
    const int64_t x = obstacles[i], y = obstacles[i + 1], t = obstacles[i + 2];
    if (x >= disc.reach_x && x + disc.reach_x <= MAP_MAX_X && t >= 0 && t <= MAP_MAX_T) {
      for_each_table_word(disc, tables, x, y, t, word);
      continue;
    }
    for (const auto& [dy, half_width] : disc.rows) {
      for_each_row_span_word(x, y + dy, t, half_width, place_word);
    }
  }
}

// The index that keeps the discs centred on the map sorted by place (a counting sort by
// bucket), the others' words gathered by column; false when memory runs out.
bool build_index_of_discs_by_place(const std::vector<int32_t>& obstacles, const disc_rows_t& disc,
                                   occupancy_index_t& index) {
  auto placed = [](int64_t x, int64_t y, int64_t t) {
    return x >= 0 && x <= MAP_MAX_X && y >= 0 && y <= MAP_MAX_Y && t >= 0 && t <= MAP_MAX_T;
  };
  // The other discs' words first (build_index_of_words starts the index afresh).
  if (!build_index_of_words(
          [&](auto word) {
            for_each_obstacle_word(
                obstacles, disc, word_at_place(word),
                [&](int64_t x, int64_t y, int64_t t) { return !placed(x, y, t); });
          },
          index)) {
    return false;
  }
  try {
    if (disc.rows.empty()) return true;
    index.disc_rows = disc.rows;
    index.disc_reach_x = std::max<int64_t>(disc.reach_x, 0);
    index.disc_reach_y = 0;
    for (const auto& [dy, half_width] : disc.rows) {
      index.disc_reach_y = std::max(index.disc_reach_y, dy < 0 ? -dy : dy);
    }
    index.half_width_at.assign(static_cast<std::size_t>(2 * index.disc_reach_y + 1), -1);
    for (const auto& [dy, half_width] : disc.rows) {
      index.half_width_at[static_cast<std::size_t>(dy + index.disc_reach_y)] = half_width;
    }
    constexpr std::size_t buckets = std::size_t{MAP_MAX_Y + 1} * DISC_BANDS;
    auto bucket_of = [](int64_t x, int64_t y) {
      return static_cast<std::size_t>(y * DISC_BANDS + x / DISC_BAND_COLUMNS);
    };
    index.bucket_start.assign(buckets + 1, 0);
    for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
      if (placed(obstacles[i], obstacles[i + 1], obstacles[i + 2])) {
        ++index.bucket_start[bucket_of(obstacles[i], obstacles[i + 1]) + 1];
      }
    }
    for (std::size_t b = 0; b < buckets; ++b) index.bucket_start[b + 1] += index.bucket_start[b];
    index.disc_places.resize(index.bucket_start[buckets]);
    std::vector<uint32_t> next(index.bucket_start.begin(), index.bucket_start.end() - 1);
    for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
      const int32_t x = obstacles[i], y = obstacles[i + 1], t = obstacles[i + 2];
      if (!placed(x, y, t)) continue;
      index.disc_places[next[bucket_of(x, y)]++] = {static_cast<uint16_t>(x),
                                                    static_cast<uint8_t>(y),
                                                    static_cast<uint8_t>(t)};
    }
    // Every column is read through its groups' masks.
    index.long_column_words = 0;
    index.present = {};
    index.first_word = {};
    index.group_made = {};
    index.words = {};
    start_groups(index);
    return true;
  } catch (const std::bad_alloc&) {
    index = {};
    return false;
  }
}

}  // namespace

bool build_occupancy_index_of_obstacles(const std::vector<int32_t>& obstacles,
                                        const int32_t* circle_pts, int32_t size,
                                        occupancy_index_t& index, disc_index_form_t form) {
  disc_rows_t disc;
  try {
    disc = rows_of_disc(circle_pts, size);
  } catch (const std::bad_alloc&) {
    index = {};
    return false;
  }
  const std::size_t discs = disc.rows.empty() ? 0 : obstacles.size() / 3;
  if (form == disc_index_form_t::chosen) {
    // By time, the discs sorted by place pay from MIN_DISCS_PLACED discs; by memory, once the
    // words could take more room than the map.
    const bool placed = discs >= MIN_DISCS_PLACED ||
                        (discs > 0 && discs > MAP_WORDS / disc.words_of_disc);
    form = placed ? disc_index_form_t::discs_by_place : disc_index_form_t::words;
  }
  if (form == disc_index_form_t::discs_by_place) {
    return build_index_of_discs_by_place(obstacles, disc, index);
  }
  // Visiting the discs' words twice costs less than keeping them in a second table.
  disc_tables_t tables;
  bool tabled = false;
  if (form == disc_index_form_t::words && !USE_REFERENCE_FORMS && discs > 0) {
    try {
      tabled = start_disc_tables(disc, tables);
    } catch (const std::bad_alloc&) {
      index = {};
      return false;
    }
  }
  if (tabled) {
    return build_index_of_words(
        [&](auto word) { for_each_obstacle_table_word(obstacles, disc, tables, word); }, index);
  }
  return build_index_of_words(
      [&](auto word) { for_each_obstacle_word(obstacles, disc, word_at_place(word)); }, index);
}

namespace {

// The layers of a short column's words that hold any of the given cells, as mask bits; bit 0
// stays clear.
time_mask_t column_times(const occupancy_index_t& index, uint32_t column, uint64_t cells_wanted) {
  time_mask_t mask{};
  const uint64_t* cells = index.column_cells.data();
  const uint8_t* mask_bits = index.column_mask_bits.data();
  for (uint32_t next = index.column_start[column]; next < index.column_start[column + 1]; ++next) {
    const uint32_t mask_bit = mask_bits[next];
    mask.word[mask_bit / 64] |= uint64_t{(cells[next] & cells_wanted) != 0} << (mask_bit % 64);
  }
  return mask;
}

}  // namespace

time_mask_t blocked_times(const occupancy_index_t& index, int64_t x, int64_t y) {
  if (x < 0 || x > MAP_MAX_X || y < 0 || y > MAP_MAX_Y) {
    return ALL_PROBE_TIMES;
  }
  return blocked_times_at(index, x + int64_t{MAP_ROW_STRIDE} * y);
}

time_mask_t blocked_times_at(const occupancy_index_t& index, int64_t base) {
  // Probe time p at a shared position reads layer p + 1 of position base - 200000, and time -1
  // reads layer 0, so no time is off the map there.
  const bool shared = base >= SHARED_POSITIONS;
  const auto position = static_cast<uint32_t>(shared ? base - SHARED_POSITIONS : base);
  const uint32_t column = position / 64;
  time_mask_t mask{};
  if (is_short_column(index, column)) {
    // A short column is read straight, which costs a probe less than making its group's masks
    // would: the probes of a run read few positions more than once.
    mask = column_times(index, column, uint64_t{1} << (position % 64));
  } else {
    const uint32_t group = position / POSITIONS_PER_GROUP;
    if ((index.group_made[group / 64] >> (group % 64) & 1) == 0) {
      make_group(index, group);
    }
    const uint32_t shift = 4 * (position % POSITIONS_PER_GROUP);
    const uint64_t present = index.present[group];
    if ((present >> shift & 15) != 0) {
      uint32_t place = index.first_word[group] + bit_count(present & ((uint64_t{1} << shift) - 1));
      for (uint32_t k = 0; k < 4; ++k) {
        if ((present >> (shift + k) & 1) != 0) mask.word[k] |= index.words[place++];
      }
    }
  }
  mask.word[0] |= 1;  // time -1
  return shared ? shifted_down_one(mask) : mask;
}

bool is_blocked_at(const occupancy_index_t& index, int64_t base, uint32_t bit) {
  // A shared position's bit b is bit b + 1 of position base - 200000 (see blocked_times_at).
  const bool shared = base >= SHARED_POSITIONS;
  if (shared) ++bit;
  if (bit == 0) return true;  // time -1
  if (bit >= 256) return false;
  const auto position = static_cast<uint32_t>(shared ? base - SHARED_POSITIONS : base);
  const uint32_t column = position / 64;
  if (is_short_column(index, column)) {
    // Optimisation: the one layer's words of the column, not the whole mask, found by a search
    // of the column's layer bytes (memchr reads many a step).
    const uint64_t cell = uint64_t{1} << (position % 64);
    const uint8_t* const layers = index.column_mask_bits.data();
    const uint32_t end = index.column_start[column + 1];
    for (uint32_t next = index.column_start[column]; next < end; ++next) {
      const void* found = std::memchr(layers + next, static_cast<int>(bit), end - next);
      if (found == nullptr) return false;
      next = static_cast<uint32_t>(static_cast<const uint8_t*>(found) - layers);
      if ((index.column_cells[next] & cell) != 0) return true;
    }
    return false;
  }
  const uint32_t group = position / POSITIONS_PER_GROUP;
  if ((index.group_made[group / 64] >> (group % 64) & 1) == 0) make_group(index, group);
  const uint32_t shift = 4 * (position % POSITIONS_PER_GROUP);
  const uint64_t present = index.present[group];
  const uint32_t k = bit / 64;
  if ((present >> (shift + k) & 1) == 0) return false;
  const uint32_t place =
      index.first_word[group] + bit_count(present & ((uint64_t{1} << (shift + k)) - 1));
  return (index.words[place] >> (bit % 64) & 1) != 0;
}

time_mask_t arriving_blocked_times(const occupancy_index_t& index, const int32_t* odata,
                                   int32_t size_odata, uint16_t x_offset, uint16_t y_offset,
                                   uint64_t* probes) {
  const int64_t X = static_cast<uint16_t>(x_offset * CELLS_PER_X_STEP);
  const int64_t Y = static_cast<uint16_t>(y_offset * CELLS_PER_Y_STEP);
  const int32_t arriving_count = std::clamp(size_odata, 0, ARRIVING_PROBE_POINTS);
  if (probes != nullptr) *probes += static_cast<uint64_t>(arriving_count);
  time_mask_t result{};
  // The positions that lie in short columns (most of them, and a path's points share few
  // columns) are gathered by column, so that one pass over a column's words tests them all.
  std::array<uint32_t, ARRIVING_PROBE_POINTS> columns{};
  std::array<uint64_t, ARRIVING_PROBE_POINTS> cells{};
  int32_t gathered = 0;
  for (int32_t j = size_odata - arriving_count; j < size_odata; ++j) {
    const int64_t x = X + odata[3 * j], y = Y + odata[3 * j + 1];
    const int64_t base = x + int64_t{MAP_ROW_STRIDE} * y;
    const auto column = static_cast<uint32_t>(base / 64);
    const bool on_map = x >= 0 && x <= MAP_MAX_X && y >= 0 && y <= MAP_MAX_Y;
    if (!on_map || base >= SHARED_POSITIONS || !is_short_column(index, column)) {
      const time_mask_t blocked = blocked_times(index, x, y);
      for (int w = 0; w < 4; ++w) result.word[w] |= blocked.word[w];
      continue;
    }
    int32_t k = 0;
    while (k < gathered && columns[k] != column) ++k;
    if (k == gathered) {
      columns[k] = column;
      cells[k] = 0;
      ++gathered;
    }
    cells[k] |= uint64_t{1} << (base % 64);
  }
  for (int32_t k = 0; k < gathered; ++k) {
    const time_mask_t blocked = column_times(index, columns[k], cells[k]);
    for (int w = 0; w < 4; ++w) result.word[w] |= blocked.word[w];
  }
  if (gathered > 0) result.word[0] |= 1;  // time -1
  return result;
}

}  // namespace stplan::core
