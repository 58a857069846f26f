// SPDX-License-Identifier: Apache-2.0
// An obstacle's footprint at each time layer, and the discs that cover it: every point of the
// footprint inside the map lies within the disc radius of a disc centre (integer cells) of the
// layer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scene_frame.h"
#include "traffic_scene.h"

// The obstacle discs' radius in collision cells, and the part of it that covers a footprint:
// rounding a centre to whole cells moves it by up to half a diagonal (0.7071...), and a little
// more is kept for the rounding of the arithmetic.
inline constexpr double DISC_RADIUS_CELLS = 13.017082;
inline constexpr double COVER_RADIUS_CELLS = DISC_RADIUS_CELLS - 0.7072 - 0.01;

// A footprint: a rectangle in the source (metres), every pose of a state grown into it.
struct footprint_t {
  double cx = 0, cy = 0;                 // centre
  double axis = 0;                       // heading of its length
  double half_length = 0, half_width = 0;
};

/// The footprint of vehicle at source time seconds (interpolated between two states, held over
/// a state's time interval, held at every time for a static vehicle); false when the vehicle is
/// not on the road then. A state's position region and heading interval grow the rectangle so
/// that it holds the vehicle in every pose the state allows.
bool footprint_at(const traffic_vehicle_t& vehicle, double seconds, footprint_t& footprint);

/// The footprint's corners in collision cells, in order around it.
std::array<cell_point_t, 4> corners_in_cells(const scene_frame_t& frame, const footprint_t& footprint);

/// True when the footprint (in cells) meets the map x 0..2000, y 0..100.
bool meets_map(const std::array<cell_point_t, 4>& corners);

/// Appends x, y triples of disc centres at layer t that cover every point of the parallelogram
/// (the footprint in cells) inside the map; centres lie on the map.
void cover_footprint(const std::array<cell_point_t, 4>& corners, int32_t t,
                     std::vector<std::array<int32_t, 3>>& discs);
