// SPDX-License-Identifier: Apache-2.0
// The occupancy that the pictures draw, layer by layer as runs of cells in canonical coordinates:
// the probe test's painted bitmap as the search reads it, or the solid discs that the full test
// and the audit hold the obstacles to, and where the two differ.
#pragma once

#include <cstdint>
#include <vector>

#include "stplan/internal.h"

// One run of occupied cells of a time layer: cells x .. x + length - 1 of row y.
struct occupied_run_t {
  uint16_t y;
  uint16_t x;
  uint16_t length;
  friend bool operator==(const occupied_run_t&, const occupied_run_t&) = default;
};

// Each time layer 0..240's runs, rows ascending, x ascending within a row.
using layer_runs_t = std::vector<std::vector<occupied_run_t>>;

/// The occupied cells of time layer t (0..240) of the painted bitmap, in canonical coordinates
/// (x 0..1999, y 0..99: a cell painted at x 2000 or y 100 is where the encoding holds it), as
/// runs along x, rows ascending.
std::vector<occupied_run_t> occupied_layer_runs(const uint64_t* map, int32_t t);

/// occupied_layer_runs of every layer.
layer_runs_t painted_layers(const uint64_t* map);

/// The solid discs of obstacles (x, y, t triples) widened by margin cells, as the full test and
/// the audit hold them (occupancy/solid_map), as runs; false when memory runs out.
bool solid_disc_layers(const std::vector<int32_t>& obstacles, double margin, layer_runs_t& layers);

/// The cells of a that b leaves empty, layer by layer; cells at x 2000 or y 100 are left out (the
/// painted map holds them elsewhere).
layer_runs_t cells_missing(const layer_runs_t& a, const layer_runs_t& b);

/// The number of cells of one layer's runs.
uint64_t cells_of(const std::vector<occupied_run_t>& runs);
