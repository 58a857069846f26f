// SPDX-License-Identifier: Apache-2.0
#include "import_folder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "disc_cover.h"
#include "primitives.h"
#include "scenario.h"
#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

using json = nlohmann::ordered_json;
using disc_t = std::array<int32_t, 3>;

// The class speeds: class 0 the slowest (0, standing, when the scene has vehicles slower than
// half the ego's start speed, else 1), class 1 the start's speed, class 4 the scene's fastest (at
// least 5).
vehicle_model_t fitted_model(const traffic_scene_t& scene, const scene_frame_t& frame) {
  // The ego's own speed seeds both extremes, so a scene without vehicles, or whose states carry no
  // speed, still gives a usable range.
  double fastest = scene.ego_speed, slowest = scene.ego_speed;
  for (const traffic_vehicle_t& vehicle : scene.vehicles) {
    for (const pose_state_t& state : vehicle.states) {
      if (state.speed_mps) fastest = std::max(fastest, state.speed_mps->hi);
      if (state.speed_mps) slowest = std::min(slowest, state.speed_mps->lo);
    }
  }
  // The floor of 5 and the cap at MAX_MODEL_SPEED apply after rounding, so the casts to uint16_t
  // below start from a bounded value.
  const double top = std::clamp(std::round(fastest * printed_per_mps(frame)), 5.0,
                                static_cast<double>(MAX_MODEL_SPEED));
  vehicle_model_t model;
  model.speeds[0] = slowest * printed_per_mps(frame) < 1 ? 0 : 1;
  // The classes from START_CLASS up are spaced evenly between START_CLASS_SPEED and top, then
  // rounded. If top lies 6 above START_CLASS_SPEED, classes 1 to 4 add 0, 2, 4 and 6, so both ends
  // are met exactly.
  for (int v = START_CLASS; v < NUM_OF_V; ++v) {
    model.speeds[v] = static_cast<uint16_t>(std::lround(
        START_CLASS_SPEED + (v - START_CLASS) * (top - START_CLASS_SPEED) / (NUM_OF_V - 1 - START_CLASS)));
  }
  // Half the ego's length in cells along x, held to at most one x step however long the ego or
  // small the cell.
  model.half_length = static_cast<int32_t>(
      std::lround(std::clamp(0.5 * scene.ego_length / frame.cell_x_m, 0.0, double(CELLS_PER_X_STEP))));
  return model;
}

// The class whose speed is nearest speed (m/s).
int nearest_class(const vehicle_model_t& model, const scene_frame_t& frame, double speed) {
  const double printed = speed * printed_per_mps(frame);
  int best = 0;
  for (int v = 1; v < NUM_OF_V; ++v) {
    // The strict comparison leaves a tie with the slower-numbered class: a speed halfway between
    // classes 2 and 3 gives 2.
    if (std::abs(model.speeds[v] - printed) < std::abs(model.speeds[best] - printed)) best = v;
  }
  return best;
}

// A whole number of steps in low..high, from any finite or infinite value (NaN: low).
int clamped_step(double steps, int low, int high) {
  // The range is tested while the value is still a double, because casting one that does not fit
  // an int is undefined. NaN fails the first comparison and so falls to low.
  return steps >= low ? (steps <= high ? static_cast<int>(steps) : high) : low;
}

// The nearest lattice index, held to 0..high: 260 cells at 100 per step is 2.6 and gives 3. A
// position off the map lands on the nearest edge index.
int lattice_of(double cells, int per_step, int high) {
  return clamped_step(std::round(cells / per_step), 0, high);
}

