// SPDX-License-Identifier: Apache-2.0
#include "plot_scene.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "stplan/internal.h"

using namespace stplan::internal;

namespace fs = std::filesystem;

namespace {

// Ends text with a line break unless it is empty.
std::string as_lines(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

space_time_node_t state_of(uint32_t node) {
  uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
  decode_index(node, &v, &y, &t, &x, &c);
  return {.t = t, .x = x, .y = y, .v = v};
}

// The occupancy bitmap of the pictures, painted from the run's obstacles as the planner paints
// them; false when it cannot be allocated.
bool paint_scene_map(plot_scene_t& scene) {
  // The trailing parentheses zero the words, so each cell starts free. nothrow turns a failed
  // allocation into a null pointer, which the check below reports as false.
  scene.map.reset(new (std::nothrow) uint64_t[MAP_WORDS]());
  std::vector<int32_t> circle_pts;
  memory_stream_t ignored;
  if (!scene.map || !ignored.file) return false;
  const int32_t size_of_circle_pts = draw_circle(OBSTACLE_RADIUS, circle_pts, ignored.file);
  if (size_of_circle_pts < 0) return false;
  paint_obstacles(scene.map.get(), scene.obstacles, circle_pts.data(), size_of_circle_pts);
  return true;
}

// The longest text a path file can hold: two lines of at most 55 bytes for each of at most
// SIZE_OF_GRAPH nodes.
constexpr std::size_t MAX_PATH_FILE = std::size_t{55} * SIZE_OF_GRAPH;

// The longest import.json read.
constexpr std::size_t MAX_IMPORT_FILE = std::size_t{1} << 30;

// Reads the regular file at path, up to limit bytes; false with why in error otherwise.
bool read_bounded_file(const fs::path& path, std::size_t limit, std::string& contents,
                       std::string& error) {
  input_failure_note_t note;
  const input_file_t file = open_input_file(path.c_str(), note);
  if (!file.is_open()) {
    error = note.failure == input_failure_t::not_regular
                ? std::string("not a regular file (") + note.kind + ")"
                : "cannot be read";
    return false;
  }
  contents.resize(limit + 1);
  const long long got = read_input_bytes(file, contents.data(), contents.size());
  if (got < 0) {
    error = "cannot be read";
    return false;
  }
  if (static_cast<std::size_t>(got) > limit) {
    error = limit == MAX_PATH_FILE ? "longer than any path can be" : "too long";
    return false;
  }
  contents.resize(static_cast<std::size_t>(got));
  return true;
}

}  // namespace

std::vector<printed_node_t> printed_path(const std::vector<uint32_t>& path,
                                         const uint16_t* velocities) {
  // Order is kept, goal first as in path. Each node's v must be a valid index into velocities. For
  // lattice x 3 and t 5 the printed values are 24 and 10.
  std::vector<printed_node_t> nodes;
  nodes.reserve(path.size());
  for (const uint32_t node : path) {
    const space_time_node_t s = state_of(node);
    // Held as unsigned 16-bit values and printed as signed ones, as the report does.
    nodes.push_back({static_cast<int16_t>(static_cast<uint16_t>(s.x * PRINTED_X_PER_STEP)),
                     static_cast<int16_t>(static_cast<uint16_t>(s.y * PRINTED_Y_PER_STEP)),
                     static_cast<int16_t>(static_cast<uint16_t>(s.t * PRINTED_T_PER_STEP)),
                     static_cast<int16_t>(velocities[s.v])});
  }
  return nodes;
}

bool parse_final_path(const std::string& text, std::vector<printed_node_t>& nodes,
                      std::string& error) {
  // Lines must alternate between a node and "<<", tracked by expect_node. Empty text is accepted
  // and gives no nodes. On failure nodes keeps what was parsed before the bad line, so callers
  // must go by the return value.
  nodes.clear();
  std::size_t pos = 0;
  unsigned line = 0;
  bool expect_node = true;
  while (pos < text.size()) {
    ++line;
    const std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) {
      error = "line " + std::to_string(line) + ": no line break at the end";
      return false;
    }
    const std::string row = text.substr(pos, end - pos);
    pos = end + 1;
    if (expect_node) {
      short x = 0, y = 0, t = 0, v = 0;
      // %n stores how many characters were matched and is not counted in the result of 4. used
      // stays -1 if the closing parenthesis does not match, and comparing it with the row's length
      // rejects trailing text such as "v: 5) x".
      int used = -1;
      if (std::sscanf(row.c_str(), "Node: (x: %hd, y: %hd, t: %hd, v: %hd)%n", &x, &y, &t, &v,
                      &used) != 4 ||
          used != static_cast<int>(row.size())) {
        error =
            "line " + std::to_string(line) + ": not a \"Node: (x: .., y: .., t: .., v: ..)\" line";
        return false;
      }
      nodes.push_back({x, y, t, v});
    } else if (row != "<<") {
      error = "line " + std::to_string(line) + ": \"<<\" expected";
      return false;
    }
    expect_node = !expect_node;
  }
  if (!expect_node) {
    error = "line " + std::to_string(line + 1) + ": \"<<\" expected after the last node";
    return false;
  }
  return true;
}

