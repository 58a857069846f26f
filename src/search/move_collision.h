// SPDX-License-Identifier: Apache-2.0
// The collision test as the indexed search makes it for a move out of a copy: the same verdict
// as is_freeway_reference, split into what the copies of a state share (the new move's first
// point free at its probe times, found once per state and move) and what depends on the copy
// (its arriving move's probe positions free at those times, as one union of blocked times kept
// per arriving move and node position). The caches hold one struct per entry.
#pragma once

#include <cstdint>
#include <vector>

#include "input/swept_paths.h"
#include "occupancy/map_cells.h"
#include "occupancy/occupancy_index.h"
#include "occupancy/swept_summary.h"
#include "occupancy/time_mask.h"
#include "search/class_plan.h"

namespace stplan::core {

// Where the copies of one state stand, which all their tests share.
struct state_place_t {
  uint32_t state = UINT32_MAX;  // state index (node index / 10)
  uint16_t v = 0, y = 0, t = 0, x = 0;
  int64_t cell_x = 0, cell_y = 0;  // the node's position in collision cells
  uint16_t times_stamp = 0;        // class and t, plus one: what placed probe times depend on
};

/// The place of the state of node.
state_place_t place_of_state(uint32_t node);

// Per distinct probe times of a class: placed at the node's time (for the class and t of
// stamp; 0: none yet), and whether they all lie on the map.
struct placed_times_t {
  uint16_t stamp = 0;
  bool on_map = false;
  time_mask_t times{};
};

// Per distinct first point of a class: its blocked times at the state state_plus_one - 1.
struct first_point_entry_t {
  uint32_t state_plus_one = 0;
  time_mask_t blocked{};
};

// A recent union of an arriving move's blocked times, by arriving move and node x and y.
struct arriving_entry_t {
  uint32_t key = 0;         // 0: empty
  bool blocks_all = false;  // the union holds every time
  time_mask_t blocked{};
};

struct collision_cache_t {
  std::vector<placed_times_t> placed;             // by distinct probe times of the class
  std::vector<first_point_entry_t> first_points;  // by distinct first point of the class
  std::vector<arriving_entry_t> arriving;         // hashed, ARRIVING_CACHE_BITS bits
};

inline constexpr int ARRIVING_CACHE_BITS = 10;

/// Makes the arriving union entry of key (see arriving_union).
void make_arriving_entry(const occupancy_index_t& index, const swept_summary_t& arriving,
                         const state_place_t& place, uint32_t key, arriving_entry_t& entry,
                         uint64_t& probes);

// The probe times of distinct times tc placed at the place's time, made once for the class and
// t, which the states of one run of pops share.
inline const placed_times_t& placed_times(collision_cache_t& cache, const class_plan_t& plan,
                                          const state_place_t& place, int tc) {
  placed_times_t& entry = cache.placed[tc];
  if (entry.stamp != place.times_stamp) {
    entry.stamp = place.times_stamp;
    entry.on_map = probe_times_at(plan.times[tc], place.t, entry.times);
  }
  return entry;
}

/// Sizes the caches for the plans (every entry empty); false when memory runs out.
bool allocate_collision_cache(const class_plans_t& plans, collision_cache_t& cache);

/// True when the arriving move (its summary) has a probe position off the map at the place, so
/// that it blocks every time: known without the index.
inline bool arriving_probes_off_map(const swept_summary_t& arriving, const state_place_t& place) {
  return arriving.tail_count > 0 && (place.cell_x + arriving.tail_low_x < 0 ||
                                     place.cell_x + arriving.tail_high_x > MAP_MAX_X ||
                                     place.cell_y + arriving.tail_low_y < 0 ||
                                     place.cell_y + arriving.tail_high_y > MAP_MAX_Y);
}

/// True when move i of the place's class (one with points) finds its first point free at all
/// its probe times, which lie on the map. Adds the index reads to probes.
inline bool first_point_free(collision_cache_t& cache, const occupancy_index_t& index,
                             const class_plan_t& plan, const state_place_t& place, std::size_t i,
                             uint64_t& probes) {
  const placed_times_t& wanted = placed_times(cache, plan, place, plan.time_class[i]);
  if (!wanted.on_map) return false;
  // Moves of a class share few first points: each one's blocked times are read once a state.
  first_point_entry_t& first = cache.first_points[plan.first_class[i]];
  if (first.state_plus_one != place.state + 1) {
    first.state_plus_one = place.state + 1;
    const std::array<int32_t, 2>& point = plan.first_points[plan.first_class[i]];
    first.blocked = blocked_times(index, place.cell_x + point[0], place.cell_y + point[1]);
    ++probes;
  }
  return !times_meet(first.blocked, wanted.times);
}

/// The union of the blocked times of the arriving move (move ilm of class av, its summary
/// given) at the place's position, from the cache or made now. Adds the index reads to probes.
inline const arriving_entry_t& arriving_union(collision_cache_t& cache,
                                              const occupancy_index_t& index,
                                              const swept_summary_t& arriving, uint32_t av,
                                              int32_t ilm, const state_place_t& place,
                                              uint64_t& probes) {
  // The union depends on the arriving move and the node's x and y only, so it is kept for the
  // copies at other times and of other states that share them.
  const uint32_t key =
      ((av * (INT16_MAX + 1) + static_cast<uint32_t>(ilm)) * NUM_OF_X + place.x) * NUM_OF_Y +
      place.y + 1;
  arriving_entry_t& entry = cache.arriving[(key * 2654435761u) >> (32 - ARRIVING_CACHE_BITS)];
  if (entry.key != key) make_arriving_entry(index, arriving, place, key, entry, probes);
  return entry;
}

/// True when move i of the place's class (one with points) meets none of the arriving union's
/// blocked times.
inline bool clear_of_arriving(collision_cache_t& cache, const class_plan_t& plan,
                              const state_place_t& place, std::size_t i,
                              const arriving_entry_t& union_) {
  if (union_.blocks_all) return false;
  return !times_meet(union_.blocked, placed_times(cache, plan, place, plan.time_class[i]).times);
}

/// The whole verdict of the search for move i out of node, whose arriving move is move ilm of
/// class av: the helpers above in the search's order (for tests; the search caches the first
/// half per state).
bool search_move_is_free(collision_cache_t& cache, const occupancy_index_t& index,
                         const class_plans_t& plans, const swept_summary_tables_t& summaries,
                         uint32_t node, uint32_t av, int32_t ilm, std::size_t i);

}  // namespace stplan::core
