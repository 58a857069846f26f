#include "plot_svg.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "lattice/node_index.h"
#include "occupancy/disc_painter.h"
#include "plot_explain.h"

namespace {

// Canvas and views, in pixels. The space-time view lies under the top view and shares its x
// scale; the lateral view lies beside the space-time view and shares its t scale.
constexpr int WIDTH = 1256;
constexpr int HEIGHT = 940;

// Printed-unit ranges: half a lattice step beyond the lattice on each side.
constexpr double X_MIN = -0.5 * PRINTED_X_PER_STEP;
constexpr double X_MAX = (NUM_OF_X - 0.5) * PRINTED_X_PER_STEP;
constexpr double Y_MIN = -0.5 * PRINTED_Y_PER_STEP;
constexpr double Y_MAX = (NUM_OF_Y - 0.5) * PRINTED_Y_PER_STEP;
constexpr double T_MIN = -0.5 * PRINTED_T_PER_STEP;
constexpr double T_MAX = (NUM_OF_T - 0.5) * PRINTED_T_PER_STEP;

constexpr double X_SCALE = 4.0;   // pixels per printed x unit
constexpr double Y_SCALE = 16.0;  // pixels per printed y unit
constexpr double T_SCALE = 8.0;   // pixels per printed t unit

constexpr double LEFT = 80;                           // left edge of top and x-t views
constexpr double PLOT_W = (X_MAX - X_MIN) * X_SCALE;  // 832
constexpr double TOP_Y0 = 140;                        // upper edge of the top view
constexpr double TOP_H = (Y_MAX - Y_MIN) * Y_SCALE;   // 192
constexpr double XT_Y0 = TOP_Y0 + TOP_H + 72;         // upper edge of the space-time views
constexpr double XT_H = (T_MAX - T_MIN) * T_SCALE;    // 496
constexpr double YT_X0 = LEFT + PLOT_W + 78;          // left edge of the lateral view
constexpr double YT_W = (Y_MAX - Y_MIN) * Y_SCALE;    // 192
constexpr double LEGEND_X = LEFT + PLOT_W + 36;

// Collision cells per printed unit.
constexpr double CELLS_PER_X_UNIT = double{CELLS_PER_X_STEP} / PRINTED_X_PER_STEP;  // 10
constexpr double CELLS_PER_Y_UNIT = double{CELLS_PER_Y_STEP} / PRINTED_Y_PER_STEP;  // 10
constexpr double CELLS_PER_T_UNIT = double{CELLS_PER_T_STEP} / PRINTED_T_PER_STEP;  // 4

double px_x(double x) {
  return LEFT + (x - X_MIN) * X_SCALE;
}
double px_y_top(double y) {
  return TOP_Y0 + (Y_MAX - y) * Y_SCALE;
}
double px_t(double t) {
  return XT_Y0 + (T_MAX - t) * T_SCALE;
}
double px_y_lateral(double y) {
  return YT_X0 + (y - Y_MIN) * Y_SCALE;
}

constexpr rgb_t INK{51, 51, 51};
constexpr rgb_t FILE_PATH_COLOUR{85, 85, 85};

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void add(std::string& svg, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    svg.append(buffer, static_cast<std::size_t>(length));
    return;
  }
  std::string large(static_cast<std::size_t>(length) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  large.pop_back();
  svg += large;
}

// Shorthands for coordinates and colours inside format strings.
std::string p(double value) {
  return format_px(value);
}
std::string c(rgb_t colour) {
  return hex_colour(colour);
}

rgb_t mix(rgb_t a, rgb_t b, int64_t num, int64_t den) {
  auto channel = [&](int first, int second) {
    const int64_t scaled = int64_t{first} * (den - num) + int64_t{second} * num;
    return static_cast<uint8_t>((2 * scaled + den) / (2 * den));
  };
  return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

struct view_t {
  const char* id;
  double x0, y0, w, h;  // plot rectangle in pixels
};

constexpr view_t TOP_VIEW{"top", LEFT, TOP_Y0, PLOT_W, TOP_H};
constexpr view_t XT_VIEW{"space-time", LEFT, XT_Y0, PLOT_W, XT_H};
constexpr view_t YT_VIEW{"lateral", YT_X0, XT_Y0, YT_W, XT_H};

void open_view(std::string& svg, const view_t& view, const char* title) {
  add(svg, "<g id=\"%s-view\">\n", view.id);
  add(svg, "<text x=\"%s\" y=\"%s\" font-size=\"14\" font-weight=\"bold\">%s</text>\n",
      p(view.x0).c_str(), p(view.y0 - 10).c_str(), title);
  add(svg, "<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"#fafafa\"/>\n",
      p(view.x0).c_str(), p(view.y0).c_str(), p(view.w).c_str(), p(view.h).c_str());
  add(svg, "<g clip-path=\"url(#clip-%s)\">\n", view.id);
}

void close_view(std::string& svg, const view_t& view) {
  svg += "</g>\n";
  add(svg,
      "<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" stroke=\"%s\" "
      "stroke-width=\"1\"/>\n",
      p(view.x0).c_str(), p(view.y0).c_str(), p(view.w).c_str(), p(view.h).c_str(), c(INK).c_str());
}

// Ticks and labels along the lower edge of a view, at pixel positions of printed values.
template <typename To_px>
void bottom_axis(std::string& svg, const view_t& view, int first, int last, int step, To_px to_px,
                 const char* title) {
  const double base = view.y0 + view.h;
  for (int value = first; value <= last; value += step) {
    const double x = to_px(value);
    add(svg, "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\"/>\n", p(x).c_str(),
        p(base).c_str(), p(x).c_str(), p(base + 5).c_str(), c(INK).c_str());
    add(svg, "<text x=\"%s\" y=\"%s\" font-size=\"11\" text-anchor=\"middle\">%d</text>\n",
        p(x).c_str(), p(base + 17).c_str(), value);
  }
  add(svg, "<text x=\"%s\" y=\"%s\" font-size=\"12\" text-anchor=\"middle\">%s</text>\n",
      p(view.x0 + view.w / 2).c_str(), p(base + 33).c_str(), title);
}

// Ticks and labels along the left edge of a view, with a rotated axis title.
template <typename To_px>
void left_axis(std::string& svg, const view_t& view, int first, int last, int step, To_px to_px,
               const char* title) {
  for (int value = first; value <= last; value += step) {
    const double y = to_px(value);
    add(svg, "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\"/>\n",
        p(view.x0 - 5).c_str(), p(y).c_str(), p(view.x0).c_str(), p(y).c_str(), c(INK).c_str());
    add(svg, "<text x=\"%s\" y=\"%s\" font-size=\"11\" text-anchor=\"end\">%d</text>\n",
        p(view.x0 - 8).c_str(), p(y + 4).c_str(), value);
  }
  const double x = view.x0 - 36;
  const double y = view.y0 + view.h / 2;
  add(svg,
      "<text x=\"%s\" y=\"%s\" font-size=\"12\" text-anchor=\"middle\" "
      "transform=\"rotate(-90 %s %s)\">%s</text>\n",
      p(x).c_str(), p(y).c_str(), p(x).c_str(), p(y).c_str(), title);
}

// Faint lines across a view at the labelled ticks.
void grid(std::string& svg, const view_t& view, int first, int last, int step, bool vertical,
          double (*to_px)(double)) {
  for (int value = first; value <= last; value += step) {
    const double at = to_px(value);
    if (vertical) {
      add(svg, "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#e4e4e4\"/>\n",
          p(at).c_str(), p(view.y0).c_str(), p(at).c_str(), p(view.y0 + view.h).c_str());
    } else {
      add(svg, "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#e4e4e4\"/>\n",
          p(view.x0).c_str(), p(at).c_str(), p(view.x0 + view.w).c_str(), p(at).c_str());
    }
  }
}

// One heat-map cell: a lattice state's step-sized rectangle, with its arrival sum.
void reach_cell(std::string& svg, const char* axes, int first, int second, uint32_t count, double x,
                double y, double w, double h, int bins) {
  add(svg,
      "<rect class=\"reach\" data-%c=\"%d\" data-%c=\"%d\" data-arrivals=\"%u\" x=\"%s\" y=\"%s\" "
      "width=\"%s\" height=\"%s\" fill=\"%s\"/>\n",
      axes[0], first, axes[1], second, count, p(x).c_str(), p(y).c_str(), p(w).c_str(),
      p(h).c_str(), c(arrival_colour(arrival_bin(count), bins)).c_str());
}

struct point_t {
  double x;
  double y;
};

void polyline(std::string& svg, const char* cls, const std::vector<point_t>& points, rgb_t colour,
              double width, const char* extra) {
  if (points.size() < 2) return;
  add(svg,
      "<polyline class=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"%s\" "
      "stroke-linejoin=\"round\" stroke-linecap=\"round\"%s points=\"",
      cls, c(colour).c_str(), p(width).c_str(), extra);
  for (std::size_t i = 0; i < points.size(); ++i) {
    add(svg, "%s%s,%s", i == 0 ? "" : " ", p(points[i].x).c_str(), p(points[i].y).c_str());
  }
  svg += "\"/>\n";
}

// The path in one view: a white halo and the line, then (after the swept points) a disc per node.
std::vector<point_t> place_all(const std::vector<printed_node_t>& nodes,
                               point_t (*place)(const printed_node_t&)) {
  std::vector<point_t> points;
  for (const auto& node : nodes) points.push_back(place(node));
  return points;
}

void draw_path_line(std::string& svg, const std::vector<printed_node_t>& nodes,
                    point_t (*place)(const printed_node_t&)) {
  const std::vector<point_t> points = place_all(nodes, place);
  polyline(svg, "path-halo", points, {255, 255, 255}, 6, "");
  polyline(svg, "path", points, PATH_COLOUR, 3, "");
}

void draw_path_nodes(std::string& svg, const std::vector<printed_node_t>& nodes,
                     point_t (*place)(const printed_node_t&)) {
  const std::vector<point_t> points = place_all(nodes, place);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    add(svg,
        "<circle class=\"path-node\" data-x=\"%d\" data-y=\"%d\" data-t=\"%d\" data-v=\"%d\" "
        "cx=\"%s\" cy=\"%s\" r=\"4.5\" fill=\"%s\" stroke=\"#ffffff\" stroke-width=\"1.5\"/>\n",
        nodes[i].x, nodes[i].y, nodes[i].t, nodes[i].v, p(points[i].x).c_str(),
        p(points[i].y).c_str(), c(PATH_COLOUR).c_str());
  }
}

void draw_file_path(std::string& svg, const std::vector<printed_node_t>& nodes,
                    point_t (*place)(const printed_node_t&)) {
  const std::vector<point_t> points = place_all(nodes, place);
  polyline(svg, "file-path", points, FILE_PATH_COLOUR, 2, " stroke-dasharray=\"6 4\"");
  for (const auto& point : points) {
    add(svg, "<circle class=\"file-path-node\" cx=\"%s\" cy=\"%s\" r=\"3\" fill=\"%s\"/>\n",
        p(point.x).c_str(), p(point.y).c_str(), c(FILE_PATH_COLOUR).c_str());
  }
}

point_t place_top(const printed_node_t& n) {
  return {px_x(n.x), px_y_top(n.y)};
}
point_t place_xt(const printed_node_t& n) {
  return {px_x(n.x), px_t(n.t)};
}
point_t place_yt(const printed_node_t& n) {
  return {px_y_lateral(n.y), px_t(n.t)};
}

void swept_dot(std::string& svg, double x, double y) {
  add(svg, "<circle class=\"swept\" cx=\"%s\" cy=\"%s\" r=\"1.3\" fill=\"#2b0820\"/>\n",
      p(x).c_str(), p(y).c_str());
}

void start_marker(std::string& svg, point_t at) {
  add(svg,
      "<circle class=\"start\" cx=\"%s\" cy=\"%s\" r=\"8\" fill=\"none\" stroke=\"#000000\" "
      "stroke-width=\"2\"/>\n",
      p(at.x).c_str(), p(at.y).c_str());
}

void goal_marker(std::string& svg, point_t at) {
  add(svg,
      "<path class=\"goal\" d=\"M%s %sL%s %sL%s %sL%s %sZ\" fill=\"none\" stroke=\"#000000\" "
      "stroke-width=\"2\"/>\n",
      p(at.x).c_str(), p(at.y - 9).c_str(), p(at.x + 9).c_str(), p(at.y).c_str(), p(at.x).c_str(),
      p(at.y + 9).c_str(), p(at.x - 9).c_str(), p(at.y).c_str());
}

void goal_line(std::string& svg, double x1, double y1, double x2, double y2) {
  add(svg,
      "<line class=\"goal-position\" x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#000000\" "
      "stroke-width=\"1\" stroke-dasharray=\"4 4\"/>\n",
      p(x1).c_str(), p(y1).c_str(), p(x2).c_str(), p(y2).c_str());
}

printed_node_t printed_state(space_time_node_t s) {
  return {static_cast<int16_t>(s.x * PRINTED_X_PER_STEP),
          static_cast<int16_t>(s.y * PRINTED_Y_PER_STEP),
          static_cast<int16_t>(s.t * PRINTED_T_PER_STEP), 0};
}

// A run of occupied cells [first, last] along one axis of a projection.
template <typename Emit>
void occupied_runs(const std::vector<uint8_t>& cells, int rows, int columns, Emit emit) {
  for (int row = 0; row < rows; ++row) {
    const uint8_t* line = cells.data() + static_cast<std::size_t>(row) * columns;
    int column = 0;
    while (column < columns) {
      if (line[column] == 0) {
        ++column;
        continue;
      }
      const int first = column;
      while (column < columns && line[column] != 0) ++column;
      emit(row, first, column - 1);
    }
  }
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string escaped;
  for (const char ch : text) {
    switch (ch) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += ch;
    }
  }
  return escaped;
}

