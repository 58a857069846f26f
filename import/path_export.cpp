// SPDX-License-Identifier: Apache-2.0
#include "path_export.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "scene_frame.h"
#include "stplan/internal.h"
#include "xml_text.h"

using namespace stplan::internal;

namespace {

using json = nlohmann::json;

// Turns a planned path, printed in lattice steps, back into timed positions in the source's
// metres, and writes them as CSV or as an obstacle in a CommonRoad scenario. export_rows comes
// first: it reads the frame, loads the planner's tables, matches each step of the path to a move
// and averages the swept points per time cell. The rows it fills feed format_csv and
// add_commonroad_trajectory, which resamples them at the scenario's own time steps. Faults travel
// as returned text, and an empty string means success.
std::string read_frame(const std::string& file, scene_frame_t& frame, import_source_t& found) {
  std::string text;
  if (!read_text_file(file.c_str(), text)) return file + ": cannot be read; is this an imported folder?";
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded()) return file + ": is not JSON";
  const json& f = document.value("frame", json());
  // A value that is no number leaves out untouched, which lets the optional lengths below keep
  // their defaults.
  const auto number = [](const json& value, double& out) {
    if (!value.is_number()) return false;
    out = value.get<double>();
    return std::isfinite(out);
  };
  // The checks stop at the first failure, so an element is indexed only once its key, array type
  // and size are known; keep that order.
  if (!f.is_object() || !f.contains("origin") || !f["origin"].is_array() || f["origin"].size() != 2 ||
      !f.contains("cell_m") || !f["cell_m"].is_array() || f["cell_m"].size() != 2 ||
      !number(f["origin"][0], frame.x0) || !number(f["origin"][1], frame.y0) ||
      !number(f.value("heading", json()), frame.heading) || !number(f["cell_m"][0], frame.cell_x_m) ||
      !number(f["cell_m"][1], frame.cell_y_m) ||
      !number(f.value("time_origin_s", json()), frame.time_origin_s) ||
      !number(f.value("cell_s", json()), frame.cell_s)) {
    return file + ": has no complete \"frame\"";
  }
  const json& source = document.value("source", json::object());
  const json& ego = document.value("ego", json::object());
  if (!source.is_object() || !ego.is_object()) return file + ": has no \"source\" or \"ego\"";
  const auto text_of = [](const json& object, const char* key) {
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : std::string();
  };
  found.format = text_of(source, "format");
  found.file = text_of(source, "file");
  found.ego_id = text_of(ego, "id");
  if (ego.contains("length_m")) number(ego["length_m"], found.ego_length_m);
  if (ego.contains("width_m")) number(ego["width_m"], found.ego_width_m);
  return {};
}

}  // namespace

