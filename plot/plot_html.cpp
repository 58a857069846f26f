// SPDX-License-Identifier: Apache-2.0
#include "plot_html.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "plot_explain.h"
#include "plot_svg.h"
#include "stplan/internal.h"
#include "viewer_assets.h"

using namespace stplan::internal;

namespace {

// Appends "name": to a JSON object under construction, with a comma before all but the first.
struct json_object_t {
  // The object writes straight into the caller's string, so that string must outlive it. Values
  // appended through out or through the reference that key returns land in the same place.
  std::string& out;
  bool first = true;
  // The opening brace is written on construction, but there is no destructor to write the closing
  // one, so close must be called once, after the last value.
  explicit json_object_t(std::string& text) : out(text) { out += '{'; }
  // Returns the output string so that the value can be appended in the same expression, as in
  // key("node") += text or add_string(key("id"), text). The name is copied without escaping, so it
  // must need none. One value has to follow before the next call, or the JSON breaks.
  std::string& key(const char* name) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += name;
    out += "\":";
    return out;
  }
  void close() { out += '}'; }
};

// Adds the quotes that json_escape leaves out.
void add_string(std::string& out, std::string_view text) {
  out += '"';
  out += json_escape(text);
  out += '"';
}

// A number in JSON with up to 9 significant digits.
std::string unit_number_json(double value) {
  // The longest result, such as -1.23456789e-308, has 16 characters, so 32 bytes leave room.
  char text[32];
  // JSON has no way to write NaN or an infinity, and a parser would reject the whole page's data
  // over one of them, so such a value becomes 0.
  std::snprintf(text, sizeof text, "%.9g", std::isfinite(value) ? value : 0.0);
  return text;
}

// Works for integer types that std::to_string takes, here int32_t and std::size_t. With a count of
// 0 the pointer is never read, so the data of an empty vector may be passed and gives [].
template <typename Number>
void add_numbers(std::string& out, const Number* values, std::size_t count) {
  out += '[';
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += std::to_string(values[i]);
  }
  out += ']';
}

void add_state(std::string& out, space_time_node_t s) {
  const int32_t values[] = {s.x, s.y, s.t, s.v};
  add_numbers(out, values, 4);
}

// Runs of every layer, each as little-endian 16-bit triples (y, x, length) in base64.
void add_occupancy(std::string& out, const layer_runs_t& layers) {
  // One string is written for every time cell from 0 to MAP_MAX_T, even when the layers given are
  // fewer, so the index in the array is the time cell. A layer without runs becomes an empty
  // string.
  out += '[';
  std::vector<uint8_t> bytes;
  for (int32_t t = 0; t <= MAP_MAX_T; ++t) {
    if (t > 0) out += ',';
    bytes.clear();
    if (static_cast<std::size_t>(t) < layers.size()) {
      for (const occupied_run_t& run : layers[static_cast<std::size_t>(t)]) {
        // Low byte first: a run at y 3, x 300 with length 5 gives the bytes 3, 0, 44, 1, 5, 0. Six
        // bytes a run make eight base64 digits without padding.
        for (const uint16_t value : {run.y, run.x, run.length}) {
          bytes.push_back(static_cast<uint8_t>(value & 0xff));
          bytes.push_back(static_cast<uint8_t>(value >> 8));
        }
      }
    }
    out += '"';
    out += base64_encode(bytes.data(), bytes.size());
    out += '"';
  }
  out += ']';
}

// Arrivals per lattice (t, y, x), summed over the classes: at most 5 * 10, one byte each.
void add_arrivals(std::string& out, const uint8_t* counters, uint32_t virtual_state) {
  // The array has its full size and starts at zero, so with null counters the loop is skipped and
  // the page still gets a byte for every lattice point.
  std::vector<uint8_t> sums(static_cast<std::size_t>(NUM_OF_T) * NUM_OF_Y * NUM_OF_X, 0);
  for (uint32_t state = 0; counters != nullptr && state < static_cast<uint32_t>(NUM_OF_STATES);
       ++state) {
    // The virtual state is left out, so its counter adds nothing to the sum of a lattice point.
    if (counters[state] == 0 || state == virtual_state) continue;
    // The counters are indexed by state while state_of_node takes a node index, and a state spans
    // NUM_OF_C nodes, hence the product.
    const space_time_node_t s = state_of_node(state * NUM_OF_C);
    // The velocity class s.v is not part of the index, so the classes of one point add up in the
    // same byte. Here x varies fastest, then y, then t.
    sums[(static_cast<std::size_t>(s.t) * NUM_OF_Y + s.y) * NUM_OF_X + s.x] += counters[state];
  }
  add_string(out, base64_encode(sums.data(), sums.size()));
}

