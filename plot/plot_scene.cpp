#include "plot_scene.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <system_error>

#include "input/load_scripts.h"

namespace fs = std::filesystem;

namespace {

struct file_closer {
  void operator()(FILE* file) const { std::fclose(file); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// A stream that collects what the library writes, to be read back as text.
struct capture_t {
  file_ptr file{std::tmpfile()};
};

std::string captured_text(capture_t& capture) {
  std::string text;
  if (!capture.file) return text;
  std::fflush(capture.file.get());
  std::rewind(capture.file.get());
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, capture.file.get())) > 0) {
    text.append(buffer, got);
  }
  std::fclose(capture.file.release());
  capture.file.reset(std::tmpfile());
  return text;
}

// Ends text with a line break unless it is empty.
std::string as_lines(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

uint32_t node_of(space_time_node_t state) {
  return encode_index(state.v, state.y, state.t, state.x, 0);
}

space_time_node_t state_of(uint32_t node) {
  uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
  decode_index(node, &v, &y, &t, &x, &c);
  return {.t = t, .x = x, .y = y, .v = v};
}

bool read_whole_file(const fs::path& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return false;
  contents = text.str();
  return true;
}

}  // namespace

std::vector<uint32_t> earliest_goal_path(const uint32_t* graph_mapping) {
  std::vector<uint32_t> path;
  for (uint16_t t = 0; t < NUM_OF_T; ++t) {
    for (uint16_t c = 0; c < NUM_OF_C; ++c) {
      const uint32_t index = encode_index(GOAL_STATE.v, GOAL_STATE.y, t, GOAL_STATE.x, c);
      if (graph_mapping[index] == 0) continue;
      // Every chain ends at a node that is its own predecessor; the bound only guards the loop.
      uint32_t node = index;
      while (graph_mapping[node] != node && path.size() < static_cast<std::size_t>(SIZE_OF_GRAPH)) {
        path.push_back(node);
        node = graph_mapping[node];
      }
      return path;
    }
  }
  return path;
}

std::vector<printed_node_t> printed_path(const std::vector<uint32_t>& path,
                                         const uint16_t* velocities) {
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

int32_t move_between(const move_tables_t& moves, uint32_t from, uint32_t to) {
  const space_time_node_t a = state_of(from);
  const space_time_node_t b = state_of(to);
  if (a.v >= NUM_OF_V) return -1;
  // The same differences, taken to 8 bits, as the search forms for the arriving move.
  const space_time_connection_t move{static_cast<int8_t>(b.t - a.t), static_cast<int8_t>(b.x - a.x),
                                     static_cast<int8_t>(b.y - a.y), static_cast<int8_t>(b.v)};
  const auto& table = moves[a.v];
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i] == move) return static_cast<int32_t>(i);
  }
  return -1;
}

std::vector<cell_t> path_swept_points(const plot_scene_t& scene) {
  std::vector<cell_t> cells;
  // The path runs goal first: the move into node k starts at node k + 1.
  for (std::size_t k = 0; k + 1 < scene.path.size(); ++k) {
    const uint32_t from = scene.path[k + 1];
    const int32_t move = move_between(scene.moves, from, scene.path[k]);
    if (move < 0) continue;
    const space_time_node_t start = state_of(from);
    const point_list_t& points = scene.swept[start.v][static_cast<std::size_t>(move)];
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
      cells.push_back({start.x * CELLS_PER_X_STEP + points[i],
                       start.y * CELLS_PER_Y_STEP + points[i + 1],
                       start.t * CELLS_PER_T_STEP + points[i + 2]});
    }
  }
  return cells;
}

arrival_maps_t project_arrivals(const uint8_t* counters) {
  arrival_maps_t maps;
  maps.xy.assign(NUM_OF_Y * NUM_OF_X, 0);
  maps.xt.assign(NUM_OF_T * NUM_OF_X, 0);
  maps.yt.assign(NUM_OF_T * NUM_OF_Y, 0);
  const uint32_t virtual_state = node_of(PREDECESSOR_STATE) / NUM_OF_C;
  for (uint32_t state = 0; state < static_cast<uint32_t>(NUM_OF_STATES); ++state) {
    if (counters[state] == 0 || state == virtual_state) continue;
    const space_time_node_t s = state_of(state * NUM_OF_C);
    maps.xy[s.y * NUM_OF_X + s.x] += counters[state];
    maps.xt[s.t * NUM_OF_X + s.x] += counters[state];
    maps.yt[s.t * NUM_OF_Y + s.y] += counters[state];
  }
  return maps;
}

