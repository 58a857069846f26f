// SPDX-License-Identifier: Apache-2.0
// The obstacle disc: its outline, built once, and the painting of discs into the bitmap.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace stplan::core {

// Radius of every obstacle disc, in printed units (bit pattern 0x3fa69e60).
inline constexpr float OBSTACLE_RADIUS = 1.3017082f;

// Largest radius, in printed units, that draw_circle accepts (keeps every offset within 32 bits).
inline constexpr float MAX_DISC_RADIUS = 100000.0f;

/// Builds one octant of the obstacle disc outline for a radius in printed units into pts, as
/// (x, y) pairs, and returns its capacity in entries. A radius that is not positive, or one
/// beyond MAX_DISC_RADIUS, gives 0 entries; a failed allocation writes
/// "Memory allocation failure" to err (when given) and returns -1 with pts left empty.
int32_t draw_circle(float radius, std::vector<int32_t>& pts, FILE* err = stderr);

/// Paints the disc of one obstacle centred at (x, y) in time layer t, using the first size
/// entries of the outline; cells outside the map are skipped.
void write_obstacle(uint64_t* map, int32_t x, int32_t y, int32_t t, const int32_t* circle_pts,
                    int32_t size);

/// The same painting cell by cell, through the probe test's direct-write and clipping branches;
/// the reference that write_obstacle is checked against.
void write_obstacle_reference(uint64_t* map, int32_t x, int32_t y, int32_t t,
                              const int32_t* circle_pts, int32_t size);

/// Paints every obstacle (x, y, t triples; an incomplete last triple is not one) with
/// write_obstacle, in list order.
void paint_obstacles(uint64_t* map, const std::vector<int32_t>& obstacles,
                     const int32_t* circle_pts, int32_t size);

}  // namespace stplan::core
