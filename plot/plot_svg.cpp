// SPDX-License-Identifier: Apache-2.0
#include "plot_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "plot_explain.h"
#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

// Canvas and views, in pixels. The space-time view lies under the top view and shares its x
// scale; the lateral view lies beside the space-time view and shares its t scale.
constexpr int WIDTH = 1256;
// Nothing derives the canvas from the views: the lower views end at pixel 404 + 496 = 900 and
// their axis titles sit 33 below, at 933, so 940 leaves 7 pixels. A change of scale or gap below
// has to be matched here by hand.
constexpr int HEIGHT = 940;

// Printed-unit ranges: half a lattice step beyond the lattice on each side.
constexpr double X_MIN = -0.5 * PRINTED_X_PER_STEP;
// With the 26 x positions that give the 832 pixel width, this is 25.5 * 8 = 204 and X_MIN is -4.
// The half step on each side gives the heat-map rectangle of an edge state its full size inside
// the view, instead of clipping it in half.
constexpr double X_MAX = (NUM_OF_X - 0.5) * PRINTED_X_PER_STEP;
constexpr double Y_MIN = -0.5 * PRINTED_Y_PER_STEP;
constexpr double Y_MAX = (NUM_OF_Y - 0.5) * PRINTED_Y_PER_STEP;
constexpr double T_MIN = -0.5 * PRINTED_T_PER_STEP;
constexpr double T_MAX = (NUM_OF_T - 0.5) * PRINTED_T_PER_STEP;

// The three scales differ, so a shape that is round in collision cells is not round on the canvas:
// a disc comes out as an ellipse four times as tall as wide in the top view.
constexpr double X_SCALE = 4.0;   // pixels per printed x unit
constexpr double Y_SCALE = 16.0;  // pixels per printed y unit
constexpr double T_SCALE = 8.0;   // pixels per printed t unit

constexpr double LEFT = 80;                           // left edge of top and x-t views
constexpr double PLOT_W = (X_MAX - X_MIN) * X_SCALE;  // 832
constexpr double TOP_Y0 = 140;                        // upper edge of the top view
constexpr double TOP_H = (Y_MAX - Y_MIN) * Y_SCALE;   // 192
// The 72 pixel gap holds the top view's tick labels and axis title, down to 33 below its edge, and
// this row's own view titles, 10 above theirs.
constexpr double XT_Y0 = TOP_Y0 + TOP_H + 72;         // upper edge of the space-time views
constexpr double XT_H = (T_MAX - T_MIN) * T_SCALE;    // 496
// The 78 pixels leave room for the lateral view's own time axis, whose labels end 8 pixels and
// whose rotated title stands 40 pixels left of this edge.
constexpr double YT_X0 = LEFT + PLOT_W + 78;          // left edge of the lateral view
constexpr double YT_W = (Y_MAX - Y_MIN) * Y_SCALE;    // 192
constexpr double LEGEND_X = LEFT + PLOT_W + 36;

// Collision cells per printed unit.
constexpr double CELLS_PER_X_UNIT = double{CELLS_PER_X_STEP} / PRINTED_X_PER_STEP;  // 10
// The double{} matters: with integer steps the division would be an integer one and would drop any
// fraction. The factors turn cells into printed units here and window bounds into cells further
// down.
constexpr double CELLS_PER_Y_UNIT = double{CELLS_PER_Y_STEP} / PRINTED_Y_PER_STEP;  // 10
constexpr double CELLS_PER_T_UNIT = double{CELLS_PER_T_STEP} / PRINTED_T_PER_STEP;  // 4

// Pixel positions of printed coordinates, and of collision cells.
double px_x(double x) {
  // Position 0 is not at the left edge but half a lattice step in: x 0 gives 80 + 4 * 4 = 96, and
  // x 200 gives 80 + 204 * 4 = 896.
  return LEFT + (x - X_MIN) * X_SCALE;
}
// SVG's y grows downwards while the map's y is drawn growing upwards, hence the subtraction from
// Y_MAX: y 0 lands at 140 + 11 * 16 = 316 and y 10 at 156. A rectangle's upper edge therefore
// comes from its larger y.
double px_y_top(double y) {
  return TOP_Y0 + (Y_MAX - y) * Y_SCALE;
}
// Time runs upwards in the same way: t 0 lies at 404 + 61 * 8 = 892, near the bottom, and t 60 at
// 412.
double px_t(double t) {
  return XT_Y0 + (T_MAX - t) * T_SCALE;
}
double px_y_lateral(double y) {
  return YT_X0 + (y - Y_MIN) * Y_SCALE;
}
// The cx_ functions take collision cells, the px_ ones printed units; mixing them up misplaces a
// mark by a factor of 10, or 4 for time. They take doubles so that callers can pass the edges of a
// cell, such as t + 0.5, as well as its centre.
double cx_x(double cells) {
  return px_x(cells / CELLS_PER_X_UNIT);
}
double cx_y_top(double cells) {
  return px_y_top(cells / CELLS_PER_Y_UNIT);
}
double cx_t(double cells) {
  return px_t(cells / CELLS_PER_T_UNIT);
}
double cx_y_lateral(double cells) {
  return px_y_lateral(cells / CELLS_PER_Y_UNIT);
}

constexpr rgb_t INK{51, 51, 51};
constexpr rgb_t FILE_PATH_COLOUR{85, 85, 85};
constexpr rgb_t SHARED_COLOUR{0, 139, 139};
constexpr rgb_t EMPTY_COLOUR{90, 90, 90};
constexpr rgb_t PROBE_COLOUR{0, 80, 208};
constexpr rgb_t VEHICLE_COLOUR{120, 120, 120};

// Every element is one formatted line.
constexpr auto add = &append_format;

// Shorthands for coordinates and colours inside format strings.
std::string p(double value) {
  // The text is returned by value and callers pass its c_str() straight into add. The temporary
  // lives until the end of that whole call expression, so the pointer must not be kept in a
  // variable for later use.
  return format_px(value);
}
std::string c(rgb_t colour) {
  return hex_colour(colour);
}

// A position in pixels, with y growing downwards; lattice, cell and printed coordinates have types
// of their own.
struct point_t {
  double x;
  double y;
};

struct view_t {
  // Goes unescaped into the group's id and into the name of its clip path, so it must be unique
  // among the views and plain enough for an XML attribute.
  const char* id;
  double x0, y0, w, h;  // plot rectangle in pixels
};

constexpr view_t TOP_VIEW{"top", LEFT, TOP_Y0, PLOT_W, TOP_H};
constexpr view_t XT_VIEW{"space-time", LEFT, XT_Y0, PLOT_W, XT_H};
constexpr view_t YT_VIEW{"lateral", YT_X0, XT_Y0, YT_W, XT_H};

// Everything the views draw, worked out once from the scene.
struct picture_t {
  // These three are references to render_svg's arguments, so a picture must not outlive the call
  // that built it. The other members are values worked out by make_picture.
  const plot_scene_t& scene;
  const plot_units_t& units;
  const time_window_t& window;
  std::vector<printed_node_t> path{};
  // True only when the folder gave a path and it is unlike the search's one. The views rely on
  // this when they dereference scene.file_path without a check of their own.
  bool file_differs = false;
  arrival_maps_t arrivals{};
  // Number of colours on the arrival scale, at least 1 even when nothing was reached, so that the
  // legend has a swatch to draw.
  int bins = 1;
  // The largest single sum in any of the three projections; one scale is built on it so that a
  // colour means the same in each view.
  uint32_t most = 0;
  printed_node_t start{}, goal{};
  std::vector<cell_t> swept{};
  std::vector<cell_t> collisions{};
  std::vector<shared_cell_t> shared{};
  bool full = false;        // the full test: solid discs, nothing shared
  double radius_cells = 0;  // of the drawn discs
  std::size_t discs_in_window = 0;
};

// ---- Frames, axes and grids ----

