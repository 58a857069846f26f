// SPDX-License-Identifier: Apache-2.0
#include "sumo_reader.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <pugixml.hpp>

#include "stplan/internal.h"
#include "xml_text.h"

using namespace stplan::internal;

namespace {

// The defaults apply field by field: a vType that gives only a length keeps the 1.8 m width, and a
// vehicle whose type is not in the map gets 5 m by 1.8 m.
struct vehicle_size_t {
  double length = SUMO_DEFAULT_LENGTH, width = SUMO_DEFAULT_WIDTH;
};

// strtod must consume the whole text, so "12m", an empty value, "nan" and "inf" are all refused. A
// missing attribute reads as empty text and gets its own message. value is overwritten before the
// checks, so it means nothing after a false return.
bool attribute_number(const pugi::xml_node& node, const char* name, double& value,
                      std::string& fault) {
  const pugi::xml_attribute attribute = node.attribute(name);
  const char* text = attribute.value();
  char* end = nullptr;
  value = std::strtod(text, &end);
  if (!attribute || end == text || *end != '\0' || !std::isfinite(value)) {
    fault = element_tag(node.name()) + " " +
            (attribute ? "attribute " + std::string(name) + "=\"" + text + "\" is not a number"
                       : "has no attribute " + std::string(name));
    return false;
  }
  return true;
}

// The vehicle types of a route file, by id.
std::string read_types(const std::string& file, std::map<std::string, vehicle_size_t>& types) {
  std::string text;
  if (!read_text_file(file.c_str(), text)) return file + ": cannot be read";
  pugi::xml_document document;
  if (std::string fault = parse_xml(text, file, document); !fault.empty()) return fault;
  std::string fault;
  for (const pugi::xpath_node found : document.select_nodes("//vType")) {
    const pugi::xml_node type = found.node();
    vehicle_size_t size;
    // Both sizes are optional: an absent one keeps its default, but one that is present and
    // malformed fails the whole file.
    if ((type.attribute("length") && !attribute_number(type, "length", size.length, fault)) ||
        (type.attribute("width") && !attribute_number(type, "width", size.width, fault))) {
      return file + ": vType " + type.attribute("id").value() + ": " + fault;
    }
    // When an id is repeated, the last definition wins.
    types[type.attribute("id").value()] = size;
  }
  return {};
}

// SUMO's angle, degrees clockwise from north, as radians counter-clockwise from east.
double heading_of(double angle_degrees) {
  // East (90) gives 0, north (0) gives pi/2 and south (180) gives -pi/2. The result is not
  // wrapped: west (270) gives -pi.
  return std::numbers::pi / 2 - angle_degrees * std::numbers::pi / 180;
}

// Declared ahead of the two public readers that call it; its definition in the later unnamed
// namespace is the same function.
std::string read_fcd(const std::string& text, const std::string& fcd_name,
                     const std::map<std::string, vehicle_size_t>& types, const std::string& ego_id,
                     traffic_scene_t& scene);

}  // namespace

std::string read_sumo(const std::string& fcd_file, const std::string& fcd_name,
                      const std::string& routes_file, const std::string& ego_id,
                      traffic_scene_t& scene) {
  std::map<std::string, vehicle_size_t> types;
  // The types are read first because read_fcd needs each vehicle's length to find its centre. A
  // fault here returns before the scene is touched.
  if (!routes_file.empty()) {
    if (std::string fault = read_types(routes_file, types); !fault.empty()) return one_line(fault);
  }
  std::string text;
  if (!read_text_file(fcd_file.c_str(), text)) return fcd_name + ": cannot be read";
  return one_line(read_fcd(text, fcd_name, types, ego_id, scene));
}

std::string read_sumo_text(const std::string& text, const std::string& fcd_name,
                           const std::string& ego_id, traffic_scene_t& scene) {
  // With no types, each vehicle takes the default size.
  return one_line(read_fcd(text, fcd_name, {}, ego_id, scene));
}