std::string format_px(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  std::string text = buffer;
  if (text == "-0.0") text = "0.0";
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

std::string hex_colour(rgb_t colour) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", colour.r, colour.g, colour.b);
  return buffer;
}

rgb_t time_colour(int32_t t_cells) {
  constexpr rgb_t early{255, 224, 102};
  constexpr rgb_t middle{240, 128, 48};
  constexpr rgb_t late{128, 0, 38};
  constexpr int32_t half = MAP_MAX_T / 2;
  if (t_cells <= 0) return early;
  if (t_cells >= MAP_MAX_T) return late;
  if (t_cells <= half) return mix(early, middle, t_cells, half);
  return mix(middle, late, t_cells - half, MAP_MAX_T - half);
}

int arrival_bin(uint32_t count) {
  return count == 0 ? 0 : static_cast<int>(std::bit_width(count)) - 1;
}

rgb_t arrival_colour(int bin, int bins) {
  constexpr rgb_t light{198, 219, 239};
  constexpr rgb_t dark{8, 48, 107};
  if (bins <= 1) return mix(light, dark, 1, 2);
  return mix(light, dark, bin, bins - 1);
}

std::string folder_title(const std::string& folder_argument) {
  std::string trimmed = folder_argument;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::filesystem::path path = trimmed;
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") {
    std::error_code code;
    const std::filesystem::path full = std::filesystem::weakly_canonical(path, code);
    if (!code && !full.filename().empty()) name = full.filename().string();
  }
  return name.empty() ? folder_argument : name;
}

