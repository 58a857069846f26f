#include "main.h"

#include <algorithm>
#include <array>
#include <bit>
#include <ctime>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>

#include "load_scripts.h"
#include "text_scanner.h"

namespace {

uint32_t node_of(space_time_node_t state) {
  return encode_index(state.v, state.y, state.t, state.x, 0);
}

// Writes a message of the swept-path stage, first ending a pending "BUG" so it stands alone.
template <typename... Args>
void report_stage_error(FILE* err, bool& bug_pending, const char* format, Args... args) {
  if (bug_pending) {
    std::fputs("\n", err);
    bug_pending = false;
  }
  std::fprintf(err, format, args...);
}

}  // namespace

bool allocate_search_tables(search_tables_t& tables) {
  tables.graph_mapping = allocate_zeroed<uint32_t>(SIZE_OF_GRAPH);
  tables.multiroad_graph_indecies = allocate_zeroed<uint8_t>(NUM_OF_STATES);
  tables.frontier_elements = allocate_zeroed<uint32_t>(SIZE_OF_GRAPH);
  return tables.graph_mapping && tables.multiroad_graph_indecies && tables.frontier_elements;
}

namespace {

// The reference build reads the file as one text, through the general reader.
#ifdef STPLAN_REFERENCE
constexpr bool WHOLE_TEXT_ONLY = true;
#else
constexpr bool WHOLE_TEXT_ONLY = false;
#endif

// Joins the chunks to the moves by position: the moves of a class in table order, then those of
// the next class. Each chunk goes into the point lists, or only its summary into the summaries.
class chunk_placement {
 public:
  chunk_placement(const move_tables_t& moves, swept_path_tables_t& paths)
      : moves_(moves), paths_(&paths) {}
  chunk_placement(const move_tables_t& moves, swept_summary_tables_t& summaries)
      : moves_(moves), summaries_(&summaries) {}

  // Gives one_path to the next move (leaving it empty, or as it was when only its summary is
  // kept); false when the chunk has no move left.
  bool place(point_list_t& one_path) {
    // The next class begins once the current one holds a chunk for each of its moves; a class
    // without moves holds none.
    while (loading_index_ == moves_[velocity_index_].size()) {
      loading_index_ = 0;
      ++velocity_index_;
      if (velocity_index_ == NUM_OF_V) return false;
    }
    if (paths_ != nullptr) {
      (*paths_)[velocity_index_][loading_index_] = std::move(one_path);
    } else {
      (*summaries_)[velocity_index_][loading_index_] =
          summarize_swept_path(one_path.data(), static_cast<int32_t>(one_path.size() / 3));
    }
    ++loading_index_;
    return true;
  }

  // True when the chunks placed number exactly the moves.
  bool complete() const {
    int v = velocity_index_;
    std::size_t placed = loading_index_;
    // Classes without moves after the last chunk hold none.
    while (placed == moves_[v].size() && v + 1 < NUM_OF_V) {
      placed = 0;
      ++v;
    }
    return v == NUM_OF_V - 1 && placed == moves_[NUM_OF_V - 1].size();
  }

 private:
  const move_tables_t& moves_;
  swept_path_tables_t* paths_ = nullptr;
  swept_summary_tables_t* summaries_ = nullptr;
  std::size_t loading_index_ = 0;
  int velocity_index_ = 0;
};

// Reads the open file from where it stands in blocks, with no copy of it in memory, when it is
// plain: every count read in one go and within 0..65535, every point record plain
// (scan_plain_points takes it), the text ending right after a whole chunk, and the chunks
// numbering exactly the moves. Then the tables are what load_swept_paths_text gives, with
// nothing written to err, and it writes the same lines to out. For any other file, or when it
// cannot be read or the tables cannot be allocated, it returns false having written nothing and
// left paths as they were.
template <typename Tables>
bool load_plain_swept_paths(FILE* file, const move_tables_t& moves, Tables& paths, FILE* out) {
  try {
    Tables tables;
    for (int v = 0; v < NUM_OF_V; ++v) tables[v].resize(moves[v].size());
    chunk_placement placement(moves, tables);

    // The block is read up to its last line break (to its end once the file has ended); the
    // rest, a record cut by the block's end, moves to the block's start before the next read.
    constexpr std::size_t BLOCK_SIZE = std::size_t{1} << 16;
    const std::unique_ptr<char[]> block(new char[BLOCK_SIZE]);
    std::size_t held = 0;
    bool file_ended = false;
    point_list_t one_path;
    std::size_t points_read = 0, points_left = 0;
    while (!file_ended) {
      const std::size_t wanted = BLOCK_SIZE - held;
      const std::size_t got = std::fread(block.get() + held, 1, wanted, file);
      held += got;
      if (got < wanted) {
        if (std::ferror(file) != 0) return false;
        file_ended = true;
      }
      std::size_t window = held;
      if (!file_ended) {
        const std::size_t last_break = std::string_view(block.get(), held).rfind('\n');
        if (last_break == std::string_view::npos) return false;
        window = last_break + 1;
      }

      text_scanner in{std::string_view(block.get(), window)};
      while (in.pos < window) {
        if (points_left == 0) {
          int64_t count = 0;
          if (scan_format(in, "%i\n", &count) != 1 || count < 0 || count > UINT16_MAX) {
            return false;
          }
          one_path.assign(3 * static_cast<std::size_t>(count), 0);
          points_read = 0;
          points_left = static_cast<std::size_t>(count);
        } else {
          const std::size_t read =
              scan_plain_points(in, one_path.data() + 3 * points_read, points_left);
          points_read += read;
          points_left -= read;
          // Short of the block's end, the batch reader stops only at a record it leaves to the
          // general reader.
          if (points_left != 0 && !in.eof) return false;
        }
        if (points_left == 0 && !placement.place(one_path)) return false;
      }
      std::copy(block.get() + window, block.get() + held, block.get());
      held -= window;
    }
    if (points_left != 0 || !placement.complete()) return false;

    paths = std::move(tables);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int v = 0; v < NUM_OF_V; ++v) {
    std::fprintf(out, "Number of paths in %d velocity: %d\n", v, static_cast<int>(moves[v].size()));
  }
  std::fputs("Successful load of collision paths!\n", out);
  return true;
}

// The swept-path stage on the file name_of_file, into point lists or summaries.
template <typename Tables>
bool load_swept_file(const char* name_of_file, const move_tables_t& moves, Tables& paths, FILE* out,
                     FILE* err) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name_of_file, "rb"), &std::fclose);
  std::optional<std::string> contents;
  if (file) {
    // Only a file that can be read again from its start is read in blocks first, since one that
    // is refused is then read anew as one text.
    if (!WHOLE_TEXT_ONLY && std::fseek(file.get(), 0, SEEK_SET) == 0 &&
        load_plain_swept_paths(file.get(), moves, paths, out)) {
      return true;
    }
    try {
      contents.emplace();
      if (!read_text_stream(file.get(), *contents)) contents.reset();
    } catch (const std::bad_alloc&) {
      contents.reset();
    }
  }
  if constexpr (std::is_same_v<Tables, swept_path_tables_t>) {
    return load_swept_paths_text(name_of_file, contents, moves, paths, out, err);
  } else {
    return load_swept_summaries_text(name_of_file, contents, moves, paths, out, err);
  }
}

}  // namespace

