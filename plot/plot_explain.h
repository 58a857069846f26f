// SPDX-License-Identifier: Apache-2.0
// Explanations of a scene in words, for the picture's title and the viewer's header: why the
// plan failed as far as the search's tables show it, and which occupied cells the map's
// encoding shares between a row's end and the next row's start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plot_scene.h"
#include "plot_units.h"
#include "stplan/internal.h"

/// Counts what the search's tables of scene hold.
stplan::internal::search_outcome_t search_outcome(const plot_scene_t& scene);

/// Why the planner prints "Failure!" on scene, in one sentence without a final full stop; empty
/// when the goal state was reached. Printed units throughout.
std::string failure_reason(const plot_scene_t& scene);

/// failure_reason for a picture in units: in other units than printed ones, it says that its
/// numbers are printed units.
std::string failure_reason(const plot_scene_t& scene, const plot_units_t& units);

// Cells of the map that a disc paints at x 2000 or y 100: the encoding stores them as the cell
// at x 0 of the next row, or at y 0 of the next time layer, and that is where they are read.
struct shared_cell_t {
  int32_t x, y, t;                 // where the disc paints it
  int32_t read_x, read_y, read_t;  // where the bitmap holds it (canonical coordinates)
};

/// The shared cells that the obstacles of scene paint, in obstacle order, each cell once.
/// Memory running out throws std::bad_alloc, as the containers here do.
std::vector<shared_cell_t> shared_cells(const std::vector<int32_t>& obstacles);

/// A note on the shared cells for a reader of the picture; empty when there are none.
std::string shared_cells_note(const std::vector<shared_cell_t>& cells);

/// The audit of the whole path in words ("path collision-free (full swept-path test)" or "path
/// collides at N of M steps (full swept-path test)"); empty without a path.
std::string audit_summary(const plot_scene_t& scene);

/// The audit's verdict on one step, in words.
std::string step_verdict(const stplan::internal::step_audit_t& step);