std::string verdict_text(const plot_scene_t& scene) {
  if (scene.path.empty()) return "goal not reached";
  const auto nodes = printed_path({scene.path.front()}, scene.velocities);
  return "goal reached at t " + std::to_string(nodes.front().t);
}

// The full swept-path audit of the path, for the title; empty without a path.
std::string audit_text(const plot_scene_t& scene) {
  const path_audit_t& audit = scene.audit;
  if (scene.path.empty()) return {};
  const uint32_t failing = audit.colliding_steps + audit.unknown_steps;
  if (failing == 0) return "path collision-free (full swept-path test)";
  return "path collides at " + std::to_string(failing) + " of " +
         std::to_string(audit.steps.size()) + " steps (full swept-path test)";
}

// The path's swept points that the audit found off the map or on an occupied cell.
std::vector<cell_t> colliding_points(const plot_scene_t& scene) {
  std::vector<cell_t> cells;
  for (const step_audit_t& step : scene.audit.steps) {
    for (const audit_cell_t& hit : step.hits) {
      cells.push_back(
          {static_cast<int32_t>(hit.x), static_cast<int32_t>(hit.y), static_cast<int32_t>(hit.t)});
    }
  }
  return cells;
}

// A colliding swept point: a red ring.
void collision_mark(std::string& svg, const cell_t& cell, point_t at) {
  add(svg,
      "<circle class=\"collision\" data-x=\"%d\" data-y=\"%d\" data-t=\"%d\" cx=\"%s\" "
      "cy=\"%s\" r=\"3.5\" fill=\"none\" stroke=\"#e00000\" stroke-width=\"1.5\"/>\n",
      cell.x, cell.y, cell.t, p(at.x).c_str(), p(at.y).c_str());
}

