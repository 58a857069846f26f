// SPDX-License-Identifier: Apache-2.0
// What an imported folder's import.json tells the pictures: the frame that maps the source's
// metres and seconds onto collision cells, and the vehicles as rectangles at their time layers.
#pragma once

#include <array>
#include <string>
#include <vector>

// The affine frame of the import (cells per metre and second along its axes).
struct import_frame_t {
  std::array<double, 2> origin{};
  double heading = 0;
  std::array<double, 2> cell_m{1, 1};  // metres per collision cell along x and y
  double time_origin_s = 0;
  double cell_s = 1;  // seconds per collision time cell
};

// One state of a vehicle: its rectangle's corners in collision cells at time layer t.
struct vehicle_state_t {
  int t = 0;
  std::array<std::array<double, 2>, 4> corners{};
};

struct import_vehicle_t {
  std::string id;
  bool is_static = false;
  std::vector<vehicle_state_t> states;
};

struct import_scene_t {
  import_frame_t frame;
  std::string source;  // "commonroad NAME.xml" or "sumo NAME.xml"
  std::vector<import_vehicle_t> vehicles;
};

/// Reads the text of import.json; false with a message in error when it is no JSON object of
/// that form (a frame with positive cell sizes, vehicles with four-corner states at t 0..240).
bool parse_import_json(const std::string& text, import_scene_t& scene, std::string& error);
