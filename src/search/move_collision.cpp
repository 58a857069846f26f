// SPDX-License-Identifier: Apache-2.0
#include "search/move_collision.h"

#include <new>

#include "lattice/node_index.h"

namespace stplan::core {

state_place_t place_of_state(uint32_t node) {
  state_place_t place;
  uint16_t copy = 0;
  decode_index(node, &place.v, &place.y, &place.t, &place.x, &copy);
  place.state = node / NUM_OF_C;
  // Widened before multiplying, so that adding a negative offset stays signed and the off-map
  // tests can compare with 0.
  place.cell_x = int64_t{place.x} * CELLS_PER_X_STEP;
  place.cell_y = int64_t{place.y} * CELLS_PER_Y_STEP;
  // Adding one keeps 0 for entries not yet placed: v = 0, t = 0 gives 1. Every class and t must
  // fit in 16 bits, or two would share placed times.
  place.times_stamp = static_cast<uint16_t>(place.v * NUM_OF_T + place.t + 1);
  return place;
}

bool allocate_collision_cache(const class_plans_t& plans, collision_cache_t& cache) {
  // All classes share the slots, so the largest class sets each size: classes with 3 and 5
  // distinct times need 5. The stamps and state numbers tell whose entry a slot holds.
  std::size_t time_classes = 0, first_classes = 0;
  for (const class_plan_t& plan : plans) {
    time_classes = std::max(time_classes, plan.times.size());
    first_classes = std::max(first_classes, plan.first_points.size());
  }
  try {
    cache.placed.assign(time_classes, {});
    cache.first_points.assign(first_classes, {});
    cache.arriving.assign(std::size_t{1} << ARRIVING_CACHE_BITS, {});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void make_arriving_entry(const occupancy_index_t& index, const swept_summary_t& arriving,
                         const state_place_t& place, uint32_t key, arriving_entry_t& entry,
                         uint64_t& probes) {
  // Replaces whatever key hashed to this slot before, so a reference from arriving_union holds
  // only until the next call.
  entry.key = key;
  entry.blocked = arriving_blocked_times(index, arriving.tail.data(), arriving.tail_count, place.x,
                                         place.y, &probes);
  entry.blocks_all = holds_every_time(entry.blocked);
}

bool search_move_is_free(collision_cache_t& cache, const occupancy_index_t& index,
                         const class_plans_t& plans, const swept_summary_tables_t& summaries,
                         uint32_t node, uint32_t av, int32_t ilm, std::size_t i) {
  const state_place_t place = place_of_state(node);
  const class_plan_t& plan = plans[place.v];
  // Must precede the off-map test, which would reject this move, and the lookups, which a negative
  // class would index out of range.
  if (plan.time_class[i] < 0) return true;  // no points: nothing to probe
  const swept_summary_t& arriving = summaries[av][ilm];
  if (arriving_probes_off_map(arriving, place)) return false;
  uint64_t probes = 0;
  if (!first_point_free(cache, index, plan, place, i, probes)) return false;
  // Comes last because clear_of_arriving does not check on_map; first_point_free has already
  // rejected times off the map.
  return clear_of_arriving(cache, plan, place, i,
                           arriving_union(cache, index, arriving, av, ilm, place, probes));
}

}  // namespace stplan::core
