// The picture: one self-contained SVG document with a top view (x, y), a space-time view (x, t)
// and a lateral view (y, t), axes in printed units, a legend and a title with the verdict. The
// text depends only on the scene, so the same input gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plot_scene.h"

struct rgb_t {
  uint8_t r;
  uint8_t g;
  uint8_t b;
  friend bool operator==(const rgb_t&, const rgb_t&) = default;
};

// The path's colour; inside the views it marks the path alone.
inline constexpr rgb_t PATH_COLOUR{224, 33, 138};

// A window of time for the top view, in printed units: the obstacles, swept points and
// reachable states drawn there are those of times from..to. Unset: every time.
struct time_window_t {
  bool set = false;
  int from = 0;
  int to = 0;
};

/// Parses "T0..T1", two whole printed times with 0 <= T0 <= T1 <= 60; false otherwise.
bool parse_time_window(std::string_view text, time_window_t& window);

/// The SVG document for scene; folder_name goes into the title, top_window limits the top view.
std::string render_svg(const plot_scene_t& scene, const std::string& folder_name,
                       const time_window_t& top_window = {});

/// The name that the title gives a folder argument: its last component ("Data" for "../Data/").
std::string folder_title(const std::string& folder_argument);

/// "goal reached at t T" (T the earliest arrival's time in printed units) or "goal not reached".
std::string verdict_text(const plot_scene_t& scene);

/// Text with &, <, >, " and ' replaced by XML entities.
std::string xml_escape(std::string_view text);

/// A pixel coordinate with at most one decimal ("12", "12.5", "-3.2"; never "-0").
std::string format_px(double value);

/// "#rrggbb".
std::string hex_colour(rgb_t colour);

/// Colour of a collision-cell time t: yellow at 0 through orange to dark red at the last layer.
rgb_t time_colour(int32_t t_cells);

/// Heat-map bin of an arrival count of 1 or more: 0 for 1, 1 for 2..3, 2 for 4..7, and so on.
int arrival_bin(uint32_t count);

/// Colour of bin out of bins bins, light blue for the first, dark blue for the last.
rgb_t arrival_colour(int bin, int bins);
