// SPDX-License-Identifier: Apache-2.0
// Motion primitives from a simple vehicle model: one move per (start class, end class, duration,
// lane change), each with the collision-cell points that the vehicle sweeps while it performs it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "stplan/internal.h"

// The vehicle model behind the primitives. Speeds are in printed units per printed time unit,
// the units of velocities.txt and of the path report.
struct vehicle_model_t {
  std::array<uint16_t, stplan::internal::NUM_OF_V> speeds{2, 4, 6, 8, 10};
  int32_t min_dt = 1;            // shortest move, in lattice time steps
  int32_t max_dt = 3;            // longest move, in lattice time steps
  int32_t max_lane_change = 1;   // largest |dy|, in lattice y steps
  int32_t max_class_change = 1;  // largest |v_f - v_i|
  int32_t half_length = 20;      // collision cells from the vehicle's centre to its front and rear
  int32_t footprint = 3;         // swept points per time cell: the centre and pairs around it
  int32_t max_moves = stplan::internal::MOVE_TABLE_CAPACITY - 1;  // most moves kept in one class
};

// Largest class speed the model accepts, the longest move (the lattice's time extent) and the
// most points per time cell.
inline constexpr uint16_t MAX_MODEL_SPEED = 60;
inline constexpr int32_t MAX_MODEL_DT = stplan::internal::NUM_OF_T - 1;
inline constexpr int32_t MAX_FOOTPRINT = 31;

// One primitive: its start class, the move record and its swept points (x, y, t triples).
struct primitive_t {
  int32_t v_i;
  stplan::internal::space_time_connection_t move;
  stplan::internal::point_list_t path;
};

/// The move that leads from the search's virtual predecessor into start (2;1;0;V;V for a start
/// of class V, 2;1;0;0;0 for the default start): the start's class must hold it.
stplan::internal::space_time_connection_t start_arriving_move(
    const stplan::internal::space_time_node_t& start = stplan::internal::START_STATE);

/// Empty when the model is usable, otherwise a sentence saying which field is wrong.
std::string vehicle_model_error(const vehicle_model_t& model);

/// Lattice x steps covered by a move of dt steps from class speed s_i to s_f (printed units per
/// printed time unit): the average speed's distance rounded to whole steps, halves upward.
int32_t move_x_steps(uint16_t s_i, uint16_t s_f, int32_t dt);

/// Swept points of one move: the centre at every collision time cell along a constant-
/// acceleration longitudinal profile (scaled to end exactly on the lattice) and a smoothstep
/// lateral profile, at every cell after the first preceded by (footprint - 1) / 2 pairs of points
/// behind and ahead of it along the heading (rear first), evenly spaced up to the half length,
/// the farthest pair (the vehicle's rear and front) first. footprint is odd; the list starts at
/// (0, 0, 0) and ends at (80 dx, 20 dy, 8 dt), in time order, 1 + footprint * 8 dt points.
stplan::internal::point_list_t sweep_move(uint16_t s_i, uint16_t s_f,
                                          stplan::internal::space_time_connection_t move,
                                          int32_t half_length, int32_t footprint = 3);

/// Every primitive of a (valid) model, grouped by start class 0..4 and, within a class, by end
/// class, duration and lane change (0, +1, -1, +2, -2, ...). Moves that cannot fit the lattice
/// are left out, and so are those of a class past its first max_moves.
std::vector<primitive_t> build_primitives(const vehicle_model_t& model);

/// The texts of moves.txt and collision_paths.txt, written in one pass over the same list.
void format_primitives(const std::vector<primitive_t>& primitives, std::string& moves_text,
                       std::string& paths_text);

/// The text of velocities.txt: one class speed per line.
std::string format_velocities(const vehicle_model_t& model);