// One of the two views against time: the horizontal axis is x or y.
struct time_view_layout_t {
  const view_t& view;
  const char* title;
  const char* key;                        // "xt" or "yt", for the heat map cells
  const char* axis;                       // "x" or "y", for the occupied runs
  const std::vector<uint32_t>& arrivals;  // [t * columns + column]
  int columns;                            // lattice positions along the axis
  double printed_step;                    // printed units per lattice step along the axis
  double scale;                           // pixels per printed unit along the axis
  const std::vector<uint8_t>& occupied;   // [t * occupied_columns + cell]
  int occupied_columns;
  double cells_per_unit;
  double (*px)(double);                     // printed axis value to pixels
  point_t (*place)(const printed_node_t&);  // a path node to pixels
  double goal;                              // the goal position on the axis, printed units
  int axis_max;
  int axis_step;
  const char* axis_label;
  const char* time_label;
};

void draw_time_view(std::string& svg, const time_view_layout_t& layout, int bins,
                    const printed_node_t& start, const printed_node_t& goal,
                    const std::vector<printed_node_t>& path,
                    const std::vector<printed_node_t>* differing_file_path,
                    const std::vector<cell_t>& collisions) {
  open_view(svg, layout.view, layout.title);
  grid(svg, layout.view, 0, layout.axis_max, layout.axis_step, true, layout.px);
  grid(svg, layout.view, 0, 60, 10, false, px_t);
  for (int t = 0; t < NUM_OF_T; ++t) {
    for (int a = 0; a < layout.columns; ++a) {
      const uint32_t count = layout.arrivals[t * layout.columns + a];
      if (count == 0) continue;
      const double ca = a * layout.printed_step;
      const double ct = t * PRINTED_T_PER_STEP;
      reach_cell(svg, layout.key, a, t, count, layout.px(ca - layout.printed_step / 2.0),
                 px_t(ct + PRINTED_T_PER_STEP / 2.0), layout.printed_step * layout.scale,
                 PRINTED_T_PER_STEP * T_SCALE, bins);
    }
  }
  occupied_runs(layout.occupied, OCC_T, layout.occupied_columns, [&](int t, int first, int last) {
    const double x1 = layout.px((first - 0.5) / layout.cells_per_unit);
    const double x2 = layout.px((last + 0.5) / layout.cells_per_unit);
    const double y1 = px_t((t + 0.5) / CELLS_PER_T_UNIT);
    const double y2 = px_t((t - 0.5) / CELLS_PER_T_UNIT);
    add(svg,
        "<rect class=\"occupied\" data-t=\"%d\" data-%s-cells=\"%d..%d\" x=\"%s\" y=\"%s\" "
        "width=\"%s\" height=\"%s\" fill=\"%s\" stroke=\"%s\" stroke-width=\"0.6\"/>\n",
        t, layout.axis, first, last, p(x1).c_str(), p(y1).c_str(), p(x2 - x1).c_str(),
        p(y2 - y1).c_str(), c(time_colour(t)).c_str(), c(time_colour(MAP_MAX_T)).c_str());
  });
  goal_line(svg, layout.px(layout.goal), XT_Y0, layout.px(layout.goal), XT_Y0 + XT_H);
  start_marker(svg, layout.place(start));
  goal_marker(svg, layout.place(goal));
  if (differing_file_path != nullptr) draw_file_path(svg, *differing_file_path, layout.place);
  draw_path_line(svg, path, layout.place);
  draw_path_nodes(svg, path, layout.place);
  for (const cell_t& cell : collisions) {
    const double along = (layout.axis[0] == 'x' ? cell.x : cell.y) / layout.cells_per_unit;
    collision_mark(svg, cell, {layout.px(along), px_t(cell.t / CELLS_PER_T_UNIT)});
  }
  close_view(svg, layout.view);
  bottom_axis(svg, layout.view, 0, layout.axis_max, layout.axis_step, layout.px, layout.axis_label);
  left_axis(svg, layout.view, 0, 60, 10, px_t, layout.time_label);
  svg += "</g>\n";
}