// One path node, start first: its state, the move it takes to the next node and that move's
// swept points in absolute collision cells.
void add_audit(std::string& out, const step_audit_t* step) {
  // The caller passes null for the goal, which has no step after it, and for a node whose step the
  // audit does not hold.
  if (step == nullptr) {
    out += "null";
    return;
  }
  json_object_t audit(out);
  // The conditional binds tighter than +=, so the whole test picks the word that is appended. A
  // step with a negative move counts as colliding even when it lists no hits.
  audit.key("collides") += step->move < 0 || !step->hits.empty() ? "true" : "false";
  add_string(audit.key("verdict"), step_verdict(*step));
  // The swept points the audit finds colliding, x, y, t each.
  audit.key("hits") += '[';
  for (std::size_t i = 0; i < step->hits.size(); ++i) {
    const audit_cell_t& hit = step->hits[i];
    if (i > 0) out += ',';
    out += std::to_string(hit.x) + "," + std::to_string(hit.y) + "," + std::to_string(hit.t);
  }
  out += ']';
  audit.close();
}

// Here next is the following node on the way to the goal, or null at the goal. The move is not
// stored in the path; it is looked up from the two nodes.
void add_path_node(std::string& out, const plot_scene_t& scene, uint32_t node, const uint32_t* next,
                   const printed_node_t& printed, const step_audit_t* step) {
  uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
  decode_index(node, &v, &y, &t, &x, &c);
  json_object_t object(out);
  object.key("node") += std::to_string(node);
  // The page's order is x, y, t, v, c, which differs from the order in which decode_index fills
  // its outputs.
  const int32_t lattice[] = {x, y, t, v, c};
  add_numbers(object.key("lattice"), lattice, 5);
  const int32_t shown[] = {printed.x, printed.y, printed.t, printed.v};
  add_numbers(object.key("printed"), shown, 4);
  // The index counts within the moves of class v, the class this node has. It is -1 at the goal,
  // and a negative result from the lookup is written as null in the same way.
  const int32_t move = next == nullptr ? -1 : find_arriving_move(scene.moves, *next, node);
  object.key("move");
  if (move < 0) {
    out += "null";
  } else {
    const space_time_connection_t m = scene.moves[v][static_cast<std::size_t>(move)];
    // Class and index come first, so the page can name the move as well as use its displacement
    // and final class.
    const int32_t fields[] = {v, move, m.dt, m.dx, m.dy, m.v_f};
    add_numbers(out, fields, 6);
  }
  object.key("swept");
  std::vector<int32_t> cells;
  // The bounds are checked because the swept lists are separate from the moves. Without an entry
  // the node gets an empty array.
  if (move >= 0 && v < scene.swept.size() &&
      static_cast<std::size_t>(move) < scene.swept[v].size()) {
    const point_list_t& points = scene.swept[v][static_cast<std::size_t>(move)];
    // The points are flat x, y, t triples relative to the node, and the bound i + 2 ignores an
    // incomplete triple at the end. At lattice x 3 an offset of 4 becomes the cell 3 *
    // CELLS_PER_X_STEP + 4.
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
      cells.push_back(x * CELLS_PER_X_STEP + points[i]);
      cells.push_back(y * CELLS_PER_Y_STEP + points[i + 1]);
      cells.push_back(t * CELLS_PER_T_STEP + points[i + 2]);
    }
  }
  add_numbers(out, cells.data(), cells.size());
  add_audit(object.key("audit"), step);
  object.close();
}