bool load_swept_paths(const char* name_of_file, const move_tables_t& moves,
                      swept_path_tables_t& paths, FILE* out, FILE* err) {
  return load_swept_file(name_of_file, moves, paths, out, err);
}

bool load_swept_summaries(const char* name_of_file, const move_tables_t& moves,
                          swept_summary_tables_t& summaries, FILE* out, FILE* err) {
  return load_swept_file(name_of_file, moves, summaries, out, err);
}

bool load_swept_summaries_text(const char* name_of_file, std::optional<std::string_view> contents,
                               const move_tables_t& moves, swept_summary_tables_t& summaries,
                               FILE* out, FILE* err) {
  swept_path_tables_t paths;
  if (!load_swept_paths_text(name_of_file, contents, moves, paths, out, err)) return false;
  if (!summarize_swept_paths(paths, summaries)) {
    std::fputs("Alocation memory failure", out);
    return false;
  }
  return true;
}

bool load_swept_paths_text(const char* name_of_file, std::optional<std::string_view> contents,
                           const move_tables_t& moves, swept_path_tables_t& paths, FILE* out,
                           FILE* err) {
  std::size_t total_moves = 0;
  for (int v = 0; v < NUM_OF_V; ++v) {
    try {
      paths[v].assign(moves[v].size(), point_list_t{});
    } catch (const std::bad_alloc&) {
      std::fputs("Alocation memory failure", out);
      return false;
    }
    total_moves += moves[v].size();
    std::fprintf(out, "Number of paths in %d velocity: %d\n", v, static_cast<int>(moves[v].size()));
  }

  if (!contents) {
    std::fputs("Could not open collision_paths.txt!\n", err);
    return false;
  }
  std::fputs("Successful load of collision paths!\n", out);

  text_scanner in{*contents};
  bool bug_pending = false;
  // A failed read that leaves the scanner on text no read accepts would fail forever.
  auto failed_read = [&]() {
    std::fputs("BUG", err);
    bug_pending = true;
    if (!scan_is_stuck(in)) {
      return false;
    }
    report_stage_error(err, bug_pending, "%s:%u: unreadable text %s; reading stops here\n",
                       name_of_file, in.line, describe_byte(in.text[in.pos]).c_str());
    return true;
  };

  chunk_placement placement(moves, paths);
  int64_t size_of_chunk = 0;
  uint32_t chunk = 0;
  while (!in.eof) {
    ++chunk;
    int64_t count = 0;
    if (scan_format(in, "%i\n", &count) != 1) {
      if (failed_read()) return false;
    } else if (count < 0 || count > UINT16_MAX) {
      report_stage_error(err, bug_pending, "%s:%u: chunk %u: point count %s outside 0..65535\n",
                         name_of_file, in.item_line, chunk, describe_number(count).c_str());
      return false;
    } else {
      size_of_chunk = count;
    }

    point_list_t one_path;
    try {
      one_path.assign(3 * static_cast<std::size_t>(size_of_chunk), 0);
    } catch (const std::bad_alloc&) {
      std::fputs("Alocation memory failure", out);
      return false;
    }
    for (int64_t i = 0; i < size_of_chunk; ++i) {
      // Plain records in one go; any other through the general reader.
      i += static_cast<int64_t>(scan_plain_points(in, one_path.data() + 3 * i,
                                                  static_cast<std::size_t>(size_of_chunk - i)));
      if (i == size_of_chunk) break;
      int64_t point[3] = {};
      const int converted = scan_format(in, "%i;%i;%i\n", point);
      for (int f = 0; f < converted; ++f) {
        if (point[f] < INT32_MIN || point[f] > INT32_MAX) {
          report_stage_error(err, bug_pending,
                             "%s:%u: chunk %u: point %lld: value %s outside the 32-bit range\n",
                             name_of_file, in.item_line, chunk, static_cast<long long>(i + 1),
                             describe_number(point[f]).c_str());
          return false;
        }
        one_path[3 * i + f] = static_cast<int32_t>(point[f]);
      }
      if (converted != 3 && failed_read()) return false;
    }

    if (!placement.place(one_path)) {
      report_stage_error(err, bug_pending,
                         "%s: chunk %u has no move: the file holds more chunks than the %zu "
                         "moves\n",
                         name_of_file, chunk, total_moves);
      return false;
    }
  }

  if (!placement.complete()) {
    report_stage_error(err, bug_pending,
                       "%s: chunks %u, moves %zu: every move needs exactly one chunk\n",
                       name_of_file, chunk, total_moves);
    return false;
  }
  return true;
}