void open_view(std::string& svg, const view_t& view, const std::string& title) {
  // Two groups are left open here: the outer one of the view and an inner one clipped to the plot
  // rectangle. close_view ends only the inner one; the caller writes the last closing tag after it
  // has added the axes.
  add(svg, "<g id=\"%s-view\">\n", view.id);
  add(svg, "<text x=\"%s\" y=\"%s\" font-size=\"14\" font-weight=\"bold\">%s</text>\n",
      p(view.x0).c_str(), p(view.y0 - 10).c_str(), xml_escape(title).c_str());
  add(svg, "<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"#fafafa\"/>\n",
      p(view.x0).c_str(), p(view.y0).c_str(), p(view.w).c_str(), p(view.h).c_str());
  add(svg, "<g clip-path=\"url(#clip-%s)\">\n", view.id);
}

// The clip group has to end before the frame is drawn, as a stroke centred on the rectangle's edge
// would lose its outer half to the clipping. Drawn this late, the frame also lies over marks that
// touch the edge.
void close_view(std::string& svg, const view_t& view) {
  svg += "</g>\n";
  add(svg,
      "<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" stroke=\"%s\" "
      "stroke-width=\"1\"/>\n",
      p(view.x0).c_str(), p(view.y0).c_str(), p(view.w).c_str(), p(view.h).c_str(), c(INK).c_str());
}

// An axis in the chosen unit: tick values, each with its pixel position.
struct tick_t {
  // Already in pixels, along whichever axis the tick belongs to; the drawing functions never see
  // the tick's numeric value, only its label.
  double at;
  std::string label;
};

// The smallest of 1, 2, 2.5 and 5 times a power of ten that is at least span / ticks.
double nice_step(double span, int ticks) {
  // The span must be positive, as its logarithm is taken. A span of 200 with 10 ticks gives rough
  // 20 and power 10; 1 * 10 is too small and 2 * 10 fits, so the step is 20. A span of 10 with 6
  // ticks gives 1.67 and hence a step of 2.
  const double rough = span / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  // The 10 covers a rough step above five times the power: 60 has power 10, 50 is too small and
  // 100 is taken.
  for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    // The small tolerance accepts a step that equals rough apart from rounding; without it a rough
    // of 20.000000000000004 would jump to 25.
    if (step * power >= rough * (1 - 1e-9)) return step * power;
  }
  return 10 * power;
}

// Ticks over [low, high] (values in the unit), placed by to_px of the value.
template <typename To_px>
std::vector<tick_t> ticks(double low, double high, int count, To_px to_px) {
  std::vector<tick_t> found;
  const double step = nice_step(high - low, count);
  // Starts at the first multiple of step not below low, so that labels are round numbers even when
  // the range is not: 3 to 63 with step 10 gives 10, 20 and so on to 60. Both tolerances are there
  // for rounding, as the repeated addition could otherwise push the last tick just past high.
  for (double value = std::ceil(low / step - 1e-9) * step; value <= high + step * 1e-9;
       value += step) {
    found.push_back({to_px(value), unit_number(value)});
  }
  return found;
}

// The ticks of a coordinate of the map in the chosen unit: "x" 0..2000 cells, "y" 0..100, "t"
// 0..240; to_px takes collision cells.
std::vector<tick_t> unit_ticks(const plot_units_t& units, char axis, double (*to_px)(double)) {
  // The range is fixed in cells and only its labels depend on the unit. At 10 cells per unit, x
  // runs 0..200 and is ticked at each 20; at other units the same pixels get other round values.
  const double per_unit = axis == 'x' ? units.x_cells : axis == 'y' ? units.y_cells : units.t_cells;
  const double cells = axis == 'x' ? MAP_MAX_X : axis == 'y' ? MAP_MAX_Y : MAP_MAX_T;
  const double origin = axis == 't' ? units.t_origin : 0;
  const int count = axis == 'x' ? 10 : 6;
  // Only time can start at a value other than 0. Labels include the origin, but the position must
  // not: with origin 3 and 4 cells per unit, the tick labelled 10 belongs at cell (10 - 3) * 4 =
  // 28.
  return ticks(origin, origin + cells / per_unit, count,
               [&](double value) { return to_px((value - origin) * per_unit); });
}

// Draws below the plot rectangle, so it must be called after close_view; inside the clip group its
// ticks and labels would be cut away. The marks must hold horizontal pixel positions.
void bottom_axis(std::string& svg, const view_t& view, const std::vector<tick_t>& marks,
                 const std::string& title) {
  const double base = view.y0 + view.h;
  for (const tick_t& tick : marks) {
    add(svg, "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\"/>\n", p(tick.at).c_str(),
        p(base).c_str(), p(tick.at).c_str(), p(base + 5).c_str(), c(INK).c_str());
    add(svg, "<text x=\"%s\" y=\"%s\" font-size=\"11\" text-anchor=\"middle\">%s</text>\n",
        p(tick.at).c_str(), p(base + 17).c_str(), tick.label.c_str());
  }
  add(svg, "<text x=\"%s\" y=\"%s\" font-size=\"12\" text-anchor=\"middle\">%s</text>\n",
      p(view.x0 + view.w / 2).c_str(), p(base + 33).c_str(), xml_escape(title).c_str());
}

void left_axis(std::string& svg, const view_t& view, const std::vector<tick_t>& marks,
               const std::string& title) {
  for (const tick_t& tick : marks) {
    add(svg, "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\"/>\n",
        p(view.x0 - 5).c_str(), p(tick.at).c_str(), p(view.x0).c_str(), p(tick.at).c_str(),
        c(INK).c_str());
    // An SVG text's y is its baseline, so the label is moved 4 pixels down to look centred on its
    // tick.
    add(svg, "<text x=\"%s\" y=\"%s\" font-size=\"11\" text-anchor=\"end\">%s</text>\n",
        p(view.x0 - 8).c_str(), p(tick.at + 4).c_str(), tick.label.c_str());
  }
  const double x = view.x0 - 40;
  const double y = view.y0 + view.h / 2;
  // The rotation is given the text's own anchor as its centre; without it the text would turn
  // around the canvas origin and end up somewhere else entirely.
  add(svg,
      "<text x=\"%s\" y=\"%s\" font-size=\"12\" text-anchor=\"middle\" "
      "transform=\"rotate(-90 %s %s)\">%s</text>\n",
      p(x).c_str(), p(y).c_str(), p(x).c_str(), p(y).c_str(), xml_escape(title).c_str());
}

// Faint lines across a view at the ticks.
void grid(std::string& svg, const view_t& view, const std::vector<tick_t>& marks, bool vertical) {
  // SVG paints in document order, so the views call this before they draw their marks and the
  // lines stay underneath. With vertical set, the marks are read as x positions, otherwise as y
  // positions.
  for (const tick_t& tick : marks) {
    const double a = tick.at;
    if (vertical) {
      add(svg, "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#e4e4e4\"/>\n", p(a).c_str(),
          p(view.y0).c_str(), p(a).c_str(), p(view.y0 + view.h).c_str());
    } else {
      add(svg, "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#e4e4e4\"/>\n",
          p(view.x0).c_str(), p(a).c_str(), p(view.x0 + view.w).c_str(), p(a).c_str());
    }
  }
}

// The axis title with, for an imported scene, what one unit is in its source's metres or
// seconds ("x (printed units; 1 = 2.5 m)").
std::string titled(const picture_t& picture, const char* axis) {
  std::string title = axis_title(picture.units, axis);
  // With units in seconds, the axes are in metres and seconds already, so there is nothing to
  // convert; without an imported scene there is no frame to convert with.
  if (!picture.scene.imported || picture.units.system == unit_system_t::seconds) return title;
  const import_frame_t& frame = picture.scene.imported->frame;
  const bool time = axis[0] == 't';
  const double cells = time             ? picture.units.t_cells
                       : axis[0] == 'x' ? picture.units.x_cells
                                        : picture.units.y_cells;
  // Cells per unit times the source's size of one cell: 10 cells per unit at 0.25 m per cell gives
  // the 2.5 m of the example above. Each map axis has its own cell size, index 0 for x and 1 for
  // y.
  const double source = cells * (time ? frame.cell_s : frame.cell_m[axis[0] == 'x' ? 0 : 1]);
  // Removes the closing parenthesis so that the conversion can go inside it, and the text added
  // next puts it back. This needs a title from axis_title that ends with one.
  title.pop_back();
  return title + "; 1 = " + unit_number(source) + (time ? " s)" : " m)");
}

// ---- Marks ----

