#include "search/indexed_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

#include "lattice/fixed_states.h"
#include "lattice/node_index.h"
#include "search/arriving_move.h"

bool fits_indexed_search(const move_tables_t& moves) {
  for (const auto& table : moves) {
    if (table.size() > static_cast<std::size_t>(INT16_MAX)) return false;
  }
  return true;
}

namespace {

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
  // The moves without points, which nothing blocks, as a mask of move positions.
  std::vector<uint64_t> without_points;
  bool any_without_points = false;
  // Moves that stay on the lattice from each x, y and t, as masks of move positions.
  std::vector<uint64_t> from_x, from_y, from_t;
  // Per move, the x (bits 0..25) and y (bits 32..37) of the nodes it leads on from: a copy it
  // makes elsewhere has an arriving move with a probe position off the map, and a class whose
  // every move has points, so none of its moves can pass (see mark_dead_ends).
  std::vector<uint64_t> leads_on_from;
};

// The links of the accepted copies: each one's predecessor and arriving move. When every class
// has fewer than 255 moves, both are one 16-bit word a node, (predecessor's class << 12 |
// arriving move << 4 | predecessor's copy) + 1, 0 for none, from which the predecessor follows
// (the arriving move is the first move of its class equal to the one taken, so it has the same
// changes); graph_mapping is filled in from them when the search ends. Otherwise the search
// writes graph_mapping and the arriving moves, plus one, beside it. Pages of nodes never
// reached are never touched.
struct node_links_t {
  uint32_t* graph_mapping = nullptr;
  zeroed_array_t<uint16_t> compact;   // when every class has fewer than 255 moves
  zeroed_array_t<uint16_t> arriving;  // otherwise

