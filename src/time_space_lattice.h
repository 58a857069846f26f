// Space-time lattice: node index, move records, the occupancy bitmap of collision cells, the
// obstacle disc painter, the swept-path collision test and the path printer.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// Lattice dimensions.
inline constexpr int NUM_OF_C = 10;  // copies (arrivals) kept per lattice state
inline constexpr int NUM_OF_X = 26;
inline constexpr int NUM_OF_T = 31;
inline constexpr int NUM_OF_Y = 6;
inline constexpr int NUM_OF_V = 5;  // velocity classes

// Place values of the node index digits, least significant first: c, x, t, y, v.
inline constexpr int C_COEFF = 1;
inline constexpr int X_COEFF = NUM_OF_C * C_COEFF;
inline constexpr int T_COEFF = NUM_OF_X * X_COEFF;
inline constexpr int Y_COEFF = NUM_OF_T * T_COEFF;
inline constexpr int V_COEFF = NUM_OF_Y * Y_COEFF;
inline constexpr int SIZE_OF_GRAPH = NUM_OF_V * V_COEFF;        // node indices 0..SIZE_OF_GRAPH-1
inline constexpr int NUM_OF_STATES = SIZE_OF_GRAPH / NUM_OF_C;  // state index = node index / 10

// Collision cells per lattice step.
inline constexpr int CELLS_PER_X_STEP = 80;
inline constexpr int CELLS_PER_Y_STEP = 20;
inline constexpr int CELLS_PER_T_STEP = 8;

// Occupancy map extent (inclusive) and strides of the cell index x + 2000 y + 200000 t. The strides
// are 2000 and 2000 * 100, so column 2000 shares its cells with column 0 of the next row, and row
// 100 with row 0 of the next time layer.
inline constexpr int32_t MAP_MAX_X = (NUM_OF_X - 1) * CELLS_PER_X_STEP;  // 2000
inline constexpr int32_t MAP_MAX_Y = (NUM_OF_Y - 1) * CELLS_PER_Y_STEP;  // 100
inline constexpr int32_t MAP_MAX_T = (NUM_OF_T - 1) * CELLS_PER_T_STEP;  // 240
inline constexpr int32_t MAP_ROW_STRIDE = MAP_MAX_X;
inline constexpr int32_t MAP_LAYER_STRIDE = MAP_MAX_X * MAP_MAX_Y;
inline constexpr int32_t SIZE_OF_MAP = 53948400;  // bits held; the highest cell index is 48202000
inline constexpr std::size_t MAP_WORDS = (SIZE_OF_MAP + 63) / 64;  // 842944 words of 64 bits

// Printed units: a lattice x step is 8 units, a y step 2, a t step 2.
inline constexpr int PRINTED_X_PER_STEP = 8;
inline constexpr int PRINTED_Y_PER_STEP = 2;
inline constexpr int PRINTED_T_PER_STEP = 2;

// Radius of every obstacle disc, in printed units (bit pattern 0x3fa69e60).
inline constexpr float OBSTACLE_RADIUS = 1.3017082f;

// Largest radius, in printed units, that draw_circle accepts (keeps every offset within 32 bits).
inline constexpr float MAX_DISC_RADIUS = 100000.0f;

// Swept-path point lists must hold this many points to be probed in full as an arriving move.
inline constexpr int ARRIVING_PROBE_POINTS = 15;

// Frees what calloc gave.
struct calloc_deleter {
  void operator()(void* block) const { std::free(block); }
};
template <typename T>
using zeroed_array_t = std::unique_ptr<T[], calloc_deleter>;

/// A zero-filled array of count elements, or null when memory runs out. Large blocks come
/// straight from the system as untouched zero pages, so only the pages used are ever filled.
template <typename T>
zeroed_array_t<T> allocate_zeroed(std::size_t count) {
  return zeroed_array_t<T>(static_cast<T*>(std::calloc(count, sizeof(T))));
}

// A lattice state without copy number.
struct space_time_node_t {
  uint16_t t;
  uint16_t x;
  uint16_t y;
  uint16_t v;
};

// One move: changes of t, x and y in lattice steps and the velocity class at its end. The class at
// its start is the class of the table that holds it.
struct space_time_connection_t {
  int8_t dt;
  int8_t dx;
  int8_t dy;
  int8_t v_f;
  friend bool operator==(const space_time_connection_t&, const space_time_connection_t&) = default;
};

// Move tables: one per velocity class, in file order; a move's position is its move index.
using move_tables_t = std::array<std::vector<space_time_connection_t>, NUM_OF_V>;