bool parse_time_window(std::string_view text, time_window_t& window) {
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) return false;
  auto whole = [](std::string_view digits, int& value) {
    if (digits.empty() || digits.size() > 3) return false;
    value = 0;
    for (const char ch : digits) {
      if (ch < '0' || ch > '9') return false;
      value = value * 10 + (ch - '0');
    }
    return true;
  };
  time_window_t parsed{.set = true};
  if (!whole(text.substr(0, dots), parsed.from) || !whole(text.substr(dots + 2), parsed.to)) {
    return false;
  }
  const int last = MAP_MAX_T / static_cast<int>(CELLS_PER_T_UNIT);
  if (parsed.from > parsed.to || parsed.to > last) return false;
  window = parsed;
  return true;
}

namespace {

// True when a time in collision cells lies in the window.
bool in_window(const time_window_t& window, double t_cells) {
  return !window.set ||
         (t_cells >= window.from * CELLS_PER_T_UNIT && t_cells <= window.to * CELLS_PER_T_UNIT);
}

// Arrivals per lattice (x, y) of the states whose time lies in the window.
std::vector<uint32_t> windowed_xy(const uint8_t* counters, const time_window_t& window,
                                  uint32_t virtual_state) {
  std::vector<uint32_t> xy(NUM_OF_Y * NUM_OF_X, 0);
  for (uint32_t state = 0; state < static_cast<uint32_t>(NUM_OF_STATES); ++state) {
    if (counters[state] == 0 || state == virtual_state) continue;
    const space_time_node_t s = state_of_node(state * NUM_OF_C);
    if (!in_window(window, s.t * CELLS_PER_T_STEP)) continue;
    xy[s.y * NUM_OF_X + s.x] += counters[state];
  }
  return xy;
}

}  // namespace