// Rows are appended, and the speed loop at the end runs over the whole vector, so the caller
// passes it empty. Nothing is added until every step of the path has been matched.
std::string export_rows(const std::string& folder, std::vector<trajectory_row_t>& rows,
                        import_source_t& source) {
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  scene_frame_t frame;
  if (std::string fault = read_frame(prefix + "import.json", frame, source);
      !fault.empty()) {
    return fault;
  }
  memory_stream_t discard;
  if (discard.file == nullptr) return "out of memory";
  pipeline_options_t options;
  // The moves and their swept points are read again below, so they must still be there after
  // loading.
  options.keep_tables = true;
  options.keep_swept_points = true;
  options.load_only = true;
  const folder_inputs_t inputs(prefix);
  const pipeline_result_t tables = run_pipeline(inputs.inputs, options, discard.file, discard.file);
  if (!tables.loaded) return prefix + ": the planner cannot load the folder";
  std::string text;
  const std::string path_file = prefix + "final_path.txt";
  if (!read_text_file(path_file.c_str(), text)) return path_file + ": cannot be read; plan the folder first";
  std::vector<path_node_t> nodes;
  std::string error;
  if (!parse_printed_path(text, tables.velocities.data(), tables.moves, nodes, error)) {
    return path_file + ":" + error;
  }
  if (nodes.size() < 2) return path_file + ": holds no path";
  // Each step owns its time cells after its start; the first step also its start's.
  std::map<int64_t, std::array<double, 3>> cells;  // t: sum x, sum y, count
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
    const space_time_node_t& a = nodes[i].state;
    const space_time_node_t& b = nodes[i + 1].state;
    // A step is identified by its differences in t, x and y and by the v it ends with, not by the
    // change of v. The table searched is that of the v it starts with.
    const space_time_connection_t move{static_cast<int8_t>(b.t - a.t), static_cast<int8_t>(b.x - a.x),
                                       static_cast<int8_t>(b.y - a.y), static_cast<int8_t>(b.v)};
    const std::vector<space_time_connection_t>& table = tables.moves[a.v];
    std::size_t m = 0;
    while (m < table.size() && !(table[m] == move)) ++m;
    // Moves and swept point lists are matched by index, so m must be valid in both.
    if (m == table.size() || m >= tables.swept[a.v].size()) {
      return path_file + ":" + std::to_string(nodes[i + 1].line) + ": a step that is no move of the tables";
    }
    const point_list_t& points = tables.swept[a.v][m];
    for (std::size_t k = 0; k + 2 < points.size(); k += 3) {
      // Offset 0 is the time cell in which the step before ended; counting it here too would mix
      // both steps' points into that cell's mean.
      if (points[k + 2] == 0 && i > 0) continue;
      const int64_t t = int64_t{a.t} * CELLS_PER_T_STEP + points[k + 2];
      std::array<double, 3>& cell = cells[t];
      // Sums are in absolute cells: the start node scaled up from the lattice, plus the point's
      // offset. Two points at x 40 and 42 in one time cell sum to 82 with count 2, so the mean is
      // 41.
      cell[0] += double(a.x) * CELLS_PER_X_STEP + points[k];
      cell[1] += double(a.y) * CELLS_PER_Y_STEP + points[k + 1];
      cell[2] += 1;
    }
  }
  // The map runs in ascending t, so the rows come out in time order, as the speeds below and
  // resampled need.
  for (const auto& [t, sum] : cells) {
    const cell_point_t p = from_cells(frame, sum[0] / sum[2], sum[1] / sum[2]);
    rows.push_back({time_from_cells(frame, double(t)), p.x, p.y, 0});
  }
  // Speed is the distance between the two neighbours over their time difference, one-sided at the
  // ends, so all positions must be in place first. Neighbours 0.1 s and 1.5 m apart give 15 m/s; a
  // lone row gets 0.
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const trajectory_row_t& a = rows[k > 0 ? k - 1 : k];
    const trajectory_row_t& b = rows[k + 1 < rows.size() ? k + 1 : k];
    const double dt = b.time_s - a.time_s;
    rows[k].speed_mps = dt > 0 ? std::hypot(b.x_m - a.x_m, b.y_m - a.y_m) / dt : 0;
  }
  return {};
}

std::string format_csv(const std::vector<trajectory_row_t>& rows) {
  std::string text = "time_s,x_m,y_m,speed_mps\n";
  char line[160];
  for (const trajectory_row_t& r : rows) {
    std::snprintf(line, sizeof line, "%.4f,%.3f,%.3f,%.3f\n", r.time_s, r.x_m, r.y_m, r.speed_mps);
    text += line;
  }
  return text;
}

namespace {

// The rows at the source's time steps k (k * step_s inside the rows' times), with time_s = k.
std::vector<trajectory_row_t> resampled(const std::vector<trajectory_row_t>& rows, double step_s) {
  // Needs at least one row, rows in time order and a positive step.
  std::vector<trajectory_row_t> samples;
  const double from = std::ceil(rows.front().time_s / step_s - 1e-9);
  // The 1e-9 keeps a row that lies on a step up to rounding: 0.3 / 0.1 is just below 3 in doubles,
  // and floor alone would give 2.
  const double to = std::floor(rows.back().time_s / step_s + 1e-9);
  // At most a million steps, of whole numbers a long holds.
  if (!(std::abs(from) < 1e15 && std::abs(to) < 1e15 && to - from < 1e6)) return samples;
  const long first = static_cast<long>(from), last = static_cast<long>(to);
  // Steps and rows both rise in time, so k only moves forward and the rows are walked once.
  std::size_t k = 0;
  for (long step = first; step <= last; ++step) {
    const double t = step * step_s;
    while (k + 2 < rows.size() && rows[k + 1].time_s < t) ++k;
    const trajectory_row_t& a = rows[k];
    const trajectory_row_t& b = rows[std::min(k + 1, rows.size() - 1)];
    // The share of the way from a to b: rows at 1.00 s and 1.05 s with a step at 1.02 s give 0.4.
    // The clamp holds a step that the tolerance let in just outside the rows at the end row.
    const double u =
        b.time_s > a.time_s ? std::clamp((t - a.time_s) / (b.time_s - a.time_s), 0.0, 1.0) : 0;
    samples.push_back({double(step), a.x_m + u * (b.x_m - a.x_m), a.y_m + u * (b.y_m - a.y_m),
                       a.speed_mps + u * (b.speed_mps - a.speed_mps)});
  }
  return samples;
}

// The number becomes the text of a new child element called name; format must take exactly one
// double.
void add_value(pugi::xml_node parent, const char* name, double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  parent.append_child(name).append_child(pugi::node_pcdata).set_value(text);
}

void add_exact(pugi::xml_node parent, const char* name, double value, const char* format) {
  add_value(parent.append_child(name), "exact", value, format);
}

void add_state(pugi::xml_node state, const trajectory_row_t& s, double heading) {
  pugi::xml_node point = state.append_child("position").append_child("point");
  add_value(point, "x", s.x_m, "%.4f");
  add_value(point, "y", s.y_m, "%.4f");
  add_exact(state, "orientation", heading, "%.5f");
  // time_s holds a step number here, set by resampled, so it prints without decimals.
  add_exact(state, "time", s.time_s, "%.0f");
  add_exact(state, "velocity", s.speed_mps, "%.4f");
}

// One past the largest numeric id of the document.
long next_id(const pugi::xml_node& root) {
  // strtol reads 0 from an id that does not start with a number, so such an id cannot raise the
  // result.
  long largest = 0;
  for (const pugi::xpath_node found : root.select_nodes("//*[@id]")) {
    largest = std::max(largest, std::strtol(found.node().attribute("id").value(), nullptr, 10));
  }
  return largest + 1;
}

// Lets pugixml save into a string. The document may arrive in several pieces, so write appends;
// text is borrowed and must be set before saving.
struct string_writer_t : pugi::xml_writer {
  std::string* text;
  void write(const void* data, std::size_t size) override {
    text->append(static_cast<const char*>(data), size);
  }
};

}  // namespace