namespace {

// Fills the scene while walking the timesteps, so a fault found partway leaves it partly filled;
// use it only when the returned text is empty.
std::string read_fcd(const std::string& text, const std::string& fcd_name,
                     const std::map<std::string, vehicle_size_t>& types, const std::string& ego_id,
                     traffic_scene_t& scene) {
  pugi::xml_document document;
  if (std::string fault = parse_xml(text, fcd_name, document); !fault.empty()) return fault;
  const pugi::xml_node root = document.child("fcd-export");
  if (!root) return fcd_name + ": no <fcd-export> element; not SUMO floating-car data";
  scene.format = "sumo";
  scene.ego_id = ego_id;
  // Both maps hold positions in the scene's vectors, not pointers, because a later push_back may
  // move the elements.
  std::map<std::string, std::size_t> index;
  std::map<std::string, std::size_t> lane_index;
  bool ego_seen = false;
  std::string fault;
  for (const pugi::xml_node step : root.children("timestep")) {
    double time = 0;
    if (!attribute_number(step, "time", time, fault)) return fcd_name + ": " + fault;
    for (const pugi::xml_node node : step.children("vehicle")) {
      const std::string id = node.attribute("id").value();
      double x = 0, y = 0, angle = 0, speed = 0;
      // A vehicle without a speed is accepted and keeps speed 0; x, y and angle are required.
      if (!attribute_number(node, "x", x, fault) || !attribute_number(node, "y", y, fault) ||
          !attribute_number(node, "angle", angle, fault) ||
          (node.attribute("speed") && !attribute_number(node, "speed", speed, fault))) {
        return fcd_name + ": vehicle " + id + " at time " + step.attribute("time").value() +
               ": " + fault;
      }
      const auto type = types.find(node.attribute("type").value());
      const vehicle_size_t size = type == types.end() ? vehicle_size_t{} : type->second;
      const double heading = heading_of(angle);
      // SUMO places a vehicle by the centre of its front bumper.
      const double cx = x - 0.5 * size.length * std::cos(heading);
      // The centre lies half a length behind the bumper: a 5 m car at x 20 with angle 90 has
      // heading 0 and its centre at x 17.5, y unchanged.
      const double cy = y - 0.5 * size.length * std::sin(heading);
      const std::string lane = node.attribute("lane").value();
      // This comes before the ego branch, so the ego's own positions also count towards its lane.
      if (!lane.empty()) {
        // The size is taken before the push_back below, so it is the slot the new lane is about to
        // fill.
        auto [slot, added] = lane_index.try_emplace(lane, scene.lane_points.size());
        if (added) scene.lane_points.push_back({lane, {}});
        scene.lane_points[slot->second].second.insert(
            scene.lane_points[slot->second].second.end(), {cx, cy});
      }
      // The first sighting fixes the ego's start pose, size and lane; later ones only extend its
      // track. The continue keeps the ego out of scene.vehicles.
      if (id == ego_id) {
        if (!ego_seen) {
          ego_seen = true;
          scene.ego_x = cx, scene.ego_y = cy, scene.ego_heading = heading;
          scene.ego_time_s = time, scene.ego_speed = speed;
          scene.ego_length = size.length, scene.ego_width = size.width;
          scene.ego_lane = lane;
        }
        scene.ego_track.insert(scene.ego_track.end(), {cx, cy, time});
        continue;
      }
      auto [slot, added] = index.try_emplace(id, scene.vehicles.size());
      if (added) {
        traffic_vehicle_t vehicle;
        vehicle.id = id;
        vehicle.length_m = size.length;
        vehicle.width_m = size.width;
        scene.vehicles.push_back(vehicle);
      }
      pose_state_t state;
      state.time_s = {time, time};
      state.x = cx, state.y = cy;
      state.heading = {heading, heading};
      state.speed_mps = interval_t{speed, speed};
      std::vector<pose_state_t>& states = scene.vehicles[slot->second].states;
      // A vehicle's times must rise strictly, which also refuses one listed twice in the same
      // timestep.
      if (!states.empty() && time <= states.back().time_s.hi) {
        return fcd_name + ": timestep " + step.attribute("time").value() +
               " does not follow the one before it";
      }
      states.push_back(state);
    }
  }
  // Tested only after the last timestep, since the ego may enter late in the recording.
  if (!ego_seen) return fcd_name + ": no vehicle with id '" + ego_id + "' (the --ego given)";
  // SUMO lane ids end in an index counted from the rightmost lane, 0, so the index is the number
  // of lanes to the right: "main_st_2" gives 2. The last underscore is used because edge ids may
  // contain others. Without one, ego_lanes_right is left as it was.
  const std::size_t cut = scene.ego_lane.rfind('_');
  if (cut != std::string::npos) {
    scene.ego_lanes_right = std::atoi(scene.ego_lane.c_str() + cut + 1);
  }
  return {};
}

}  // namespace
