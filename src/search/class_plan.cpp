// SPDX-License-Identifier: Apache-2.0
#include "search/class_plan.h"

#include <bit>
#include <map>
#include <new>
#include <tuple>

#include "lattice/node_index.h"
#include "occupancy/map_cells.h"

namespace stplan::core {

namespace {

// Sets the bit of move i in the masks of the lattice positions from which it stays on.
void mark_on_lattice(class_plan_t& plan, std::size_t i, const space_time_connection_t m) {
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

// Notes move i as one without points.
void mark_without_points(class_plan_t& plan, std::size_t i) {
  plan.without_points[i / 64] |= uint64_t{1} << (i % 64);
  plan.any_without_points = true;
}

// The class's moves: their state changes, first equal moves and masks on the lattice.
void plan_moves(const std::vector<space_time_connection_t>& table, class_plan_t& plan) {
  const std::size_t n = table.size();
  plan = {};
  plan.words = (n + 63) / 64;
  plan.state_delta.assign(n, 0);
  plan.first_equal.assign(n, 0);
  plan.time_class.assign(n, -1);
  plan.first_class.assign(n, -1);
  plan.without_points.assign(plan.words, 0);
  plan.from_x.assign(NUM_OF_X * plan.words, 0);
  plan.from_y.assign(NUM_OF_Y * plan.words, 0);
  plan.from_t.assign(NUM_OF_T * plan.words, 0);
  std::map<uint32_t, int16_t> first_of_move;
  constexpr int32_t state_of_y = Y_COEFF / NUM_OF_C, state_of_t = T_COEFF / NUM_OF_C,
                    state_of_x = X_COEFF / NUM_OF_C, state_of_v = V_COEFF / NUM_OF_C;
  for (std::size_t i = 0; i < n; ++i) {
    const space_time_connection_t m = table[i];
    const auto key = std::bit_cast<uint32_t>(m);
    plan.first_equal[i] = first_of_move.try_emplace(key, static_cast<int16_t>(i)).first->second;
    plan.state_delta[i] =
        m.v_f * state_of_v + m.dy * state_of_y + m.dt * state_of_t + m.dx * state_of_x;
    if (m.v_f >= 0 && m.v_f < NUM_OF_V) mark_on_lattice(plan, i, m);  // else never on it
  }
}

// What the probe test reads of the class's moves: the entries of their probe times and first
// points in the tables of distinct ones, and the moves without points.
void plan_probes(const std::vector<swept_summary_t>& class_paths, class_plan_t& plan) {
  std::map<std::tuple<int32_t, int64_t, std::array<uint64_t, 4>>, int16_t> time_classes;
  std::map<std::array<int32_t, 2>, int16_t> first_classes;
  for (std::size_t i = 0; i < class_paths.size(); ++i) {
    const probe_times_t& times = class_paths[i].times;
    if (times.count == 0) {
      mark_without_points(plan, i);
      continue;
    }
    const auto [t, new_times] = time_classes.try_emplace({times.first, times.span, times.mask.word},
                                                         static_cast<int16_t>(plan.times.size()));
    if (new_times) plan.times.push_back(times);
    plan.time_class[i] = t->second;
    const auto [f, new_first] = first_classes.try_emplace(
        class_paths[i].first, static_cast<int16_t>(plan.first_points.size()));
    if (new_first) plan.first_points.push_back(class_paths[i].first);
    plan.first_class[i] = f->second;
  }
}

constexpr uint64_t EVERYWHERE =
    ((uint64_t{1} << NUM_OF_X) - 1) | (((uint64_t{1} << NUM_OF_Y) - 1) << 32);

// Fills each plan's leads_on_from, once every plan says whether its class has moves without
// points. The arriving move of a copy is the first move equal to the one taken (its summary is
// that move's), and a probe position off the map at the copy's node blocks every time there, so
// a copy made where its arriving move probes off the map, in a class whose every move has
// points, can pass no move: it is not queued.
void mark_dead_ends(const move_tables_t& moves, const swept_summary_tables_t& paths,
                    class_plans_t& plans) {
  for (int v = 0; v < NUM_OF_V; ++v) {
    class_plan_t& plan = plans[v];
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

// Clears move i out of the masks of the places from which a point of its swept path lies off the
// map, where the full test refuses it whatever the occupancy.
void unmark_off_map(class_plan_t& plan, std::size_t i, const swept_positions_t& path) {
  const uint64_t bit = uint64_t{1} << (i % 64);
  const std::size_t word = i / 64;
  for (int32_t x = 0; x < NUM_OF_X; ++x) {
    const int64_t cell_x = int64_t{x} * CELLS_PER_X_STEP;
    if (cell_x + path.low_x < 0 || cell_x + path.high_x > MAP_MAX_X)
      plan.from_x[x * plan.words + word] &= ~bit;
  }
  for (int32_t y = 0; y < NUM_OF_Y; ++y) {
    const int64_t cell_y = int64_t{y} * CELLS_PER_Y_STEP;
    if (cell_y + path.low_y < 0 || cell_y + path.high_y > MAP_MAX_Y)
      plan.from_y[y * plan.words + word] &= ~bit;
  }
  const probe_times_t times = time_range_of(path);
  for (int32_t t = 0; t < NUM_OF_T; ++t) {
    if (lowest_probe_time(times, int64_t{t} * CELLS_PER_T_STEP) == INT64_MIN)
      plan.from_t[t * plan.words + word] &= ~bit;
  }
}

// True when some move of the plan stays on the lattice (and on the map) from the place.
bool any_move_from(const class_plan_t& plan, std::size_t x, std::size_t y, std::size_t t) {
  for (std::size_t w = 0; w < plan.words; ++w) {
    if (moves_from(plan, x, y, t, w) != 0) return true;
  }
  return false;
}

// The full test's masks: each move with points out of the places it leaves the map from, then
// the states with a move left.
void plan_full_test(const swept_positions_tables_t& full_paths, class_plans_t& plans) {
  for (int v = 0; v < NUM_OF_V; ++v) {
    class_plan_t& plan = plans[v];
    for (std::size_t i = 0; i < full_paths[v].size(); ++i) {
      if (full_paths[v][i].count == 0) {
        mark_without_points(plan, i);
      } else {
        unmark_off_map(plan, i, full_paths[v][i]);
      }
    }
  }
  plans.full_leads_on.assign((NUM_OF_STATES + 63) / 64, 0);
  for (uint16_t v = 0; v < NUM_OF_V; ++v) {
    for (uint16_t y = 0; y < NUM_OF_Y; ++y) {
      for (uint16_t t = 0; t < NUM_OF_T; ++t) {
        // The states of the row of x follow one another (optimisation: one index a row).
        static_assert(X_COEFF == NUM_OF_C);
        const uint32_t first = encode_index(v, y, t, 0, 0) / NUM_OF_C;
        for (uint16_t x = 0; x < NUM_OF_X; ++x) {
          if (!any_move_from(plans[v], x, y, t)) continue;
          const uint32_t state = first + x;
          plans.full_leads_on[state / 64] |= uint64_t{1} << (state % 64);
        }
      }
    }
  }
}

}  // namespace

bool build_class_plans(const move_tables_t& moves, const swept_summary_tables_t& paths,
                       const swept_positions_tables_t* full_paths, class_plans_t& plans) {
  try {
    for (int v = 0; v < NUM_OF_V; ++v) {
      plan_moves(moves[v], plans[v]);
      if (full_paths == nullptr) plan_probes(paths[v], plans[v]);
      plans[v].leads_on_from.assign(moves[v].size(), EVERYWHERE);
    }
    if (full_paths == nullptr) {
      mark_dead_ends(moves, paths, plans);
    } else {
      plan_full_test(*full_paths, plans);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace stplan::core