  bool allocate(const move_tables_t& moves, uint32_t* mapping) {
    graph_mapping = mapping;
    std::size_t most = 0;
    for (const auto& table : moves) most = std::max(most, table.size());
    if (most < UINT8_MAX) {
      compact = allocate_zeroed<uint16_t>(SIZE_OF_GRAPH);
      return compact != nullptr;
    }
    arriving = allocate_zeroed<uint16_t>(SIZE_OF_GRAPH);
    return arriving != nullptr;
  }
  // The arriving move of a queued node, or -1 when none was found.
  int32_t arriving_move(uint32_t node) const {
    if (compact) return compact[node] == 0 ? -1 : (compact[node] - 1) >> 4 & 0xff;
    return int32_t{arriving[node]} - 1;
  }
  // The class of a queued node's predecessor, when it has an arriving move.
  uint32_t predecessor_class(uint32_t node) const {
    return compact ? static_cast<uint32_t>(compact[node] - 1) >> 12 : graph_mapping[node] / V_COEFF;
  }
  // Links node to predecessor (of class and copy given) by move; queued tells whether the node
  // is ever expanded, which the arriving move is only read for.
  void link(uint32_t node, uint32_t predecessor, uint32_t predecessor_class,
            uint32_t predecessor_copy, int32_t move, bool queued) {
    if (compact) {
      compact[node] = static_cast<uint16_t>(
          (predecessor_class << 12 | static_cast<uint32_t>(move) << 4 | predecessor_copy) + 1);
    } else {
      graph_mapping[node] = predecessor;
      if (queued) arriving[node] = static_cast<uint16_t>(move + 1);
    }
  }
  // A seeded node, whose predecessor is already in graph_mapping: its arriving move found by a
  // scan, or -1.
  void seed(uint32_t node, int32_t move) {
    if (move < 0) return;
    const uint32_t predecessor = graph_mapping[node];
    if (compact) {
      link(node, predecessor, predecessor / V_COEFF, predecessor % NUM_OF_C, move, true);
    } else {
      arriving[node] = static_cast<uint16_t>(move + 1);
    }
  }
  // The predecessor of a node as graph_mapping holds it once filled in (0: none).
  uint32_t predecessor(const move_tables_t& moves, uint32_t node) const {
    if (!compact || compact[node] == 0) return graph_mapping[node];
    const uint32_t packed = compact[node] - 1u;
    const uint32_t from_class = packed >> 12;
    const space_time_connection_t m = moves[from_class][packed >> 4 & 0xff];
    uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
    decode_index(node, &v, &y, &t, &x, &c);
    return encode_index(static_cast<uint16_t>(from_class), static_cast<uint16_t>(y - m.dy),
                        static_cast<uint16_t>(t - m.dt), static_cast<uint16_t>(x - m.dx),
                        static_cast<uint16_t>(packed & 15));
  }
  // Fills graph_mapping in from the compact links: for every node, or only where report_path
  // reads it (the goal position's nodes, and the chain of the first of them that was reached,
  // in the order it looks for one).
  void fill_graph_mapping(const move_tables_t& moves, kept_links_t kept) const {
    if (!compact) return;
    if (kept == kept_links_t::every_node) {
      for (uint32_t node = 0; node < SIZE_OF_GRAPH; ++node) {
        if (compact[node] != 0) graph_mapping[node] = predecessor(moves, node);
      }
      return;
    }
    uint32_t first_reached = SIZE_OF_GRAPH;
    for (uint16_t t = 0; t < NUM_OF_T; ++t) {
      for (uint16_t c = 0; c < NUM_OF_C; ++c) {
        const uint32_t goal = encode_index(GOAL_STATE.v, GOAL_STATE.y, t, GOAL_STATE.x, c);
        graph_mapping[goal] = predecessor(moves, goal);
        if (first_reached == SIZE_OF_GRAPH && graph_mapping[goal] != 0) first_reached = goal;
      }
    }
    // As print_final_path walks it: up to the node that is its own predecessor.
    uint32_t node = first_reached;
    for (int steps = 0; node < SIZE_OF_GRAPH && steps < SIZE_OF_GRAPH; ++steps) {
      const uint32_t predecessor_node = predecessor(moves, node);
      graph_mapping[node] = predecessor_node;
      if (predecessor_node == node) break;
      node = predecessor_node;
    }
  }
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
  plan.without_points.assign(plan.words, 0);
  plan.any_without_points = false;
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
    if (times.count == 0) {
      plan.without_points[i / 64] |= uint64_t{1} << (i % 64);
      plan.any_without_points = true;
    } else {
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

// Fills each plan's leads_on_from, once every plan says whether its class has moves without
// points. The arriving move of a copy is the first move equal to the one taken (its summary is
// that move's), and a probe position off the map at the copy's node blocks every time there.
void mark_dead_ends(const move_tables_t& moves, const swept_summary_tables_t& paths,
                    std::array<class_plan_t, NUM_OF_V>& plans) {
  constexpr uint64_t EVERYWHERE =
      ((uint64_t{1} << NUM_OF_X) - 1) | (((uint64_t{1} << NUM_OF_Y) - 1) << 32);
  for (int v = 0; v < NUM_OF_V; ++v) {
    class_plan_t& plan = plans[v];
    plan.leads_on_from.assign(moves[v].size(), EVERYWHERE);
    for (std::size_t i = 0; i < moves[v].size(); ++i) {
      const space_time_connection_t m = moves[v][i];
      if (m.v_f < 0 || m.v_f >= NUM_OF_V || plans[m.v_f].any_without_points) continue;
      const swept_summary_t& arriving = paths[v][plan.first_equal[i]];
      if (arriving.tail_count == 0) continue;
      uint64_t from = 0;
      for (int32_t x = 0; x < NUM_OF_X; ++x) {
        const int64_t node_x = int64_t{x + m.dx} * CELLS_PER_X_STEP;
        if (node_x + arriving.tail_low_x >= 0 && node_x + arriving.tail_high_x <= MAP_MAX_X) {
          from |= uint64_t{1} << x;
        }
      }
      for (int32_t y = 0; y < NUM_OF_Y; ++y) {
        const int64_t node_y = int64_t{y + m.dy} * CELLS_PER_Y_STEP;
        if (node_y + arriving.tail_low_y >= 0 && node_y + arriving.tail_high_y <= MAP_MAX_Y) {
          from |= uint64_t{1} << (32 + y);
        }
      }
      plan.leads_on_from[i] = from;
    }
  }
}

}  // namespace

// The search with the work per move made small and independent of the swept paths' lengths. Each
// accepted copy remembers its arriving move (the first move of its predecessor's class equal to the
// one taken, which is what the scan finds). The moves of a copy that stay on the lattice come from
// per-axis masks, and their target states' counters are read without branching; only moves into
// states with room go on. The collision test reads an index of the occupied times of each position
// (the given one, or else one built from the map on the first test that probes anything); the
// arriving move's probe positions are looked up once per copy and each new move's probe times come
// from a mask computed once per move. The frontier is a node set (see node_set_t).
bool search_indexed(const move_tables_t& moves, const swept_summary_tables_t& paths,
                    const occupancy_index_t* given_index, const uint64_t* map, BinaryHeap* frontier,
                    search_tables_t& tables, FILE* out, FILE* err, bool count_tests,
                    kept_links_t kept, search_stats_t& stats) {
  uint32_t* graph_mapping = tables.graph_mapping.get();
  uint8_t* multiroad_graph_indecies = tables.multiroad_graph_indecies.get();

  std::array<class_plan_t, NUM_OF_V> plans;
  node_set_t queued;
  node_links_t links;
  bool allocated = links.allocate(moves, graph_mapping);
  try {
    queued.bits.assign(node_set_t::WORDS, 0);
    for (int v = 0; v < NUM_OF_V; ++v) plan_class(moves[v], paths[v], plans[v]);
    mark_dead_ends(moves, paths, plans);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) {
    std::fputs("Out of memory: the search tables cannot be allocated\n", err);
    return false;
  }
  // Whatever is queued (the start) moves to the node set, with its arriving move found by a
  // scan as the reference search finds it.
  while (binary_heap_num_entries(frontier) != 0) {
    const uint32_t node = *static_cast<const uint32_t*>(binary_heap_pop(frontier));
    links.seed(node, find_arriving_move(moves, node, graph_mapping[node]));
    insert_node(queued, node);
  }

  search_stats_t counted;
  occupancy_index_t built_index;
  const occupancy_index_t* index = given_index;
  // Per state, once one of its copies has tried its moves, three move masks side by side: the
  // moves that had room at their target states then (a superset of those with room now, as
  // counters only grow), the moves tested from the state so far, and which of those find their
  // first point free at their probe times. Such states are numbered in the order they come
  // (slot_of_state holds the number plus one, 0 for none yet), and their masks follow one
  // another in that order, so they fill only the pages they need.
  static_assert(NUM_OF_STATES < UINT16_MAX);
  zeroed_array_t<uint64_t> masks_of_state;
  zeroed_array_t<uint16_t> slot_of_state = allocate_zeroed<uint16_t>(NUM_OF_STATES);
  std::size_t slots_used = 0;
  // Per distinct probe times of the class: the probe times at the time of the node, and whether
  // they all lie on the map, for the class and time wanted_for (0: none).
  std::vector<time_mask_t> wanted;
  std::vector<uint16_t> wanted_for;
  std::vector<uint8_t> wanted_on_map;
  // Per distinct first point of the class: its blocked times placed at the state first_for
  // (state index + 1; 0: none).
  std::vector<time_mask_t> first_blocked;
  std::vector<uint32_t> first_for;
  // Recent unions of the arriving moves' blocked times, by arriving move and node x and y.
  struct arriving_entry_t {
    uint32_t key = 0;         // 0: empty
    bool blocks_all = false;  // the union holds every time
    time_mask_t blocked{};
  };
  constexpr int CACHE_BITS = 10;
  std::vector<arriving_entry_t> arriving_cache;
  std::size_t max_words = 0, time_classes = 0, first_classes = 0;
  for (const class_plan_t& plan : plans) {
    max_words = std::max(max_words, plan.words);
    time_classes = std::max(time_classes, plan.times.size());
    first_classes = std::max(first_classes, plan.first_points.size());
  }
  masks_of_state = allocate_zeroed<uint64_t>(std::size_t{NUM_OF_STATES} * 3 * max_words);
  if ((!masks_of_state && max_words != 0) || !slot_of_state) {
    std::fputs("Out of memory: the search tables cannot be allocated\n", err);
    return false;
  }
  try {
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
  // What the copies of a state share, kept for the next pop, which is most often another copy
  // of the same state.
  uint32_t state_of_copies = UINT32_MAX;
  uint16_t cv = 0, cy = 0, ct = 0, cx = 0;
  const class_plan_t* plan_of_copies = nullptr;
  int32_t base_state = 0;  // the state index within its class
  uint16_t times_stamp = 0;
  int64_t node_x = 0, node_y = 0;
  while (queued.top != 0) {
    const uint32_t current = pop_smallest_node(queued);
    const int32_t ilm = links.arriving_move(current);
    if (ilm < 0) {
      // Without the arriving move there is no swept path to test the moves out of this copy.
      std::fputs("BUG: last move was not found!\n", out);
      continue;
    }
    // A later copy of a state whose moves have all been dropped (targets filled, or blocked for
    // every copy) has nothing to try.
    uint16_t& slot = slot_of_state[current / NUM_OF_C];
    if (slot != 0) {
      // Words past the class's own stay zero.
      const uint64_t* room = &masks_of_state[(slot - std::size_t{1}) * 3 * max_words];
      bool any_left = false;
      for (std::size_t w = 0; w < max_words; ++w) any_left |= room[w] != 0;
      if (!any_left) {
        ++counted.nodes_expanded;
        counted.moves_tried += moves[current / V_COEFF].size();
        continue;
      }
    }
    if (const uint32_t state = current / NUM_OF_C; state != state_of_copies) {
      state_of_copies = state;
      uint16_t copy = 0;
      decode_index(current, &cv, &cy, &ct, &cx, &copy);
      plan_of_copies = &plans[cv];
      base_state = static_cast<int32_t>(state - uint32_t{cv} * (V_COEFF / NUM_OF_C));
      times_stamp = static_cast<uint16_t>(cv * NUM_OF_T + ct + 1);
      node_x = int64_t{cx} * CELLS_PER_X_STEP;
      node_y = int64_t{cy} * CELLS_PER_Y_STEP;
    }
    const auto cc = static_cast<uint16_t>(current - state_of_copies * NUM_OF_C);
    const class_plan_t& plan = *plan_of_copies;
    const uint32_t av = links.predecessor_class(current);
    const swept_summary_t& arriving_path = paths[av][ilm];
    ++counted.nodes_expanded;
    counted.moves_tried += moves[cv].size();
    // The probe times of a move depend on the class and t only, which the states of one run of
    // pops share.
    auto wanted_times = [&](int tc) {
      if (wanted_for[tc] != times_stamp) {
        wanted_for[tc] = times_stamp;
        wanted_on_map[tc] = probe_times_at(plan.times[tc], ct, wanted[tc]);
      }
      return wanted_on_map[tc] != 0;
    };
    // A probe position off the map blocks every time, so an arriving move with a point off the
    // map at this node blocks every move with points; that is known without the index. (Unless
    // the tests are counted or the class has moves without points, such copies are not queued,
    // but for the start, whose union then shows the same.)
    bool arriving_blocks_all =
        (count_tests || plan.any_without_points) && arriving_path.tail_count > 0 &&
        (node_x + arriving_path.tail_low_x < 0 || node_x + arriving_path.tail_high_x > MAP_MAX_X ||
         node_y + arriving_path.tail_low_y < 0 || node_y + arriving_path.tail_high_y > MAP_MAX_Y);
    // Once the arriving move blocks every time, only the moves without points can pass; unless
    // the tests are counted, no other move is looked at again (null: every move is).
    const uint64_t* only = nullptr;
    if (arriving_blocks_all && !count_tests) {
      if (!plan.any_without_points) continue;
      only = plan.without_points.data();
    }
    // The copies of a state share their targets; counters only grow, so the moves found with
    // room for one copy include all that have room for a later one, and each is checked again
    // before its test.
    const bool first_of_state = slot == 0;
    if (first_of_state) slot = static_cast<uint16_t>(++slots_used);
    uint64_t* room = &masks_of_state[(slot - std::size_t{1}) * 3 * max_words];
    uint64_t* checked = room + max_words;
    uint64_t* passable = checked + max_words;
    if (first_of_state) {
      const uint64_t* on_x = &plan.from_x[cx * plan.words];
      const uint64_t* on_y = &plan.from_y[cy * plan.words];
      const uint64_t* on_t = &plan.from_t[ct * plan.words];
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
    bool arriving_known = arriving_blocks_all;
    const time_mask_t* arriving = nullptr;  // in the cache, once known
    for (std::size_t w = 0; w < plan.words; ++w) {
      uint64_t candidates = only == nullptr ? room[w] : room[w] & only[w];
      while (candidates != 0) {
        const int k = std::countr_zero(candidates);
        candidates &= candidates - 1;
        const std::size_t i = 64 * w + k;
        const int32_t state = base_state + plan.state_delta[i];
        uint8_t& arrivals = multiroad_graph_indecies[state];
        if (arrivals >= NUM_OF_C) {
          room[w] &= ~(uint64_t{1} << k);  // filled since
          continue;
        }
        ++counted.collision_tests;
        // Once the arriving move is known to block every time, only moves without points pass.
        if (arriving_blocks_all && plan.time_class[i] >= 0) continue;
        // What does not depend on the copy is found once for the state, on the move's first
        // test: whether its probe times lie on the map and find its first point free.
        if ((checked[w] >> k & 1) == 0) {
          checked[w] |= uint64_t{1} << k;
          const int tc = plan.time_class[i];
          bool free_start = tc < 0;  // no points: always free
          if (tc >= 0 && wanted_times(tc)) {
            const int f = plan.first_class[i];
            if (first_for[f] != state_of_copies + 1) {
              if (index == nullptr) {
                if (!build_occupancy_index(map, built_index)) {
                  std::fputs("Out of memory: the collision index cannot be built\n", err);
                  return false;
                }
                index = &built_index;
              }
              first_for[f] = state_of_copies + 1;
              first_blocked[f] =
                  blocked_times(*index, int64_t{cx} * CELLS_PER_X_STEP + plan.first_points[f][0],
                                int64_t{cy} * CELLS_PER_Y_STEP + plan.first_points[f][1]);
              ++counted.probes;
            }
            free_start = !times_meet(first_blocked[f], wanted[tc]);
          }
          passable[w] |= uint64_t{free_start} << k;
        }
        if ((passable[w] >> k & 1) == 0) {
          // Blocked for every copy of the state; unless the tests are counted, it is dropped.
          if (!count_tests) room[w] &= ~(uint64_t{1} << k);
          continue;
        }
        if (const int tc = plan.time_class[i]; tc >= 0) {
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
              entry.blocks_all = holds_every_time(entry.blocked);
            }
            arriving = &entry.blocked;
            arriving_known = true;
            arriving_blocks_all = entry.blocks_all;
            if (arriving_blocks_all && !count_tests) {
              only = plan.without_points.data();
              candidates &= only[w];
            }
          }
          // Most often because the arriving move's points lie off the map at this node.
          if (arriving_blocks_all) continue;
          wanted_times(tc);
          if (times_meet(*arriving, wanted[tc])) continue;
        }
        const uint32_t neighbour_index = static_cast<uint32_t>(state) * NUM_OF_C + arrivals;
        ++arrivals;
        // A copy where no move can pass is only queued to be counted.
        const uint64_t leads_on = plan.leads_on_from[i];
        const bool queue = count_tests || (leads_on >> cx & leads_on >> (32 + cy) & 1) != 0;
        links.link(neighbour_index, current, cv, cc, plan.first_equal[i], queue);
        if (queue) insert_node(queued, neighbour_index);
      }
    }
  }
  links.fill_graph_mapping(moves, kept);
  stats = counted;
  return true;
}