// The goal position in cells: a region's centre, a lane where the ego would be at the goal time
// at its start speed, or the ego's lane at the goal distance or the road's end (SUMO: the
// farthest a vehicle is seen on the map, but not beyond the recorded ego when the map's time
// ends).
cell_point_t goal_cells(const traffic_scene_t& scene, const import_request_t& request,
                        const frame_choice_t& choice, double goal_seconds) {
  const scene_frame_t& frame = choice.frame;
  const cell_point_t start{CELLS_PER_X_STEP, double(choice.start_y * CELLS_PER_Y_STEP)};
  // An explicit request outranks whatever goal the scenario has. The result may lie beyond the
  // map; import_texts brings it onto the lattice through lattice_of.
  if (request.goal_ahead_m) return {start.x + *request.goal_ahead_m / frame.cell_x_m, start.y};
  if (scene.goal.x && scene.goal.y) return to_cells(frame, *scene.goal.x, *scene.goal.y);
  // Where constant speed from the ego's start takes it by the goal time: 10 m/s for 5 s with cells
  // of 0.5 m adds 100 cells.
  const double travelled = start.x + scene.ego_speed * (goal_seconds - scene.ego_time_s) / frame.cell_x_m;
  if (!scene.goal.lane.empty()) {
    for (const traffic_lane_t& lane : scene.lanes) {
      if (lane.id != scene.goal.lane) continue;
      // An x of -1 marks that no point has been found, which is unambiguous because points with
      // negative x are skipped below.
      cell_point_t best{-1, 0};
      double best_d = INFINITY;
      for (std::size_t k = 0; k + 1 < lane.centre.size(); k += 2) {
        const cell_point_t c = to_cells(frame, lane.centre[k], lane.centre[k + 1]);
        if (c.x < 0 || c.x > MAP_MAX_X) continue;
        if (std::abs(c.x - travelled) < best_d) best_d = std::abs(c.x - travelled), best = c;
      }
      // A lane with no centre point in the map's x range does not end the search; a later lane
      // with the same id may still match, and otherwise the fallbacks below apply.
      if (best.x >= 0) return best;
    }
  }
  if (scene.format == "sumo") {  // the road's end: the farthest any vehicle is seen on the map
    // Starting from the ego's own x keeps vehicles seen only behind it from pulling the end back.
    // Points past the map are ignored, not clamped to its edge.
    double end = start.x;
    for (const auto& [lane, points] : scene.lane_points) {
      for (std::size_t k = 0; k + 1 < points.size(); k += 2) {
        const double x = to_cells(frame, points[k], points[k + 1]).x;
        if (x <= MAP_MAX_X) end = std::max(end, x);
      }
    }
    // Not beyond where the recorded ego is when the map's time ends.
    const double last_s = time_from_cells(frame, MAP_MAX_T);
    // The track is flat triples of x, y and time, in time order, so k + 5 is the next sample's
    // time. Only the last sample not after last_s limits the end: with samples at 0, 1, 2 and 3 s
    // and last_s at 2.5, it is the one at 2 s.
    for (std::size_t k = 0; k + 2 < scene.ego_track.size(); k += 3) {
      const double x = to_cells(frame, scene.ego_track[k], scene.ego_track[k + 1]).x;
      if (scene.ego_track[k + 2] > last_s) break;
      if (k + 5 >= scene.ego_track.size() || scene.ego_track[k + 5] > last_s) end = std::min(end, x);
    }
    return {end, start.y};
  }
  return {std::min(travelled, double(MAP_MAX_X)), start.y};
}

// The lattice goal time: the earliest step inside the goal's time interval (the nearest when
// none is), or when the ego's recorded track reaches the goal, or the default problem's.
int goal_time(const traffic_scene_t& scene, const scene_frame_t& frame, double goal_x_cells) {
  const auto step_of = [&](double seconds) { return time_to_cells(frame, seconds) / CELLS_PER_T_STEP; };
  if (scene.goal.time_s) {
    const double lo = step_of(scene.goal.time_s->lo), hi = step_of(scene.goal.time_s->hi);
    // The small allowance keeps rounding noise from costing a step: 7.0000000001 gives 7, not 8.
    const double first = std::ceil(lo - 1e-9);
    // An interval of 6.2..9.5 steps gives 7. One of 6.2..6.4 holds no whole step, as 7 is past its
    // end, so its middle, 6.3, rounds to 6.
    const double chosen = first <= hi + 1e-9 ? first : std::round(0.5 * (lo + hi));
    return clamped_step(chosen, 3, NUM_OF_T - 1);
  }
  // The first sample at or past the goal's x decides, whatever its y. Its time is rounded up so
  // that the goal is not set before the recorded arrival.
  for (std::size_t k = 0; k + 2 < scene.ego_track.size(); k += 3) {
    if (to_cells(frame, scene.ego_track[k], scene.ego_track[k + 1]).x >= goal_x_cells) {
      return clamped_step(std::ceil(step_of(scene.ego_track[k + 2]) - 1e-9), 3, NUM_OF_T - 1);
    }
  }
  // The same 20 steps stand behind goal_mid_s in import_texts when the scene has no goal time;
  // change the two together.
  return 20;
}

