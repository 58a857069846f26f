// SPDX-License-Identifier: Apache-2.0
#include "plot_explain.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <set>

#include "stplan/internal.h"

using namespace stplan::internal;

search_outcome_t search_outcome(const plot_scene_t& scene) {
  return search_outcome(scene.problem, scene.moves, scene.search.multiroad_graph_indecies.get());
}

std::string failure_reason(const plot_scene_t& scene) {
  return failure_reason(scene.problem, scene.moves, scene.search.multiroad_graph_indecies.get(),
                        scene.path, scene.goal_state_reached);
}

// The numbers in the reason are not converted, so beside axes in cells its t 60 stands for time
// cell 240. An empty reason stays empty, so a reached goal gets no note.
std::string failure_reason(const plot_scene_t& scene, const plot_units_t& units) {
  const std::string reason = failure_reason(scene);
  if (reason.empty() || units.system == unit_system_t::printed) return reason;
  return reason + " (positions and times in printed units)";
}

// Walks each obstacle's disc row by row, keeps the cells on the two edges that the encoding
// shares, and decodes their bitmap index to find where they are read.
std::vector<shared_cell_t> shared_cells(const std::vector<int32_t>& obstacles) {
  std::vector<shared_cell_t> cells;
  std::vector<int32_t> circle;
  // The outline's own message would stand beside the one for running out of memory.
  memory_stream_t ignored;
  if (!ignored.file) throw std::bad_alloc();
  const int32_t size = draw_circle(OBSTACLE_RADIUS, circle, ignored.file);
  if (size < 0) throw std::bad_alloc();
  if (size == 0) return cells;
  std::set<int64_t> seen;
  // Obstacles come as flat triples x, y, t; an incomplete triple at the end is ignored. The 64-bit
  // copies keep sums such as ox + half_width from overflowing.
  for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
    const int64_t ox = obstacles[i];
    const int64_t oy = obstacles[i + 1];
    const int64_t ot = obstacles[i + 2];
    // The painter's clipping: rows within the map, x cut to 0..2000, indices below 0 cut.
    for_each_disc_row(circle.data(), size, [&](int64_t dy, int64_t half_width) {
      const int64_t y = oy + dy;
      if (y < 0 || y > MAP_MAX_Y || ot > MAP_MAX_T || ot < MAP_MIN_T) return;
      const int64_t low_x = std::max<int64_t>(ox - half_width, 0);
      const int64_t high_x = std::min<int64_t>(ox + half_width, MAP_MAX_X);
      for (int64_t x = low_x; x <= high_x; ++x) {
        if (x != MAP_MAX_X && y != MAP_MAX_Y) continue;
        // At x 2000, y 50, t 10 the index equals that of x 0, y 51, t 10, since a row advances it
        // by 2000.
        const int64_t index = x + int64_t{MAP_ROW_STRIDE} * y + int64_t{MAP_LAYER_STRIDE} * ot;
        // Two painted cells can share one index: x 2000, y 99 and x 0, y 100 of the same layer do.
        // The set keeps whichever is painted first.
        if (index < 0 || !seen.insert(index).second) continue;
        int32_t rx = 0, ry = 0, rt = 0;
        decode_mapdata(static_cast<int32_t>(index), &rx, &ry, &rt);
        cells.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(ot),
                         rx, ry, rt});
      }
    });
  }
  return cells;
}

std::string shared_cells_note(const std::vector<shared_cell_t>& cells) {
  if (cells.empty()) return {};
  std::size_t at_right_edge = 0;
  // A corner cell at x 2000, y 100 counts for the right edge alone, so the two counts add up to
  // the number of cells.
  for (const shared_cell_t& cell : cells) at_right_edge += cell.x == MAP_MAX_X ? 1 : 0;
  const std::size_t at_top_edge = cells.size() - at_right_edge;
  std::string note = "cells shared by the map's encoding: ";
  if (at_right_edge > 0) {
    note += std::to_string(at_right_edge) + " painted at x 200 are held at x 0 one row up";
  }
  if (at_top_edge > 0) {
    if (at_right_edge > 0) note += ", ";
    note += std::to_string(at_top_edge) + " painted at y 10 at y 0 one time cell later";
  }
  return note + "; the search reads them there";
}

std::string audit_summary(const plot_scene_t& scene) {
  if (scene.path.empty()) return {};
  const path_audit_t& audit = scene.audit;
  // Unknown steps count as failing too: 2 colliding and 1 unknown of 40 steps read as "path
  // collides at 3 of 40 steps".
  const uint32_t failing = audit.colliding_steps + audit.unknown_steps;
  if (failing == 0) return "path collision-free (full swept-path test)";
  return "path collides at " + std::to_string(failing) + " of " +
         std::to_string(audit.steps.size()) + " steps (full swept-path test)";
}

std::string step_verdict(const step_audit_t& step) {
  if (step.move < 0) return "collides: no move of the tables leads to the next node";
  const std::string points = std::to_string(step.points) + " swept points";
  if (step.hits.empty()) return "free: all " + points + " inside the map, on free cells";
  // front needs a non-empty list, which the return above ensures.
  const audit_cell_t& first = step.hits.front();
  std::string text = "collides: " + std::to_string(step.hits.size()) + " of " + points +
                     " off the map or on occupied cells, the first " +
                     (step.first_hit_off_map ? "off the map" : "on an occupied cell") +
                     " at cell x " + std::to_string(first.x) + ", y " + std::to_string(first.y) +
                     ", t " + std::to_string(first.t);
  // The index counts from 0 and the text from 1, so index 0 reads as "obstacle 1 of the list"; a
  // negative index names no obstacle.
  if (step.obstacle >= 0) {
    text += ", on the disc of obstacle " + std::to_string(step.obstacle + 1) + " of the list";
  }
  return text;
}
