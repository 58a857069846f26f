// SPDX-License-Identifier: Apache-2.0
#include "scene_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

// Converts between source metres and seconds and the map's collision cells, and chooses the frame
// on which those conversions rest. choose_frame settles its values in order of need: the axis from
// the ego's lane, the lane width, the cell sizes, the cell time, then the origin that puts the ego
// on its start node. With the frame complete it measures how far the lanes stray from straight,
// and may refuse a curved road. The conversions keep no state, and the to and from forms undo each
// other.
struct point_t {
  double x = 0, y = 0;
};

// Turns a vector counterclockwise by heading, from the frame's axes to the source's.
// vector_to_cells makes the opposite turn, so the signs in both must stay matched.
point_t rotate(double dx, double dy, double heading) {
  return {dx * std::cos(heading) - dy * std::sin(heading),
          dx * std::sin(heading) + dy * std::cos(heading)};
}

// The lane (by index) whose centre line passes nearest the point, with the nearest vertex.
int nearest_lane(const std::vector<traffic_lane_t>& lanes, double x, double y, std::size_t& vertex) {
  int best = -1;
  double best_d = INFINITY;
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    const std::vector<double>& c = lanes[i].centre;
    // centre is a flat list of x, y pairs, so k + 3 must exist for the segment to have a far end.
    for (std::size_t k = 0; k + 3 < c.size(); k += 2) {
      const double sx = c[k + 2] - c[k], sy = c[k + 3] - c[k + 1];
      const double len2 = sx * sx + sy * sy;
      // The foot of the perpendicular as a share of the segment, held to its ends. For a segment
      // from (0, 0) to (10, 0) and the point (7, 2), u is 0.7, the distance 2 and the nearer
      // vertex the far one.
      const double u = len2 > 0 ? std::clamp(((x - c[k]) * sx + (y - c[k + 1]) * sy) / len2, 0.0, 1.0) : 0;
      const double d = std::hypot(c[k] + u * sx - x, c[k + 1] + u * sy - y);
      if (d < best_d) {
        best_d = d;
        best = static_cast<int>(i);
        vertex = k / 2 + (u > 0.5 ? 1 : 0);
      }
    }
  }
  return best;
}

// Null for an id that no lane has, which ends the walks over successors and right neighbours.
const traffic_lane_t* lane_by_id(const std::vector<traffic_lane_t>& lanes, const std::string& id) {
  for (const traffic_lane_t& lane : lanes) {
    if (lane.id == id) return &lane;
  }
  return nullptr;
}

// The points of a lane followed through its successors (at most 64 lanes, no lane twice).
std::vector<double> lane_chain(const std::vector<traffic_lane_t>& lanes, const traffic_lane_t* lane) {
  std::vector<double> points;
  std::vector<const traffic_lane_t*> seen;
  // Successors can form a ring, and without the list of lanes seen its points would be added again
  // and again up to the cap.
  while (lane != nullptr && seen.size() < 64 &&
         std::find(seen.begin(), seen.end(), lane) == seen.end()) {
    seen.push_back(lane);
    points.insert(points.end(), lane->centre.begin(), lane->centre.end());
    lane = lane_by_id(lanes, lane->successor);
  }
  return points;
}

// The principal axis of the points ahead of the ego within the window, turned to point along
// direction; direction itself when fewer than two points lie there.
double road_axis(const std::vector<double>& points, point_t ego, double direction, double behind,
                 double ahead) {
  const double ux = std::cos(direction), uy = std::sin(direction);
  double n = 0, mx = 0, my = 0;
  for (std::size_t k = 0; k + 1 < points.size(); k += 2) {
    const double along = (points[k] - ego.x) * ux + (points[k + 1] - ego.y) * uy;
    if (along < -behind || along > ahead) continue;
    n += 1, mx += points[k], my += points[k + 1];
  }
  if (n < 2) return direction;
  mx /= n, my /= n;
  double sxx = 0, sxy = 0, syy = 0;
  // The window test must stay the same as in the first pass, or the spread is taken around the
  // mean of other points.
  for (std::size_t k = 0; k + 1 < points.size(); k += 2) {
    const double along = (points[k] - ego.x) * ux + (points[k + 1] - ego.y) * uy;
    if (along < -behind || along > ahead) continue;
    const double dx = points[k] - mx, dy = points[k + 1] - my;
    sxx += dx * dx, sxy += dx * dy, syy += dy * dy;
  }
  // The direction of greatest spread. Points (0, 0), (1, 1), (2, 2) give sxx = syy = sxy = 2, and
  // half of atan2(4, 0) is 45 degrees.
  double axis = 0.5 * std::atan2(2 * sxy, sxx - syy);
  // An axis has two directions: for a road driven at 180 degrees the formula gives 0, the cosine
  // is -1 and half a turn is added.
  if (std::cos(axis - direction) < 0) axis += M_PI;
  return axis;
}