occupancy_maps_t project_occupancy(const uint64_t* map) {
  occupancy_maps_t maps;
  maps.xt.assign(static_cast<std::size_t>(OCC_T) * OCC_X, 0);
  maps.yt.assign(static_cast<std::size_t>(OCC_T) * OCC_Y, 0);
  const int32_t last_cell = encode_mapdata(MAP_MAX_X, MAP_MAX_Y, MAP_MAX_T);
  for (std::size_t word = 0; word < MAP_WORDS; ++word) {
    if (map[word] == 0) continue;
    for (uint32_t bit = 0; bit < 64; ++bit) {
      const uint64_t index = word * 64 + bit;
      if (index > static_cast<uint64_t>(last_cell) || !get_bit(map, index)) continue;
      int32_t x = 0, y = 0, t = 0;
      decode_mapdata(static_cast<int32_t>(index), &x, &y, &t);
      // The highest cell decodes to a layer past the map's last one.
      if (t >= OCC_T) continue;
      maps.xt[static_cast<std::size_t>(t) * OCC_X + x] = 1;
      maps.yt[static_cast<std::size_t>(t) * OCC_Y + y] = 1;
    }
  }
  return maps;
}

bool load_scene(const std::string& folder, plot_scene_t& scene, std::string& error) {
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

  capture_t out;
  capture_t err;
  if (!out.file || !err.file) {
    error = "cannot create a temporary file to collect the readers' messages\n";
    return false;
  }
  const std::string moves_file = (dir / "moves.txt").string();
  const std::string velocities_file = (dir / "velocities.txt").string();
  const std::string obstacles_file = (dir / "obstacles.txt").string();
  const std::string paths_file = (dir / "collision_paths.txt").string();
  std::string failed;
  if (!loads_move(moves_file.c_str(), scene.moves, out.file.get(), err.file.get())) {
    failed = moves_file;
  } else if (!loads_velocities(velocities_file.c_str(), scene.velocities, out.file.get(),
                               err.file.get())) {
    failed = velocities_file;
  } else if (!loads_obstacles(obstacles_file.c_str(), scene.obstacles, out.file.get(),
                              err.file.get())) {
    failed = obstacles_file;
  } else if (!load_swept_paths(paths_file.c_str(), scene.moves, scene.swept, out.file.get(),
                               err.file.get())) {
    failed = paths_file;
  }
  std::string out_text = captured_text(out);
  const std::string err_text = captured_text(err);
  if (!failed.empty()) {
    // The swept-path stage's console lines are progress, not the reason.
    std::string reasons;
    std::size_t pos = 0;
    while (pos < out_text.size()) {
      std::size_t end = out_text.find('\n', pos);
      end = end == std::string::npos ? out_text.size() : end + 1;
      const std::string row = out_text.substr(pos, end - pos);
      if (row.rfind("Number of paths in ", 0) != 0 &&
          row != "Successful load of collision paths!\n") {
        reasons += row;
      }
      pos = end;
    }
    error = "cannot load the data folder " + folder + ": " + failed + " was not accepted\n" +
            as_lines(err_text) + as_lines(reasons);
    return false;
  }
  if (!err_text.empty()) {
    scene.notes += "the readers reported, and read on:\n" + as_lines(err_text);
  }

  scene.map.reset(new (std::nothrow) uint64_t[MAP_WORDS]());
  frontier_ptr frontier(binary_heap_new(BINARY_HEAP_TYPE_MIN, compint));
  if (!scene.map || !frontier || !allocate_search_tables(scene.search)) {
    error = "out of memory\n";
    return false;
  }
  std::vector<int32_t> circle_pts;
  const int32_t size_of_circle_pts = draw_circle(OBSTACLE_RADIUS, circle_pts, err.file.get());
  if (size_of_circle_pts < 0) {
    error = "out of memory\n";
    return false;
  }
  paint_obstacles(scene.map.get(), scene.obstacles, circle_pts.data(), size_of_circle_pts);

  const bool searched = run_search(scene.moves, scene.swept, scene.map.get(), frontier.get(),
                                   scene.search, out.file.get(), err.file.get());
  out_text = captured_text(out);
  const std::string search_err = captured_text(err);
  if (!searched) {
    error = "the search failed:\n" + as_lines(search_err);
    return false;
  }
  const std::string end_line = "End of loop!\n\n";
  if (out_text.size() >= end_line.size() &&
      out_text.compare(out_text.size() - end_line.size(), end_line.size(), end_line) == 0) {
    out_text.resize(out_text.size() - end_line.size());
  }
  if (!out_text.empty() || !search_err.empty()) {
    scene.notes += "the search reported:\n" + as_lines(out_text) + as_lines(search_err);
  }

  scene.path = earliest_goal_path(scene.search.graph_mapping.get());
  scene.goal_state_reached = scene.search.graph_mapping[node_of(GOAL_STATE)] != 0;

  const fs::path final_path = dir / "final_path.txt";
  if (fs::exists(final_path, code)) {
    std::string text;
    std::vector<printed_node_t> nodes;
    std::string why;
    if (!read_whole_file(final_path, text)) {
      scene.notes += final_path.string() + ": cannot be read; it is left out\n";
    } else if (!parse_final_path(text, nodes, why)) {
      scene.notes += final_path.string() + ": " + why + "; it is left out\n";
    } else {
      scene.file_path = std::move(nodes);
    }
  }
  return true;
}
