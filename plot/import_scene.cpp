// SPDX-License-Identifier: Apache-2.0
#include "import_scene.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

using json = nlohmann::json;

// A finite number at key of object, or false.
bool number_at(const json& object, const char* key, double& value) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_number()) return false;
  value = object[key].get<double>();
  return std::isfinite(value);
}

// Reads exactly two finite numbers. It stores them as it goes, so a failure at the second leaves
// the first already written.
bool pair_of(const json& array, std::array<double, 2>& pair) {
  if (!array.is_array() || array.size() != 2) return false;
  for (std::size_t i = 0; i < 2; ++i) {
    if (!array[i].is_number()) return false;
    pair[i] = array[i].get<double>();
    if (!std::isfinite(pair[i])) return false;
  }
  return true;
}

bool read_frame(const json& frame, import_frame_t& out, std::string& error) {
  // Each contains test must come before the lookup beside it, because operator[] on a const json
  // requires the key to exist.
  if (!frame.is_object() || !frame.contains("origin") || !pair_of(frame["origin"], out.origin) ||
      !number_at(frame, "heading", out.heading) || !frame.contains("cell_m") ||
      !pair_of(frame["cell_m"], out.cell_m) ||
      !number_at(frame, "time_origin_s", out.time_origin_s) ||
      !number_at(frame, "cell_s", out.cell_s)) {
    error = "\"frame\" needs origin, heading, cell_m, time_origin_s and cell_s as numbers";
    return false;
  }
  if (!(out.cell_m[0] > 0 && out.cell_m[1] > 0 && out.cell_s > 0)) {
    error = "\"frame\": cell_m and cell_s must be positive";
    return false;
  }
  return true;
}

bool read_state(const json& state, vehicle_state_t& out) {
  double t = 0;
  // t is read as a double so that 8.0 passes like 8 while 12.5 is refused; the range is checked
  // before the cast, since an int cannot hold every double.
  if (!number_at(state, "t", t) || t != std::floor(t) || t < 0 || t > MAP_MAX_T) return false;
  out.t = static_cast<int>(t);
  // The conditional yields a temporary, which the const reference keeps alive to the end of the
  // function; a missing key becomes null and fails the array test.
  const json& corners = state.contains("corners") ? state["corners"] : json();
  if (!corners.is_array() || corners.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!pair_of(corners[i], out.corners[i])) return false;
  }
  return true;
}

bool read_vehicle(const json& vehicle, import_vehicle_t& out, std::string& error) {
  if (!vehicle.is_object() || !vehicle.contains("id") || !vehicle.contains("states") ||
      !vehicle["states"].is_array()) {
    error = "a vehicle needs an id and a list of states";
    return false;
  }
  // An id of another type is kept as its JSON text, so the number 7 becomes "7".
  out.id = vehicle["id"].is_string() ? vehicle["id"].get<std::string>() : vehicle["id"].dump();
  out.is_static = vehicle.value("kind", json("dynamic")) == json("static");
  for (const json& state : vehicle["states"]) {
    vehicle_state_t read;
    if (!read_state(state, read)) {
      error = "vehicle " + out.id + ": a state needs t 0.." + std::to_string(MAP_MAX_T) +
              " and four corners [x, y]";
      return false;
    }
    out.states.push_back(read);
  }
  return true;
}

bool read_import(const std::string& text, import_scene_t& scene, std::string& error) {
  // The false argument turns parse exceptions off: malformed text gives a discarded value instead.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    error = "not a JSON object";
    return false;
  }
  if (!root.contains("frame") || !read_frame(root["frame"], scene.frame, error)) {
    // read_frame words its own failures, so an error still empty here means that the key is
    // missing. This relies on error being empty on entry.
    if (error.empty()) error = "no \"frame\"";
    return false;
  }
  if (root.contains("source") && root["source"].is_object()) {
    const json& source = root["source"];
    // A missing format or file gives an empty part, but one of another type throws, which
    // parse_import_json turns into a failure.
    scene.source =
        source.value("format", std::string()) + " " + source.value("file", std::string());
  }
  if (!root.contains("vehicles")) return true;
  if (!root["vehicles"].is_array()) {
    error = "\"vehicles\" is not a list";
    return false;
  }
  for (const json& vehicle : root["vehicles"]) {
    // Vehicles are appended as they are read, so when a later one fails, scene already holds the
    // frame and the earlier ones.
    import_vehicle_t read;
    if (!read_vehicle(vehicle, read, error)) return false;
    scene.vehicles.push_back(std::move(read));
  }
  return true;
}

}  // namespace

bool parse_import_json(const std::string& text, import_scene_t& scene, std::string& error) {
  // The library's conversions throw on a value of the wrong type; none leaves this function.
  try {
    return read_import(text, scene, error);
  } catch (const std::exception& failure) {
    error = std::string("unexpected value: ") + failure.what();
    return false;
  }
}
