// SPDX-License-Identifier: Apache-2.0
#include "primitives.h"

#include <cmath>
#include <cstdlib>

#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

// lround takes halves away from zero whatever the rounding mode, so 2.5 gives 3 and -2.5 gives -3.
int32_t round_to_cell(double value) {
  return static_cast<int32_t>(std::lround(value));
}

// A path is a flat list with three numbers per point; format_primitives relies on this order and
// on the size being a multiple of three.
void append_point(point_list_t& path, int32_t x, int32_t y, int32_t t) {
  path.push_back(x);
  path.push_back(y);
  path.push_back(t);
}

}  // namespace

space_time_connection_t start_arriving_move(const space_time_node_t& start) {
  return arriving_move_of_start(start);
}

// Tests run in order and the first failure is returned. The shortest duration is checked before
// the longest because it forms the lower bound in the latter's test and message.
std::string vehicle_model_error(const vehicle_model_t& model) {
  for (int v = 0; v < NUM_OF_V; ++v) {
    if (model.speeds[v] > MAX_MODEL_SPEED) {
      return "class " + std::to_string(v) + " speed " + std::to_string(model.speeds[v]) +
             " exceeds " + std::to_string(MAX_MODEL_SPEED);
    }
  }
  if (model.min_dt < 1 || model.min_dt > MAX_MODEL_DT) {
    return "the shortest move must take 1.." + std::to_string(MAX_MODEL_DT) + " time steps";
  }
  if (model.max_dt < model.min_dt || model.max_dt > MAX_MODEL_DT) {
    return "the longest move must take " + std::to_string(model.min_dt) + ".." +
           std::to_string(MAX_MODEL_DT) + " time steps";
  }
  if (model.max_lane_change < 0 || model.max_lane_change > NUM_OF_Y - 1) {
    return "the lane change must lie in 0.." + std::to_string(NUM_OF_Y - 1);
  }
  if (model.max_class_change < 0 || model.max_class_change > NUM_OF_V - 1) {
    return "the class change must lie in 0.." + std::to_string(NUM_OF_V - 1);
  }
  if (model.half_length < 0 || model.half_length > CELLS_PER_X_STEP) {
    return "the half length must lie in 0.." + std::to_string(CELLS_PER_X_STEP) + " cells";
  }
  // An even count cannot be kept: 4 would give two pairs plus the centre, five points per time
  // cell, more than sweep_move reserves.
  if (model.footprint < 1 || model.footprint > MAX_FOOTPRINT || model.footprint % 2 == 0) {
    return "the footprint must be an odd number of points 1.." + std::to_string(MAX_FOOTPRINT);
  }
  if (model.max_moves < 1 || model.max_moves >= MOVE_TABLE_CAPACITY) {
    return "a class may keep 1.." + std::to_string(MOVE_TABLE_CAPACITY - 1) + " moves";
  }
  return {};
}

// Speeds are unsigned, so for a positive dt the division rounds down after half a step is added:
// speeds 2 and 4 over two steps cover 12 units, (12 + 4) / 8 = 2 steps.
int32_t move_x_steps(uint16_t s_i, uint16_t s_f, int32_t dt) {
  // Distance in printed units: dt steps of 2 time units at the mean speed, dt (s_i + s_f); a
  // lattice x step is 8 units.
  const int32_t units = dt * (int32_t{s_i} + int32_t{s_f});
  const int32_t per_step = PRINTED_X_PER_STEP;
  return (units + per_step / 2) / per_step;
}