// One heat-map cell: a lattice state's step-sized rectangle, with its arrival sum.
void reach_cell(std::string& svg, const char* axes, int first, int second, uint32_t count, double x,
                double y, double w, double h, int bins) {
  // The two letters of axes name the data attributes, so "xt" gives data-x and data-t. Those carry
  // lattice indices, unlike the path nodes' attributes, which are in printed units; x and y are
  // the rectangle's upper left corner in pixels.
  add(svg,
      "<rect class=\"reach\" data-%c=\"%d\" data-%c=\"%d\" data-arrivals=\"%u\" x=\"%s\" y=\"%s\" "
      "width=\"%s\" height=\"%s\" fill=\"%s\"/>\n",
      axes[0], first, axes[1], second, count, p(x).c_str(), p(y).c_str(), p(w).c_str(),
      p(h).c_str(), c(arrival_colour(arrival_bin(count), bins)).c_str());
}

// Draws nothing for fewer than two points, so a path of one node shows only as its disc. The extra
// attributes follow directly on a closing quote and so must be empty or begin with a space.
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

using place_t = point_t (*)(const printed_node_t&);

// Keeps order and length, which draw_path_nodes needs: it reads node i and point i side by side.
std::vector<point_t> place_all(const std::vector<printed_node_t>& nodes, place_t place) {
  std::vector<point_t> points;
  for (const auto& node : nodes) points.push_back(place(node));
  return points;
}

// The path in one view: a white halo and the line, then (after the swept points) a disc per node.
void draw_path_line(std::string& svg, const std::vector<printed_node_t>& nodes, place_t place) {
  const std::vector<point_t> points = place_all(nodes, place);
  // The halo must come first, since the later line paints over it. At widths 6 and 3 it leaves 1.5
  // pixels of white on each side, which keeps the path readable on dark obstacles.
  polyline(svg, "path-halo", points, {255, 255, 255}, 6, "");
  polyline(svg, "path", points, PATH_COLOUR, 3, "");
}

// Kept apart from the line so that the top view can put its swept points between the two: over the
// line but under the discs.
void draw_path_nodes(std::string& svg, const std::vector<printed_node_t>& nodes, place_t place) {
  const std::vector<point_t> points = place_all(nodes, place);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    add(svg,
        "<circle class=\"path-node\" data-x=\"%d\" data-y=\"%d\" data-t=\"%d\" data-v=\"%d\" "
        "cx=\"%s\" cy=\"%s\" r=\"4.5\" fill=\"%s\" stroke=\"#ffffff\" stroke-width=\"1.5\"/>\n",
        nodes[i].x, nodes[i].y, nodes[i].t, nodes[i].v, p(points[i].x).c_str(),
        p(points[i].y).c_str(), c(PATH_COLOUR).c_str());
  }
}

// Called before draw_path_line, so where the two paths run together the search's own path covers
// the dashed one.
void draw_file_path(std::string& svg, const std::vector<printed_node_t>& nodes, place_t place) {
  const std::vector<point_t> points = place_all(nodes, place);
  polyline(svg, "file-path", points, FILE_PATH_COLOUR, 2, " stroke-dasharray=\"6 4\"");
  for (const auto& point : points) {
    add(svg, "<circle class=\"file-path-node\" cx=\"%s\" cy=\"%s\" r=\"3\" fill=\"%s\"/>\n",
        p(point.x).c_str(), p(point.y).c_str(), c(FILE_PATH_COLOUR).c_str());
  }
}

// The three place functions choose which two coordinates of a node a view keeps. They share one
// signature so that the path functions can draw any view given only the pointer.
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

// A diamond reaching 9 pixels from its centre, one more than the start ring's radius of 8, so both
// remain visible when start and goal fall on the same spot of a view.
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

// A colliding swept point: a red ring.
void collision_mark(std::string& svg, const cell_t& cell, point_t at) {
  // The ring is left unfilled so that the swept dot of radius 1.3 at the same place can still be
  // seen inside it.
  add(svg,
      "<circle class=\"collision\" data-x=\"%d\" data-y=\"%d\" data-t=\"%d\" cx=\"%s\" "
      "cy=\"%s\" r=\"3.5\" fill=\"none\" stroke=\"#e00000\" stroke-width=\"1.5\"/>\n",
      cell.x, cell.y, cell.t, p(at.x).c_str(), p(at.y).c_str());
}

// A probe of a move from the start: a small cross, darker when the move was refused.
void probe_mark(std::string& svg, const cell_t& cell, point_t at, bool refused) {
  // The path data is relative: it starts 2.5 pixels up and left of the centre, draws 5 down and
  // right, moves 5 up without drawing, and draws 5 down and left. The result is a cross of 5 by 5
  // pixels centred on the position.
  add(svg,
      "<path class=\"probe\" data-x=\"%d\" data-y=\"%d\" data-t=\"%d\" d=\"M%s %sl5 5m0 -5l-5 5\" "
      "stroke=\"%s\" stroke-width=\"1.2\" stroke-opacity=\"%s\" fill=\"none\"/>\n",
      cell.x, cell.y, cell.t, p(at.x - 2.5).c_str(), p(at.y - 2.5).c_str(), c(PROBE_COLOUR).c_str(),
      refused ? "1" : "0.4");
}

// The velocity is left at 0 because the result only places the start and goal markers, which use
// x, y and t. It must not be compared with nodes from printed_path, which carry a real velocity.
printed_node_t printed_state(space_time_node_t s) {
  return {static_cast<int16_t>(s.x * PRINTED_X_PER_STEP),
          static_cast<int16_t>(s.y * PRINTED_Y_PER_STEP),
          static_cast<int16_t>(s.t * PRINTED_T_PER_STEP), 0};
}

// A run of occupied cells [first, last] along one axis of a projection.
template <typename Emit>
void occupied_runs(const std::vector<uint8_t>& cells, int rows, int columns, Emit emit) {
  // Joins neighbouring flags of a row so that each stretch becomes one element: the row 0 0 1 1 1
  // 0 emits (row, 2, 4), with the last column included. The vector must hold rows * columns flags,
  // even when none is set; project_occupancy sizes its maps so for empty layers too.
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
      // The inner loop stops on the first empty column or at the row's end, so a run touching the
      // right edge is emitted as well, and runs do not carry over into the next row.
      emit(row, first, column - 1);
    }
  }
}

// True when a time in collision cells lies in the window.
bool in_window(const time_window_t& window, double t_cells) {
  // The window is in printed time units and t_cells in collision cells, four to a unit; both ends
  // count. A window of 10..20 takes cells 40 to 80, and an unset window takes every time.
  return !window.set ||
         (t_cells >= window.from * CELLS_PER_T_UNIT && t_cells <= window.to * CELLS_PER_T_UNIT);
}

// Arrivals per lattice (x, y) of the states whose time lies in the window.
std::vector<uint32_t> windowed_xy(const uint8_t* counters, const time_window_t& window,
                                  uint32_t virtual_state) {
  // The xy projection kept in the picture sums over all times, so a windowed view needs a pass of
  // its own. The counters pointer is read without a check and must hold one entry per state.
  std::vector<uint32_t> xy(NUM_OF_Y * NUM_OF_X, 0);
  for (uint32_t state = 0; state < static_cast<uint32_t>(NUM_OF_STATES); ++state) {
    if (counters[state] == 0 || state == virtual_state) continue;
    // Counters are indexed by state, while state_of_node wants a node index; NUM_OF_C nodes belong
    // to each state, so the product is the first of them.
    const space_time_node_t s = state_of_node(state * NUM_OF_C);
    if (!in_window(window, s.t * CELLS_PER_T_STEP)) continue;
    xy[s.y * NUM_OF_X + s.x] += counters[state];
  }
  return xy;
}

// The path's swept points that the audit found off the map or on an occupied cell.
std::vector<cell_t> colliding_points(const plot_scene_t& scene) {
  // Flattens the audit's hits from all steps into one list. A position hit in two steps appears
  // twice, which only draws the same ring again.
  std::vector<cell_t> cells;
  for (const step_audit_t& step : scene.audit.steps) {
    for (const audit_cell_t& hit : step.hits) {
      cells.push_back(
          {static_cast<int32_t>(hit.x), static_cast<int32_t>(hit.y), static_cast<int32_t>(hit.t)});
    }
  }
  return cells;
}