std::vector<cell_t> path_swept_points(const plot_scene_t& scene) {
  std::vector<cell_t> cells;
  // The path runs goal first: the move into node k starts at node k + 1.
  for (std::size_t k = 0; k + 1 < scene.path.size(); ++k) {
    const uint32_t from = scene.path[k + 1];
    const int32_t move = find_arriving_move(scene.moves, scene.path[k], from);
    if (move < 0) continue;
    const space_time_node_t start = state_of(from);
    // The index found in scene.moves also selects the point list, so moves and swept must stay in
    // the same order.
    const point_list_t& points = scene.swept[start.v][static_cast<std::size_t>(move)];
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
      // Points are offsets from the start of the move. A start at lattice x 3 with offset 5 gives
      // cell 3 * 80 + 5 = 245.
      cells.push_back({start.x * CELLS_PER_X_STEP + points[i],
                       start.y * CELLS_PER_Y_STEP + points[i + 1],
                       start.t * CELLS_PER_T_STEP + points[i + 2]});
    }
  }
  return cells;
}

uint32_t virtual_state_of(const plot_scene_t& scene) {
  return node_of_state(predecessor_of(scene.problem.start)) / NUM_OF_C;
}

arrival_maps_t project_arrivals(const uint8_t* counters, uint32_t virtual_state) {
  arrival_maps_t maps;
  maps.xy.assign(NUM_OF_Y * NUM_OF_X, 0);
  maps.xt.assign(NUM_OF_T * NUM_OF_X, 0);
  maps.yt.assign(NUM_OF_T * NUM_OF_Y, 0);
  for (uint32_t state = 0; state < static_cast<uint32_t>(NUM_OF_STATES); ++state) {
    if (counters[state] == 0 || state == virtual_state) continue;
    const space_time_node_t s = state_of(state * NUM_OF_C);
    maps.xy[s.y * NUM_OF_X + s.x] += counters[state];
    maps.xt[s.t * NUM_OF_X + s.x] += counters[state];
    maps.yt[s.t * NUM_OF_Y + s.y] += counters[state];
  }
  return maps;
}

occupancy_maps_t project_occupancy(const layer_runs_t& layers) {
  occupancy_maps_t maps;
  maps.xt.assign(static_cast<std::size_t>(OCC_T) * OCC_X, 0);
  maps.yt.assign(static_cast<std::size_t>(OCC_T) * OCC_Y, 0);
  for (std::size_t t = 0; t < layers.size() && t < static_cast<std::size_t>(OCC_T); ++t) {
    for (const occupied_run_t& run : layers[t]) {
      std::fill_n(maps.xt.begin() + static_cast<std::ptrdiff_t>(t * OCC_X + run.x), run.length, 1);
      maps.yt[t * OCC_Y + run.y] = 1;
    }
  }
  return maps;
}

