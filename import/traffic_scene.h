// SPDX-License-Identifier: Apache-2.0
// A traffic scene as read from a recording or a simulation, in the source's own frame (metres,
// seconds, radians counter-clockwise from the source's x axis), before it is put on the map.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// A closed interval; an exact value has lo == hi.
struct interval_t {
  double lo = 0, hi = 0;
  double mid() const { return 0.5 * (lo + hi); }
};

// One state of an obstacle: every pose it allows. The centre lies anywhere within
// position_radius of (x, y), the heading anywhere in heading, at any time in time_s.
struct pose_state_t {
  interval_t time_s;
  double x = 0, y = 0;
  double position_radius = 0;  // 0 for a point; the enclosing radius of a region
  interval_t heading;
  std::optional<interval_t> speed_mps;
  // An occupancy of a set-based prediction: this rectangle (length along the heading, width),
  // centred on (x, y), is what the vehicle occupies, in place of its own rectangle.
  std::optional<std::array<double, 2>> occupied;
};

// A vehicle: a rectangle of length (along its heading) and width, whose centre sits offset
// (along, across) from the pose's point and whose axis is turned by turn from the pose's heading.
struct traffic_vehicle_t {
  std::string id;
  bool is_static = false;  // held at its one pose at every time
  double length_m = 0, width_m = 0;
  double offset_along = 0, offset_across = 0, turn = 0;
  std::vector<pose_state_t> states;  // in time order
};

// A lane's centre line and width, with its neighbours in the same driving direction.
struct traffic_lane_t {
  std::string id;
  std::vector<double> centre;  // x, y pairs
  std::vector<double> width;   // one per centre point
  std::string right;           // the adjacent lane on the right, same direction; empty: none
  std::string successor;       // the first lane that continues it; empty: none
};

// Where the ego should be: a region's centre (with a lane instead when only a lane is given).
struct traffic_goal_t {
  std::optional<double> x, y;
  std::string lane;  // a goal lane's id, when the goal is a lane
  std::optional<interval_t> time_s;
  std::optional<interval_t> speed_mps;
};

struct traffic_scene_t {
  std::string format;   // "commonroad" or "sumo"
  std::string file;     // the source file's name
  std::string version;  // the format's version, when it says one
  double time_step_s = 0;  // the source's time step; 0: none
  std::string kept_text;   // the source's text, kept in the folder (CommonRoad)
  std::string ego_id;
  double ego_x = 0, ego_y = 0, ego_heading = 0, ego_time_s = 0, ego_speed = 0;
  double ego_length = 4.5, ego_width = 1.8;
  std::string ego_lane;           // the lane the ego starts in, when known
  int ego_lanes_right = -1;       // lanes to the ego's right, when known without the lanes
  double lane_width_guess = 0;    // a lane width known without the lanes; 0: none
  std::vector<double> ego_track;  // the ego's recorded x, y, time triples (SUMO)
  std::vector<traffic_vehicle_t> vehicles;
  std::vector<traffic_lane_t> lanes;
  traffic_goal_t goal;
  // Positions by lane of the vehicles seen in it (x, y pairs), when there are no lane lines.
  std::vector<std::pair<std::string, std::vector<double>>> lane_points;
};