void add_path(std::string& out, const plot_scene_t& scene) {
  const std::vector<printed_node_t> printed = printed_path(scene.path, scene.velocities);
  out += '[';
  // The path runs goal first; the page lists it start first, as the audit's steps run.
  const std::vector<step_audit_t>& steps = scene.audit.steps;
  // The decrement inside the condition lets the unsigned index reach 0 and stop, also for an empty
  // path. With three nodes k is 2, 1, 0 and from_start is 0, 1, 2; the first round has k + 1 equal
  // to the size and so writes no comma.
  for (std::size_t k = scene.path.size(); k-- > 0;) {
    const std::size_t from_start = scene.path.size() - 1 - k;
    if (k + 1 < scene.path.size()) out += ',';
    // Since the goal is at index 0, the node that follows in time is at k - 1. The goal itself
    // gets neither a next node nor an audit step.
    add_path_node(out, scene, scene.path[k], k > 0 ? &scene.path[k - 1] : nullptr, printed[k],
                  k > 0 && from_start < steps.size() ? &steps[from_start] : nullptr);
  }
  out += ']';
}

// Six numbers a cell: where the disc paints it, then where the search reads it.
void add_shared_cells(std::string& out, const std::vector<shared_cell_t>& cells) {
  out += '[';
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    const shared_cell_t& s = cells[i];
    const int32_t values[] = {s.x, s.y, s.t, s.read_x, s.read_y, s.read_t};
    add_numbers(out, values, 6);
  }
  out += ']';
}

// Collects the notes in a fixed order and leaves out those that do not apply, so the list may be
// empty.
std::vector<std::string> page_notes(const plot_scene_t& scene,
                                    const std::vector<shared_cell_t>& shared) {
  std::vector<std::string> notes;
  const std::string shared_note = shared_cells_note(shared);
  if (!shared_note.empty()) notes.push_back(shared_note);
  // The file's path is compared in printed form with the path just searched. With no file there is
  // nothing to compare, and so no note.
  if (scene.file_path.has_value() &&
      *scene.file_path != printed_path(scene.path, scene.velocities)) {
    notes.push_back("final_path.txt differs from the search on these files (stale?)");
  }
  if (!scene.notes.empty()) notes.push_back(scene.notes);
  return notes;
}

// The moves from the start and their probes: [dt, dx, dy, v_f, refused, x, y, t, x, y, t, ...].
void add_start_probes(std::string& out, const plot_scene_t& scene) {
  out += '[';
  for (std::size_t i = 0; i < scene.start_probes.size(); ++i) {
    const start_probe_t& probe = scene.start_probes[i];
    // The rows differ in length: five fixed numbers, then three for each probe. A move with two
    // probes gives 11 numbers.
    std::vector<int32_t> values = {probe.move.dt, probe.move.dx, probe.move.dy, probe.move.v_f,
                                   probe.refused ? 1 : 0};
    for (const cell_t& cell : probe.probes) values.insert(values.end(), {cell.x, cell.y, cell.t});
    if (i > 0) out += ',';
    add_numbers(out, values.data(), values.size());
  }
  out += ']';
}

// The imported scene's frame and vehicles (id, then per state t and four corners), or null.
void add_import(std::string& out, const plot_scene_t& scene) {
  // An explicit null keeps the key present, so the page can tell a scene that was not imported.
  if (!scene.imported) {
    out += "null";
    return;
  }
  const import_frame_t& frame = scene.imported->frame;
  json_object_t imported(out);
  // The order is fixed for the reader: cell size in x and y, time origin, then cell duration.
  const double numbers[] = {frame.cell_m[0], frame.cell_m[1], frame.time_origin_s, frame.cell_s};
  imported.key("frame") += '[';
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) out += ',';
    out += unit_number_json(numbers[i]);
  }
  out += ']';
  add_string(imported.key("source"), scene.imported->source);
  imported.key("vehicles") += '[';
  for (std::size_t v = 0; v < scene.imported->vehicles.size(); ++v) {
    const import_vehicle_t& vehicle = scene.imported->vehicles[v];
    out += v > 0 ? ",{" : "{";
    out += "\"id\":";
    add_string(out, vehicle.id);
    out += ",\"states\":[";
    for (std::size_t k = 0; k < vehicle.states.size(); ++k) {
      const vehicle_state_t& state = vehicle.states[k];
      // A state is one flat row, its t followed by an x, y pair for each corner.
      out += k > 0 ? ",[" : "[";
      out += std::to_string(state.t);
      for (const auto& corner : state.corners) {
        out += ',';
        out += unit_number_json(corner[0]);
        out += ',';
        out += unit_number_json(corner[1]);
      }
      out += ']';
    }
    out += "]}";
  }
  out += ']';
  imported.close();
}