picture_t make_picture(const plot_scene_t& scene, const plot_units_t& units,
                       const time_window_t& window) {
  picture_t picture{.scene = scene, .units = units, .window = window};
  picture.path = printed_path(scene.path, scene.velocities);
  // Compares length, order and all four printed values, velocity included, so a file with the same
  // positions but another velocity also counts as different. Both lists run goal first.
  picture.file_differs = scene.file_path.has_value() && *scene.file_path != picture.path;
  picture.arrivals =
      project_arrivals(scene.search.multiroad_graph_indecies.get(), virtual_state_of(scene));
  // The maximum runs over all three projections, since they sum over different axes and any of
  // them can hold the largest value. A windowed sum cannot exceed the full xy sum, so the top view
  // stays within this scale too.
  for (const auto* view : {&picture.arrivals.xy, &picture.arrivals.xt, &picture.arrivals.yt}) {
    for (const uint32_t count : *view) picture.most = std::max(picture.most, count);
  }
  // Bins count from 0, so the highest bin used plus one is their number. The zero case is handled
  // apart, so that arrival_bin is never asked for a count of 0.
  picture.bins = picture.most == 0 ? 1 : arrival_bin(picture.most) + 1;
  picture.start = printed_state(scene.start);
  picture.goal = printed_state(scene.goal);
  picture.swept = path_swept_points(scene);
  picture.collisions = colliding_points(scene);
  picture.full = scene.request.collision == collision_mode_t::full;
  // Left empty under the full test, where the drawn occupancy comes from solid discs and not from
  // the bitmap; the outlines, the note and the legend row then vanish with it.
  if (!picture.full) picture.shared = shared_cells(scene.obstacles);
  // The margin widens discs only under the full test; the probe test's comparison is also made
  // with a margin of 0.
  picture.radius_cells = DISC_RADIUS_CELLS + (picture.full ? scene.request.margin : 0);
  // Obstacles are stored as x, y, t triples, so index 2 and each third one after it are times. The
  // count decides later between single discs and the cell layer.
  for (std::size_t i = 2; i < scene.obstacles.size(); i += 3) {
    picture.discs_in_window += in_window(window, scene.obstacles[i]) ? 1 : 0;
  }
  return picture;
}

// ---- The top view ----

void top_reachable(std::string& svg, const picture_t& picture) {
  // Recounted for the window, but coloured with the bins of the whole picture, so a narrow window
  // shows paler cells instead of stretching the scale.
  const std::vector<uint32_t> top_arrivals =
      windowed_xy(picture.scene.search.multiroad_graph_indecies.get(), picture.window,
                  virtual_state_of(picture.scene));
  for (int y = 0; y < NUM_OF_Y; ++y) {
    for (int x = 0; x < NUM_OF_X; ++x) {
      const uint32_t count = top_arrivals[y * NUM_OF_X + x];
      if (count == 0) continue;
      const double cx = x * PRINTED_X_PER_STEP;
      const double cy = y * PRINTED_Y_PER_STEP;
      // The rectangle is centred on its state, and its top comes from the larger y. State (0, 0)
      // starts at pixel (80, 300) and is 8 * 4 = 32 wide and 2 * 16 = 32 high, so it ends exactly
      // on the view's lower edge at 332.
      reach_cell(svg, "xy", x, y, count, px_x(cx - PRINTED_X_PER_STEP / 2.0),
                 px_y_top(cy + PRINTED_Y_PER_STEP / 2.0), PRINTED_X_PER_STEP * X_SCALE,
                 PRINTED_Y_PER_STEP * Y_SCALE, picture.bins);
    }
  }
}

// The imported scene's vehicles: each state's rectangle in the window, the id at the first.
void top_vehicles(std::string& svg, const picture_t& picture) {
  if (!picture.scene.imported) return;
  // Counts drawn rectangles over all vehicles together, not per vehicle.
  std::size_t drawn = 0;
  for (const import_vehicle_t& vehicle : picture.scene.imported->vehicles) {
    // Becomes true once the vehicle's first state in the window is drawn. It keeps the id from
    // being written twice and lets every vehicle with a state in the window appear at least once,
    // however many rectangles came before.
    bool named = false;
    for (const vehicle_state_t& state : vehicle.states) {
      if (!in_window(picture.window, state.t)) continue;
      // Past the bound only the first state of each vehicle is drawn.
      if (named && drawn >= MAX_DRAWN_DISCS) break;
      add(svg, "<polygon class=\"vehicle\" data-id=\"%s\" data-t=\"%d\" points=\"",
          xml_escape(vehicle.id).c_str(), state.t);
      for (const auto& corner : state.corners) {
        // Corners are in collision cells like the obstacles, so they pass through the cx_
        // functions. The points attribute is opened by the add before this loop and closed by the
        // one after it.
        add(svg, "%s,%s ", p(cx_x(corner[0])).c_str(), p(cx_y_top(corner[1])).c_str());
      }
      add(svg, "\" fill=\"%s\" fill-opacity=\"0.08\" stroke=\"%s\" stroke-width=\"0.8\"/>\n",
          c(VEHICLE_COLOUR).c_str(), c(VEHICLE_COLOUR).c_str());
      ++drawn;
      if (named) continue;
      named = true;
      add(svg,
          "<text class=\"vehicle-id\" x=\"%s\" y=\"%s\" font-size=\"9\" fill=\"#555555\" "
          "text-anchor=\"middle\">%s</text>\n",
          p(cx_x(state.corners[0][0])).c_str(), p(cx_y_top(state.corners[0][1]) - 2).c_str(),
          xml_escape(vehicle.id).c_str());
    }
  }
}

// Each obstacle of the window as its disc, coloured by time.
void top_discs(std::string& svg, const picture_t& picture) {
  const std::vector<int32_t>& obstacles = picture.scene.obstacles;
  // One radius in cells gives two in pixels: 10 cells are one printed unit both ways, so 4 pixels
  // across and 16 up. That is why the element is an ellipse.
  const double rx = picture.radius_cells / CELLS_PER_X_UNIT * X_SCALE;
  const double ry = picture.radius_cells / CELLS_PER_Y_UNIT * Y_SCALE;
  for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
    const int32_t ox = obstacles[i], oy = obstacles[i + 1], ot = obstacles[i + 2];
    if (!in_window(picture.window, ot)) continue;
    add(svg,
        "<ellipse class=\"obstacle\" data-x=\"%d\" data-y=\"%d\" data-t=\"%d\" cx=\"%s\" "
        "cy=\"%s\" rx=\"%s\" ry=\"%s\" fill=\"%s\" fill-opacity=\"0.9\" stroke=\"%s\" "
        "stroke-width=\"0.5\"/>\n",
        ox, oy, ot, p(cx_x(ox)).c_str(), p(cx_y_top(oy)).c_str(), p(rx).c_str(), p(ry).c_str(),
        c(time_colour(ot)).c_str(), c(time_colour(MAP_MAX_T)).c_str());
  }
}

// Past MAX_DRAWN_DISCS: the cells the drawn occupancy holds in the window, gathered into
// squares of one printed unit, each coloured by its earliest occupied time.
void top_cell_layer(std::string& svg, const picture_t& picture) {
  // One bucket per 10 cells, plus one for the last cell of each axis: 201 by 11. Cell 2000 falls
  // in bucket 200 and y 100 in bucket 10, both of which fit in the half-step border of the view.
  constexpr int BX = MAP_MAX_X / 10 + 1, BY = MAP_MAX_Y / 10 + 1;
  std::vector<int32_t> earliest(static_cast<std::size_t>(BX) * BY, -1);
  const layer_runs_t& layers = picture.scene.layers;
  for (int32_t t = 0; t < static_cast<int32_t>(layers.size()); ++t) {
    if (!in_window(picture.window, t)) continue;
    for (const occupied_run_t& run : layers[t]) {
      // A run can touch several buckets: x 15 with length 10 covers cells 15 to 24 and so marks
      // buckets 1 and 2. The length counts cells, hence the - 1 for the last one.
      for (int bx = run.x / 10; bx <= (run.x + run.length - 1) / 10; ++bx) {
        int32_t& first = earliest[static_cast<std::size_t>(run.y / 10) * BX + bx];
        // Layers are visited in rising time, so the first write to a bucket is its earliest time
        // and later ones must not replace it. The value -1 marks a bucket still empty, since 0 is
        // a valid time.
        if (first < 0) first = t;
      }
    }
  }
  for (int by = 0; by < BY; ++by) {
    for (int bx = 0; bx < BX; ++bx) {
      const int32_t t = earliest[static_cast<std::size_t>(by) * BX + bx];
      if (t < 0) continue;
      // The square begins at cell by * 10, but SVG wants its upper edge, which is the far side in
      // y: by * 10 + 10. Its size is one printed unit, 4 by 16 pixels.
      add(svg,
          "<rect class=\"occupied-area\" data-x=\"%d\" data-y=\"%d\" data-t=\"%d\" x=\"%s\" "
          "y=\"%s\" width=\"%s\" height=\"%s\" fill=\"%s\" fill-opacity=\"0.85\"/>\n",
          bx * 10, by * 10, t, p(cx_x(bx * 10)).c_str(), p(cx_y_top(by * 10 + 10)).c_str(),
          p(X_SCALE).c_str(), p(Y_SCALE).c_str(), c(time_colour(t)).c_str());
    }
  }
}

