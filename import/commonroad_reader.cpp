// SPDX-License-Identifier: Apache-2.0
#include "commonroad_reader.h"

#include <cmath>
#include <cstdlib>
#include <pugixml.hpp>

#include "stplan/internal.h"
#include "xml_text.h"

using namespace stplan::internal;

namespace {

// A fault found while reading, with the element it concerns.
struct read_fault_t {
  std::string message;
};

// Names an element for a message, with its id when it has one: a lanelet with id 7 reads as
// lanelet id="7" in angle brackets. The closing bracket is taken off first so that the id fits
// inside the tag.
std::string where(const pugi::xml_node& node) {
  std::string text = element_tag(node.name());
  text.pop_back();
  if (const pugi::xml_attribute id = node.attribute("id")) text += " id=\"" + std::string(id.value()) + "\"";
  return text + ">";
}

// The number in an element's text; a fault when the text is no number.
bool number_of(const pugi::xml_node& node, double& value, std::string& fault) {
  const char* text = node.child_value();
  char* end = nullptr;
  // strtod skips blanks before the number itself, so the loop below has only those after it to
  // pass: " 12.5 " is read, while "12.5m" stops at the m and is refused.
  value = std::strtod(text, &end);
  while (end != nullptr && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r')) ++end;
  // Empty text leaves end at text. The isfinite test is needed because strtod also accepts "inf"
  // and "nan", and turns an overflow such as 1e999 into infinity.
  if (end == text || end == nullptr || *end != '\0' || !std::isfinite(value)) {
    fault = element_tag(node.name()) + " holds '" + text + "', not a number";
    return false;
  }
  return true;
}

// A missing child is reported under the parent's tag and id, a bad number under the child's own
// tag.
bool child_number(const pugi::xml_node& parent, const char* name, double& value,
                  std::string& fault) {
  const pugi::xml_node child = parent.child(name);
  if (!child) {
    fault = where(parent) + " has no <" + name + ">";
    return false;
  }
  return number_of(child, value, fault);
}

// An <exact> value or an <intervalStart>/<intervalEnd> pair.
bool interval_of(const pugi::xml_node& node, interval_t& value, std::string& fault) {
  if (const pugi::xml_node exact = node.child("exact")) {
    if (!number_of(exact, value.lo, fault)) return false;
    // An exact value becomes an interval with equal ends, so callers handle both forms alike.
    value.hi = value.lo;
    return true;
  }
  if (!child_number(node, "intervalStart", value.lo, fault) ||
      !child_number(node, "intervalEnd", value.hi, fault)) {
    return false;
  }
  // Equal ends pass. The time order checks in obstacle_of compare one state's start with the
  // previous state's end, which needs lo not to exceed hi.
  if (value.hi < value.lo) {
    fault = element_tag(node.name()) + " has an interval whose end precedes its start";
    return false;
  }
  return true;
}

bool point_of(const pugi::xml_node& node, double& x, double& y, std::string& fault) {
  return child_number(node, "x", x, fault) && child_number(node, "y", y, fault);
}

// A position region's centre and enclosing radius: a point, a rectangle, a circle or a polygon.
bool region_of(const pugi::xml_node& position, double& x, double& y, double& radius,
               std::string& fault) {
  // A point leaves the radius at zero and the polygon branch raises it with max, so it must be
  // cleared first. The kinds are tried in the order below and the first one present decides;
  // further shapes in the same position are not read.
  radius = 0;
  if (const pugi::xml_node point = position.child("point")) return point_of(point, x, y, fault);
  if (const pugi::xml_node rectangle = position.child("rectangle")) {
    double length = 0, width = 0;
    if (!child_number(rectangle, "length", length, fault) ||
        !child_number(rectangle, "width", width, fault) ||
        !point_of(rectangle.child("center"), x, y, fault)) {
      return false;
    }
    // Half the diagonal encloses the rectangle whatever its orientation, which is therefore not
    // read: 4 by 3 gives 2.5.
    radius = 0.5 * std::hypot(length, width);
    return true;
  }
  if (const pugi::xml_node circle = position.child("circle")) {
    if (!child_number(circle, "radius", radius, fault)) return false;
    // A circle may leave out its centre, which then is the origin; a rectangle may not, and faults
    // on the missing x.
    if (!circle.child("center")) {
      x = y = 0;
      return true;
    }
    return point_of(circle.child("center"), x, y, fault);
  }
  if (const pugi::xml_node polygon = position.child("polygon")) {
    std::vector<double> points;
    for (const pugi::xml_node point : polygon.children("point")) {
      double px = 0, py = 0;
      if (!point_of(point, px, py, fault)) return false;
      points.insert(points.end(), {px, py});
    }
    if (points.empty()) {
      fault = "a <polygon> without points";
      return false;
    }
    x = y = 0;
    // The list holds x and y in turn, so half its size is the number of points. The centre is the
    // mean of the corners, not of the area, and the radius reaches the farthest corner: (0,0),
    // (4,0), (4,3), (0,3) give the centre (2, 1.5) and the radius 2.5.
    const double n = static_cast<double>(points.size() / 2);
    for (std::size_t i = 0; i < points.size(); i += 2) x += points[i] / n, y += points[i + 1] / n;
    for (std::size_t i = 0; i < points.size(); i += 2) {
      radius = std::max(radius, std::hypot(points[i] - x, points[i + 1] - y));
    }
    return true;
  }
  fault = "<position> gives no point, rectangle, circle or polygon";
  return false;
}

// One <initialState> or trajectory <state>, its time step turned into seconds.
bool state_of(const pugi::xml_node& node, double step_s, pose_state_t& state, std::string& fault) {
  if (!region_of(node.child("position"), state.x, state.y, state.position_radius, fault)) {
    return false;
  }
  if (!node.child("orientation") || !interval_of(node.child("orientation"), state.heading, fault) ||
      !node.child("time") || !interval_of(node.child("time"), state.time_s, fault)) {
    // An empty fault means that an element was missing; otherwise interval_of has already written
    // a more exact message, which is kept. This relies on fault being empty on entry, as it is
    // while the reading stops at the first fault.
    if (fault.empty()) fault = "a state without <orientation> or <time>";
    return false;
  }
  state.time_s.lo *= step_s;
  state.time_s.hi *= step_s;
  // The velocity is optional: without it speed_mps is left as it was, and problem_of tests for
  // that.
  if (const pugi::xml_node velocity = node.child("velocity")) {
    interval_t speed;
    if (!interval_of(velocity, speed, fault)) return false;
    state.speed_mps = speed;
  }
  return true;
}

// One occupancy of a set-based prediction: a single rectangle as it is, any other shape or
// group of shapes as the rectangle along the source's axes that holds them.
bool occupancy_of(const pugi::xml_node& node, double step_s, pose_state_t& state,
                  std::string& fault) {
  if (!node.child("time") || !interval_of(node.child("time"), state.time_s, fault)) {
    if (fault.empty()) fault = "an <occupancy> without <time>";
    return false;
  }
  state.time_s.lo *= step_s;
  state.time_s.hi *= step_s;
  const pugi::xml_node shape = node.child("shape");
  const pugi::xml_node first = shape.first_child();
  // Only a rectangle that stands alone keeps its own length, width and turn; with a second shape
  // beside it, it goes through the enclosing box below.
  if (first && std::string(first.name()) == "rectangle" && !first.next_sibling()) {
    double length = 0, width = 0, turn = 0;
    if (!child_number(first, "length", length, fault) || !child_number(first, "width", width, fault) ||
        (first.child("orientation") && !number_of(first.child("orientation"), turn, fault)) ||
        !point_of(first.child("center"), state.x, state.y, fault)) {
      return false;
    }
    state.heading = {turn, turn};
    state.occupied = std::array<double, 2>{length, width};
    return true;
  }
  // The box starts inside out, so the first part sets all four sides.
  double lo_x = INFINITY, hi_x = -INFINITY, lo_y = INFINITY, hi_y = -INFINITY;
  for (const pugi::xml_node part : shape.children()) {
    pugi::xml_document wrapper;  // a <position> holding the part, as region_of reads it
    wrapper.append_child("position").append_copy(part);
    double x = 0, y = 0, radius = 0;
    if (!region_of(wrapper.child("position"), x, y, radius, fault)) return false;
    // Each part counts as the square around its enclosing circle, so the box may be larger than
    // the shapes need: a 4 by 3 rectangle at the origin, radius 2.5, takes up -2.5 to 2.5 on both
    // axes.
    lo_x = std::min(lo_x, x - radius), hi_x = std::max(hi_x, x + radius);
    lo_y = std::min(lo_y, y - radius), hi_y = std::max(hi_y, y + radius);
  }
  // With no part read, the low side is still infinity and the high side minus infinity.
  if (!(lo_x <= hi_x)) {
    fault = "an <occupancy> without a shape";
    return false;
  }
  state.x = 0.5 * (lo_x + hi_x), state.y = 0.5 * (lo_y + hi_y);
  state.heading = {0, 0};
  state.occupied = std::array<double, 2>{hi_x - lo_x, hi_y - lo_y};
  return true;
}

// The obstacle's rectangle; a fault for any other shape.
bool shape_of(const pugi::xml_node& obstacle, traffic_vehicle_t& vehicle, std::string& fault) {
  const pugi::xml_node shape = obstacle.child("shape");
  const pugi::xml_node rectangle = shape.child("rectangle");
  const pugi::xml_node first = shape.first_child();
  // The rectangle must be both the first child and the last, which rules out other shapes before
  // or after it.
  if (!rectangle || first != rectangle || rectangle.next_sibling()) {
    fault = "obstacle " + std::string(obstacle.attribute("id").value()) + " has a " +
            (first ? element_tag(first.name()) : std::string("missing")) +
            " shape; only a single rectangle is supported";
    // When the first shape is a rectangle the message above would blame a supported shape, so it
    // is replaced by one about the number of shapes.
    if (first == rectangle && rectangle) fault = "obstacle " + std::string(obstacle.attribute("id").value()) + " has several shapes; only a single rectangle is supported";
    return false;
  }
  if (!child_number(rectangle, "length", vehicle.length_m, fault) ||
      !child_number(rectangle, "width", vehicle.width_m, fault)) {
    return false;
  }
  // Orientation and centre are optional; when absent, the vehicle's turn and offsets are left
  // untouched.
  if (rectangle.child("orientation") && !number_of(rectangle.child("orientation"), vehicle.turn, fault)) return false;
  if (rectangle.child("center") &&
      !point_of(rectangle.child("center"), vehicle.offset_along, vehicle.offset_across, fault)) {
    return false;
  }
  // Zero is accepted. The message uses vehicle.id, which obstacle_of sets before it calls this.
  if (vehicle.length_m < 0 || vehicle.width_m < 0) {
    fault = "obstacle " + vehicle.id + " has a negative length or width";
    return false;
  }
  return true;
}

// Fills one vehicle: id, shape, then its states in time order, beginning with the initial one.
// That first state must be in place before the loops, since both compare with states.back().
bool obstacle_of(const pugi::xml_node& node, bool is_static, double step_s,
                 traffic_vehicle_t& vehicle, std::string& fault) {
  vehicle.id = node.attribute("id").value();
  vehicle.is_static = is_static;
  if (!shape_of(node, vehicle, fault)) return false;
  pose_state_t initial;
  if (!node.child("initialState")) {
    fault = "obstacle " + vehicle.id + " has no <initialState>";
    return false;
  }
  if (!state_of(node.child("initialState"), step_s, initial, fault)) {
    fault = "obstacle " + vehicle.id + ": " + fault;
    return false;
  }
  vehicle.states.push_back(initial);
  // A static obstacle keeps its initial state alone; an occupancy set or trajectory in the file is
  // not read.
  if (is_static) return true;
  for (const pugi::xml_node occupancy : node.child("occupancySet").children("occupancy")) {
    pose_state_t next;
    if (!occupancy_of(occupancy, step_s, next, fault)) {
      fault = "obstacle " + vehicle.id + ": " + fault;
      return false;
    }
    // Touching intervals pass: steps 1 to 2 followed by 2 to 3 are in order, because both ends at
    // step 2 are scaled to the same number of seconds. A start before the previous end is refused.
    if (next.time_s.lo < vehicle.states.back().time_s.hi) {
      fault = "obstacle " + vehicle.id + ": its occupancies are not in time order";
      return false;
    }
    vehicle.states.push_back(next);
  }
  // Trajectory states are added after any occupancies, so in an obstacle with both they must not
  // start before the last occupancy ends.
  for (const pugi::xml_node state : node.child("trajectory").children("state")) {
    pose_state_t next;
    if (!state_of(state, step_s, next, fault)) {
      fault = "obstacle " + vehicle.id + ": " + fault;
      return false;
    }
    if (next.time_s.lo < vehicle.states.back().time_s.hi) {
      fault = "obstacle " + vehicle.id + ": its states are not in time order";
      return false;
    }
    vehicle.states.push_back(next);
  }
  return true;
}

// Turns a lanelet's two bounds into a centre line, stored as x and y in turn, with one width for
// each centre point.
bool lane_of(const pugi::xml_node& node, traffic_lane_t& lane, std::string& fault) {
  lane.id = node.attribute("id").value();
  std::vector<double> left, right;
  for (const auto& [bound, points] : {std::pair{"leftBound", &left}, std::pair{"rightBound", &right}}) {
    for (const pugi::xml_node point : node.child(bound).children("point")) {
      double x = 0, y = 0;
      if (!point_of(point, x, y, fault)) return false;
      points->insert(points->end(), {x, y});
    }
  }
  const std::size_t n = std::min(left.size(), right.size());
  // The sizes count coordinates, two to a point, so 4 means two points. The check also keeps the
  // divisor n / 2 - 1 below from being zero.
  if (n < 4) {
    fault = "lanelet " + lane.id + " has fewer than two points on a bound";
    return false;
  }
  // Bounds with different point counts are paired by their fraction of points.
  for (std::size_t i = 0; i < n / 2; ++i) {
    // Integer division picks the point, and the factor 2 turns it into an index of its x. With 5
    // points on the left and 3 on the right, n is 6 and i runs from 0 to 2: left points 0, 2, 4
    // pair with right points 0, 1, 2. First meets first and last meets last.
    const std::size_t li = (i * (left.size() / 2 - 1) / (n / 2 - 1)) * 2;
    const std::size_t ri = (i * (right.size() / 2 - 1) / (n / 2 - 1)) * 2;
    lane.centre.push_back(0.5 * (left[li] + right[ri]));
    lane.centre.push_back(0.5 * (left[li + 1] + right[ri + 1]));
    lane.width.push_back(std::hypot(left[li] - right[ri], left[li + 1] - right[ri + 1]));
  }
  const pugi::xml_node adjacent = node.child("adjacentRight");
  // A right neighbour driven in the opposite direction is not recorded as lane.right.
  if (adjacent && std::string(adjacent.attribute("drivingDir").value()) == "same") {
    lane.right = adjacent.attribute("ref").value();
  }
  // Only the first successor is kept; pugixml gives an empty string when there is none.
  lane.successor = node.child("successor").attribute("ref").value();
  return true;
}

// Each part of the goal is optional, and so is the goal itself: what the file leaves out stays
// unset in the goal and is no fault. Only the first goalState is read.
bool goal_of(const pugi::xml_node& problem, double step_s, traffic_goal_t& goal,
             std::string& fault) {
  const pugi::xml_node state = problem.child("goalState");
  if (!state) return true;
  if (const pugi::xml_node position = state.child("position")) {
    if (const pugi::xml_node lanelet = position.child("lanelet")) {
      // A goal given by lanelet stores the id of the first one named and no point.
      goal.lane = lanelet.attribute("ref").value();
    } else {
      double x = 0, y = 0, radius = 0;
      // Only the region's centre becomes the goal; its radius is dropped.
      if (!region_of(position, x, y, radius, fault)) return false;
      goal.x = x;
      goal.y = y;
    }
  }
  if (const pugi::xml_node time = state.child("time")) {
    interval_t t;
    if (!interval_of(time, t, fault)) return false;
    goal.time_s = interval_t{t.lo * step_s, t.hi * step_s};
  }
  if (const pugi::xml_node velocity = state.child("velocity")) {
    interval_t v;
    if (!interval_of(velocity, v, fault)) return false;
    goal.speed_mps = v;
  }
  return true;
}

// Takes the ego vehicle's start and goal from one planning problem: the one with the id asked for,
// or the first in the file when ego_id is empty.
bool problem_of(const pugi::xml_node& root, const std::string& ego_id, double step_s,
                traffic_scene_t& scene, std::string& fault) {
  pugi::xml_node problem;
  for (const pugi::xml_node candidate : root.children("planningProblem")) {
    if (ego_id.empty() || ego_id == candidate.attribute("id").value()) {
      problem = candidate;
      break;
    }
  }
  if (!problem) {
    fault = ego_id.empty() ? "the scenario has no <planningProblem>"
                           : "the scenario has no planning problem with id " + ego_id;
    return false;
  }
  scene.ego_id = problem.attribute("id").value();
  pose_state_t start;
  if (!problem.child("initialState") ||
      !state_of(problem.child("initialState"), step_s, start, fault)) {
    // An empty fault here means the initialState was missing, since state_of writes a message
    // whenever it fails.
    fault = "planning problem " + scene.ego_id + ": " +
            (fault.empty() ? std::string("no <initialState>") : fault);
    return false;
  }
  scene.ego_x = start.x;
  scene.ego_y = start.y;
  // The scene holds single values where the file may give intervals: heading and speed go through
  // mid(), while the time is the interval's start. A missing velocity counts as standing still.
  scene.ego_heading = start.heading.mid();
  scene.ego_time_s = start.time_s.lo;
  scene.ego_speed = start.speed_mps ? start.speed_mps->mid() : 0;
  if (!goal_of(problem, step_s, scene.goal, fault)) {
    fault = "planning problem " + scene.ego_id + ": " + fault;
    return false;
  }
  return true;
}

std::string read_scenario(std::string text, const std::string& name, const std::string& ego_id,
                          traffic_scene_t& scene);

}  // namespace

// The file is opened by its path, but messages begin with name, so a caller can show another label
// than the path.
std::string read_commonroad(const std::string& file, const std::string& name,
                            const std::string& ego_id, traffic_scene_t& scene) {
  std::string text;
  if (!read_text_file(file.c_str(), text)) return name + ": cannot be read";
  return read_commonroad_text(std::move(text), name, ego_id, scene);
}

// Every message of the reader passes through one_line here, whichever entry point was called.
std::string read_commonroad_text(std::string text, const std::string& name,
                                 const std::string& ego_id, traffic_scene_t& scene) {
  return one_line(read_scenario(std::move(text), name, ego_id, scene));
}

namespace {

// Returns an empty string on success and otherwise the first fault, prefixed with name. The scene
// is filled in place and lanes and vehicles are appended, so after a fault it holds what was read
// up to then.
std::string read_scenario(std::string text, const std::string& name, const std::string& ego_id,
                          traffic_scene_t& scene) {
  pugi::xml_document document;
  if (const std::string fault = parse_xml(text, name, document); !fault.empty()) return fault;
  const pugi::xml_node root = document.child("commonRoad");
  if (!root) return name + ": no <commonRoad> element; not a CommonRoad scenario";
  scene.format = "commonroad";
  scene.version = root.attribute("commonRoadVersion").value();
  const double step_s = root.attribute("timeStepSize").as_double(0);
  // A missing attribute reads as 0 and is refused, and the negated comparison catches NaN too. The
  // step must be positive, because it scales both ends of each time interval and a negative one
  // would swap their order.
  if (!(step_s > 0) || !std::isfinite(step_s)) {
    return name + ": <commonRoad> has no positive timeStepSize";
  }
  scene.time_step_s = step_s;
  std::string fault;
  for (const pugi::xml_node node : root.children()) {
    const std::string tag = node.name();
    bool is_obstacle = false, is_static = false;
    if (tag == "obstacle") {  // 2018b: the role says which
      is_obstacle = true;
      // Any role other than "static", a missing one included, makes the obstacle dynamic.
      is_static = std::string(node.child_value("role")) == "static";
    } else if (tag == "dynamicObstacle" || tag == "staticObstacle") {
      is_obstacle = true;
      is_static = tag == "staticObstacle";
    } else if (tag == "lanelet") {
      traffic_lane_t lane;
      if (!lane_of(node, lane, fault)) return name + ": " + fault;
      scene.lanes.push_back(std::move(lane));
    }
    // Lanelets, already stored above, and elements of other kinds end here; planning problems are
    // read after the loop, so their place in the file does not matter.
    if (!is_obstacle) continue;
    traffic_vehicle_t vehicle;
    if (!obstacle_of(node, is_static, step_s, vehicle, fault)) return name + ": " + fault;
    scene.vehicles.push_back(std::move(vehicle));
  }
  if (!problem_of(root, ego_id, step_s, scene, fault)) return name + ": " + fault;
  // The source text is kept only once everything has been read without a fault, and moved after
  // its last use.
  scene.kept_text = std::move(text);
  return {};
}

}  // namespace