// How far the points (x, y pairs, in the frame's cells) stray from their best straight line, in
// metres, over those inside the window; points along a polyline are filled in every metre.
double straying_m(const scene_frame_t& frame, const std::vector<double>& source, bool polyline) {
  std::vector<point_t> inside;
  auto keep = [&](double x, double y) {
    const cell_point_t c = to_cells(frame, x, y);
    // Across the road the window reaches half a map past either side, so lanes just off the map
    // count too; along it, the map's own length is the limit.
    if (c.x < 0 || c.x > MAP_MAX_X || c.y < -0.5 * MAP_MAX_Y || c.y > 1.5 * MAP_MAX_Y) return;
    // Back to metres, since a cell may differ in size along and across and distances in cells
    // would be skewed.
    inside.push_back({c.x * frame.cell_x_m, c.y * frame.cell_y_m});
  };
  for (std::size_t k = 0; k + 1 < source.size(); k += 2) {
    keep(source[k], source[k + 1]);
    if (!polyline || k + 3 >= source.size()) continue;
    const double dx = source[k + 2] - source[k], dy = source[k + 3] - source[k + 1];
    // A segment of 3.7 m gives 3, so points at one and two thirds are added; one under 2 m gets
    // none. The filling lets a long segment count even where its vertices lie outside the window.
    const int fill = static_cast<int>(std::min(1000.0, std::hypot(dx, dy)));
    for (int i = 1; i < fill; ++i) {
      keep(source[k] + dx * i / fill, source[k + 1] + dy * i / fill);
    }
  }
  // Two points always lie on a line, so fewer than three cannot stray.
  if (inside.size() < 3) return 0;
  double n = 0, mx = 0, my = 0;
  for (const point_t& p : inside) n += 1, mx += p.x, my += p.y;
  mx /= n, my /= n;
  double sxx = 0, sxy = 0, syy = 0;
  for (const point_t& p : inside) {
    sxx += (p.x - mx) * (p.x - mx), sxy += (p.x - mx) * (p.y - my), syy += (p.y - my) * (p.y - my);
  }
  const double axis = 0.5 * std::atan2(2 * sxy, sxx - syy);
  double worst = 0;
  for (const point_t& p : inside) {
    worst = std::max(worst, std::abs(-(p.x - mx) * std::sin(axis) + (p.y - my) * std::cos(axis)));
  }
  return worst;
}

// The lane width of SUMO lanes, from the mean lateral offsets of lanes of the ego's edge.
double sumo_lane_width(const traffic_scene_t& scene, double heading) {
  // A SUMO lane id is the edge id, an underscore and the lane index. The last underscore is taken
  // because the edge id may hold others: main_st_1 gives the prefix main_st_ and index 1.
  const std::size_t cut = scene.ego_lane.rfind('_');
  if (cut == std::string::npos) return DEFAULT_LANE_WIDTH_M;
  const std::string edge = scene.ego_lane.substr(0, cut + 1);
  std::map<int, std::pair<double, double>> offsets;  // lane index: sum of offsets, count
  for (const auto& [lane, points] : scene.lane_points) {
    if (lane.compare(0, edge.size(), edge) != 0) continue;
    const int index = std::atoi(lane.c_str() + edge.size());
    for (std::size_t k = 0; k + 1 < points.size(); k += 2) {
      const double across = -(points[k] - scene.ego_x) * std::sin(heading) +
                            (points[k + 1] - scene.ego_y) * std::cos(heading);
      offsets[index].first += across;
      offsets[index].second += 1;
    }
  }
  if (offsets.size() < 2) return DEFAULT_LANE_WIDTH_M;
  const auto& low = *offsets.begin();
  const auto& high = *offsets.rbegin();
  // The outermost lanes' mean offsets over their difference in index: lane 0 at 0 m and lane 2 at
  // 6.4 m give 3.2 m. Map keys are distinct, so the divisor is at least 1.
  const double width = (high.second.first / high.second.second - low.second.first / low.second.second) /
                       (high.first - low.first);
  return width > 0.5 ? width : DEFAULT_LANE_WIDTH_M;
}

std::string format_m(double metres) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f m", metres);
  return text;
}

}  // namespace

cell_point_t to_cells(const scene_frame_t& f, double x, double y) {
  return vector_to_cells(f, x - f.x0, y - f.y0);
}

// Turns first and scales after, because each axis has its own cell size. No origin is taken off,
// so it suits displacements; to_cells does that before calling.
cell_point_t vector_to_cells(const scene_frame_t& f, double dx, double dy) {
  const double c = std::cos(f.heading), s = std::sin(f.heading);
  return {(dx * c + dy * s) / f.cell_x_m, (-dx * s + dy * c) / f.cell_y_m};
}

cell_point_t from_cells(const scene_frame_t& f, double x, double y) {
  const point_t d = rotate(x * f.cell_x_m, y * f.cell_y_m, f.heading);
  return {f.x0 + d.x, f.y0 + d.y};
}

double time_to_cells(const scene_frame_t& f, double seconds) {
  return (seconds - f.time_origin_s) / f.cell_s;
}