// With every move from the start blocked: the positions the probe test looks at.
template <typename Place>
void draw_probes(std::string& svg, const picture_t& picture, Place place) {
  // start_probes is filled only when the search reached no state beyond the start, so for other
  // scenes this draws nothing. The place argument turns a cell into pixels for the view at hand.
  for (const start_probe_t& probe : picture.scene.start_probes) {
    for (const cell_t& cell : probe.probes) {
      if (in_window(picture.window, cell.t)) probe_mark(svg, cell, place(cell), probe.refused);
    }
  }
}

std::string top_title(const picture_t& picture) {
  if (!picture.window.set) return "Top view: x against y, all times";
  // The window holds printed units, so each bound goes through cells before it is worded in the
  // chosen unit.
  return "Top view: x against y, " +
         time_label(picture.units, picture.window.from * CELLS_PER_T_UNIT) + " to " +
         unit_number(unit_time(picture.units, picture.window.to * CELLS_PER_T_UNIT));
}

void top_view(std::string& svg, const picture_t& picture) {
  const std::vector<tick_t> across = unit_ticks(picture.units, 'x', cx_x);
  const std::vector<tick_t> up = unit_ticks(picture.units, 'y', cx_y_top);
  // From here the order of calls is the stacking order: grid, reachable states, vehicles,
  // obstacles, then markers and paths on top. Moving a call changes what hides what.
  open_view(svg, TOP_VIEW, top_title(picture));
  grid(svg, TOP_VIEW, across, true);
  grid(svg, TOP_VIEW, up, false);
  top_reachable(svg, picture);
  top_vehicles(svg, picture);
  // note_lines tests the same condition to explain the squares; change both together or the note
  // will not match the drawing.
  if (picture.discs_in_window > MAX_DRAWN_DISCS) {
    top_cell_layer(svg, picture);
  } else {
    top_discs(svg, picture);
  }
  const auto top_of = [](const cell_t& cell) { return point_t{cx_x(cell.x), cx_y_top(cell.y)}; };
  draw_probes(svg, picture, top_of);
  start_marker(svg, place_top(picture.start));
  goal_marker(svg, place_top(picture.goal));
  if (picture.file_differs) draw_file_path(svg, *picture.scene.file_path, place_top);
  draw_path_line(svg, picture.path, place_top);
  // Only the dots follow the window; the path's line and nodes are drawn whole, so the route stays
  // complete in a narrow window.
  for (const cell_t& cell : picture.swept) {
    if (in_window(picture.window, cell.t)) swept_dot(svg, cx_x(cell.x), cx_y_top(cell.y));
  }
  draw_path_nodes(svg, picture.path, place_top);
  for (const cell_t& cell : picture.collisions) collision_mark(svg, cell, top_of(cell));
  close_view(svg, TOP_VIEW);
  // The axes come after close_view because they lie outside the clipped area, and before the final
  // tag so that they stay in the view's group. The ticks are the ones already used for the grid,
  // which keeps lines and labels aligned.
  bottom_axis(svg, TOP_VIEW, across, titled(picture, "x"));
  left_axis(svg, TOP_VIEW, up, titled(picture, "y"));
  svg += "</g>\n";
}

// ---- The views against time ----

// One of the two views against time: the horizontal axis is x or y.
struct time_view_t {
  // This and the vector members below are references, so the maps must stay alive while the layout
  // is in use. time_views fills the struct by position: a field added or moved here has to be
  // added or moved in both initialisers.
  const view_t& view;
  const char* title;
  char axis;                              // 'x' or 'y'
  const std::vector<uint32_t>& arrivals;  // [t * columns + column]
  int columns;                            // lattice positions along the axis
  double printed_step;                    // printed units per lattice step along the axis
  double scale;                           // pixels per printed unit along the axis
  const std::vector<uint8_t>& occupied;   // [t * occupied_columns + cell]
  const std::vector<uint8_t>& empty;      // the cells the painted map leaves empty, likewise
  // The row length of both occupied and empty. It counts collision cells, whereas columns counts
  // lattice positions, so the two must not be swapped.
  int occupied_columns;
  double cells_per_unit;
  // Takes printed units, not cells; code that holds cells divides by cells_per_unit first.
  double (*px)(double);  // printed axis value to pixels
  place_t place;         // a path node to pixels
  double goal;           // the goal position on the axis, printed units
};

// Uses the sums over all times: the window applies to the top view's marks and to probes, while
// this view shows time itself as an axis.
void time_reachable(std::string& svg, const time_view_t& layout, int bins) {
  const char* key = layout.axis == 'x' ? "xt" : "yt";
  for (int t = 0; t < NUM_OF_T; ++t) {
    for (int a = 0; a < layout.columns; ++a) {
      const uint32_t count = layout.arrivals[t * layout.columns + a];
      if (count == 0) continue;
      const double ca = a * layout.printed_step;
      const double ct = t * PRINTED_T_PER_STEP;
      // Centred on the state in both directions. For t 0 the top is px_t(1) = 884 and the height 2
      // * 8 = 16, which ends on the view's lower edge at 900.
      reach_cell(svg, key, a, t, count, layout.px(ca - layout.printed_step / 2.0),
                 px_t(ct + PRINTED_T_PER_STEP / 2.0), layout.printed_step * layout.scale,
                 PRINTED_T_PER_STEP * T_SCALE, bins);
    }
  }
}

// The occupied cells as runs per time layer; and the empty rows of the painted map, outlined.
void time_occupancy(std::string& svg, const time_view_t& layout) {
  // A cell reaches half a cell to each side of its position, so both ends are widened by 0.5. For
  // x cells 40 to 49 the edges are units 3.95 and 4.95, or pixels 111.8 and 115.8: 4 pixels for 10
  // cells.
  const auto span = [&](int first, int last) {
    return std::pair{layout.px((first - 0.5) / layout.cells_per_unit),
                     layout.px((last + 0.5) / layout.cells_per_unit)};
  };
  // Each time layer is 8 / 4 = 2 pixels high, with its top at t + 0.5, so consecutive layers meet
  // without a gap.
  occupied_runs(layout.occupied, OCC_T, layout.occupied_columns, [&](int t, int first, int last) {
    const auto [x1, x2] = span(first, last);
    add(svg,
        "<rect class=\"occupied\" data-t=\"%d\" data-%c-cells=\"%d..%d\" x=\"%s\" y=\"%s\" "
        "width=\"%s\" height=\"%s\" fill=\"%s\" stroke=\"%s\" stroke-width=\"0.6\"/>\n",
        t, layout.axis, first, last, p(x1).c_str(), p(cx_t(t + 0.5)).c_str(), p(x2 - x1).c_str(),
        p(T_SCALE / CELLS_PER_T_UNIT).c_str(), c(time_colour(t)).c_str(),
        c(time_colour(MAP_MAX_T)).c_str());
  });
  // Under the full test the empty map has its full size but no flag set, so this pass draws
  // nothing and needs no check of the mode.
  occupied_runs(layout.empty, OCC_T, layout.occupied_columns, [&](int t, int first, int last) {
    const auto [x1, x2] = span(first, last);
    add(svg,
        "<rect class=\"empty-row\" data-t=\"%d\" data-%c-cells=\"%d..%d\" x=\"%s\" y=\"%s\" "
        "width=\"%s\" height=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"0.6\" "
        "stroke-dasharray=\"2 1\"/>\n",
        t, layout.axis, first, last, p(x1).c_str(), p(cx_t(t + 0.5)).c_str(), p(x2 - x1).c_str(),
        p(T_SCALE / CELLS_PER_T_UNIT).c_str(), c(EMPTY_COLOUR).c_str());
  });
}