// Swept-path lists: for each class and move index, x, y, t triples in collision cells.
using point_list_t = std::vector<int32_t>;
using swept_path_tables_t = std::array<std::vector<point_list_t>, NUM_OF_V>;

/// Packs a lattice state and copy number into a node index (no range checks).
uint32_t encode_index(uint16_t v, uint16_t y, uint16_t t, uint16_t x, uint16_t c);

/// Splits a node index into its five digits.
inline void decode_index(uint32_t index, uint16_t* v, uint16_t* y, uint16_t* t, uint16_t* x,
                         uint16_t* c) {
  uint32_t rest = index;
  *v = static_cast<uint16_t>(rest / V_COEFF);
  rest %= V_COEFF;
  *y = static_cast<uint16_t>(rest / Y_COEFF);
  rest %= Y_COEFF;
  *t = static_cast<uint16_t>(rest / T_COEFF);
  rest %= T_COEFF;
  *x = static_cast<uint16_t>(rest / X_COEFF);
  *c = static_cast<uint16_t>(rest % X_COEFF);
}

/// Node index (copy 0) reached from node_index by move, or -1 when it lies off the lattice or the
/// move's final class is not 0..4.
int32_t get_neighbour(uint32_t node_index, space_time_connection_t move);

/// get_neighbour from the node's decoded y, t and x digits.
inline int32_t neighbour_of_digits(uint16_t y, uint16_t t, uint16_t x,
                                   space_time_connection_t move) {
  const int32_t new_y = int32_t{y} + move.dy;
  const int32_t new_x = int32_t{x} + move.dx;
  const int32_t new_t = int32_t{t} + move.dt;
  // Unsigned comparisons catch negative values as well.
  if (static_cast<uint32_t>(new_y) >= NUM_OF_Y || static_cast<uint32_t>(new_x) >= NUM_OF_X ||
      static_cast<uint32_t>(new_t) >= NUM_OF_T || static_cast<uint8_t>(move.v_f) >= NUM_OF_V) {
    return -1;
  }
  return move.v_f * V_COEFF + new_y * Y_COEFF + new_t * T_COEFF + new_x * X_COEFF;
}

/// Three-way unsigned comparison of the node indices behind a and b: -1, 0 or 1.
int32_t compint(const void* a, const void* b);

/// Cell index of (x, y, t), or -1 when the point is outside the map.
int32_t encode_mapdata(int32_t x, int32_t y, int32_t t);

/// Cell index of a point given in 64-bit coordinates (sums of offsets), or -1 when outside.
int32_t encode_mapdata_wide(int64_t x, int64_t y, int64_t t);

/// Canonical coordinates of a cell index.
void decode_mapdata(int32_t index, int32_t* x, int32_t* y, int32_t* t);

/// True when the bit of bit_index is set.
inline bool get_bit(const uint64_t* map, uint64_t bit_index) {
  return ((map[bit_index / 64] >> (bit_index % 64)) & 1u) != 0;
}

/// Sets the bit of bit_index.
inline void write_bit(uint64_t* map, uint64_t bit_index) {
  map[bit_index / 64] |= uint64_t{1} << (bit_index % 64);
}

/// Builds one octant of the obstacle disc outline for a radius in printed units into pts, as
/// (x, y) pairs, and returns its capacity in entries. A radius that is not positive, or one
/// beyond MAX_DISC_RADIUS, gives 0 entries; a failed allocation writes
/// "Memory allocation failure" to err and returns -1 with pts left empty.
int32_t draw_circle(float radius, std::vector<int32_t>& pts, FILE* err = stderr);

/// Paints the disc of one obstacle centred at (x, y) in time layer t, using the first size
/// entries of the outline; cells outside the map are skipped.
void write_obstacle(uint64_t* map, int32_t x, int32_t y, int32_t t, const int32_t* circle_pts,
                    int32_t size);

/// Paints every obstacle (x, y, t triples; an incomplete last triple is not one) with
/// write_obstacle, in list order.
void paint_obstacles(uint64_t* map, const std::vector<int32_t>& obstacles,
                     const int32_t* circle_pts, int32_t size);

/// The same painting cell by cell, through the probe test's direct-write and clipping branches;
/// the reference that write_obstacle is checked against.
void write_obstacle_reference(uint64_t* map, int32_t x, int32_t y, int32_t t,
                              const int32_t* circle_pts, int32_t size);