void add_units(std::string& out, const plot_units_t& units) {
  json_object_t object(out);
  add_string(object.key("name"), units.name);
  object.key("cells") += '[' + unit_number_json(units.x_cells) + ',' +
                         unit_number_json(units.y_cells) + ',' + unit_number_json(units.t_cells) +
                         ']';
  object.key("t_origin") += unit_number_json(units.t_origin);
  add_string(object.key("space"), units.space_unit);
  add_string(object.key("time"), units.time_unit);
  object.close();
}

}  // namespace

// Takes three bytes at a time as one 24-bit group and writes it as four 6-bit digits. For "fo" the
// group is 0x666f00, whose digits 25, 38 and 60 give Zm8, and the missing third byte gives the =
// at the end.
std::string base64_encode(const uint8_t* bytes, std::size_t size) {
  static constexpr char DIGITS[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Four characters for every started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
  text.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    const uint32_t a = bytes[i];
    // Bytes past the end count as zero bits, and they are never read from the buffer.
    const uint32_t b = i + 1 < size ? bytes[i + 1] : 0;
    const uint32_t c = i + 2 < size ? bytes[i + 2] : 0;
    const uint32_t group = (a << 16) | (b << 8) | c;
    text += DIGITS[(group >> 18) & 63];
    text += DIGITS[(group >> 12) & 63];
    text += i + 1 < size ? DIGITS[(group >> 6) & 63] : '=';
    text += i + 2 < size ? DIGITS[group & 63] : '=';
  }
  return text;
}

std::string json_escape(std::string_view text) {
  std::string escaped;
  // The text passes through xml_safe_text first, so the escapes below apply to its result and not
  // to the raw input.
  for (const char ch : xml_safe_text(text)) {
    // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test for
    // less than 0x20. As unsigned values they are 0x80 or more and are copied unchanged.
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      escaped += '\\';
      escaped += ch;
    } else if (ch == '\n') {
      escaped += "\\n";
    } else if (byte < 0x20 || ch == '<' || ch == '>' || ch == '&') {
      // The escape takes six characters and the terminating zero, 7 of the 8 bytes.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
      escaped += buffer;
    } else {
      escaped += ch;
    }
  }
  return escaped;
}

namespace {

// What the header says: the folder, the test, the verdict, the reason, the audit and the notes.
void add_facts(json_object_t& data, const plot_scene_t& scene, const html_page_options_t& options,
               const std::vector<shared_cell_t>& shared) {
  // An alias of the string that data writes to, for the array elements that have no key of their
  // own.
  std::string& out = data.out;
  add_string(data.key("folder"), options.folder_name);
  add_string(data.key("mode"), options.collision_mode);
  add_string(data.key("verdict"), verdict_text(scene, options.units));
  add_units(data.key("units"), options.units);
  data.key("goal_state_reached") += scene.goal_state_reached ? "true" : "false";
  add_string(data.key("planner_prints"), scene.goal_state_reached ? "Success!" : "Failure!");
  // The path runs goal first, so its front node holds the arrival. The lattice step is scaled to
  // printed time, and an empty path gives null.
  data.key("earliest_arrival_t") +=
      scene.path.empty() ? "null"
                         : std::to_string(state_of_node(scene.path.front()).t * PRINTED_T_PER_STEP);
  add_string(data.key("reason"), failure_reason(scene, options.units));
  add_string(data.key("audit"), audit_summary(scene));
  data.key("notes") += '[';
  const std::vector<std::string> notes = page_notes(scene, shared);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i > 0) out += ',';
    add_string(out, notes[i]);
  }
  out += ']';
}