// Where the encoding holds the cells painted at x 2000 or y 100: a teal outline there, one per
// run of such cells along the view's axis.
void time_shared(std::string& svg, const time_view_t& layout, const picture_t& picture) {
  // Collecting the cells as flags first removes duplicates, as cells that differ only in the
  // hidden coordinate fall on the same place, and lets occupied_runs join neighbours into one
  // outline.
  std::vector<uint8_t> flags(static_cast<std::size_t>(OCC_T) * layout.occupied_columns, 0);
  for (const shared_cell_t& cell : picture.shared) {
    // Cells read at a time outside the drawn layers have no row here. The column index must lie
    // within the view's cells along its axis.
    if (cell.read_t < 0 || cell.read_t >= OCC_T) continue;
    flags[static_cast<std::size_t>(cell.read_t) * layout.occupied_columns +
          static_cast<std::size_t>(layout.axis == 'x' ? cell.read_x : cell.read_y)] = 1;
  }
  occupied_runs(flags, OCC_T, layout.occupied_columns, [&](int t, int first, int last) {
    // One x cell is only 0.4 pixels wide, so the outline is widened by 1.5 pixels on each side, to
    // 3.4, and made 4 pixels high against a layer's 2. It would otherwise be lost on the painted
    // row.
    const double x1 = layout.px((first - 0.5) / layout.cells_per_unit) - 1.5;
    const double x2 = layout.px((last + 0.5) / layout.cells_per_unit) + 1.5;
    add(svg,
        "<rect class=\"shared-cell\" data-t=\"%d\" data-%c-cells=\"%d..%d\" x=\"%s\" y=\"%s\" "
        "width=\"%s\" height=\"4\" fill=\"none\" stroke=\"%s\" stroke-width=\"1\"/>\n",
        t, layout.axis, first, last, p(x1).c_str(), p(cx_t(t) - 2).c_str(), p(x2 - x1).c_str(),
        c(SHARED_COLOUR).c_str());
  });
}

void time_view(std::string& svg, const time_view_t& layout, const picture_t& picture) {
  // Both views against time come through here, told apart by the layout. The x axis reuses the top
  // view's cx_x, which keeps the two stacked views aligned.
  const std::vector<tick_t> across =
      unit_ticks(picture.units, layout.axis, layout.axis == 'x' ? cx_x : cx_y_lateral);
  const std::vector<tick_t> up = unit_ticks(picture.units, 't', cx_t);
  open_view(svg, layout.view, layout.title);
  grid(svg, layout.view, across, true);
  grid(svg, layout.view, up, false);
  time_reachable(svg, layout, picture.bins);
  time_occupancy(svg, layout);
  time_shared(svg, layout, picture);
  const double cells_along = layout.axis == 'x' ? CELLS_PER_X_UNIT : CELLS_PER_Y_UNIT;
  draw_probes(svg, picture, [&](const cell_t& cell) {
    // The cell is divided down to printed units because layout.px expects them, while cx_t takes
    // the time in cells as it is.
    return point_t{layout.px((layout.axis == 'x' ? cell.x : cell.y) / cells_along), cx_t(cell.t)};
  });
  // Spans the whole height because the path may arrive at the goal position at any time; the
  // diamond drawn below marks the one time of the goal state.
  goal_line(svg, layout.px(layout.goal), XT_Y0, layout.px(layout.goal), XT_Y0 + XT_H);
  start_marker(svg, layout.place(picture.start));
  goal_marker(svg, layout.place(picture.goal));
  if (picture.file_differs) draw_file_path(svg, *picture.scene.file_path, layout.place);
  draw_path_line(svg, picture.path, layout.place);
  draw_path_nodes(svg, picture.path, layout.place);
  // The colliding points are marked in the space-time view.
  for (const cell_t& cell : layout.axis == 'x' ? picture.collisions : std::vector<cell_t>{}) {
    collision_mark(svg, cell, {cx_x(cell.x), cx_t(cell.t)});
  }
  close_view(svg, layout.view);
  bottom_axis(svg, layout.view, across, titled(picture, layout.axis == 'x' ? "x" : "y"));
  left_axis(svg, layout.view, up, titled(picture, "t"));
  svg += "</g>\n";
}

void time_views(std::string& svg, const picture_t& picture) {
  // Both maps have to be locals of this function: the two layouts only refer to them, and they
  // must last until the second time_view call returns.
  const occupancy_maps_t occupied = project_occupancy(picture.scene.layers);
  const occupancy_maps_t empty = project_occupancy(picture.scene.empty_cells);
  const time_view_t space_time{XT_VIEW,
                               "Space-time view: x against t",
                               'x',
                               picture.arrivals.xt,
                               NUM_OF_X,
                               PRINTED_X_PER_STEP,
                               X_SCALE,
                               occupied.xt,
                               empty.xt,
                               OCC_X,
                               CELLS_PER_X_UNIT,
                               px_x,
                               place_xt,
                               static_cast<double>(picture.goal.x)};
  const time_view_t lateral{YT_VIEW,
                            "Lateral view: y against t",
                            'y',
                            picture.arrivals.yt,
                            NUM_OF_Y,
                            PRINTED_Y_PER_STEP,
                            Y_SCALE,
                            occupied.yt,
                            empty.yt,
                            OCC_Y,
                            CELLS_PER_Y_UNIT,
                            px_y_lateral,
                            place_yt,
                            static_cast<double>(picture.goal.y)};
  time_view(svg, space_time, picture);
  time_view(svg, lateral, picture);
}

// ---- Title, summary and notes ----

std::string title_text(const picture_t& picture, const std::string& folder_name) {
  // The result is finished XML: the folder name is escaped here, and both places that print the
  // title insert it as it is. Escaping it again there would show the entities of a name such as
  // a&b as text.
  const std::string audited = audit_summary(picture.scene);
  return xml_escape(folder_name) + ": " + verdict_text(picture.scene, picture.units) +
         (audited.empty() ? "" : "; " + audited);
}

void document_head(std::string& svg, const picture_t& picture, const std::string& title) {
  const std::string reason = failure_reason(picture.scene, picture.units);
  // The XML declaration must be the very first thing in the output, so nothing may be added to svg
  // before this function runs. The root element opened here is closed by render_svg.
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  add(svg,
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
      "viewBox=\"0 0 %d %d\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" "
      "fill=\"%s\">\n",
      WIDTH, HEIGHT, WIDTH, HEIGHT, c(INK).c_str());
  // The joined string is a temporary, but it lives until this add call has finished, so its
  // c_str() may be passed on directly.
  add(svg, "<title>%s%s</title>\n", title.c_str(),
      reason.empty() ? "" : (" - " + xml_escape(reason)).c_str());
  svg += "<defs>\n";
  // Defines the clip paths that open_view refers to by name. A view missing from this list would
  // refer to a clip path that does not exist.
  for (const view_t* view : {&TOP_VIEW, &XT_VIEW, &YT_VIEW}) {
    add(svg,
        "<clipPath id=\"clip-%s\"><rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\"/>"
        "</clipPath>\n",
        view->id, p(view->x0).c_str(), p(view->y0).c_str(), p(view->w).c_str(), p(view->h).c_str());
  }
  // Samples the time colours at 0, 120 and 240 cells and leaves the steps between them to the
  // gradient, so the legend bar is exact only at these three stops.
  add(svg,
      "<linearGradient id=\"time-scale\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">"
      "<stop offset=\"0\" stop-color=\"%s\"/><stop offset=\"0.5\" stop-color=\"%s\"/>"
      "<stop offset=\"1\" stop-color=\"%s\"/></linearGradient>\n",
      c(time_colour(0)).c_str(), c(time_colour(MAP_MAX_T / 2)).c_str(),
      c(time_colour(MAP_MAX_T)).c_str());
  svg += "</defs>\n";
  add(svg, "<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", WIDTH, HEIGHT);
}