double time_from_cells(const scene_frame_t& f, double t) {
  return f.time_origin_s + t * f.cell_s;
}

// With cells of 0.1 m and 0.05 s this is 4 * 0.05 / (10 * 0.1) = 0.2, so 10 m/s is 2 printed
// units.
double printed_per_mps(const scene_frame_t& f) {
  // A printed unit is 10 cells along x, a printed time unit 4 time cells.
  return 4 * f.cell_s / (10 * f.cell_x_m);
}

std::string choose_frame(const traffic_scene_t& scene, const frame_request_t& request,
                         frame_choice_t& choice) {
  scene_frame_t& frame = choice.frame;
  frame.cell_x_m = request.cell_x_m.value_or(DEFAULT_CELL_X_M);
  const double behind = CELLS_PER_X_STEP * frame.cell_x_m, ahead = MAP_MAX_X * frame.cell_x_m;
  const point_t ego{scene.ego_x, scene.ego_y};
  int lanes_right = std::max(0, scene.ego_lanes_right);
  std::vector<std::pair<std::string, const std::vector<double>*>> lines;
  if (!scene.lanes.empty()) {
    std::size_t vertex = 0;
    const int own = nearest_lane(scene.lanes, ego.x, ego.y, vertex);
    const traffic_lane_t& lane = scene.lanes[static_cast<std::size_t>(own)];
    choice.lane_width_m = lane.width[std::min(vertex, lane.width.size() - 1)];
    frame.heading = road_axis(lane_chain(scene.lanes, &lane), ego, scene.ego_heading, behind, ahead);
    lanes_right = 0;
    for (const traffic_lane_t* right = lane_by_id(scene.lanes, lane.right);
         right != nullptr && lanes_right < 64; right = lane_by_id(scene.lanes, right->right)) {
      ++lanes_right;
    }
    for (const traffic_lane_t& l : scene.lanes) lines.push_back({l.id, &l.centre});
  } else {
    frame.heading = scene.ego_heading;
    for (const auto& [lane, points] : scene.lane_points) {
      if (lane == scene.ego_lane) frame.heading = road_axis(points, ego, scene.ego_heading, behind, ahead);
    }
    choice.lane_width_m = sumo_lane_width(scene, frame.heading);
    for (const auto& [lane, points] : scene.lane_points) lines.push_back({lane, &points});
  }
  frame.cell_y_m = request.cell_y_m.value_or(choice.lane_width_m / CELLS_PER_Y_STEP);
  // The floor of 0.5 m/s keeps the division below finite for a standing ego.
  const double speed = std::max(scene.ego_speed, 0.5);
  // Solves printed_per_mps times speed = START_CLASS_SPEED for the cell time. At 10 m/s with 0.1 m
  // cells that is 2 * 10 * 0.1 / (4 * 10) = 0.05 s; below 5 m/s the upper limit of 0.1 s takes
  // over.
  frame.cell_s = request.cell_s.value_or(
      std::clamp(START_CLASS_SPEED * 10 * frame.cell_x_m / (4 * speed), 0.002, 0.1));
  // With the default cell_y_m a lane is one lattice step and this is just lanes_right. If the
  // chosen cells make a step 1.75 m, two lanes of 3.5 m on the right give 4.
  const double start_y =
      std::round(lanes_right * choice.lane_width_m / (CELLS_PER_Y_STEP * frame.cell_y_m));
  choice.start_y = start_y >= 0 ? static_cast<int>(std::min(start_y, double(NUM_OF_Y - 1))) : 0;
  // The way from the map's origin to the ego's start node, in the source's axes. Taking it off the
  // ego's position yields the origin that lands the ego at lattice x 1 and start_y.
  const point_t back = rotate(CELLS_PER_X_STEP * frame.cell_x_m,
                              choice.start_y * CELLS_PER_Y_STEP * frame.cell_y_m, frame.heading);
  frame.x0 = ego.x - back.x;
  frame.y0 = ego.y - back.y;
  // Two lattice time steps before the ego's time, so the ego starts at t 2.
  frame.time_origin_s = scene.ego_time_s - 2 * CELLS_PER_T_STEP * frame.cell_s;

  // This must follow the origin and cell sizes, since straying_m uses the whole frame to find the
  // window. curve_m is only ever raised, so choice has to come in fresh.
  for (const auto& [id, points] : lines) {
    const double stray = straying_m(frame, *points, !scene.lanes.empty());
    if (stray > choice.curve_m) choice.curve_m = stray, choice.curve_lane = id;
  }
  // A lane of 3.2 m allows 0.8 m. On refusal choice is already filled in.
  const double limit = 0.25 * choice.lane_width_m;
  if (choice.curve_m > limit && !request.allow_curved) {
    return "the road is not straight: lane " + choice.curve_lane + " strays " +
           format_m(choice.curve_m) + " from a straight axis inside the window, more than a " +
           "quarter lane (" + format_m(limit) + "); --allow-curved imports it anyway";
  }
  return {};
}