// output is touched only after every check has passed, and then appended to, so the caller passes
// it empty.
std::string add_commonroad_trajectory(const std::string& source, const std::string& name,
                                      const std::vector<trajectory_row_t>& rows,
                                      double length_m, double width_m, std::string& output) {
  pugi::xml_document document;
  if (std::string fault = parse_xml(source, name, document); !fault.empty()) return fault;
  pugi::xml_node root = document.child("commonRoad");
  if (!root) return name + ": no <commonRoad> element";
  const double step_s = root.attribute("timeStepSize").as_double(0);
  // The negated test refuses NaN along with zero, negative and missing values; resampled divides
  // by this step.
  if (!(step_s > 0)) return name + ": <commonRoad> has no positive timeStepSize";
  const std::vector<trajectory_row_t> samples = resampled(rows, step_s);
  if (samples.size() < 2) {
    return "the plan spans less than two of the scenario's time steps, or more than a million";
  }
  // In 2018b the element is obstacle with a role child; otherwise the element's own name says that
  // it is dynamic.
  const bool old_format = std::string(root.attribute("commonRoadVersion").value()) == "2018b";
  // The obstacle goes ahead of the first planning problem, or to the end of the root when there is
  // none.
  const pugi::xml_node before = root.child("planningProblem");
  pugi::xml_node obstacle = before ? root.insert_child_before(old_format ? "obstacle" : "dynamicObstacle", before)
                                   : root.append_child(old_format ? "obstacle" : "dynamicObstacle");
  obstacle.append_attribute("id").set_value(std::to_string(next_id(root)).c_str());
  if (old_format) obstacle.append_child("role").append_child(pugi::node_pcdata).set_value("dynamic");
  obstacle.append_child("type").append_child(pugi::node_pcdata).set_value("car");
  pugi::xml_node rectangle = obstacle.append_child("shape").append_child("rectangle");
  add_value(rectangle, "length", length_m, "%.4f");
  add_value(rectangle, "width", width_m, "%.4f");
  pugi::xml_node trajectory;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The heading follows the chord between the samples on either side; at the ends the sample
    // itself stands in for the missing neighbour.
    const trajectory_row_t& n = samples[std::min(i + 1, samples.size() - 1)];
    const trajectory_row_t& p = samples[i > 0 ? i - 1 : 0];
    const double heading = std::atan2(n.y_m - p.y_m, n.x_m - p.x_m);
    // The first sample becomes the initial state and the others the trajectory, so that element is
    // made once, after initialState and before the second sample.
    if (i == 0) {
      add_state(obstacle.append_child("initialState"), samples[i], heading);
      trajectory = obstacle.append_child("trajectory");
    } else {
      add_state(trajectory.append_child("state"), samples[i], heading);
    }
  }
  string_writer_t writer;
  writer.text = &output;
  document.save(writer, "  ");
  return {};
}