std::string state_text(const plot_units_t& units, space_time_node_t state) {
  // Goes through cells because the units are defined as cells per unit: lattice x 3 is 240 cells,
  // which reads 24 at 10 cells per unit.
  const cell_t cells = cells_of_state(state);
  // Metres are named; printed units and cells are the axes' own.
  const std::string metres = units.system == unit_system_t::seconds ? " m" : "";
  return "x " + unit_number(cells.x / units.x_cells) + metres + ", y " +
         unit_number(cells.y / units.y_cells) + metres + ", " + time_label(units, cells.t);
}

void summary_lines(std::string& svg, const picture_t& picture, const std::string& title) {
  const plot_scene_t& scene = picture.scene;
  const search_outcome_t outcome = search_outcome(scene);
  // Moves are stored in one table per velocity, so the total is the sum of the table sizes.
  std::size_t moves = 0;
  for (const auto& table : scene.moves) moves += table.size();
  const std::size_t obstacles = scene.obstacles.size() / 3;
  add(svg, "<text id=\"title\" x=\"%s\" y=\"30\" font-size=\"22\" font-weight=\"bold\">%s</text>\n",
      p(LEFT).c_str(), title.c_str());
  // This line is about the goal state, whereas the title's verdict is about the goal position. A
  // path can therefore exist while this says "not reached", namely when the position is reached
  // but not the full state.
  add(svg,
      "<text id=\"goal-state\" x=\"%s\" y=\"50\" font-size=\"13\">goal state (%s) %s: the planner "
      "prints %s</text>\n",
      p(LEFT).c_str(), state_text(picture.units, scene.goal).c_str(),
      scene.goal_state_reached ? "reached" : "not reached",
      scene.goal_state_reached ? "Success!" : "Failure!");
  // The cast makes the arrivals match %llu whatever integer type they are held in; a mismatch in a
  // variadic call is undefined behaviour.
  add(svg,
      "<text id=\"summary\" x=\"%s\" y=\"67\" font-size=\"12\" fill=\"#666666\">start (%s) · %s "
      "collision test · %zu moves · %zu obstacle%s · %u state%s reached, %llu arrivals · "
      "%s</text>\n",
      p(LEFT).c_str(), state_text(picture.units, scene.start).c_str(),
      picture.full ? "full" : "probe", moves, obstacles, obstacles == 1 ? "" : "s",
      outcome.states_reached, outcome.states_reached == 1 ? "" : "s",
      static_cast<unsigned long long>(outcome.arrivals),
      picture.path.empty() ? "no path"
                           : ("path of " + std::to_string(picture.path.size()) + " nodes").c_str());
}

// Why there is no plan, a stale final_path.txt, the shared cells and what stands in for the
// discs: a line each.
void note_lines(std::string& svg, const picture_t& picture) {
  std::vector<std::pair<const char*, std::string>> lines;
  const std::string reason = failure_reason(picture.scene, picture.units);
  if (!reason.empty()) lines.emplace_back("reason", "No plan: " + reason);
  if (picture.file_differs) {
    lines.emplace_back("warning",
                       "final_path.txt differs from the search on these files (stale?): its path "
                       "is drawn dashed");
  }
  const std::string shared = shared_cells_note(picture.shared);
  if (!shared.empty()) lines.emplace_back("shared-cells", "Note: " + shared + ".");
  if (picture.discs_in_window > MAX_DRAWN_DISCS) {
    lines.emplace_back("cell-layer", "Note: " + std::to_string(picture.discs_in_window) +
                                         " discs in the top view, drawn as the squares of one "
                                         "printed unit that they cover, by earliest time.");
  }
  // The first note sits 17 pixels below the summary. At 14 pixels apart, the at most four notes
  // lie at 84, 98, 112 and 126, just above the top view's title at 130; a fifth would run into the
  // view.
  double y = 84;
  for (const auto& [id, text] : lines) {
    // The ids are C strings, and == on them would compare addresses; the string_view compares the
    // characters.
    const bool strong = std::string_view(id) == "reason";
    add(svg, "<text id=\"%s\" x=\"%s\" y=\"%s\" font-size=\"%s\"%s fill=\"%s\">%s</text>\n", id,
        p(LEFT).c_str(), p(y).c_str(), strong ? "13" : "11", strong ? " font-weight=\"bold\"" : "",
        strong                              ? "#a00000"
        : std::string_view(id) == "warning" ? "#b00000"
                                            : "#666666",
        xml_escape(text).c_str());
    y += 14;
  }
}

// ---- The legend ----

// One legend row: its mark (drawn about y - 4), its text at x + 32; the next row's y.
struct legend_t {
  // Holds the output and a cursor that moves down with every row. The mark of a row must be drawn
  // before its text, because text and line advance y and the mark would then land on the next row.
  std::string& svg;
  double x = LEGEND_X;
  double y = TOP_Y0 + 10;
  void text(const std::string& words, double gap = 15) {
    add(svg, "<text x=\"%s\" y=\"%s\">%s</text>\n", p(x + 32).c_str(), p(y).c_str(),
        xml_escape(words).c_str());
    y += gap;
  }
  void line(const std::string& words, double gap = 13) {
    add(svg, "<text x=\"%s\" y=\"%s\">%s</text>\n", p(x).c_str(), p(y).c_str(),
        xml_escape(words).c_str());
    y += gap;
  }
};

void legend_marks(legend_t& legend, const picture_t& picture) {
  std::string& svg = legend.svg;
  const double lx = legend.x;
  add(svg,
      "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" stroke-width=\"3\"/>"
      "<circle cx=\"%s\" cy=\"%s\" r=\"4.5\" fill=\"%s\"/>\n",
      p(lx).c_str(), p(legend.y - 4).c_str(), p(lx + 24).c_str(), p(legend.y - 4).c_str(),
      c(PATH_COLOUR).c_str(), p(lx + 12).c_str(), p(legend.y - 4).c_str(), c(PATH_COLOUR).c_str());
  legend.text(std::string("path: earliest arrival at the goal position") +
              (picture.path.empty() ? " (none)" : ""));
  // The legend calls the same drawing functions as the views for these marks, so a changed marker
  // changes in both. Marks drawn by hand here, such as the path's line, have to be kept in step by
  // hand.
  swept_dot(svg, lx + 12, legend.y - 4);
  legend.text("swept points of the path's moves (top view)");
  add(svg,
      "<circle cx=\"%s\" cy=\"%s\" r=\"3.5\" fill=\"none\" stroke=\"#e00000\" "
      "stroke-width=\"1.5\"/>\n",
      p(lx + 12).c_str(), p(legend.y - 4).c_str());
  legend.text(picture.full ? "swept points on a solid disc or off the map"
                           : "swept points on an occupied cell or off the map");
  start_marker(svg, {lx + 12, legend.y - 4});
  // The wider gap makes room for the start ring and the goal diamond, which are 16 and 18 pixels
  // high and follow each other.
  legend.text("start (" + state_text(picture.units, picture.scene.start) + ")", 17);
  goal_marker(svg, {lx + 12, legend.y - 4});
  legend.text("goal state (" + state_text(picture.units, picture.scene.goal) + ")");
  goal_line(svg, lx, legend.y - 4, lx + 24, legend.y - 4);
  legend.text("goal position at every time");
  // The same condition that draws the dashed path, so the row appears only when there is something
  // to explain.
  if (picture.file_differs) {
    add(svg,
        "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" stroke-width=\"2\" "
        "stroke-dasharray=\"6 4\"/>\n",
        p(lx).c_str(), p(legend.y - 4).c_str(), p(lx + 24).c_str(), p(legend.y - 4).c_str(),
        c(FILE_PATH_COLOUR).c_str());
    legend.text("final_path.txt (differs)");
  }
}