// The grid, the problem, the discs and the inputs' sizes.
void add_inputs(json_object_t& data, const plot_scene_t& scene) {
  const int32_t grid[] = {MAP_MAX_X,          MAP_MAX_Y,          MAP_MAX_T,
                          CELLS_PER_X_STEP,   CELLS_PER_Y_STEP,   CELLS_PER_T_STEP,
                          PRINTED_X_PER_STEP, PRINTED_Y_PER_STEP, PRINTED_T_PER_STEP,
                          NUM_OF_X,           NUM_OF_Y,           NUM_OF_T};
  // The reader must use the same order: the map's limits, cells per step, printed units per step,
  // then the lattice's sizes, each as x, y, t.
  add_numbers(data.key("grid"), grid, 12);
  const bool full = scene.request.collision == collision_mode_t::full;
  // The margin widens the disc in the full test alone. The margin key below carries the requested
  // value in either mode.
  data.key("disc_radius_cells") +=
      std::to_string(DISC_RADIUS_CELLS + (full ? scene.request.margin : 0));
  data.key("margin") += unit_number_json(scene.request.margin);
  add_state(data.key("start"), scene.start);
  add_state(data.key("goal"), scene.goal);
  add_numbers(data.key("velocities"), scene.velocities, NUM_OF_V);
  std::size_t moves[NUM_OF_V] = {};
  for (int v = 0; v < NUM_OF_V; ++v) moves[v] = scene.moves[static_cast<std::size_t>(v)].size();
  add_numbers(data.key("moves_per_class"), moves, NUM_OF_V);
  // Obstacles are a flat list of x, y, t, so three numbers make one disc.
  data.key("obstacle_count") += std::to_string(scene.obstacles.size() / 3);
}

}  // namespace

std::string page_data_json(const plot_scene_t& scene, const html_page_options_t& options) {
  // The full test holds the solid discs, which share no cell.
  const std::vector<shared_cell_t> shared = scene.request.collision == collision_mode_t::full
                                                ? std::vector<shared_cell_t>{}
                                                : shared_cells(scene.obstacles);
  const search_outcome_t outcome = search_outcome(scene);
  std::string out;
  // A first guess at the size, to save reallocations; a longer text still fits, since the string
  // grows.
  out.reserve(1 << 17);
  json_object_t data(out);
  // The helpers go on with the same object, so commas stay right across them as long as close
  // comes after the last key.
  add_facts(data, scene, options, shared);
  add_inputs(data, scene);
  data.key("states_reached") += std::to_string(outcome.states_reached);
  data.key("arrivals") += std::to_string(outcome.arrivals);
  add_occupancy(data.key("occupancy"), scene.layers);
  add_occupancy(data.key("empty_cells"), scene.empty_cells);
  add_start_probes(data.key("start_probes"), scene);
  add_import(data.key("imported"), scene);
  add_shared_cells(data.key("shared_cells"), shared);
  add_arrivals(data.key("arrivals_tyx"), scene.search.multiroad_graph_indecies.get(),
               virtual_state_of(scene));
  add_path(data.key("path"), scene);
  data.close();
  return out;
}

std::string render_html(const plot_scene_t& scene, const html_page_options_t& options) {
  // The verdict and the reason come from the same functions that fill the embedded JSON, so the
  // header and the data agree.
  const std::string verdict = verdict_text(scene, options.units);
  const std::string reason = failure_reason(scene, options.units);
  // Escaped for markup here, while page_data_json escapes the raw name for JSON. Escaping it once
  // for both would show entities such as &amp; in one of them.
  const std::string folder = xml_escape(options.folder_name);
  std::string page;
  page.reserve(1 << 18);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>" + folder + ": " + xml_escape(verdict) + " - stplan viewer</title>\n";
  page += "<style>\n";
  page += VIEWER_STYLE;
  page += "</style>\n</head>\n<body>\n";
  // The header's text stands in the page itself, so it is there without the script.
  page +=
      "<header id=\"header\">\n<h1 id=\"title\">" + folder + ": " + xml_escape(verdict) + "</h1>\n";
  page += "<p id=\"facts\"></p>\n";
  // The paragraph is written even when there is no reason, but hidden, so its id exists in every
  // page.
  page += "<p id=\"reason\"" + std::string(reason.empty() ? " hidden" : "") + ">" +
          (reason.empty() ? "" : "No plan: " + xml_escape(reason) + ".") + "</p>\n";
  page += "<ul id=\"notes\"></ul>\n</header>\n";
  page += "<p id=\"viewer-error\" hidden></p>\n";
  page += VIEWER_BODY;
  page += "<script type=\"application/json\" id=\"scene-data\">";
  page += page_data_json(scene, options);
  // The modules share one object V, inside one function so that nothing leaks to the page.
  page += "</script>\n<script>\n(function () {\n'use strict';\nconst V = {};\n";
  // The scripts are joined in array order and run in that order, so what one of them does with V
  // at load time can rely only on those before it.
  for (const char* script : VIEWER_SCRIPTS) page += script;
  page += "})();\n</script>\n</body>\n</html>\n";
  return page;
}