namespace {

#ifdef STPLAN_REFERENCE
constexpr bool REFERENCE_FORMS = true;
#else
constexpr bool REFERENCE_FORMS = false;
#endif

// Position of the move that led from ancestor into current in the ancestor's class table, by a
// scan in table order; -1 when no move matches.
int32_t find_arriving_move(const move_tables_t& moves, uint32_t current, uint32_t ancestor) {
  uint16_t cv = 0, cy = 0, ct = 0, cx = 0, cc = 0;
  decode_index(current, &cv, &cy, &ct, &cx, &cc);
  uint16_t av = 0, ay = 0, at = 0, ax = 0, ac = 0;
  decode_index(ancestor, &av, &ay, &at, &ax, &ac);
  const space_time_connection_t last_move{static_cast<int8_t>(ct - at),
                                          static_cast<int8_t>(cx - ax),
                                          static_cast<int8_t>(cy - ay), static_cast<int8_t>(cv)};
  const auto& ancestor_moves = moves[av];
  for (std::size_t ij = 0; ij < ancestor_moves.size(); ++ij) {
    if (ancestor_moves[ij] == last_move) {
      return static_cast<int32_t>(ij);
    }
  }
  return -1;
}

// Records an accepted arrival at the neighbour state and queues it; false when the frontier
// cannot grow.
bool accept_arrival(uint32_t current, int32_t neighbour, uint8_t& arrivals, BinaryHeap* frontier,
                    search_tables_t& tables, uint32_t& neighbour_index, FILE* err) {
  neighbour_index = static_cast<uint32_t>(neighbour) + arrivals;
  ++arrivals;
  tables.graph_mapping[neighbour_index] = current;
  tables.frontier_elements[neighbour_index] = neighbour_index;
  if (binary_heap_insert(frontier, &tables.frontier_elements[neighbour_index]) == 0) {
    std::fputs("Out of memory: the frontier cannot grow\n", err);
    return false;
  }
  return true;
}

// The indexed search numbers a class's moves in 16 bits.
bool fits_indexed_search(const move_tables_t& moves) {
  for (const auto& table : moves) {
    if (table.size() > static_cast<std::size_t>(INT16_MAX)) return false;
  }
  return true;
}

// The search with the straightforward forms: the arriving move by a scan, the neighbour by
// decoding and encoding, and the collision test probe by probe.
bool search_reference(const move_tables_t& moves, const swept_path_tables_t& paths,
                      const uint64_t* map, BinaryHeap* frontier, search_tables_t& tables, FILE* out,
                      FILE* err, search_stats_t& stats) {
  uint32_t* graph_mapping = tables.graph_mapping.get();
  uint8_t* multiroad_graph_indecies = tables.multiroad_graph_indecies.get();
  while (binary_heap_num_entries(frontier) != 0) {
    const uint32_t current = *static_cast<const uint32_t*>(binary_heap_pop(frontier));
    const uint32_t ancestor_index = graph_mapping[current];
    const int32_t ilm = find_arriving_move(moves, current, ancestor_index);
    if (ilm == -1) {
      // Without the arriving move there is no swept path to test the moves out of this copy.
      std::fputs("BUG: last move was not found!\n", out);
      continue;
    }
    uint16_t cv = 0, cy = 0, ct = 0, cx = 0, cc = 0;
    decode_index(current, &cv, &cy, &ct, &cx, &cc);
    const uint32_t av = ancestor_index / V_COEFF;
    const point_list_t& arriving_path = paths[av][ilm];
    const auto size_odata = static_cast<int32_t>(arriving_path.size() / 3);
    ++stats.nodes_expanded;

    const auto& class_moves = moves[cv];
    for (std::size_t i = 0; i < class_moves.size(); ++i) {
      ++stats.moves_tried;
      const int32_t neighbour = get_neighbour(current, class_moves[i]);
      if (neighbour < 0) {
        continue;
      }
      uint8_t& arrivals = multiroad_graph_indecies[neighbour / NUM_OF_C];
      if (arrivals >= NUM_OF_C) {
        continue;
      }
      ++stats.collision_tests;
      const point_list_t& new_path = paths[cv][i];
      if (!is_freeway_reference(map, arriving_path.data(), size_odata, new_path.data(),
                                static_cast<int32_t>(new_path.size() / 3), cx, cy, ct,
                                &stats.probes)) {
        continue;
      }
      uint32_t neighbour_index = 0;
      if (!accept_arrival(current, neighbour, arrivals, frontier, tables, neighbour_index, err)) {
        return false;
      }
    }
  }
  return true;
}

// The frontier of the indexed search: a set of node indices as bits, with two summary levels
// (a bit per non-empty word below), so taking out the smallest is three word scans. The search
// queues each node at most once, so the smallest member is the node that a minimum-first heap of
// the same members would yield.
struct node_set_t {
  static constexpr std::size_t WORDS = (SIZE_OF_GRAPH + 63) / 64;  // 3779
  static constexpr std::size_t SUMMARY_WORDS = (WORDS + 63) / 64;  // 60
  std::vector<uint64_t> bits;                                      // WORDS words once in use
  std::array<uint64_t, SUMMARY_WORDS> summary{};
  uint64_t top = 0;
};

void insert_node(node_set_t& set, uint32_t node) {
  set.bits[node / 64] |= uint64_t{1} << (node % 64);
  set.summary[node / 4096] |= uint64_t{1} << (node / 64 % 64);
  set.top |= uint64_t{1} << (node / 4096);
}

// Removes and returns the smallest member of a non-empty set.
uint32_t pop_smallest_node(node_set_t& set) {
  const auto high = static_cast<uint32_t>(std::countr_zero(set.top));
  const uint32_t word = 64 * high + static_cast<uint32_t>(std::countr_zero(set.summary[high]));
  const uint32_t node = 64 * word + static_cast<uint32_t>(std::countr_zero(set.bits[word]));
  set.bits[word] &= set.bits[word] - 1;
  if (set.bits[word] == 0) {
    set.summary[high] &= set.summary[high] - 1;
    if (set.summary[high] == 0) set.top &= set.top - 1;
  }
  return node;
}

// Per velocity class: what the indexed search needs of each move, computed once per run.
struct class_plan_t {
  std::size_t words = 0;             // 64-move words of the move masks
  std::vector<int32_t> state_delta;  // change of the state index that the move makes
  std::vector<int16_t> first_equal;  // position of the first move equal to it
  // Many moves share their probe times, or their first point: each move names its entries in
  // the class's tables of the distinct ones, -1 for a move without points (always free).
  std::vector<int16_t> time_class;
  std::vector<int16_t> first_class;
  std::vector<probe_times_t> times;                  // distinct probe times
  std::vector<std::array<int32_t, 2>> first_points;  // distinct first points (x, y)
  // Moves that stay on the lattice from each x, y and t, as masks of move positions.
  std::vector<uint64_t> from_x, from_y, from_t;
};

void plan_class(const std::vector<space_time_connection_t>& table,
                const std::vector<swept_summary_t>& class_paths, class_plan_t& plan) {
  const std::size_t n = table.size();
  plan.words = (n + 63) / 64;
  plan.state_delta.assign(n, 0);
  plan.first_equal.assign(n, 0);
  plan.time_class.assign(n, -1);
  plan.first_class.assign(n, -1);
  plan.times.clear();
  plan.first_points.clear();
  plan.from_x.assign(NUM_OF_X * plan.words, 0);
  plan.from_y.assign(NUM_OF_Y * plan.words, 0);
  plan.from_t.assign(NUM_OF_T * plan.words, 0);
  std::map<std::tuple<int32_t, int64_t, std::array<uint64_t, 4>>, int16_t> time_classes;
  std::map<std::array<int32_t, 2>, int16_t> first_classes;
  std::map<uint32_t, int16_t> first_of_move;
  constexpr int32_t state_of_y = Y_COEFF / NUM_OF_C, state_of_t = T_COEFF / NUM_OF_C,
                    state_of_x = X_COEFF / NUM_OF_C, state_of_v = V_COEFF / NUM_OF_C;
  for (std::size_t i = 0; i < n; ++i) {
    const space_time_connection_t m = table[i];
    const auto key = std::bit_cast<uint32_t>(m);
    plan.first_equal[i] = first_of_move.try_emplace(key, static_cast<int16_t>(i)).first->second;
    const probe_times_t& times = class_paths[i].times;
    const std::array<int32_t, 2>& first = class_paths[i].first;
    if (times.count != 0) {
      const auto [t, new_times] = time_classes.try_emplace(
          {times.first, times.span, times.mask.word}, static_cast<int16_t>(plan.times.size()));
      if (new_times) plan.times.push_back(times);
      plan.time_class[i] = t->second;
      const auto [f, new_first] =
          first_classes.try_emplace(first, static_cast<int16_t>(plan.first_points.size()));
      if (new_first) plan.first_points.push_back(first);
      plan.first_class[i] = f->second;
    }
    plan.state_delta[i] =
        m.v_f * state_of_v + m.dy * state_of_y + m.dt * state_of_t + m.dx * state_of_x;
    if (m.v_f < 0 || m.v_f >= NUM_OF_V) continue;  // never on the lattice
    const uint64_t bit = uint64_t{1} << (i % 64);
    const std::size_t word = i / 64;
    for (int32_t x = 0; x < NUM_OF_X; ++x) {
      if (x + m.dx >= 0 && x + m.dx < NUM_OF_X) plan.from_x[x * plan.words + word] |= bit;
    }
    for (int32_t y = 0; y < NUM_OF_Y; ++y) {
      if (y + m.dy >= 0 && y + m.dy < NUM_OF_Y) plan.from_y[y * plan.words + word] |= bit;
    }
    for (int32_t t = 0; t < NUM_OF_T; ++t) {
      if (t + m.dt >= 0 && t + m.dt < NUM_OF_T) plan.from_t[t * plan.words + word] |= bit;
    }
  }
}

// The same search with the work per move made small and independent of the swept paths'
// lengths. Each accepted copy remembers its arriving move (the first move of its predecessor's
// class equal to the one taken, which is what the scan finds). The moves of a copy that stay on
// the lattice come from per-axis masks, and their target states' counters are read without
// branching; only moves into states with room go on. The collision test reads an index of the
// occupied times of each position (the given one, or else one built from the map on the first
// test that probes anything); the arriving move's probe positions are looked up once per copy
// and each new move's probe times come from a mask computed once per move. The frontier is a
// node set (see node_set_t).
bool search_indexed(const move_tables_t& moves, const swept_summary_tables_t& paths,
                    const occupancy_index_t* given_index, const uint64_t* map, BinaryHeap* frontier,
                    search_tables_t& tables, FILE* out, FILE* err, search_stats_t& stats) {
  uint32_t* graph_mapping = tables.graph_mapping.get();
  uint8_t* multiroad_graph_indecies = tables.multiroad_graph_indecies.get();

  std::array<class_plan_t, NUM_OF_V> plans;
  node_set_t queued;
  // The arriving move of each queued copy, plus one (0: none found); pages of nodes never
  // queued are never touched.
  zeroed_array_t<int16_t> arriving_move = allocate_zeroed<int16_t>(SIZE_OF_GRAPH);
  try {
    queued.bits.assign(node_set_t::WORDS, 0);
    for (int v = 0; v < NUM_OF_V; ++v) plan_class(moves[v], paths[v], plans[v]);
  } catch (const std::bad_alloc&) {
    arriving_move.reset();
  }
  if (!arriving_move) {
    std::fputs("Out of memory: the search tables cannot be allocated\n", err);
    return false;
  }
  // Whatever is queued (the start) moves to the node set, with its arriving move found by a
  // scan as the reference search finds it.
  while (binary_heap_num_entries(frontier) != 0) {
    const uint32_t node = *static_cast<const uint32_t*>(binary_heap_pop(frontier));
    arriving_move[node] =
        static_cast<int16_t>(find_arriving_move(moves, node, graph_mapping[node]) + 1);
    insert_node(queued, node);
  }

  search_stats_t counted;
  occupancy_index_t built_index;
  const occupancy_index_t* index = given_index;
  // Per state, once one of its copies has been expanded, three move masks side by side: the
  // moves that had room at their target states then (a superset of those with room now, as
  // counters only grow), the moves tested from the state so far, and which of those find their
  // first point free at their probe times. Pages of states never expanded are never touched;
  // the others are written first, which maps each of them once.
  zeroed_array_t<uint64_t> masks_of_state;
  std::vector<uint64_t> room_known;  // a bit per state
  // Per distinct probe times of the class: the probe times at the time of the node, and whether
  // they all lie on the map, for the class and time wanted_for (0: none).
  std::vector<time_mask_t> wanted;
  std::vector<uint16_t> wanted_for;
  std::vector<uint8_t> wanted_on_map;
  // Per distinct first point of the class: its blocked times placed at the state first_for
  // (copy-0 node + 1; 0: none).
  std::vector<time_mask_t> first_blocked;
  std::vector<uint32_t> first_for;
  // Recent unions of the arriving moves' blocked times, by arriving move and node x and y.
  struct arriving_entry_t {
    uint32_t key = 0;  // 0: empty
    time_mask_t blocked{};
  };
  constexpr int CACHE_BITS = 11;
  std::vector<arriving_entry_t> arriving_cache;
  std::size_t max_words = 0, time_classes = 0, first_classes = 0;
  for (const class_plan_t& plan : plans) {
    max_words = std::max(max_words, plan.words);
    time_classes = std::max(time_classes, plan.times.size());
    first_classes = std::max(first_classes, plan.first_points.size());
  }
  masks_of_state = allocate_zeroed<uint64_t>(std::size_t{NUM_OF_STATES} * 3 * max_words);
  if (!masks_of_state && max_words != 0) {
    std::fputs("Out of memory: the search tables cannot be allocated\n", err);
    return false;
  }
  try {
    room_known.resize((NUM_OF_STATES + 63) / 64);
    wanted.resize(time_classes);
    wanted_for.resize(time_classes);
    wanted_on_map.resize(time_classes);
    first_blocked.resize(first_classes);
    first_for.resize(first_classes);
    arriving_cache.resize(std::size_t{1} << CACHE_BITS);
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory: the search tables cannot be allocated\n", err);
    return false;
  }
  while (queued.top != 0) {
    const uint32_t current = pop_smallest_node(queued);
    const int32_t ilm = arriving_move[current] - 1;
    if (ilm < 0) {
      // Without the arriving move there is no swept path to test the moves out of this copy.
      std::fputs("BUG: last move was not found!\n", out);
      continue;
    }
    uint16_t cv = 0, cy = 0, ct = 0, cx = 0, cc = 0;
    decode_index(current, &cv, &cy, &ct, &cx, &cc);
    const uint32_t av = graph_mapping[current] / V_COEFF;
    const swept_summary_t& arriving_path = paths[av][ilm];
    ++counted.nodes_expanded;
    counted.moves_tried += moves[cv].size();

    const class_plan_t& plan = plans[cv];
    const int32_t base_state =
        static_cast<int32_t>((current - uint32_t{cv} * V_COEFF - cc) / NUM_OF_C);
    const uint64_t* on_x = &plan.from_x[cx * plan.words];
    const uint64_t* on_y = &plan.from_y[cy * plan.words];
    const uint64_t* on_t = &plan.from_t[ct * plan.words];
    // The copies of a state share their targets; counters only grow, so the moves found with
    // room for one copy include all that have room for a later one, and each is checked again
    // before its test.
    const auto times_stamp = static_cast<uint16_t>(cv * NUM_OF_T + ct + 1);
    const uint32_t state_stamp = current - cc + 1;
    const auto state_of_node = static_cast<uint32_t>(current / NUM_OF_C);
    uint64_t* room = &masks_of_state[std::size_t{state_of_node} * 3 * max_words];
    uint64_t* checked = room + max_words;
    uint64_t* passable = checked + max_words;
    // The probe times of a move depend on the class and t only, which the states of one run of
    // pops share.
    auto wanted_times = [&](int tc) {
      if (wanted_for[tc] != times_stamp) {
        wanted_for[tc] = times_stamp;
        wanted_on_map[tc] = probe_times_at(plan.times[tc], ct, wanted[tc]);
      }
      return wanted_on_map[tc] != 0;
    };
    if ((room_known[state_of_node / 64] >> (state_of_node % 64) & 1) == 0) {
      room_known[state_of_node / 64] |= uint64_t{1} << (state_of_node % 64);
      for (std::size_t w = 0; w < plan.words; ++w) {
        uint64_t with_room = 0;
        for (uint64_t bits = on_x[w] & on_y[w] & on_t[w]; bits != 0; bits &= bits - 1) {
          const int k = std::countr_zero(bits);
          const int32_t state = base_state + plan.state_delta[64 * w + k];
          with_room |= uint64_t{multiroad_graph_indecies[state] < NUM_OF_C} << k;
        }
        room[w] = with_room;
        checked[w] = 0;
        passable[w] = 0;
      }
    }
    bool arriving_known = false;
    time_mask_t arriving{};
    for (std::size_t w = 0; w < plan.words; ++w) {
      for (uint64_t with_room = room[w]; with_room != 0; with_room &= with_room - 1) {
        const int k = std::countr_zero(with_room);
        const std::size_t i = 64 * w + k;
        const int32_t state = base_state + plan.state_delta[i];
        uint8_t& arrivals = multiroad_graph_indecies[state];
        if (arrivals >= NUM_OF_C) {
          room[w] &= ~(uint64_t{1} << k);  // filled since
          continue;
        }
        ++counted.collision_tests;
        // What does not depend on the copy is found once for the state, on the move's first
        // test: whether its probe times lie on the map and find its first point free.
        if ((checked[w] >> k & 1) == 0) {
          checked[w] |= uint64_t{1} << k;
          const int tc = plan.time_class[i];
          bool free_start = tc < 0;  // no points: always free
          if (tc >= 0 && wanted_times(tc)) {
            const int f = plan.first_class[i];
            if (first_for[f] != state_stamp) {
              if (index == nullptr) {
                if (!build_occupancy_index(map, built_index)) {
                  std::fputs("Out of memory: the collision index cannot be built\n", err);
                  return false;
                }
                index = &built_index;
              }
              first_for[f] = state_stamp;
              first_blocked[f] =
                  blocked_times(*index, int64_t{cx} * CELLS_PER_X_STEP + plan.first_points[f][0],
                                int64_t{cy} * CELLS_PER_Y_STEP + plan.first_points[f][1]);
              ++counted.probes;
            }
            free_start = !times_meet(first_blocked[f], wanted[tc]);
          }
          passable[w] |= uint64_t{free_start} << k;
        }
        if ((passable[w] >> k & 1) == 0) continue;
        if (const int tc = plan.time_class[i]; tc >= 0) {
          wanted_times(tc);
          if (!arriving_known) {
            // The union depends on the arriving move and the node's x and y only, so it is
            // kept for the copies at other times and of other states that share them.
            const uint32_t key =
                ((av * (INT16_MAX + 1) + static_cast<uint32_t>(ilm)) * NUM_OF_X + cx) * NUM_OF_Y +
                cy + 1;
            arriving_entry_t& entry = arriving_cache[(key * 2654435761u) >> (32 - CACHE_BITS)];
            if (entry.key != key) {
              entry.key = key;
              // A move with points finds the index built when its first point was probed.
              entry.blocked =
                  arriving_blocked_times(*index, arriving_path.tail.data(),
                                         arriving_path.tail_count, cx, cy, &counted.probes);
            }
            arriving = entry.blocked;
            arriving_known = true;
          }
          if (times_meet(arriving, wanted[tc])) continue;
        }
        const uint32_t neighbour_index = static_cast<uint32_t>(state) * NUM_OF_C + arrivals;
        ++arrivals;
        graph_mapping[neighbour_index] = current;
        arriving_move[neighbour_index] = static_cast<int16_t>(plan.first_equal[i] + 1);
        insert_node(queued, neighbour_index);
      }
    }
  }
  stats = counted;
  return true;
}

}  // namespace