json corners_json(const std::array<cell_point_t, 4>& corners) {
  json list = json::array();
  for (const cell_point_t& c : corners) list.push_back({c.x, c.y});
  return list;
}

// Closing before the stream is tested makes a failed final flush count as a failure. Clearing
// errno first keeps an older error out of the message import_scene builds from it.
bool write_text(const std::filesystem::path& path, const std::string& text) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// The vehicles' footprints at every layer, their discs and the import.json entries.
void place_vehicles(const traffic_scene_t& scene, const scene_frame_t& frame,
                    std::vector<disc_t>& discs, json& vehicles, json& dropped,
                    import_counts_t& counts) {
  for (const traffic_vehicle_t& vehicle : scene.vehicles) {
    json states = json::array();
    // Tells the two reasons for dropping apart: set once the vehicle has a footprint at some
    // layer, even if that footprint never meets the map.
    bool on_road = false;
    for (int32_t t = 0; t <= MAP_MAX_T; ++t) {
      footprint_t footprint;
      if (!footprint_at(vehicle, time_from_cells(frame, t), footprint)) continue;
      on_road = true;
      const std::array<cell_point_t, 4> corners = corners_in_cells(frame, footprint);
      if (!meets_map(corners)) continue;
      cover_footprint(corners, t, discs);
      states.push_back({{"t", t}, {"corners", corners_json(corners)}});
    }
    if (states.empty()) {
      dropped.push_back({{"id", vehicle.id},
                         {"reason", on_road ? "outside the map at every time of the window"
                                            : "not on the road during the window's time"}});
      continue;
    }
    // Obstacles and states are added to what counts already holds, while discs and dropped are
    // overwritten below, so the caller passes a fresh counts.
    ++counts.obstacles;
    counts.states += states.size();
    vehicles.push_back({{"id", vehicle.id},
                        {"kind", vehicle.is_static ? "static" : "dynamic"},
                        {"length_m", vehicle.length_m},
                        {"width_m", vehicle.width_m},
                        {"states", std::move(states)}});
  }
  // Ordering by layer, then x, then y brings equal discs from different vehicles or pieces
  // together, which unique needs to remove them all.
  std::sort(discs.begin(), discs.end(), [](const disc_t& a, const disc_t& b) {
    return std::tie(a[2], a[0], a[1]) < std::tie(b[2], b[0], b[1]);
  });
  discs.erase(std::unique(discs.begin(), discs.end()), discs.end());
  // Taken after duplicates are gone, so it equals the number of discs written to obstacles.txt.
  counts.discs = discs.size();
  counts.dropped = dropped.size();
}