cell_t cells_of_state(space_time_node_t state) {
  return {state.x * CELLS_PER_X_STEP, state.y * CELLS_PER_Y_STEP, state.t * CELLS_PER_T_STEP};
}

namespace {

// Runs the pipeline on the folder's inputs and keeps its tables in scene; false with why in
// error when an input was not accepted or the search failed.
bool run_scene(const fs::path& dir, const std::string& folder, plot_scene_t& scene,
               std::string& error) {
  // A reader may repeat a message without end (one "BUG" for each of a billion obstacles the
  // header announces): its messages are kept as the first few and a count.
  memory_stream_t readers_out, run_out, run_err;
  message_capture_t readers_err;
  if (!readers_out.file || !readers_err.file || !run_out.file || !run_err.file) {
    error = "out of memory: the readers' messages cannot be collected\n";
    return false;
  }
  pipeline_options_t options;
  if (const std::optional<std::string> fault =
          read_folder_problem((dir / "").string(), scene.request.problem, options.problem)) {
    error = *fault + "\n";
    return false;
  }
  scene.problem = options.problem;
  const folder_inputs_t inputs((dir / "").string());
  options.collision = scene.request.collision;
  options.margin = scene.request.margin;
  options.keep_tables = true;
  options.keep_swept_points = true;
  options.input_streams.fill({readers_out.file, readers_err.file});
  pipeline_result_t run = run_pipeline(inputs.inputs, options, run_out.file, run_err.file);
  const std::string err_text = readers_err.text();
  if (!run.loaded) {
    // The input the fault is of (memory may strike between two of them: the one being loaded),
    // the readers' messages and the words the reader that stopped wrote on its console.
    const std::string* const names[] = {&inputs.moves_file, &inputs.velocities_file,
                                        &inputs.obstacles_file, &inputs.swept_paths_file};
    constexpr fault_file_t order[] = {fault_file_t::moves, fault_file_t::velocities,
                                      fault_file_t::obstacles, fault_file_t::swept_paths};
    std::size_t which = std::min<uint32_t>(run.inputs_loaded, 3);
    for (std::size_t i = 0; i < 4; ++i) which = order[i] == run.fault.file ? i : which;
    error = "cannot load the data folder " + folder + ": " + *names[which] + " was not accepted\n" +
            as_lines(err_text) + as_lines(run.fault.console_words);
    return false;
  }
  if (!err_text.empty()) {
    scene.notes += "the readers reported, and read on:\n" + as_lines(err_text);
  }
  const std::string search_err = run_err.text();
  if (!run.searched) {
    error = "the search failed:\n" + as_lines(search_err);
    return false;
  }
  // The search's own console lines, of copies it passed over.
  std::string search_out;
  for (uint64_t k = 0; k < run.lost_arriving_moves; ++k) search_out += LOST_ARRIVING_MOVE_TEXT;
  if (!search_out.empty() || !search_err.empty()) {
    scene.notes += "the search reported:\n" + as_lines(search_out) + as_lines(search_err);
  }
  scene.moves = std::move(run.moves);
  std::copy(run.velocities.begin(), run.velocities.end(), scene.velocities);
  scene.obstacles = std::move(run.obstacles);
  scene.swept = std::move(run.swept);
  scene.search = std::move(run.search);
  scene.path = std::move(run.path);
  scene.goal_state_reached = run.goal_state_reached;
  return true;
}

// The occupancy the pictures draw, and with the probe test where it differs from the discs.
// False when memory runs out.
bool draw_occupancy(plot_scene_t& scene) {
  if (scene.request.collision == collision_mode_t::full) {
    return solid_disc_layers(scene.obstacles, scene.request.margin, scene.layers);
  }
  scene.layers = painted_layers(scene.map.get());
  layer_runs_t solid;
  if (!solid_disc_layers(scene.obstacles, 0, solid)) return false;
  scene.empty_cells = cells_missing(solid, scene.layers);
  return true;
}

// The start's moves and their probes, when the search went no further than the start.
void probe_start(plot_scene_t& scene) {
  const uint8_t* counters = scene.search.multiroad_graph_indecies.get();
  const uint32_t start = node_of_state(scene.start);
  const uint32_t virtual_state = virtual_state_of(scene);
  for (uint32_t state = 0; counters != nullptr && state < static_cast<uint32_t>(NUM_OF_STATES);
       ++state) {
    if (counters[state] != 0 && state != virtual_state && state != start / NUM_OF_C) return;
  }
  const cell_t at = cells_of_state(scene.start);
  const auto& moves = scene.moves[scene.start.v];
  for (std::size_t m = 0; m < moves.size(); ++m) {
    start_probe_t probe;
    probe.move = moves[m];
    const int32_t next = get_neighbour(start, moves[m]);
    probe.refused =
        next >= 0 && counters != nullptr && counters[static_cast<uint32_t>(next) / NUM_OF_C] == 0;
    if (m >= scene.swept[scene.start.v].size()) break;
    const point_list_t& points = scene.swept[scene.start.v][m];
    const std::size_t count = points.size() / 3;
    for (std::size_t k = 0; k < count; ++k) {
      // The first point and the last ARRIVING_PROBE_POINTS.
      if (k != 0 && k + ARRIVING_PROBE_POINTS < count) continue;
      probe.probes.push_back(
          {at.x + points[3 * k], at.y + points[3 * k + 1], at.t + points[3 * k + 2]});
    }
    scene.start_probes.push_back(std::move(probe));
  }
}

// A file of the folder when present: final_path.txt, drawn beside the search's path, and
// import.json, the imported scene's frame and vehicles.
void read_folder_extras(const fs::path& dir, plot_scene_t& scene) {
  std::error_code code;
  const fs::path final_path = dir / "final_path.txt";
  std::string text, why;
  if (fs::exists(final_path, code)) {
    std::vector<printed_node_t> nodes;
    if (!read_bounded_file(final_path, MAX_PATH_FILE, text, why) ||
        !parse_final_path(text, nodes, why)) {
      scene.notes += final_path.string() + ": " + why + "; it is left out\n";
    } else {
      scene.file_path = std::move(nodes);
    }
  }
  const fs::path import_file = dir / "import.json";
  if (fs::exists(import_file, code)) {
    import_scene_t imported;
    if (!read_bounded_file(import_file, MAX_IMPORT_FILE, text, why) ||
        !parse_import_json(text, imported, why)) {
      scene.notes += import_file.string() + ": " + why + "; it is left out\n";
    } else {
      scene.imported = std::move(imported);
    }
  }
}

}  // namespace

bool load_scene(const std::string& folder, plot_scene_t& scene, std::string& error,
                const plot_request_t& request) {
  std::error_code code;
  const fs::path dir = folder;
  if (!fs::exists(dir, code)) {
    error = "no such folder: " + folder + "\n";
    return false;
  }
  if (!fs::is_directory(dir, code)) {
    error = "not a folder: " + folder + "\n";
    return false;
  }
  scene.request = request;
  if (!run_scene(dir, folder, scene, error)) return false;
  scene.start = scene.problem.start;
  scene.goal = scene.problem.goal;
  if (!paint_scene_map(scene) ||
      !audit_path(path_of_chain(scene.path), scene.moves, scene.swept, scene.obstacles, scene.audit,
                  request.margin, scene.problem.start) ||
      !draw_occupancy(scene)) {
    error = "out of memory\n";
    return false;
  }
  probe_start(scene);
  read_folder_extras(dir, scene);
  return true;
}

bool load_scene(const std::string& folder, plot_scene_t& scene, std::string& error,
                collision_mode_t collision) {
  return load_scene(folder, scene, error, plot_request_t{.collision = collision});
}
