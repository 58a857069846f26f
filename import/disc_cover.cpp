// SPDX-License-Identifier: Apache-2.0
#include "disc_cover.h"

#include <algorithm>
#include <cmath>

#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

// The shortest turn from a to b.
double turn_between(double a, double b) {
  return std::remainder(b - a, 2 * M_PI);
}

// A pose with the rectangle it carries: the vehicle's own, or a state's occupancy.
struct pose_t {
  double x = 0, y = 0, heading = 0, heading_spread = 0, radius = 0;
  double half_length = 0, half_width = 0, offset_along = 0, offset_across = 0, turn = 0;
};

pose_t pose_of(const traffic_vehicle_t& vehicle, const pose_state_t& state) {
  pose_t pose{state.x, state.y, state.heading.mid(), 0.5 * (state.heading.hi - state.heading.lo),
              state.position_radius};
  if (state.occupied) {
    pose.half_length = 0.5 * (*state.occupied)[0];
    pose.half_width = 0.5 * (*state.occupied)[1];
  } else {
    pose.half_length = 0.5 * vehicle.length_m, pose.half_width = 0.5 * vehicle.width_m;
    pose.offset_along = vehicle.offset_along, pose.offset_across = vehicle.offset_across;
    pose.turn = vehicle.turn;
  }
  return pose;
}

pose_t between(const pose_t& a, const pose_t& b, double u) {
  const auto mix = [u](double p, double q) { return p + u * (q - p); };
  return {mix(a.x, b.x), mix(a.y, b.y), a.heading + u * turn_between(a.heading, b.heading),
          mix(a.heading_spread, b.heading_spread), mix(a.radius, b.radius),
          mix(a.half_length, b.half_length), mix(a.half_width, b.half_width),
          mix(a.offset_along, b.offset_along), mix(a.offset_across, b.offset_across),
          a.turn + u * turn_between(a.turn, b.turn)};
}

double norm(cell_point_t v) {
  return std::hypot(v.x, v.y);
}

// Sub-parallelograms in each direction: the fewest in all whose corners lie within the cover
// radius of their centre.
void split_counts(cell_point_t a, cell_point_t b, int& na, int& nb) {
  long best = -1;
  for (int i = 1; i <= 4096; ++i) {
    const cell_point_t sa{a.x / i, a.y / i};
    // The fewest j for this i; none when even a thin slice is too long.
    const double along = std::max(norm(sa), 0.0);
    if (along > COVER_RADIUS_CELLS) continue;
    const double fewest = norm(b) / std::sqrt(std::max(1e-12, COVER_RADIUS_CELLS * COVER_RADIUS_CELLS - along * along));
    int j = std::max(1, static_cast<int>(std::min(fewest, 1e6)));
    for (;; ++j) {
      const cell_point_t sb{b.x / j, b.y / j};
      const double r = std::max(norm({sa.x + sb.x, sa.y + sb.y}), norm({sa.x - sb.x, sa.y - sb.y}));
      if (r <= COVER_RADIUS_CELLS) break;
    }
    if (best < 0 || static_cast<long>(i) * j < best) best = static_cast<long>(i) * j, na = i, nb = j;
    if (static_cast<long>(i) > best) break;
  }
}

}  // namespace

bool footprint_at(const traffic_vehicle_t& vehicle, double seconds, footprint_t& footprint) {
  const std::vector<pose_state_t>& states = vehicle.states;
  if (states.empty()) return false;
  constexpr double slack = 1e-9;
  pose_t pose;
  if (vehicle.is_static) {
    pose = pose_of(vehicle, states.front());
  } else {
    if (seconds < states.front().time_s.lo - slack || seconds > states.back().time_s.hi + slack) {
      return false;
    }
    // States are in time order: the first that has not ended by then.
    const auto next = std::partition_point(states.begin(), states.end(), [&](const pose_state_t& s) {
      return s.time_s.hi + slack < seconds;
    });
    if (next->time_s.lo - slack <= seconds) {
      pose = pose_of(vehicle, *next);
    } else {
      const pose_state_t& before = *(next - 1);
      const double u = (seconds - before.time_s.hi) / (next->time_s.lo - before.time_s.hi);
      pose = between(pose_of(vehicle, before), pose_of(vehicle, *next), u);
    }
  }
  const double c = std::cos(pose.heading), s = std::sin(pose.heading);
  // Turning by up to the spread about the pose's point moves a point at distance d by at most
  // 2 d sin(spread / 2); the region moves it by its radius.
  const double reach = std::hypot(pose.offset_along, pose.offset_across) +
                       std::hypot(pose.half_length, pose.half_width);
  const double spread = std::min(pose.heading_spread, M_PI);
  const double grow = pose.radius + 2 * reach * std::sin(0.5 * spread);
  footprint.cx = pose.x + pose.offset_along * c - pose.offset_across * s;
  footprint.cy = pose.y + pose.offset_along * s + pose.offset_across * c;
  footprint.axis = pose.heading + pose.turn;
  footprint.half_length = pose.half_length + grow;
  footprint.half_width = pose.half_width + grow;
  return true;
}

