// SPDX-License-Identifier: Apache-2.0
// Obstacle scenarios: vehicles driving along lanes, pedestrians crossing the road and random
// discs, turned into obstacle discs at collision cells. Positions, times and speeds are given in
// printed units (x 0..200, y 0..10, t 0..60; speeds in units per time unit), as the path report
// prints them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A vehicle in lane `lane` (lattice y 0..5) at x `x` at time 0, driving at constant `speed`
// (negative: towards smaller x).
struct lane_vehicle_t {
  int32_t lane;
  double x;
  double speed;
};

// A pedestrian crossing at x `x`, stepping onto the road at time `t`; a positive speed walks from
// y 0 to y 10, a negative one from y 10 to y 0.
struct pedestrian_t {
  double x;
  double t;
  double speed;
};

struct scenario_t {
  std::vector<lane_vehicle_t> vehicles;
  std::vector<pedestrian_t> pedestrians;
  int32_t random_discs = 0;  // discs anywhere in the map
  uint64_t seed = 1;         // seed of the random discs
  int32_t every = 1;         // time cells between two discs of a vehicle or a pedestrian
};

using obstacle_t = std::array<int32_t, 3>;  // x, y, t in collision cells

// Most obstacles a scenario may hold; each disc costs the planner about 533 painted cells.
inline constexpr int32_t MAX_SCENARIO_OBSTACLES = 20000;

/// The scenario of the bundled data folder: two vehicles in the lanes and a pedestrian crossing.
scenario_t default_scenario();

/// Empty when every entry of the scenario is usable, otherwise a sentence naming the first that
/// is not.
std::string scenario_error(const scenario_t& scenario);

/// Adds the entries of a scenario file's text to scenario. Lines are "vehicle LANE X SPEED",
/// "pedestrian X T SPEED", "random COUNT", "seed N" or "every N"; '#' starts a comment. On a
/// bad line returns false with error set to "<name>:<line>: <reason>".
bool parse_scenario_text(std::string_view text, const std::string& name, scenario_t& scenario,
                         std::string& error);

/// Parses one decimal number (an optional sign, digits, an optional fraction); false when the
/// whole text is not one.
bool parse_decimal(std::string_view text, double& value);

/// Parses one unsigned decimal integer no larger than max_value.
bool parse_unsigned(std::string_view text, uint64_t max_value, uint64_t& value);

/// The obstacle discs of a scenario, in the order vehicles, pedestrians, random discs; each
/// vehicle and pedestrian contributes a disc at every `every`-th time cell while its centre
/// lies inside the map. Deterministic for a given seed.
std::vector<obstacle_t> build_obstacles(const scenario_t& scenario);

/// The text of obstacles.txt: the header N:count and one x;y;t line per disc.
std::string format_obstacles(const std::vector<obstacle_t>& obstacles);