// A vehicle or region too large for a road, or cells so small that its discs would not fit in
// memory, is refused rather than covered.
std::string size_fault(const traffic_scene_t& scene, const scene_frame_t& frame) {
  constexpr double largest_m = 100;
  constexpr double most_discs_a_layer = 20000;
  for (const traffic_vehicle_t& vehicle : scene.vehicles) {
    // The longer side plus the distance of the rectangle's centre from the vehicle's point; a
    // position region wider than that takes its place.
    double reach = std::max(vehicle.length_m, vehicle.width_m) +
                   std::hypot(vehicle.offset_along, vehicle.offset_across);
    for (const pose_state_t& state : vehicle.states) reach = std::max(reach, 2 * state.position_radius);
    // A rough count of one disc per 10 cells each way, plus one: 5 m at cells of 0.05 m is 100
    // cells, so 11 by 11, or 121 discs.
    const double discs = (reach / frame.cell_x_m / 10 + 1) * (reach / frame.cell_y_m / 10 + 1);
    // The cap keeps an infinite or huge reach within what lround can return.
    const std::string across = std::to_string(std::lround(std::min(reach, 1e9))) + " m across";
    if (reach > largest_m) {
      return "obstacle " + vehicle.id + " is " + across + " with its regions, more than " +
             std::to_string(long(largest_m)) + " m: not a road vehicle";
    }
    if (discs > most_discs_a_layer) {
      return "obstacle " + vehicle.id + " (" + across + ") needs more than " +
             std::to_string(long(most_discs_a_layer)) +
             " discs a time cell at these cell sizes; choose larger --cell-m";
    }
  }
  return {};
}

std::string check_model(const std::vector<primitive_t>& primitives) {
  int moves[NUM_OF_V] = {};
  bool arriving = false;
  for (const primitive_t& p : primitives) {
    // v_i serves as an index here, so the primitives must hold classes within 0..NUM_OF_V - 1.
    ++moves[p.v_i];
    arriving = arriving || (p.v_i == START_CLASS && p.move == space_time_connection_t{2, 1, 0, START_CLASS});
  }
  for (int v = 0; v < NUM_OF_V; ++v) {
    if (moves[v] == 0) {
      return "velocity class " + std::to_string(v) +
             " gets no move that fits the lattice; choose a smaller --cell-s or a larger --cell-m";
    }
  }
  if (!arriving) return "class 1 gets no move 2;1;0;1;1, the start's arriving move";
  return {};
}

}  // namespace

