// SPDX-License-Identifier: Apache-2.0
// Per velocity class, what the indexed search needs of each move, computed once per run: the
// change of state index it makes, the first equal move, its probe times and first point as
// entries of the class's tables of distinct ones, and masks of the moves that stay on the
// lattice from each x, y and t. Masks of moves are words of 64 move positions.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "input/swept_paths.h"
#include "lattice/lattice_dimensions.h"
#include "lattice/lattice_records.h"
#include "occupancy/probe_times.h"
#include "occupancy/swept_positions.h"

namespace stplan::core {

struct class_plan_t {
  std::size_t words = 0;             // 64-move words of the move masks
  std::vector<int32_t> state_delta;  // change of the state index that the move makes
  std::vector<int16_t> first_equal;  // position of the first move equal to it
  // Many moves share their probe times, or their first point: each move names its entries in
  // the class's tables of the distinct ones, -1 for a move without points (always free), and
  // for every move when the plans are for the full test, which reads neither.
  std::vector<int16_t> time_class;
  std::vector<int16_t> first_class;
  std::vector<probe_times_t> times;                  // distinct probe times
  std::vector<std::array<int32_t, 2>> first_points;  // distinct first points (x, y)
  // The moves without points, which nothing blocks, as a mask of move positions.
  std::vector<uint64_t> without_points;
  bool any_without_points = false;
  // Moves that stay on the lattice from each x, y and t, as masks of move positions (the full
  // search leaves out, before its loop, those into states full from the outset).
  std::vector<uint64_t> from_x, from_y, from_t;
  // Per move, the x (bits 0..25) and y (bits 32..37) of the nodes it leads on from (see
  // mark_dead_ends in the source).
  std::vector<uint64_t> leads_on_from;
};

// The plans of every class, and for the full test, a bit per state (state index, node index / 10)
// that is set when some move out of it stays on the lattice and has its whole swept path on the
// map (or has no points), so that a copy made elsewhere is never queued.
struct class_plans_t {
  std::array<class_plan_t, NUM_OF_V> of_class;
  std::vector<uint64_t> full_leads_on;

  class_plan_t& operator[](std::size_t v) { return of_class[v]; }
  const class_plan_t& operator[](std::size_t v) const { return of_class[v]; }
  auto begin() const { return of_class.begin(); }
  auto end() const { return of_class.end(); }
};

/// True when the full test's copies of the state lead on (see class_plans_t).
inline bool full_test_leads_on(const class_plans_t& plans, uint32_t state) {
  return (plans.full_leads_on[state / 64] >> (state % 64) & 1) != 0;
}

/// Word w of the mask of the plan's moves that stay on the lattice (and, for the full test, on
/// the map) from lattice (x, y, t).
inline uint64_t moves_from(const class_plan_t& plan, std::size_t x, std::size_t y, std::size_t t,
                           std::size_t w) {
  return plan.from_x[x * plan.words + w] & plan.from_y[y * plan.words + w] &
         plan.from_t[t * plan.words + w];
}

/// Bit of lattice x (0..25) and of lattice y (32..37) in a move's leads_on_from.
inline bool leads_on(uint64_t leads_on_from, uint16_t x, uint16_t y) {
  return (leads_on_from >> x & leads_on_from >> (32 + y) & 1) != 0;
}

/// The bits of lattice x and y in a move's leads_on_from, for leads_on_at.
inline uint64_t leads_on_bits(uint16_t x, uint16_t y) {
  return uint64_t{1} << x | uint64_t{1} << (32 + y);
}

/// leads_on(leads_on_from, x, y) with bits = leads_on_bits(x, y), found once a copy
/// (optimisation: one AND and compare a move).
inline bool leads_on_at(uint64_t leads_on_from, uint64_t bits) {
  return (leads_on_from & bits) == bits;
}

/// The plans of every class: for the probe test of the summaries paths when full_paths is null (a
/// copy whose arriving move probes off the map cannot pass a move with points), else for the
/// full test of those positions, without reading paths (a move whose swept path leaves the map
/// from a place is out of its masks there, and full_leads_on is made); false when memory runs
/// out.
bool build_class_plans(const move_tables_t& moves, const swept_summary_tables_t& paths,
                       const swept_positions_tables_t* full_paths, class_plans_t& plans);

}  // namespace stplan::core
