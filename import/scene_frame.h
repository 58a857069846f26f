// SPDX-License-Identifier: Apache-2.0
// The affine frame that puts a traffic scene on the map: a source point (X, Y) at time tau
// seconds lands at collision cell x = ((X - X0) cos h + (Y - Y0) sin h) / MX,
// y = (-(X - X0) sin h + (Y - Y0) cos h) / MY, t = (tau - T0) / S.
#pragma once

#include <optional>
#include <string>

#include "traffic_scene.h"

struct scene_frame_t {
  double x0 = 0, y0 = 0, heading = 0;  // origin (metres) and axis (radians) in the source
  double cell_x_m = 0.1, cell_y_m = 0.175;
  double time_origin_s = 0, cell_s = 0.05;
};

struct cell_point_t {
  double x = 0, y = 0;
};

/// A source point in collision cells.
cell_point_t to_cells(const scene_frame_t& frame, double x, double y);
/// A source displacement (metres) in collision cells.
cell_point_t vector_to_cells(const scene_frame_t& frame, double dx, double dy);
/// A point in collision cells back in the source frame (metres).
cell_point_t from_cells(const scene_frame_t& frame, double x, double y);
/// A source time in collision time cells, and back.
double time_to_cells(const scene_frame_t& frame, double seconds);
double time_from_cells(const scene_frame_t& frame, double t);

// What the user chose of the frame; what is not chosen follows from the scene.
struct frame_request_t {
  std::optional<double> cell_x_m, cell_y_m, cell_s;
  bool allow_curved = false;
};

// The frame with what it implies: the lane width, the ego's start lane on the lattice and the
// largest straying of a lane from a straight axis inside the window.
struct frame_choice_t {
  scene_frame_t frame;
  double lane_width_m = 3.5;
  int start_y = 1;           // lattice y of the ego's start
  double curve_m = 0;        // largest straying, metres
  std::string curve_lane;    // the lane that strays most
};

// Defaults: 0.1 m a cell along the road; a lane is one lattice y step; the cell time makes the
// ego's start speed the speed of the start's class 1 (2 printed units a printed time unit).
inline constexpr double DEFAULT_CELL_X_M = 0.1;
inline constexpr double DEFAULT_LANE_WIDTH_M = 3.2;  // SUMO's, when the lanes do not say
inline constexpr double START_CLASS_SPEED = 2;
inline constexpr int START_CLASS = 1;  // class 0 is kept for slower traffic

/// Chooses the frame from the ego's lane (its axis along x, the lanes across y, the ego at the
/// lattice start x 1, t 2). Empty on success, otherwise the one line of the refusal.
std::string choose_frame(const traffic_scene_t& scene, const frame_request_t& request,
                         frame_choice_t& choice);

/// Printed speed units (x 10 cells per 4 time cells) of one metre per second in the frame.
double printed_per_mps(const scene_frame_t& frame);