namespace {

// Queues the start, linked to its virtual predecessor; false when the frontier cannot grow.
bool seed_search(BinaryHeap* frontier, search_tables_t& tables, FILE* err) {
  uint32_t* graph_mapping = tables.graph_mapping.get();
  uint8_t* multiroad_graph_indecies = tables.multiroad_graph_indecies.get();
  uint32_t* elements = tables.frontier_elements.get();

  const uint32_t pre_index = node_of(PREDECESSOR_STATE);
  const uint32_t str_index = node_of(START_STATE);

  elements[str_index] = str_index;
  if (binary_heap_insert(frontier, &elements[str_index]) == 0) {
    std::fputs("Out of memory: the frontier cannot grow\n", err);
    return false;
  }
  graph_mapping[str_index] = pre_index;
  graph_mapping[pre_index] = pre_index;
  // Both states already hold copy 0: counting it keeps any later arrival from taking copy 0 again
  // and overwriting the links that end every predecessor chain.
  multiroad_graph_indecies[str_index / NUM_OF_C] = 1;
  multiroad_graph_indecies[pre_index / NUM_OF_C] = 1;
  return true;
}

// Adds a search's counters to stats when given, and ends a finished search's output.
bool finish_search(bool finished, const search_stats_t& counted, FILE* out, search_stats_t* stats) {
  if (stats != nullptr) {
    stats->nodes_expanded += counted.nodes_expanded;
    stats->moves_tried += counted.moves_tried;
    stats->collision_tests += counted.collision_tests;
    stats->probes += counted.probes;
  }
  if (!finished) {
    return false;
  }
  std::fputs("End of loop!\n\n", out);
  return true;
}

}  // namespace