// The frame comes first because speeds, goal and discs are all measured in its cells. Files are
// appended only after the last check, so a refusal leaves the list as it was, though counts may be
// partly filled.
std::string import_texts(const traffic_scene_t& scene, const import_request_t& request,
                         import_counts_t& counts,
                         std::vector<std::pair<std::string, std::string>>& files) {
  frame_choice_t& choice = counts.choice;
  if (std::string fault = choose_frame(scene, request.frame, choice); !fault.empty()) return fault;
  const scene_frame_t& frame = choice.frame;
  const vehicle_model_t model = fitted_model(scene, frame);
  if (std::string fault = vehicle_model_error(model); !fault.empty()) return fault;
  const std::vector<primitive_t> primitives = build_primitives(model);
  if (std::string fault = check_model(primitives); !fault.empty()) return fault;
  counts.moves = primitives.size();

  // Only the start's y depends on the scene. The other entries keep their defaults, and start[0] =
  // 1 agrees with the x of one step that goal_cells assumes.
  counts.start[1] = choice.start_y;
  // The goal's position may depend on its time and its time on its position. A provisional time,
  // the interval's middle or 20 steps, settles the position first; goal_time then uses that
  // position.
  const double goal_mid_s = scene.goal.time_s ? scene.goal.time_s->mid()
                                              : time_from_cells(frame, 20 * CELLS_PER_T_STEP);
  const cell_point_t goal = goal_cells(scene, request, choice, goal_mid_s);
  // At least 2, so that the goal stays ahead of the start at x index 1 even when the scene places
  // it at or behind the ego.
  counts.goal[0] = std::max(2, lattice_of(goal.x, CELLS_PER_X_STEP, NUM_OF_X - 1));
  counts.goal[1] = lattice_of(goal.y, CELLS_PER_Y_STEP, NUM_OF_Y - 1);
  counts.goal[2] = scene.goal.speed_mps ? nearest_class(model, frame, scene.goal.speed_mps->mid()) : START_CLASS;
  counts.goal_t = goal_time(scene, frame, goal.x);

  // Must precede place_vehicles, which would otherwise build the very discs this check refuses.
  if (std::string fault = size_fault(scene, frame); !fault.empty()) return fault;
  std::vector<disc_t> discs;
  json vehicles = json::array(), dropped = json::array();
  place_vehicles(scene, frame, discs, vehicles, dropped, counts);

  json document;
  document["frame"] = {{"origin", {frame.x0, frame.y0}}, {"heading", frame.heading},
                       {"cell_m", {frame.cell_x_m, frame.cell_y_m}},
                       {"time_origin_s", frame.time_origin_s}, {"cell_s", frame.cell_s}};
  document["source"] = {{"format", scene.format}, {"file", scene.file}, {"version", scene.version}};
  document["ego"] = {{"id", scene.ego_id}, {"length_m", scene.ego_length}, {"width_m", scene.ego_width}};
  document["vehicles"] = std::move(vehicles);
  document["dropped"] = std::move(dropped);
  document["counts"] = {{"obstacles", counts.obstacles}, {"states", counts.states}, {"discs", counts.discs}};

  std::string moves_text, paths_text;
  format_primitives(primitives, moves_text, paths_text);
  std::vector<obstacle_t> obstacles(discs.begin(), discs.end());
  // Large enough for any values: eight ints of at most 11 characters, 29 characters of fixed text
  // and the terminator make 118.
  char problem[128];
  std::snprintf(problem, sizeof problem, "start=%d,%d,%d,%d\ngoal=%d,%d,%d\ngoal-time=%d\n",
                counts.start[0], counts.start[1], counts.start[2], counts.start[3], counts.goal[0],
                counts.goal[1], counts.goal[2], counts.goal_t);
  // The order must match texts below, since the two are paired by index; the fuzz target also
  // expects obstacles.txt fourth.
  std::vector<std::string> names = {"moves.txt",     "collision_paths.txt", "velocities.txt",
                                    "obstacles.txt", "problem.txt",         "import.json"};
  // The scenario is kept beside them, for the export; under its own name unless that is one
  // of theirs.
  std::string kept = scene.file;
  // A scenario itself called import.json is kept as source-import.json, so it cannot overwrite the
  // generated file.
  if (std::find(names.begin(), names.end(), kept) != names.end()) kept = "source-" + kept;
  // Has to happen before the document is dumped below, so that import.json names the file as it is
  // kept.
  if (!scene.kept_text.empty()) document["source"]["file"] = kept;
  // Bytes that are not valid UTF-8, for instance in an id, are replaced; by default dump would
  // throw on them.
  std::string texts[] = {std::move(moves_text), std::move(paths_text), format_velocities(model),
                         format_obstacles(obstacles), problem, document.dump(-1, ' ', false, json::error_handler_t::replace) + "\n",
                         scene.kept_text};
  if (!scene.kept_text.empty()) names.push_back(kept);
  // Runs over names, not texts, so the seventh text is left out when no scenario text was kept.
  for (std::size_t i = 0; i < names.size(); ++i) files.emplace_back(names[i], std::move(texts[i]));
  return {};
}

std::string import_scene(const traffic_scene_t& scene, const import_request_t& request,
                         const std::string& folder, import_counts_t& counts) {
  std::vector<std::pair<std::string, std::string>> files;
  // All texts are built before the disk is touched, so a faulty scene creates no folder and
  // overwrites nothing.
  if (std::string fault = import_texts(scene, request, counts, files); !fault.empty()) return fault;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Success is judged by the folder being there, not by the error code of its creation; an
  // existing folder is reused.
  if (!fs::is_directory(folder, ec)) return "cannot create the folder '" + folder + "'";
  for (const auto& [name, text] : files) {
    if (!write_text(fs::path(folder) / name, text)) {
      // Copied at once, because building the message may itself change errno. Files written before
      // the failing one stay in the folder.
      const int error = errno;
      return "cannot write '" + (fs::path(folder) / name).string() + "'" +
             (error != 0 ? std::string(": ") + std::strerror(error) : std::string());
    }
  }
  return {};
}
