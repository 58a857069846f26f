// SPDX-License-Identifier: Apache-2.0
// The picture: one self-contained SVG document with a top view (x, y), a space-time view (x, t)
// and a lateral view (y, t), axes in the chosen units, a legend and a title with the verdict.
// The text depends only on the scene, so the same input gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plot_scene.h"
#include "plot_units.h"
#include "svg_writer.h"

// The path's colour; inside the views it marks the path alone.
inline constexpr rgb_t PATH_COLOUR{224, 33, 138};

// Past this many discs in the top view, it draws the cells they cover instead, so that the
// document stays small whatever the number of obstacles.
inline constexpr std::size_t MAX_DRAWN_DISCS = 3000;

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
                       const time_window_t& top_window = {}, const plot_units_t& units = {});

/// The name that the title gives a folder argument: its last component ("Data" for "../Data/").
std::string folder_title(const std::string& folder_argument);

/// "goal reached at t T" (T the earliest arrival's time in the chosen unit) or "goal not
/// reached".
std::string verdict_text(const plot_scene_t& scene, const plot_units_t& units = {});