std::array<cell_point_t, 4> corners_in_cells(const scene_frame_t& frame, const footprint_t& f) {
  const double ux = std::cos(f.axis), uy = std::sin(f.axis);
  std::array<cell_point_t, 4> corners;
  const double signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  for (int k = 0; k < 4; ++k) {
    const double along = signs[k][0] * f.half_length, across = signs[k][1] * f.half_width;
    corners[k] = to_cells(frame, f.cx + along * ux - across * uy, f.cy + along * uy + across * ux);
  }
  return corners;
}

bool meets_map(const std::array<cell_point_t, 4>& corners) {
  // The parallelogram meets the box unless an axis of either separates them.
  double lo_x = INFINITY, hi_x = -INFINITY, lo_y = INFINITY, hi_y = -INFINITY;
  for (const cell_point_t& p : corners) {
    lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
    lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
  }
  if (hi_x < 0 || lo_x > MAP_MAX_X || hi_y < 0 || lo_y > MAP_MAX_Y) return false;
  for (int k = 0; k < 2; ++k) {
    const cell_point_t edge{corners[k + 1].x - corners[k].x, corners[k + 1].y - corners[k].y};
    const cell_point_t normal{-edge.y, edge.x};
    const double box[4][2] = {{0, 0}, {MAP_MAX_X, 0}, {0, MAP_MAX_Y}, {MAP_MAX_X, MAP_MAX_Y}};
    double lo_p = INFINITY, hi_p = -INFINITY, lo_b = INFINITY, hi_b = -INFINITY;
    for (const cell_point_t& p : corners) {
      const double d = p.x * normal.x + p.y * normal.y;
      lo_p = std::min(lo_p, d), hi_p = std::max(hi_p, d);
    }
    for (const auto& q : box) {
      const double d = q[0] * normal.x + q[1] * normal.y;
      lo_b = std::min(lo_b, d), hi_b = std::max(hi_b, d);
    }
    if (hi_p < lo_b || hi_b < lo_p) return false;
  }
  return true;
}

void cover_footprint(const std::array<cell_point_t, 4>& corners, int32_t t,
                     std::vector<std::array<int32_t, 3>>& discs) {
  // Corner 0 is (+a, +b) from the centre, corner 1 (-a, +b), corner 2 (-a, -b).
  const cell_point_t centre{0.5 * (corners[0].x + corners[2].x), 0.5 * (corners[0].y + corners[2].y)};
  const cell_point_t a{0.5 * (corners[0].x - corners[1].x), 0.5 * (corners[0].y - corners[1].y)};
  const cell_point_t b{0.5 * (corners[1].x - corners[2].x), 0.5 * (corners[1].y - corners[2].y)};
  int na = 1, nb = 1;
  split_counts(a, b, na, nb);
  const cell_point_t sa{a.x / na, a.y / na}, sb{b.x / nb, b.y / nb};
  const double reach_x = std::abs(sa.x) + std::abs(sb.x), reach_y = std::abs(sa.y) + std::abs(sb.y);
  for (int i = 0; i < na; ++i) {
    for (int j = 0; j < nb; ++j) {
      const double u = -1 + (2.0 * i + 1) / na, v = -1 + (2.0 * j + 1) / nb;
      const double x = centre.x + u * a.x + v * b.x, y = centre.y + u * a.y + v * b.y;
      // A piece wholly off the map needs no disc.
      if (x + reach_x < 0 || x - reach_x > MAP_MAX_X || y + reach_y < 0 || y - reach_y > MAP_MAX_Y) {
        continue;
      }
      // Moving a centre onto the map brings it nearer every point of the map.
      discs.push_back({static_cast<int32_t>(std::lround(std::clamp(x, 0.0, double(MAP_MAX_X)))),
                       static_cast<int32_t>(std::lround(std::clamp(y, 0.0, double(MAP_MAX_Y)))), t});
    }
  }
}