/// True when the move with swept points ndata may start at lattice (x_offset, y_offset,
/// t_offset): 16 positions (the arriving move's last 15 points and the new move's first) probed
/// at each time of the new move; an occupied or off-map probe blocks it.
bool is_freeway(const uint64_t* map, const int32_t* odata, int32_t size_odata, const int32_t* ndata,
                int32_t size_ndata, uint16_t x_offset, uint16_t y_offset, uint16_t t_offset);

/// is_freeway probe by probe: each of the 16 positions at each point's time in turn, stopping at
/// the first blocked probe. When probes is given, the number of bits read is added to it.
bool is_freeway_reference(const uint64_t* map, const int32_t* odata, int32_t size_odata,
                          const int32_t* ndata, int32_t size_ndata, uint16_t x_offset,
                          uint16_t y_offset, uint16_t t_offset, uint64_t* probes = nullptr);

// A set of probe times -1..240 held as bits 0..241 (probe time p is bit p + 1) of four words.
struct time_mask_t {
  std::array<uint64_t, 4> word;
  friend bool operator==(const time_mask_t&, const time_mask_t&) = default;
};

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

/// The union of blocked_times over the arriving move's probe positions (its last 15 points, all
/// when it has fewer) placed at lattice (x_offset, y_offset).
time_mask_t arriving_blocked_times(const occupancy_index_t& index, const int32_t* odata,
                                   int32_t size_odata, uint16_t x_offset, uint16_t y_offset,
                                   uint64_t* probes = nullptr);

// The times of a swept path's points relative to the first (smallest) of them.
struct probe_times_t {
  int32_t count;     // points in the list
  int32_t first;     // smallest t
  int64_t span;      // largest t minus smallest
  time_mask_t mask;  // bit t - first for each point's t (empty when span exceeds 241)
  friend bool operator==(const probe_times_t&, const probe_times_t&) = default;
};

/// The probe times of a swept-path list of size_ndata points.
probe_times_t probe_times_of(const int32_t* ndata, int32_t size_ndata);

// What the indexed collision test reads of a swept path: its probe times, its first point, and
// its last ARRIVING_PROBE_POINTS points (all of them when it has fewer), the ones probed when it
// is the arriving move.
struct swept_summary_t {
  probe_times_t times{};
  std::array<int32_t, 2> first{};
  int32_t tail_count = 0;
  std::array<int32_t, 3 * ARRIVING_PROBE_POINTS> tail{};
  // The smallest and largest x and y of the tail's points (zero without points).
  int32_t tail_low_x = 0, tail_high_x = 0, tail_low_y = 0, tail_high_y = 0;
  friend bool operator==(const swept_summary_t&, const swept_summary_t&) = default;
};

/// The summary of a swept-path list of count points.
swept_summary_t summarize_swept_path(const int32_t* points, int32_t count);

/// The probe times of a move with the given times started at lattice t_offset, as a time mask,
/// into wanted; false when one of them lies outside -1..240, where every probe is blocked.
bool probe_times_at(const probe_times_t& times, uint16_t t_offset, time_mask_t& wanted);

/// True when the mask holds every probe time -1..240, so that it meets any non-empty set of them.
inline bool holds_every_time(const time_mask_t& mask) {
  return (mask.word[0] & mask.word[1] & mask.word[2]) == ~uint64_t{0} &&
         (mask.word[3] & ((uint64_t{1} << (MAP_MAX_T + 2 - 192)) - 1)) ==
             (uint64_t{1} << (MAP_MAX_T + 2 - 192)) - 1;
}

/// True when the two masks share a time.
inline bool times_meet(const time_mask_t& a, const time_mask_t& b) {
  return ((a.word[0] & b.word[0]) | (a.word[1] & b.word[1]) | (a.word[2] & b.word[2]) |
          (a.word[3] & b.word[3])) != 0;
}

/// is_freeway from the index: arriving is arriving_blocked_times of the arriving move at this
/// node and times is probe_times_of the new move's list ndata.
bool is_freeway_indexed(const occupancy_index_t& index, const time_mask_t& arriving,
                        const probe_times_t& times, const int32_t* ndata, uint16_t x_offset,
                        uint16_t y_offset, uint16_t t_offset, uint64_t* probes = nullptr);

/// Writes the path ending at end_node, goal first, two lines per node, up to the root of its
/// predecessor chain (which is not printed).
void print_final_path(FILE* fp, uint32_t end_node, const uint32_t* graph,
                      const uint16_t* velocity_arr);

/// Releases the move tables and swept-path lists of all classes.
void free_loaded_stucts(move_tables_t& graph_moves, swept_path_tables_t& obstacle_pts);