point_list_t sweep_move(uint16_t s_i, uint16_t s_f, space_time_connection_t move,
                        int32_t half_length, int32_t footprint) {
  const int32_t cells = CELLS_PER_T_STEP * move.dt;  // samples 0..cells, one per time cell
  const double length = double{CELLS_PER_X_STEP} * move.dx;
  const double width = double{CELLS_PER_Y_STEP} * move.dy;
  const double from = s_i;
  const double to = s_f;
  const double speed_sum = from + to;

  const int32_t pairs = footprint / 2;
  point_list_t path;
  // One point for the start and footprint points for each later time cell: a one-step move with
  // footprint 3 has 1 + 3 * 8 = 25 points, or 75 numbers.
  path.reserve(3 * (1 + static_cast<std::size_t>(footprint) * static_cast<std::size_t>(cells)));
  append_point(path, 0, 0, 0);
  for (int32_t k = 1; k <= cells; ++k) {
    const double u = static_cast<double>(k) / cells;
    // Longitudinal: constant acceleration from s_i to s_f, scaled so it ends at the lattice step.
    double x = length * u;
    double heading_x = length;
    // With both speeds zero the formula would divide by zero, so the even progress set above
    // stands.
    if (speed_sum > 0) {
      // At u = 1 the fraction is (from + to) / speed_sum = 1, so the profile ends on the full
      // length. From speed 2 to 4, half the time covers (2 + 0.5) / 6, about 0.42 of it.
      x = length * (2.0 * from * u + (to - from) * u * u) / speed_sum;
      // The derivative of x by u; heading_y is the derivative of y by the same u, so the two
      // together give the direction of travel.
      heading_x = length * (2.0 * from + 2.0 * (to - from) * u) / speed_sum;
    }
    // Lateral: smoothstep, 3u^2 - 2u^3, level at both ends.
    const double y = width * (3.0 * u * u - 2.0 * u * u * u);
    const double heading_y = width * 6.0 * u * (1.0 - u);

    int32_t cx = round_to_cell(x);
    int32_t cy = round_to_cell(y);
    // The last sample is taken from the integers, so floating-point error cannot shift the end off
    // the lattice point where the next move begins.
    if (k == cells) {
      cx = CELLS_PER_X_STEP * move.dx;
      cy = CELLS_PER_Y_STEP * move.dy;
    }
    // Both derivatives vanish for a move that stays in place, and at the end of one that brakes to
    // speed 0. The heading then falls back to straight along x instead of dividing by zero.
    double norm = std::sqrt(heading_x * heading_x + heading_y * heading_y);
    double ux = 1.0, uy = 0.0;
    if (norm > 0) {
      ux = heading_x / norm;
      uy = heading_y / norm;
    }
    // Pair p lies (pairs - p) / pairs of the half length away: the rear and front first.
    for (int32_t p = 0; p < pairs; ++p) {
      // With half length 20 and footprint 5 the two pairs lie at 20 and 10 cells. Footprint 1 has
      // no pairs and never reaches this division.
      const double distance = static_cast<double>(half_length) * (pairs - p) / pairs;
      const int32_t fx = round_to_cell(distance * ux);
      const int32_t fy = round_to_cell(distance * uy);
      append_point(path, cx - fx, cy - fy, k);  // behind
      append_point(path, cx + fx, cy + fy, k);  // ahead
    }
    append_point(path, cx, cy, k);  // centre
  }
  return path;
}

std::vector<primitive_t> build_primitives(const vehicle_model_t& model) {
  std::vector<primitive_t> primitives;
  for (int32_t v_i = 0; v_i < NUM_OF_V; ++v_i) {
    int32_t kept = 0;
    // The range may run past the class table at either end: class 0 with a change of 1 tries -1, 0
    // and 1, and the test below skips -1.
    for (int32_t v_f = v_i - model.max_class_change; v_f <= v_i + model.max_class_change; ++v_f) {
      if (v_f < 0 || v_f >= NUM_OF_V) continue;
      for (int32_t dt = model.min_dt; dt <= model.max_dt; ++dt) {
        const int32_t dx = move_x_steps(model.speeds[v_i], model.speeds[v_f], dt);
        // Filtered before counting, so a move that does not fit uses up none of the class's
        // max_moves.
        if (dx > NUM_OF_X - 1 || dt > NUM_OF_T - 1) continue;
        for (int32_t step = 0; step <= 2 * model.max_lane_change; ++step) {
          // Leaves only the lane-change loop, but kept stays at the limit, so later durations and
          // end classes of this start class add nothing either.
          if (kept == model.max_moves) break;
          ++kept;
          // Steps 0, 1, 2, 3, 4 give 0, 1, -1, 2, -2, so a class cut short keeps the smaller lane
          // changes of its last duration.
          const int32_t dy = step % 2 == 0 ? -step / 2 : (step + 1) / 2;
          primitive_t p{v_i,
                        {static_cast<int8_t>(dt), static_cast<int8_t>(dx), static_cast<int8_t>(dy),
                         static_cast<int8_t>(v_f)},
                        {}};
          p.path = sweep_move(model.speeds[v_i], model.speeds[v_f], p.move, model.half_length,
                              model.footprint);
          primitives.push_back(std::move(p));
        }
      }
    }
  }
  return primitives;
}

// Both texts follow the list's order, so the n-th line of the moves belongs to the n-th block of
// the paths. Each block opens with its number of points.
void format_primitives(const std::vector<primitive_t>& primitives, std::string& moves_text,
                       std::string& paths_text) {
  moves_text.clear();
  paths_text.clear();
  for (const primitive_t& p : primitives) {
    moves_text += std::to_string(p.move.dt) + ";" + std::to_string(p.move.dx) + ";" +
                  std::to_string(p.move.dy) + ";" + std::to_string(p.v_i) + ";" +
                  std::to_string(p.move.v_f) + "\n";
    paths_text += std::to_string(p.path.size() / 3) + "\n";
    for (std::size_t i = 0; i + 2 < p.path.size(); i += 3) {
      paths_text += std::to_string(p.path[i]) + ";" + std::to_string(p.path[i + 1]) + ";" +
                    std::to_string(p.path[i + 2]) + "\n";
    }
  }
}

std::string format_velocities(const vehicle_model_t& model) {
  std::string text;
  for (uint16_t speed : model.speeds) text += std::to_string(speed) + "\n";
  return text;
}