// The marks that only some scenes have: probes, empty rows, shared cells, vehicles.
void legend_extras(legend_t& legend, const picture_t& picture) {
  std::string& svg = legend.svg;
  if (!picture.scene.start_probes.empty()) {
    // No real cell belongs to a legend sample, so an empty one is passed and its data attributes
    // read 0.
    probe_mark(svg, {}, {legend.x + 12, legend.y - 4}, true);
    legend.text("probes of the start's moves at their times");
  }
  // Depends on the test and not on whether such cells exist, so with the probe test the row is
  // there even when the map matches the discs.
  if (!picture.full) {
    add(svg,
        "<rect x=\"%s\" y=\"%s\" width=\"12\" height=\"6\" fill=\"none\" stroke=\"%s\" "
        "stroke-dasharray=\"2 1\"/>\n",
        p(legend.x + 6).c_str(), p(legend.y - 8).c_str(), c(EMPTY_COLOUR).c_str());
    legend.text("disc cells the probe test's map leaves empty");
  }
  if (!picture.shared.empty()) {
    add(svg, "<rect x=\"%s\" y=\"%s\" width=\"6\" height=\"6\" fill=\"none\" stroke=\"%s\"/>\n",
        p(legend.x + 9).c_str(), p(legend.y - 8).c_str(), c(SHARED_COLOUR).c_str());
    legend.text("map encoding's shared cell, where it is read");
  }
  if (picture.scene.imported) {
    add(svg,
        "<rect x=\"%s\" y=\"%s\" width=\"20\" height=\"8\" fill=\"%s\" fill-opacity=\"0.08\" "
        "stroke=\"%s\"/>\n",
        p(legend.x + 2).c_str(), p(legend.y - 9).c_str(), c(VEHICLE_COLOUR).c_str(),
        c(VEHICLE_COLOUR).c_str());
    legend.text("imported vehicles (" + xml_safe_text(picture.scene.imported->source) + ")");
  }
}

void legend_scales(legend_t& legend, const picture_t& picture) {
  std::string& svg = legend.svg;
  const double lx = legend.x;
  legend.y += 2;
  legend.line(std::string(picture.full ? "obstacles by time: solid discs, radius "
                                       : "obstacles by time: discs, radius ") +
              unit_number(picture.radius_cells) + " cells, on top,");
  legend.line(picture.full ? "their cells in the space-time views"
                           : "painted collision cells in space-time views",
              8);
  add(svg,
      "<rect x=\"%s\" y=\"%s\" width=\"240\" height=\"10\" fill=\"url(#time-scale)\" "
      "stroke=\"%s\" stroke-width=\"0.5\"/>\n",
      p(lx).c_str(), p(legend.y).c_str(), c(INK).c_str());
  // Four labels at thirds of the bar: 240 cells over 240 pixels give cells 0, 80, 160 and 240 at
  // the same offsets in pixels. Dividing by 3.0 keeps the fraction if the range ever stops being a
  // multiple of three.
  for (int i = 0; i <= 3; ++i) {
    add(svg, "<text x=\"%s\" y=\"%s\" text-anchor=\"middle\" font-size=\"10\">%s</text>\n",
        p(lx + 80.0 * i).c_str(), p(legend.y + 22).c_str(),
        time_label(picture.units, MAP_MAX_T * i / 3.0).c_str());
  }
  // Passes the bar, 10 high, and its labels, whose baseline lies 22 below the bar's top.
  legend.y += 36;
  legend.line("reachable states: arrivals summed over hidden axes", 8);
  // Ten swatches of 24 pixels are as wide as the time bar above; with more bins they are narrowed,
  // so that eleven take 242.
  const double swatch = picture.bins > 10 ? 22 : 24;
  for (int bin = 0; bin < picture.bins; ++bin) {
    const double x = lx + bin * swatch;
    add(svg, "<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"12\" fill=\"%s\"/>\n", p(x).c_str(),
        p(legend.y).c_str(), p(swatch - 2).c_str(), c(arrival_colour(bin, picture.bins)).c_str());
    // Bins double in size, and each swatch carries the power of two of its index: 1, 2, 4, 8 and
    // so on.
    add(svg, "<text x=\"%s\" y=\"%s\" text-anchor=\"middle\" font-size=\"9\">%u</text>\n",
        p(x + (swatch - 2) / 2).c_str(), p(legend.y + 23).c_str(), 1u << bin);
  }
  // With no arrivals one swatch is still drawn, and this text goes to its right to say that it
  // stands for nothing in the picture.
  if (picture.most == 0) {
    add(svg, "<text x=\"%s\" y=\"%s\" font-size=\"10\">(no state reached)</text>\n",
        p(lx + swatch + 4).c_str(), p(legend.y + 10).c_str());
  }
}

void legend(std::string& svg, const picture_t& picture) {
  svg += "<g id=\"legend\" font-size=\"11\">\n";
  add(svg, "<text x=\"%s\" y=\"%s\" font-size=\"14\" font-weight=\"bold\">Legend</text>\n",
      p(LEGEND_X).c_str(), p(TOP_Y0 - 10).c_str());
  // One cursor is shared by the three calls, so their order is the order of the rows and optional
  // rows push the later ones down.
  legend_t rows{svg};
  legend_marks(rows, picture);
  legend_extras(rows, picture);
  legend_scales(rows, picture);
  svg += "</g>\n";
}

}  // namespace

// Accepts "from..to" in whole printed time units, both ends included. On any failure window keeps
// its old value, since the result is built in a copy and assigned at the very end.
bool parse_time_window(std::string_view text, time_window_t& window) {
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) return false;
  auto whole = [](std::string_view digits, int& value) {
    // At most three digits keep the value at 999 or below, so the sum cannot overflow. An empty
    // side, a sign or a space is refused too, so "..20" and "10.. 20" both fail.
    if (digits.empty() || digits.size() > 3) return false;
    value = 0;
    for (const char ch : digits) {
      if (ch < '0' || ch > '9') return false;
      value = value * 10 + (ch - '0');
    }
    return true;
  };
  time_window_t parsed{.set = true};
  // The split is at the first "..", so in "5...9" the right side is ".9", which fails on its dot.
  if (!whole(text.substr(0, dots), parsed.from) || !whole(text.substr(dots + 2), parsed.to)) {
    return false;
  }
  // The last time of the map in printed units, 240 / 4 = 60. The window "0..60" is thus the
  // widest, and "20..10" is refused as reversed; "10..10" is a valid window of one time.
  const int last = MAP_MAX_T / static_cast<int>(CELLS_PER_T_UNIT);
  if (parsed.from > parsed.to || parsed.to > last) return false;
  window = parsed;
  return true;
}

std::string folder_title(const std::string& folder_argument) {
  // The trailing slashes have to go because the filename of a path such as "runs/a/" is empty. The
  // size check keeps a lone "/" from becoming an empty string.
  std::string trimmed = folder_argument;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::filesystem::path path = trimmed;
  std::string name = path.filename().string();
  // These names say nothing about the folder, so the path is resolved to find the real one: "."
  // inside /runs/a gives "a". The error code overload reports a failure there without a filesystem
  // exception, and the name is then kept as it was.
  if (name.empty() || name == "." || name == "..") {
    std::error_code code;
    const std::filesystem::path full = std::filesystem::weakly_canonical(path, code);
    if (!code && !full.filename().empty()) name = full.filename().string();
  }
  // The root folder has no filename even when resolved, so the argument itself is the title.
  return name.empty() ? folder_argument : name;
}

std::string verdict_text(const plot_scene_t& scene, const plot_units_t& units) {
  // This check must come first, as front() of an empty vector is undefined. The path runs goal
  // first, so its front node holds the arrival time: lattice time 10 is 80 cells.
  if (scene.path.empty()) return "goal not reached";
  return "goal reached at " +
         time_label(units, state_of_node(scene.path.front()).t * CELLS_PER_T_STEP);
}

std::string render_svg(const plot_scene_t& scene, const std::string& folder_name,
                       const time_window_t& top_window, const plot_units_t& units) {
  // Holds references to this function's arguments, which outlive it here. All drawing reads from
  // it, so the expensive projections are made once.
  const picture_t picture = make_picture(scene, units, top_window);
  const std::string title = title_text(picture, folder_name);
  std::string svg;
  // Reserves 256 KiB at the start, as the text grows by thousands of small appends and would
  // otherwise be moved several times on the way.
  svg.reserve(1 << 18);
  // The head must be first, because it opens the root element and defines the clip paths and the
  // gradient. The later calls append their own closed groups or lines, and the root is closed
  // last.
  document_head(svg, picture, title);
  summary_lines(svg, picture, title);
  note_lines(svg, picture);
  top_view(svg, picture);
  time_views(svg, picture);
  legend(svg, picture);
  svg += "</svg>\n";
  return svg;
}
