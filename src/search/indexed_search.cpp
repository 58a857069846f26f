// SPDX-License-Identifier: Apache-2.0
#include "search/indexed_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include "lattice/node_index.h"
#include "occupancy/position_masks.h"
#include "occupancy/swept_positions.h"
#include "search/arriving_move.h"
#include "search/class_plan.h"
#include "search/goal_reach.h"
#include "search/move_collision.h"
#include "search/node_links.h"
#include "search/node_set.h"

namespace stplan::core {

bool fits_indexed_search(const move_tables_t& moves) {
  for (const auto& table : moves) {
    if (table.size() > static_cast<std::size_t>(INT16_MAX)) return false;
  }
  return true;
}

namespace {

// Per state, once one of its copies has tried its moves, two move masks side by side: the moves
// that had room at their target states then, and the moves found to pass the part of the test
// that the copies share. A move that fails that part leaves the room at once, so a move with
// room that does not pass is one not tested yet (no third mask of the moves tested). Such states
// are numbered in the order they come (slot_of_state holds the number plus one, 0 for none yet),
// and their masks follow one another in that order, so they fill only the pages they need.
// The full test keeps the room alone (optimisation: half the pages): its first copy tests every
// move with room, so the moves left with room after it are those that passed.
struct state_masks_t {
  uint64_t* room;
  uint64_t* passable;  // null for the full test
};

struct state_slots_t {
  std::size_t words = 0;  // the most words of any class; words past a class's own stay zero
  std::size_t masks_per_state = 2;
  std::size_t used = 0;
  zeroed_array_t<uint64_t> masks;
  zeroed_array_t<uint16_t> slot_of_state;
  zeroed_array_t<uint64_t> dropped;  // a bit per state whose moves are all dropped
};
static_assert(NUM_OF_STATES < UINT16_MAX);

bool allocate_state_slots(const class_plans_t& plans, bool full, state_slots_t& slots) {
  for (const class_plan_t& plan : plans) slots.words = std::max(slots.words, plan.words);
  slots.masks_per_state = full ? 1 : 2;
  slots.masks =
      allocate_zeroed<uint64_t>(std::size_t{NUM_OF_STATES} * slots.masks_per_state * slots.words);
  slots.slot_of_state = allocate_zeroed<uint16_t>(NUM_OF_STATES);
  slots.dropped = allocate_zeroed<uint64_t>((NUM_OF_STATES + 63) / 64);
  return (slots.masks || slots.words == 0) && slots.slot_of_state && slots.dropped;
}

state_masks_t masks_of_slot(const state_slots_t& slots, uint16_t slot) {
  uint64_t* room = &slots.masks[(slot - std::size_t{1}) * slots.masks_per_state * slots.words];
  return {room, slots.masks_per_state == 2 ? room + slots.words : nullptr};
}

// True when a copy of the state has tried its moves and left none (targets filled, or blocked
// for every copy), which stays so: room only shrinks.
bool all_moves_dropped(const state_slots_t& slots, uint32_t state) {
  return (slots.dropped[state / 64] >> (state % 64) & 1) != 0;
}

// Marks the state's moves all dropped when its masks hold no room, and takes its queued copies
// out of the frontier, since each would end at once when popped (optimisation: on the larger
// models most pops were such copies).
void note_if_all_dropped(state_slots_t& slots, uint32_t state, const state_masks_t& masks,
                         node_set_t& queued) {
  for (std::size_t w = 0; w < slots.words; ++w) {
    if (masks.room[w] != 0) return;
  }
  slots.dropped[state / 64] |= uint64_t{1} << (state % 64);
  remove_nodes(queued, state * NUM_OF_C, NUM_OF_C);
}

struct full_move_t {
  const uint16_t* words = nullptr;  // its swept path's test words (null: no points kept)
  uint16_t first_tile = 0;
};

// One run of the indexed search: its tables and what the copies of the current state share.
struct indexed_run_t {
  const move_tables_t& moves;
  const swept_summary_tables_t& paths;
  const occupancy_index_t& index;
  const swept_positions_tables_t* full_paths;  // the full test's positions; null: the probe test
  const solid_map_t* solid;                    // the discs the full test reads
  solid_layers_t* layers;                      // null: solid is painted whole; else its map
  uint8_t* multiroad_graph_indecies;
  class_plans_t plans{};
  node_set_t queued{};
  node_links_t links{};
  state_slots_t slots{};
  collision_cache_t cache{};          // for the probe test
  // The probe test's last copy: its state and arriving move, and the moves that passed (a word
  // per word of the masks); a later copy of the state with the same arriving move has the same
  // verdicts (optimisation: most copies of a state come one after another, from the copies of
  // one predecessor by one move).
  uint32_t last_state = UINT32_MAX, last_av = 0;
  int32_t last_ilm = -1;
  std::vector<uint64_t> last_passed{};
  position_masks_t position_masks{};  // for the full test
  // Per class and move, what the full test keeps of it: where its swept path's words are, and
  // the tile entry that last found it blocked.
  std::array<std::vector<full_move_t>, NUM_OF_V> full_moves{};
  // Per class, the lowest and highest times and rows of its moves' points from a node's, which
  // the bands of layers painted before a state's moves are tested must cover.
  std::array<int32_t, NUM_OF_V> lowest_time{}, highest_time{}, lowest_y{}, highest_y{};
  // Per class, lattice t and y: 1 once the bands of layers its states' tests read are painted
  // (optimisation: they do not depend on x, so most states find them painted by one read).
  std::array<uint8_t, std::size_t{NUM_OF_V} * NUM_OF_T * NUM_OF_Y> places_painted{};
  // Per band, layers painted_first..painted_last are all painted (optimisation: most places'
  // layers lie within them, which two comparisons tell).
  std::array<int64_t, SOLID_BANDS> painted_first{}, painted_last{};
  bool out_of_memory = false;  // painting a layer failed: the search stops
  state_place_t place{};
  int32_t base_state = 0;  // the place's state index within its class
  search_stats_t counted{};
};

// The copy being expanded and what its tests have found of its arriving move.
struct copy_t {
  uint32_t node;
  uint32_t copy;
  uint32_t av;                                 // the predecessor's class
  int32_t ilm;                                 // the arriving move
  const arriving_entry_t* arriving = nullptr;  // the arriving union, once looked up
  bool only_without_points = false;            // the arriving move blocks every time
  bool first_of_state = false;                 // the state's first copy to try its moves
};

// The full test's tables: the masks of the solid discs, and a first tile for every move.
bool prepare_full_test(indexed_run_t& run) {
  if (run.full_paths == nullptr) return true;
  if (run.solid == nullptr) return false;
  try {
    for (int v = 0; v < NUM_OF_V; ++v) {
      run.full_moves[v].resize(run.moves[v].size());
      run.lowest_time[v] = run.lowest_y[v] = INT32_MAX;
      run.highest_time[v] = run.highest_y[v] = INT32_MIN;
      for (std::size_t i = 0; i < run.moves[v].size(); ++i) {
        const swept_positions_t& path = (*run.full_paths)[v][i];
        run.full_moves[v][i].words = path.test_words();
        run.lowest_time[v] = std::min(run.lowest_time[v], path.first);
        run.highest_time[v] =
            static_cast<int32_t>(std::max<int64_t>(run.highest_time[v], path.first + path.span));
        run.lowest_y[v] = std::min(run.lowest_y[v], path.low_y);
        run.highest_y[v] = std::max(run.highest_y[v], path.high_y);
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  run.painted_first.fill(1);
  run.painted_last.fill(0);
  if (run.layers != nullptr) return prepare_position_masks(run.position_masks);
  return build_position_masks(*run.solid, run.position_masks);
}

// Paints band band of layers first..last (first <= last, on the map) and adds them to the
// masks, unless they are painted already; false when memory runs out.
bool paint_band(indexed_run_t& run, int32_t band, int64_t first, int64_t last) {
  int64_t& painted_first = run.painted_first[static_cast<std::size_t>(band)];
  int64_t& painted_last = run.painted_last[static_cast<std::size_t>(band)];
  if (first >= painted_first && last <= painted_last) return true;
  for (auto t = static_cast<int32_t>(first); t <= last; ++t) {
    if (solid_band_painted(*run.layers, t, band)) continue;
    // A band that keeps no word holds no cell, so the masks stay as they are.
    const std::size_t kept = run.solid->words.size();
    if (!paint_solid_band(*run.layers, t, band)) return false;
    if (run.solid->words.size() != kept &&
        !add_band_masks(*run.solid, t, band, run.position_masks)) {
      return false;
    }
  }
  // The union of two stretches of painted layers that meet is one.
  if (painted_first > painted_last || last + 1 < painted_first || first > painted_last + 1) {
    painted_first = first;
    painted_last = last;
  } else {
    painted_first = std::min(painted_first, first);
    painted_last = std::max(painted_last, last);
  }
  return true;
}

// Paints the bands of layers of the discs, and adds them to the masks, that the full test of the
// moves of the place's state can read (those of its class's times and rows from the place's)
// unless they are painted already; false when memory runs out.
bool paint_layers_of_place(indexed_run_t& run) {
  const std::size_t v = run.place.v;
  if (run.layers == nullptr || run.lowest_time[v] > run.highest_time[v]) return true;
  uint8_t& painted = run.places_painted[(v * NUM_OF_T + run.place.t) * NUM_OF_Y + run.place.y];
  if (painted != 0) return true;
  const int64_t T = int64_t{run.place.t} * CELLS_PER_T_STEP;
  const int64_t first = std::max<int64_t>(0, T + run.lowest_time[v]);
  const int64_t last = std::min<int64_t>(MAP_MAX_T, T + run.highest_time[v]);
  const int64_t Y = int64_t{run.place.y} * CELLS_PER_Y_STEP;
  const int64_t low = std::clamp<int64_t>(Y + run.lowest_y[v], 0, MAP_MAX_Y) / SOLID_BAND_ROWS;
  const int64_t high = std::clamp<int64_t>(Y + run.highest_y[v], 0, MAP_MAX_Y) / SOLID_BAND_ROWS;
  for (auto band = static_cast<int32_t>(low); first <= last && band <= high; ++band) {
    if (!paint_band(run, band, first, last)) return false;
  }
  painted = 1;
  return true;
}

// Room for the verdicts of the probe test's last copy; false when memory runs out.
bool allocate_last_passed(indexed_run_t& run) {
  try {
    run.last_passed.assign(run.slots.words, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool prepare_run(indexed_run_t& run, uint32_t* graph_mapping) {
  return build_class_plans(run.moves, run.paths, run.full_paths, run.plans) &&
         run.links.allocate(run.moves, graph_mapping) && allocate_node_set(run.queued) &&
         allocate_state_slots(run.plans, run.full_paths != nullptr, run.slots) &&
         prepare_full_test(run) &&
         (run.full_paths != nullptr ||
          (allocate_collision_cache(run.plans, run.cache) && allocate_last_passed(run)));
}

// The moves among candidates (bits of a word of moves, whose target states lie at base_state plus
// their deltas) whose target states are full, found without a branch (optimisation: at a
// state's first copy most are, most often because they cannot lead to the goal, in no order a
// branch could predict).
uint64_t full_targets(const uint8_t* multiroad_graph_indecies, const int32_t* state_delta,
                      int32_t base_state, uint64_t candidates) {
  uint64_t full = 0;
  for (; candidates != 0; candidates &= candidates - 1) {
    const int k = std::countr_zero(candidates);
    const uint8_t arrivals = multiroad_graph_indecies[base_state + state_delta[k]];
    full |= uint64_t{arrivals >= NUM_OF_C} << k;
  }
  return full;
}

// The masks of the state's first copy: the moves that stay on the lattice (per-axis masks); with
// the probe test, less those into states already full, which would drop out when the copy came
// to them (the full test's loop drops them itself). The full targets are found as full_targets
// finds them, from pointers at the state's place (optimisation: inlined here, full_targets
// reloaded them through the run for every move).
void find_room(indexed_run_t& run, const state_masks_t& masks) {
  const class_plan_t& plan = run.plans[run.place.v];
  const uint8_t* const counters = run.multiroad_graph_indecies + run.base_state;
  const int32_t* const state_delta = plan.state_delta.data();
  for (std::size_t w = 0; w < plan.words; ++w) {
    const uint64_t on_lattice = moves_from(plan, run.place.x, run.place.y, run.place.t, w);
    if (run.full_paths != nullptr) {
      masks.room[w] = on_lattice;
      continue;
    }
    uint64_t full = 0;
    for (uint64_t bits = on_lattice; bits != 0; bits &= bits - 1) {
      const int k = std::countr_zero(bits);
      full |= uint64_t{counters[state_delta[64 * w + k]] >= NUM_OF_C} << k;
    }
    masks.room[w] = on_lattice & ~full;
  }
}

// True when move i (bit of word w) passes the full test out of the place. The test is shared
// whole by the state's copies and reads no arriving move, so only the state's first copy makes
// it; a move that fails it leaves the room, so one with room for a later copy passed it.
bool full_move_free(indexed_run_t& run, const class_plan_t& plan, std::size_t i, std::size_t w,
                    uint64_t bit) {
  if ((plan.without_points[w] & bit) != 0) return true;  // no points: nothing to test
  full_move_t& move = run.full_moves[run.place.v][i];
  // A list that keeps no points lies off the map from every place, which the plans leave out.
  return move.words != nullptr &&
         is_swept_words_free(*run.solid, run.position_masks, {move.words}, run.place.x,
                             run.place.y, run.place.t, &run.counted.probes, move.first_tile);
}

// The probe test of move i (bit k of word w) out of the copy: the part that the state's copies
// share (the first point) is found once and kept in the masks, where a move blocked for every
// copy is dropped from the room; the arriving union once per copy.
bool probe_move_passes(indexed_run_t& run, copy_t& copy, const state_masks_t& masks, std::size_t i,
                       std::size_t w, int k) {
  const class_plan_t& plan = run.plans[run.place.v];
  if (plan.time_class[i] < 0) return true;  // no points: nothing to probe
  const uint64_t bit = uint64_t{1} << k;
  if (copy.only_without_points) return false;
  if ((masks.passable[w] & bit) == 0) {  // not tested yet, as it has room
    if (!first_point_free(run.cache, run.index, plan, run.place, i, run.counted.probes)) {
      masks.room[w] &= ~bit;
      return false;
    }
    masks.passable[w] |= bit;
  }
  if (copy.arriving == nullptr) {
    copy.arriving = &arriving_union(run.cache, run.index, run.paths[copy.av][copy.ilm], copy.av,
                                    copy.ilm, run.place, run.counted.probes);
    // Most often because the arriving move's points lie off the map at this node.
    copy.only_without_points = copy.arriving->blocks_all;
  }
  return clear_of_arriving(run.cache, plan, run.place, i, *copy.arriving);
}

// How try_moves tests a move: with the probe test (noting the moves that pass), or not at all,
// as the copy has the verdicts of the probe test's last copy: the moves that passed for it pass,
// the others fail.
enum class move_test_t { probes, as_last_copy };

// Tries the moves of the copy that the masks leave (only those without points when its
// arriving move blocks every time; only those that passed for the last copy when it has its
// verdicts) with the probe test: 1. drop a move whose target has filled since; 2. test it; 3.
// accept the arrival, and queue it unless no move can pass from it. A form for each test
// (optimisation: neither carries the other's steps).
template <move_test_t test>
[[gnu::noinline]] void try_moves(indexed_run_t& run, copy_t& copy, const state_masks_t& masks) {
  // Locals, since the counters' bytes may alias anything the run holds (optimisation).
  const class_plan_t& plan = run.plans[run.place.v];
  uint8_t* const multiroad_graph_indecies = run.multiroad_graph_indecies;
  const int32_t base_state = run.base_state;
  const uint16_t cv = run.place.v;
  const uint64_t lattice_bits = leads_on_bits(run.place.x, run.place.y);
  uint64_t* const passed = run.last_passed.data();
  uint64_t tests = 0;
  for (std::size_t w = 0; w < plan.words; ++w) {
    uint64_t candidates = masks.room[w];
    if constexpr (test == move_test_t::as_last_copy) {
      candidates &= passed[w];
    } else {
      if (copy.only_without_points) candidates &= plan.without_points[w];
      passed[w] = 0;
    }
    while (candidates != 0) {
      const int k = std::countr_zero(candidates);
      candidates &= candidates - 1;
      const std::size_t i = 64 * w + k;
      // 1.
      const int32_t state = base_state + plan.state_delta[i];
      uint8_t& arrivals = multiroad_graph_indecies[state];
      if (arrivals >= NUM_OF_C) {
        masks.room[w] &= ~(uint64_t{1} << k);
        continue;
      }
      // 2.
      if constexpr (test == move_test_t::probes) {
        ++tests;
        if (!probe_move_passes(run, copy, masks, i, w, k)) {
          if (copy.only_without_points) candidates &= plan.without_points[w];
          continue;
        }
        passed[w] |= uint64_t{1} << k;
      }
      // 3.
      const uint32_t neighbour = static_cast<uint32_t>(state) * NUM_OF_C + arrivals;
      ++arrivals;
      const bool queue = leads_on_at(plan.leads_on_from[i], lattice_bits);
      run.links.link(neighbour, copy.node, cv, copy.copy, plan.first_equal[i], queue);
      insert_node_if(run.queued, neighbour, queue);
    }
  }
  run.counted.collision_tests += tests;
}

// try_moves with the full test: 1. drop the moves whose targets are full, all at once (at the
// state's first copy); then one by one: 2. drop a move whose target has filled since (by an
// earlier arrival of the copy, or for a later copy); 3. test it (the state's first copy); 4.
// accept the arrival, and queue it unless no move can pass from it. A word's room is kept in a
// register and stored once (optimisation: the counters' bytes may alias it).
void try_moves_full(indexed_run_t& run, const copy_t& copy, const state_masks_t& masks) {
  const class_plan_t& plan = run.plans[run.place.v];
  uint8_t* const multiroad_graph_indecies = run.multiroad_graph_indecies;
  const int32_t base_state = run.base_state;
  uint64_t tests = 0;
  for (std::size_t w = 0; w < plan.words; ++w) {
    const int32_t* const state_delta = &plan.state_delta[64 * w];
    // 1. At the state's first copy (a later copy's moves passed it, and most still have room).
    uint64_t room = masks.room[w];
    if (copy.first_of_state)
      room &= ~full_targets(multiroad_graph_indecies, state_delta, base_state, room);
    for (uint64_t candidates = room; candidates != 0; candidates &= candidates - 1) {
      const int k = std::countr_zero(candidates);
      const uint64_t bit = uint64_t{1} << k;
      const int32_t state = base_state + state_delta[k];
      uint8_t& arrivals = multiroad_graph_indecies[state];
      // 2.
      if (arrivals >= NUM_OF_C) {
        room &= ~bit;
        continue;
      }
      // 3. The next candidate's list is asked for while this one is tested (optimisation: a
      // test most often starts with a cache miss on its list's header).
      ++tests;
      const std::size_t i = 64 * w + static_cast<std::size_t>(k);
      if (const uint64_t next = candidates & (candidates - 1); copy.first_of_state && next != 0) {
        __builtin_prefetch(
            run.full_moves[run.place.v][64 * w + static_cast<std::size_t>(std::countr_zero(next))]
                .words);
      }
      if (copy.first_of_state && !full_move_free(run, plan, i, w, bit)) {
        room &= ~bit;
        continue;
      }
      // 4.
      const uint32_t neighbour = static_cast<uint32_t>(state) * NUM_OF_C + arrivals;
      ++arrivals;
      const bool queue = full_test_leads_on(run.plans, static_cast<uint32_t>(state));
      run.links.link(neighbour, copy.node, run.place.v, copy.copy, plan.first_equal[i], queue);
      if (queue) insert_node(run.queued, neighbour);
    }
    masks.room[w] = room;
  }
  run.counted.collision_tests += tests;
}

// Expands one popped copy: 1. nothing to do when its state's moves were all dropped (such a
// copy was linked by an arrival, so its arriving move is there); 2. its arriving move, without
// which there is no swept path to test its moves; 3. the place, shared with the state's other
// copies; 4. the arriving move's off-map shortcut; 5. the state's masks, made by its first copy,
// which also paints the layers of the discs its full tests read; 6. the moves.
void expand(indexed_run_t& run, uint32_t current, FILE* out) {
  // 1. Optimisation: before the link is read, as most pops of the full test end here.
  const uint32_t state = current / NUM_OF_C;
  if (all_moves_dropped(run.slots, state)) return;
  // 2.
  copy_t copy{.node = current, .copy = current % NUM_OF_C, .av = 0, .ilm = -1};
  copy.ilm = run.links.arriving_move(current);
  if (copy.ilm < 0) {
    std::fputs(LOST_ARRIVING_MOVE_TEXT, out);
    ++run.counted.lost_arriving_moves;
    return;
  }
  ++run.counted.nodes_expanded;
  run.counted.moves_tried += run.moves[current / V_COEFF].size();
  // 3. The next pop is most often another copy of the same state.
  if (state != run.place.state) {
    run.place = place_of_state(current);
    run.base_state = static_cast<int32_t>(state - uint32_t{run.place.v} * (V_COEFF / NUM_OF_C));
  }
  const class_plan_t& plan = run.plans[run.place.v];
  copy.av = run.links.predecessor_class(current);
  // 4. Known without the index (optimisation: no union is made); the full test has no such
  // part. Where the class has no moves without points such copies are not queued (but for the
  // start, whose union then shows the same), so the summary is not read.
  if (run.full_paths == nullptr && plan.any_without_points &&
      arriving_probes_off_map(run.paths[copy.av][copy.ilm], run.place)) {
    copy.only_without_points = true;
  }
  // 5.
  uint16_t& slot = run.slots.slot_of_state[state];
  const bool first_of_state = slot == 0;
  if (first_of_state) slot = static_cast<uint16_t>(++run.slots.used);
  copy.first_of_state = first_of_state;
  const state_masks_t masks = masks_of_slot(run.slots, slot);
  if (first_of_state) find_room(run, masks);
  if (first_of_state && run.full_paths != nullptr && !paint_layers_of_place(run)) {
    run.out_of_memory = true;
    return;
  }
  // 6.
  if (run.full_paths != nullptr) {
    try_moves_full(run, copy, masks);
  } else if (state == run.last_state && copy.av == run.last_av && copy.ilm == run.last_ilm) {
    try_moves<move_test_t::as_last_copy>(run, copy, masks);
  } else {
    try_moves<move_test_t::probes>(run, copy, masks);
    run.last_state = state;
    run.last_av = copy.av;
    run.last_ilm = copy.ilm;
  }
  note_if_all_dropped(run.slots, state, masks, run.queued);
}

// Gives every state that cannot lead to the goal position, and has no arrival yet, a full
// arrival counter, so that the search's own test of a target's room drops every move into it
// (optimisation: the loop carries no test of its own).
void close_states_off_goal(const goal_reach_t& reach, uint8_t* multiroad_graph_indecies) {
  for_each_state_off_goal(reach, [&](uint32_t state) {
    uint8_t& arrivals = multiroad_graph_indecies[state];
    if (arrivals == 0) arrivals = NUM_OF_C;
  });
}

// Gives the states closed by close_states_off_goal their counter of no arrival back (none
// arrives at them, so a full counter there is one of them).
void reopen_states_off_goal(const goal_reach_t& reach, uint8_t* multiroad_graph_indecies) {
  for_each_state_off_goal(reach, [&](uint32_t state) {
    uint8_t& arrivals = multiroad_graph_indecies[state];
    if (arrivals == NUM_OF_C) arrivals = 0;
  });
}

// The x, y and t of each class that hold a state whose arrival counter has room (1), in bytes
// rather than bools so that a row's x are or-ed side by side.
struct open_axes_t {
  std::array<std::array<uint8_t, NUM_OF_X>, NUM_OF_V> x{};
  std::array<std::array<uint8_t, NUM_OF_Y>, NUM_OF_V> y{};
  std::array<std::array<uint8_t, NUM_OF_T>, NUM_OF_V> t{};
};

// The state index counts x first, then t, y and v (so one pass in that order reads them all).
static_assert(X_COEFF / NUM_OF_C == 1 && T_COEFF / NUM_OF_C == NUM_OF_X &&
              Y_COEFF / NUM_OF_C == NUM_OF_X * NUM_OF_T &&
              V_COEFF / NUM_OF_C == NUM_OF_X * NUM_OF_T * NUM_OF_Y);
open_axes_t open_axes(const uint8_t* multiroad_graph_indecies) {
  open_axes_t open;
  const uint8_t* row = multiroad_graph_indecies;  // the counters of a lattice row's 26 x
  for (std::size_t v = 0; v < NUM_OF_V; ++v) {
    for (std::size_t y = 0; y < NUM_OF_Y; ++y) {
      for (std::size_t t = 0; t < NUM_OF_T; ++t, row += NUM_OF_X) {
        // Without a branch, so that the row's x are read side by side (optimisation).
        uint8_t any = 0;
        for (std::size_t x = 0; x < NUM_OF_X; ++x) {
          const uint8_t room = row[x] < NUM_OF_C ? 1 : 0;
          open.x[v][x] |= room;
          any |= room;
        }
        open.y[v][y] |= any;
        open.t[v][t] |= any;
      }
    }
  }
  return open;
}

// Clears move i (bit of word w) out of the masks of the places from which its target's x, y or
// t holds no state with room in its class (on the lattice; elsewhere it is out already).
void leave_out_where_closed(class_plan_t& plan, std::size_t w, uint64_t bit,
                            space_time_connection_t m, const open_axes_t& open) {
  const auto v = static_cast<std::size_t>(m.v_f);
  for (int32_t x = 0; x < NUM_OF_X; ++x) {
    const int32_t to = x + m.dx;
    if (to >= 0 && to < NUM_OF_X && open.x[v][static_cast<std::size_t>(to)] == 0)
      plan.from_x[static_cast<std::size_t>(x) * plan.words + w] &= ~bit;
  }
  for (int32_t y = 0; y < NUM_OF_Y; ++y) {
    const int32_t to = y + m.dy;
    if (to >= 0 && to < NUM_OF_Y && open.y[v][static_cast<std::size_t>(to)] == 0)
      plan.from_y[static_cast<std::size_t>(y) * plan.words + w] &= ~bit;
  }
  for (int32_t t = 0; t < NUM_OF_T; ++t) {
    const int32_t to = t + m.dt;
    if (to >= 0 && to < NUM_OF_T && open.t[v][static_cast<std::size_t>(to)] == 0)
      plan.from_t[static_cast<std::size_t>(t) * plan.words + w] &= ~bit;
  }
}

// Leaves out of the full test's class masks the moves into states whose arrival counters are
// full before the search starts (those that cannot lead to the goal), where one axis of the
// target tells so: its x (or y, or t) holds no state with room in the target's class
// (optimisation: at a state's first copy most moves lead to such states, which the loop would
// drop one by one). Counters only grow, so a move left out would have been dropped there.
void leave_out_moves_into_full_states(const move_tables_t& moves,
                                      const uint8_t* multiroad_graph_indecies,
                                      class_plans_t& plans) {
  const open_axes_t open = open_axes(multiroad_graph_indecies);
  for (int v = 0; v < NUM_OF_V; ++v) {
    for (std::size_t i = 0; i < moves[v].size(); ++i) {
      const space_time_connection_t m = moves[v][i];
      if (m.v_f < 0 || m.v_f >= NUM_OF_V) continue;  // never on the lattice
      leave_out_where_closed(plans[v], i / 64, uint64_t{1} << (i % 64), m, open);
    }
  }
}

}  // namespace

bool search_indexed(const move_tables_t& moves, const swept_summary_tables_t& paths,
                    const swept_positions_tables_t* full_paths, const occupancy_index_t& index,
                    BinaryHeap* frontier, search_tables_t& tables, FILE* out, FILE* err,
                    kept_links_t kept, search_stats_t& stats, const solid_map_t* solid,
                    const problem_t& problem, solid_layers_t* layers, search_extent_t extent) {
  indexed_run_t run{.moves = moves,
                    .paths = paths,
                    .index = index,
                    .full_paths = full_paths,
                    .solid = layers != nullptr ? &layers->map : solid,
                    .layers = layers,
                    .multiroad_graph_indecies = tables.multiroad_graph_indecies.get()};
  if (!prepare_run(run, tables.graph_mapping.get())) {
    std::fputs("Out of memory: the search tables cannot be allocated\n", err);
    return false;
  }
  // Whatever is queued (the start) moves to the node set, with its arriving move found by a
  // scan as the reference search finds it.
  while (binary_heap_num_entries(frontier) != 0) {
    const uint32_t node = *static_cast<const uint32_t*>(binary_heap_pop(frontier));
    run.links.seed(node, find_arriving_move(moves, node, tables.graph_mapping[node]));
    insert_node(run.queued, node);
  }
  goal_reach_t reach;
  const bool toward_goal =
      extent == search_extent_t::toward_goal && find_goal_reach(moves, problem, reach);
  if (toward_goal) close_states_off_goal(reach, run.multiroad_graph_indecies);
  if (toward_goal && full_paths != nullptr) {
    leave_out_moves_into_full_states(moves, run.multiroad_graph_indecies, run.plans);
  }
  while (!node_set_empty(run.queued) && !run.out_of_memory) {
    expand(run, pop_smallest_node(run.queued), out);
  }
  if (toward_goal) reopen_states_off_goal(reach, run.multiroad_graph_indecies);
  if (run.out_of_memory) {
    std::fputs("Out of memory: the map of the discs cannot be allocated\n", err);
    return false;
  }
  run.links.fill_graph_mapping(moves, kept, problem);
  stats = run.counted;
  return true;
}

}  // namespace stplan::core