bool summarize_swept_paths(const swept_path_tables_t& paths, swept_summary_tables_t& summaries) {
  try {
    for (int v = 0; v < NUM_OF_V; ++v) {
      summaries[v].clear();
      summaries[v].reserve(paths[v].size());
      for (const point_list_t& path : paths[v]) {
        summaries[v].push_back(
            summarize_swept_path(path.data(), static_cast<int32_t>(path.size() / 3)));
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool uses_indexed_search(const move_tables_t& moves) {
  return !REFERENCE_FORMS && fits_indexed_search(moves);
}

bool run_search(const move_tables_t& moves, const swept_path_tables_t& paths, const uint64_t* map,
                BinaryHeap* frontier, search_tables_t& tables, FILE* out, FILE* err,
                search_stats_t* stats) {
  const bool indexed = uses_indexed_search(moves);
  swept_summary_tables_t summaries;
  if (indexed && !summarize_swept_paths(paths, summaries)) {
    std::fputs("Out of memory: the search tables cannot be allocated\n", err);
    return false;
  }
  if (!seed_search(frontier, tables, err)) {
    return false;
  }
  search_stats_t counted;
  const bool finished =
      indexed ? search_indexed(moves, summaries, nullptr, map, frontier, tables, out, err, counted)
              : search_reference(moves, paths, map, frontier, tables, out, err, counted);
  return finish_search(finished, counted, out, stats);
}

bool run_search_indexed(const move_tables_t& moves, const swept_summary_tables_t& paths,
                        const occupancy_index_t& index, BinaryHeap* frontier,
                        search_tables_t& tables, FILE* out, FILE* err, search_stats_t* stats) {
  if (!fits_indexed_search(moves)) {
    std::fputs("The indexed search takes at most 32767 moves a class\n", err);
    return false;
  }
  if (!seed_search(frontier, tables, err)) {
    return false;
  }
  search_stats_t counted;
  const bool finished =
      search_indexed(moves, paths, &index, nullptr, frontier, tables, out, err, counted);
  return finish_search(finished, counted, out, stats);
}

bool report_path(const char* final_path_name, const uint32_t* graph_mapping,
                 const uint16_t* velocities, FILE* out, FILE* err) {
  bool saved = true;
  FILE* ffp = std::fopen(final_path_name, "w");
  if (ffp == nullptr) {
    std::fputs("Failed to save final_path", err);
    saved = false;
  }

  // The earliest time step at which the goal position was reached, copy 0 first.
  bool found = false;
  for (uint16_t t = 0; t < NUM_OF_T && !found; ++t) {
    for (uint16_t c = 0; c < NUM_OF_C; ++c) {
      const uint32_t index = encode_index(GOAL_STATE.v, GOAL_STATE.y, t, GOAL_STATE.x, c);
      if (graph_mapping[index] != 0) {
        print_final_path(out, index, graph_mapping, velocities);
        std::fputs("---------------------\n", out);
        if (ffp != nullptr) {
          print_final_path(ffp, index, graph_mapping, velocities);
        }
        found = true;
        break;
      }
    }
  }

  if (ffp != nullptr) {
    const bool write_failed = std::ferror(ffp) != 0;
    if (std::fclose(ffp) != 0 || write_failed) {
      std::fputs("Failed to save final_path", err);
      saved = false;
    }
  }

  std::fputs(graph_mapping[node_of(GOAL_STATE)] != 0 ? "Success!\n" : "Failure!\n", out);
  return saved;
}

namespace {

// The run sequence from the given start of the processor clock.
int run_planner_from(const planner_inputs_t& inputs, const char* final_path_name,
                     std::clock_t start, FILE* out, FILE* err) {
  move_tables_t array_of_valid_graph_moves;
  uint16_t velocities[NUM_OF_V] = {};
  std::vector<int32_t> obstacles;
  swept_path_tables_t obstacle_pts_sorted_by_velo;
  // The indexed search reads only summaries of the swept paths, so a run that uses it keeps
  // those instead of the point lists.
  swept_summary_tables_t summaries;
  bool indexed = false;

  // Each text is released as soon as it has been parsed, so that at most one is held beside
  // the tables.
  auto parsed = [](const input_text_t& input, bool loaded) {
    if (input.storage != nullptr) std::string().swap(*input.storage);
    return loaded;
  };
  auto load_swept = [&]() {
    const input_text_t& input = inputs.swept_paths;
    const move_tables_t& moves = array_of_valid_graph_moves;
    indexed = uses_indexed_search(moves);
    if (indexed) {
      return input.read_by_stage ? load_swept_summaries(input.name, moves, summaries, out, err)
                                 : load_swept_summaries_text(input.name, input.contents, moves,
                                                             summaries, out, err);
    }
    return input.read_by_stage
               ? load_swept_paths(input.name, moves, obstacle_pts_sorted_by_velo, out, err)
               : load_swept_paths_text(input.name, input.contents, moves,
                                       obstacle_pts_sorted_by_velo, out, err);
  };
  if (!parsed(inputs.moves, loads_move_text(inputs.moves.name, inputs.moves.contents,
                                            array_of_valid_graph_moves, out, err)) ||
      !parsed(inputs.velocities,
              loads_velocities_text(inputs.velocities.name, inputs.velocities.contents, velocities,
                                    out, err)) ||
      !parsed(inputs.obstacles,
              loads_obstacles_text(inputs.obstacles.name, inputs.obstacles.contents, obstacles, out,
                                   err)) ||
      !parsed(inputs.swept_paths, load_swept())) {
    std::fputs("DATA BADLY LOADED", out);
    return 1;
  }

  std::fprintf(out, "NUM_OF_C: %i\n", NUM_OF_C);
  std::fprintf(out, "NUM_OF_X: %i\n", NUM_OF_X);
  std::fprintf(out, "NUM_OF_T: %i\n", NUM_OF_T);
  std::fprintf(out, "NUM_OF_Y: %i\n", NUM_OF_Y);
  std::fprintf(out, "C_COEFF: %i\n", C_COEFF);
  std::fprintf(out, "X_COEFF: %i\n", X_COEFF);
  std::fprintf(out, "T_COEFF: %i\n", T_COEFF);
  std::fprintf(out, "Y_COEFF: %i\n", Y_COEFF);
  std::fprintf(out, "V_COEFF: %i\n", V_COEFF);
  std::fprintf(out, "SIZE_OF_GRAPH: %i\n", SIZE_OF_GRAPH);
  std::fprintf(out, "SIZE_OF_MAP: %i \n", SIZE_OF_MAP);

  search_tables_t search;
  if (!allocate_search_tables(search)) {
    std::fputs("Out of memory: the search tables cannot be allocated\n", err);
    return 1;
  }
  frontier_ptr frontier(binary_heap_new(BINARY_HEAP_TYPE_MIN, compint));
  if (!frontier) {
    std::fputs("Out of memory: the frontier cannot be created\n", err);
    return 1;
  }

  std::fprintf(out, "Number of nodes: %d\n", SIZE_OF_GRAPH);
  std::fprintf(out, "Size of graph: %ld B \n", 2L * SIZE_OF_GRAPH);
  std::fprintf(out, "Size of bitmap: %lu \n", static_cast<unsigned long>(SIZE_OF_MAP));

  std::vector<int32_t> circle_pts;
  const int32_t size_of_circle_pts = draw_circle(OBSTACLE_RADIUS, circle_pts, err);
  if (size_of_circle_pts < 0) {
    return 1;
  }
  if (indexed) {
    // The indexed search reads only the occupancy index, which is made straight from the discs.
    occupancy_index_t index;
    if (!build_occupancy_index_of_obstacles(obstacles, circle_pts.data(), size_of_circle_pts,
                                            index)) {
      std::fputs("Out of memory: the collision index cannot be built\n", err);
      return 1;
    }
    if (!run_search_indexed(array_of_valid_graph_moves, summaries, index, frontier.get(), search,
                            out, err)) {
      return 1;
    }
  } else {
    zeroed_array_t<uint64_t> map = allocate_zeroed<uint64_t>(MAP_WORDS);
    if (!map) {
      std::fputs("Out of memory: the occupancy bitmap cannot be allocated\n", err);
      return 1;
    }
    for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
      write_obstacle(map.get(), obstacles[i], obstacles[i + 1], obstacles[i + 2], circle_pts.data(),
                     size_of_circle_pts);
    }
    if (!run_search(array_of_valid_graph_moves, obstacle_pts_sorted_by_velo, map.get(),
                    frontier.get(), search, out, err)) {
      return 1;
    }
  }
  const bool saved = report_path(final_path_name, search.graph_mapping.get(), velocities, out, err);

  // Teardown; the frontier is empty after a finished search.
  while (binary_heap_num_entries(frontier.get()) != 0) {
    binary_heap_pop(frontier.get());
  }
  frontier.reset();
  circle_pts = {};
  obstacles = {};
  free_loaded_stucts(array_of_valid_graph_moves, obstacle_pts_sorted_by_velo);

  const std::clock_t end = std::clock();
  const double interval = static_cast<double>(end - start) / 1000000.0;
  std::fprintf(out, "Interval: %f\n", interval);
  return saved ? 0 : 1;
}

}  // namespace

int run_planner(const char* data_dir, FILE* out, FILE* err) {
  const std::clock_t start = std::clock();
  const std::string dir = data_dir;
  const std::string moves_file = dir + "moves.txt";
  const std::string velocities_file = dir + "velocities.txt";
  const std::string obstacles_file = dir + "obstacles.txt";
  const std::string paths_file = dir + "collision_paths.txt";
  const std::string final_path_file = dir + "final_path.txt";

  std::optional<std::string> moves = read_input_file(moves_file.c_str());
  std::optional<std::string> velocities = read_input_file(velocities_file.c_str());
  std::optional<std::string> obstacles = read_input_file(obstacles_file.c_str());
  // The run releases each text once it is parsed.
  auto owned = [](const char* name, std::optional<std::string>& text) {
    return input_text_t{name, text, text ? &*text : nullptr};
  };
  // The swept-path file, the large one, is read by its stage, in blocks when it is plain.
  const planner_inputs_t inputs{
      .moves = owned(moves_file.c_str(), moves),
      .velocities = owned(velocities_file.c_str(), velocities),
      .obstacles = owned(obstacles_file.c_str(), obstacles),
      .swept_paths = {.name = paths_file.c_str(), .contents = std::nullopt, .read_by_stage = true},
  };
  return run_planner_from(inputs, final_path_file.c_str(), start, out, err);
}

int run_planner_texts(const planner_inputs_t& inputs, const char* final_path_name, FILE* out,
                      FILE* err) {
  return run_planner_from(inputs, final_path_name, std::clock(), out, err);
}