std::string render_svg(const plot_scene_t& scene, const std::string& folder_name,
                       const time_window_t& top_window) {
  const std::vector<printed_node_t> path = printed_path(scene.path, scene.velocities);
  const bool file_differs = scene.file_path.has_value() && *scene.file_path != path;
  const uint32_t virtual_state = node_of_state(predecessor_of(scene.problem.start)) / NUM_OF_C;
  const arrival_maps_t arrivals =
      project_arrivals(scene.search.multiroad_graph_indecies.get(), virtual_state);
  const occupancy_maps_t occupied = project_occupancy(scene.map.get());
  const std::vector<cell_t> swept = path_swept_points(scene);

  uint32_t most = 0;
  uint64_t total_arrivals = 0;
  uint32_t states_reached = 0;
  for (const uint32_t count : arrivals.xy) most = std::max(most, count);
  for (const uint32_t count : arrivals.xt) most = std::max(most, count);
  for (const uint32_t count : arrivals.yt) most = std::max(most, count);
  for (uint32_t state = 0; state < static_cast<uint32_t>(NUM_OF_STATES); ++state) {
    const uint8_t count = scene.search.multiroad_graph_indecies[state];
    if (count == 0 || state == virtual_state) continue;
    ++states_reached;
    total_arrivals += count;
  }
  const int bins = most == 0 ? 1 : arrival_bin(most) + 1;

  const printed_node_t start = printed_state(scene.problem.start);
  const printed_node_t goal = printed_state(scene.problem.goal);
  const std::string verdict = verdict_text(scene);
  const std::string audited = audit_text(scene);
  const std::string title =
      xml_escape(folder_name) + ": " + verdict + (audited.empty() ? "" : "; " + audited);
  const std::vector<cell_t> collisions = colliding_points(scene);
  const std::string reason = failure_reason(scene);
  const std::string shared_note = shared_cells_note(shared_cells(scene.obstacles));
  std::size_t moves = 0;
  for (const auto& table : scene.moves) moves += table.size();
  const std::size_t obstacles = scene.obstacles.size() / 3;

  std::string svg;
  svg.reserve(1 << 18);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  add(svg,
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
      "viewBox=\"0 0 %d %d\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" "
      "fill=\"%s\">\n",
      WIDTH, HEIGHT, WIDTH, HEIGHT, c(INK).c_str());
  add(svg, "<title>%s%s</title>\n", title.c_str(),
      reason.empty() ? "" : (" - " + xml_escape(reason)).c_str());
  svg += "<defs>\n";
  for (const view_t* view : {&TOP_VIEW, &XT_VIEW, &YT_VIEW}) {
    add(svg,
        "<clipPath id=\"clip-%s\"><rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\"/>"
        "</clipPath>\n",
        view->id, p(view->x0).c_str(), p(view->y0).c_str(), p(view->w).c_str(), p(view->h).c_str());
  }
  add(svg,
      "<linearGradient id=\"time-scale\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">"
      "<stop offset=\"0\" stop-color=\"%s\"/><stop offset=\"0.5\" stop-color=\"%s\"/>"
      "<stop offset=\"1\" stop-color=\"%s\"/></linearGradient>\n",
      c(time_colour(0)).c_str(), c(time_colour(MAP_MAX_T / 2)).c_str(),
      c(time_colour(MAP_MAX_T)).c_str());
  svg += "</defs>\n";
  add(svg, "<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", WIDTH, HEIGHT);

  // Title, verdict and a summary.
  add(svg, "<text id=\"title\" x=\"%s\" y=\"30\" font-size=\"22\" font-weight=\"bold\">%s</text>\n",
      p(LEFT).c_str(), title.c_str());
  add(svg,
      "<text id=\"goal-state\" x=\"%s\" y=\"50\" font-size=\"13\">goal state (x %d, y %d, t %d) "
      "%s: the planner prints %s</text>\n",
      p(LEFT).c_str(), goal.x, goal.y, goal.t, scene.goal_state_reached ? "reached" : "not reached",
      scene.goal_state_reached ? "Success!" : "Failure!");
  add(svg,
      "<text id=\"summary\" x=\"%s\" y=\"67\" font-size=\"12\" fill=\"#666666\">start (x %d, y %d, "
      "t %d) · %zu moves · %zu obstacle%s · %u states reached, %llu arrivals · %s</text>\n",
      p(LEFT).c_str(), start.x, start.y, start.t, moves, obstacles, obstacles == 1 ? "" : "s",
      states_reached, static_cast<unsigned long long>(total_arrivals),
      path.empty() ? "no path" : ("path of " + std::to_string(path.size()) + " nodes").c_str());
  // Why there is no plan, a stale final_path.txt and the shared cells, a line each.
  double line_y = 84;
  if (!reason.empty()) {
    add(svg,
        "<text id=\"reason\" x=\"%s\" y=\"%s\" font-size=\"13\" font-weight=\"bold\" "
        "fill=\"#a00000\">No plan: %s</text>\n",
        p(LEFT).c_str(), p(line_y).c_str(), xml_escape(reason).c_str());
    line_y += 15;
  }
  if (file_differs) {
    add(svg,
        "<text id=\"warning\" x=\"%s\" y=\"%s\" font-size=\"12\" fill=\"#b00000\">final_path.txt "
        "differs from the search on these files (stale?): its path is drawn dashed</text>\n",
        p(LEFT).c_str(), p(line_y).c_str());
    line_y += 15;
  }
  if (!shared_note.empty()) {
    add(svg,
        "<text id=\"shared-cells\" x=\"%s\" y=\"%s\" font-size=\"11\" fill=\"#666666\">Note: "
        "%s.</text>\n",
        p(LEFT).c_str(), p(line_y).c_str(), xml_escape(shared_note).c_str());
  }

  // Top view: x against y over all times, or over the window's.
  const std::string top_title = top_window.set ? "Top view: x against y, t " +
                                                     std::to_string(top_window.from) + " to " +
                                                     std::to_string(top_window.to)
                                               : std::string("Top view: x against y, all times");
  const std::vector<uint32_t> top_arrivals =
      windowed_xy(scene.search.multiroad_graph_indecies.get(), top_window, virtual_state);
  open_view(svg, TOP_VIEW, top_title.c_str());
  grid(svg, TOP_VIEW, 0, 200, 20, true, px_x);
  grid(svg, TOP_VIEW, 0, 10, 2, false, px_y_top);
  for (int y = 0; y < NUM_OF_Y; ++y) {
    for (int x = 0; x < NUM_OF_X; ++x) {
      const uint32_t count = top_arrivals[y * NUM_OF_X + x];
      if (count == 0) continue;
      const double cx = x * PRINTED_X_PER_STEP;
      const double cy = y * PRINTED_Y_PER_STEP;
      reach_cell(svg, "xy", x, y, count, px_x(cx - PRINTED_X_PER_STEP / 2.0),
                 px_y_top(cy + PRINTED_Y_PER_STEP / 2.0), PRINTED_X_PER_STEP * X_SCALE,
                 PRINTED_Y_PER_STEP * Y_SCALE, bins);
    }
  }
  const double rx = OBSTACLE_RADIUS * X_SCALE;
  const double ry = OBSTACLE_RADIUS * Y_SCALE;
  for (std::size_t i = 0; i + 2 < scene.obstacles.size(); i += 3) {
    const int32_t ox = scene.obstacles[i];
    const int32_t oy = scene.obstacles[i + 1];
    const int32_t ot = scene.obstacles[i + 2];
    if (!in_window(top_window, ot)) continue;
    const rgb_t fill = time_colour(ot);
    add(svg,
        "<ellipse class=\"obstacle\" data-x=\"%d\" data-y=\"%d\" data-t=\"%d\" cx=\"%s\" "
        "cy=\"%s\" rx=\"%s\" ry=\"%s\" fill=\"%s\" fill-opacity=\"0.9\" stroke=\"%s\" "
        "stroke-width=\"0.5\"/>\n",
        ox, oy, ot, p(px_x(ox / CELLS_PER_X_UNIT)).c_str(),
        p(px_y_top(oy / CELLS_PER_Y_UNIT)).c_str(), p(rx).c_str(), p(ry).c_str(), c(fill).c_str(),
        c(time_colour(MAP_MAX_T)).c_str());
  }
  start_marker(svg, {px_x(start.x), px_y_top(start.y)});
  goal_marker(svg, {px_x(goal.x), px_y_top(goal.y)});
  if (file_differs) draw_file_path(svg, *scene.file_path, place_top);
  draw_path_line(svg, path, place_top);
  for (const cell_t& cell : swept) {
    if (!in_window(top_window, cell.t)) continue;
    swept_dot(svg, px_x(cell.x / CELLS_PER_X_UNIT), px_y_top(cell.y / CELLS_PER_Y_UNIT));
  }
  draw_path_nodes(svg, path, place_top);
  for (const cell_t& cell : collisions) {
    collision_mark(svg, cell,
                   {px_x(cell.x / CELLS_PER_X_UNIT), px_y_top(cell.y / CELLS_PER_Y_UNIT)});
  }
  close_view(svg, TOP_VIEW);
  bottom_axis(svg, TOP_VIEW, 0, 200, 20, px_x, "x (printed units; lattice step 8)");
  left_axis(svg, TOP_VIEW, 0, 10, 2, px_y_top, "y (units)");
  svg += "</g>\n";

  // Space-time view (x against t) and lateral view (y against t).
  const time_view_layout_t space_time{XT_VIEW,
                                      "Space-time view: x against t",
                                      "xt",
                                      "x",
                                      arrivals.xt,
                                      NUM_OF_X,
                                      PRINTED_X_PER_STEP,
                                      X_SCALE,
                                      occupied.xt,
                                      OCC_X,
                                      CELLS_PER_X_UNIT,
                                      px_x,
                                      place_xt,
                                      static_cast<double>(goal.x),
                                      200,
                                      20,
                                      "x (printed units; lattice step 8)",
                                      "t (printed units; lattice step 2)"};
  const time_view_layout_t lateral{YT_VIEW,
                                   "Lateral view: y against t",
                                   "yt",
                                   "y",
                                   arrivals.yt,
                                   NUM_OF_Y,
                                   PRINTED_Y_PER_STEP,
                                   Y_SCALE,
                                   occupied.yt,
                                   OCC_Y,
                                   CELLS_PER_Y_UNIT,
                                   px_y_lateral,
                                   place_yt,
                                   static_cast<double>(goal.y),
                                   10,
                                   2,
                                   "y (units; step 2)",
                                   "t (units)"};
  for (const time_view_layout_t* layout : {&space_time, &lateral}) {
    // The colliding points are marked in the space-time view.
    draw_time_view(svg, *layout, bins, start, goal, path,
                   file_differs ? &*scene.file_path : nullptr,
                   layout == &space_time ? collisions : std::vector<cell_t>{});
  }

  // Legend, beside the top view.
  const double lx = LEGEND_X;
  double ly = TOP_Y0 - 10;
  svg += "<g id=\"legend\" font-size=\"11\">\n";
  add(svg, "<text x=\"%s\" y=\"%s\" font-size=\"14\" font-weight=\"bold\">Legend</text>\n",
      p(lx).c_str(), p(ly).c_str());
  ly += 20;
  add(svg,
      "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" stroke-width=\"3\"/>"
      "<circle cx=\"%s\" cy=\"%s\" r=\"4.5\" fill=\"%s\"/>\n",
      p(lx).c_str(), p(ly - 4).c_str(), p(lx + 24).c_str(), p(ly - 4).c_str(),
      c(PATH_COLOUR).c_str(), p(lx + 12).c_str(), p(ly - 4).c_str(), c(PATH_COLOUR).c_str());
  add(svg, "<text x=\"%s\" y=\"%s\">path: earliest arrival at the goal position%s</text>\n",
      p(lx + 32).c_str(), p(ly).c_str(), path.empty() ? " (none)" : "");
  ly += 18;
  swept_dot(svg, lx + 12, ly - 4);
  add(svg, "<text x=\"%s\" y=\"%s\">swept points of the path's moves (top view)</text>\n",
      p(lx + 32).c_str(), p(ly).c_str());
  ly += 18;
  add(svg,
      "<circle cx=\"%s\" cy=\"%s\" r=\"3.5\" fill=\"none\" stroke=\"#e00000\" "
      "stroke-width=\"1.5\"/>\n",
      p(lx + 12).c_str(), p(ly - 4).c_str());
  add(svg, "<text x=\"%s\" y=\"%s\">swept points on an occupied cell or off the map</text>\n",
      p(lx + 32).c_str(), p(ly).c_str());
  ly += 20;
  start_marker(svg, {lx + 12, ly - 4});
  add(svg, "<text x=\"%s\" y=\"%s\">start (x %d, y %d, t %d)</text>\n", p(lx + 32).c_str(),
      p(ly).c_str(), start.x, start.y, start.t);
  ly += 22;
  goal_marker(svg, {lx + 12, ly - 4});
  add(svg, "<text x=\"%s\" y=\"%s\">goal state (x %d, y %d, t %d)</text>\n", p(lx + 32).c_str(),
      p(ly).c_str(), goal.x, goal.y, goal.t);
  ly += 18;
  goal_line(svg, lx, ly - 4, lx + 24, ly - 4);
  add(svg, "<text x=\"%s\" y=\"%s\">goal position at every time</text>\n", p(lx + 32).c_str(),
      p(ly).c_str());
  if (file_differs) {
    ly += 18;
    add(svg,
        "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" stroke-width=\"2\" "
        "stroke-dasharray=\"6 4\"/>\n",
        p(lx).c_str(), p(ly - 4).c_str(), p(lx + 24).c_str(), p(ly - 4).c_str(),
        c(FILE_PATH_COLOUR).c_str());
    add(svg, "<text x=\"%s\" y=\"%s\">final_path.txt (differs)</text>\n", p(lx + 32).c_str(),
        p(ly).c_str());
  }
  ly += 22;
  add(svg, "<text x=\"%s\" y=\"%s\">obstacles by time t: discs of radius %.2f on top,</text>\n",
      p(lx).c_str(), p(ly).c_str(), static_cast<double>(OBSTACLE_RADIUS));
  ly += 14;
  add(svg, "<text x=\"%s\" y=\"%s\">occupied collision cells in space-time views</text>\n",
      p(lx).c_str(), p(ly).c_str());
  ly += 8;
  add(svg,
      "<rect x=\"%s\" y=\"%s\" width=\"240\" height=\"10\" fill=\"url(#time-scale)\" "
      "stroke=\"%s\" stroke-width=\"0.5\"/>\n",
      p(lx).c_str(), p(ly).c_str(), c(INK).c_str());
  for (int t = 0; t <= 60; t += 20) {
    add(svg, "<text x=\"%s\" y=\"%s\" text-anchor=\"middle\" font-size=\"10\">t %d</text>\n",
        p(lx + 240.0 * t / 60).c_str(), p(ly + 22).c_str(), t);
  }
  ly += 40;
  add(svg, "<text x=\"%s\" y=\"%s\">reachable states: the search's arrivals, summed</text>\n",
      p(lx).c_str(), p(ly).c_str());
  ly += 14;
  add(svg, "<text x=\"%s\" y=\"%s\">over the axes a view hides (swatch: label and up)</text>\n",
      p(lx).c_str(), p(ly).c_str());
  ly += 8;
  const double swatch = bins > 10 ? 22 : 24;
  for (int bin = 0; bin < bins; ++bin) {
    const double x = lx + bin * swatch;
    add(svg, "<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"12\" fill=\"%s\"/>\n", p(x).c_str(),
        p(ly).c_str(), p(swatch - 2).c_str(), c(arrival_colour(bin, bins)).c_str());
    add(svg, "<text x=\"%s\" y=\"%s\" text-anchor=\"middle\" font-size=\"9\">%u</text>\n",
        p(x + (swatch - 2) / 2).c_str(), p(ly + 23).c_str(), 1u << bin);
  }
  if (most == 0) {
    add(svg, "<text x=\"%s\" y=\"%s\" font-size=\"10\">(no state reached)</text>\n",
        p(lx + swatch + 4).c_str(), p(ly + 10).c_str());
  }
  svg += "</g>\n";
  svg += "</svg>\n";
  return svg;
}
