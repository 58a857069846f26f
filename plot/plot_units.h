// SPDX-License-Identifier: Apache-2.0
// The units a picture speaks: printed units (the planner's path lines), collision cells, or the
// metres and seconds of an imported scene. Every label, axis and time on screen uses the one
// chosen; the others appear only in the details.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "import_scene.h"

enum class unit_system_t { printed, cells, seconds };

struct plot_units_t {
  unit_system_t system = unit_system_t::printed;
  // Collision cells per unit along x, y and t.
  double x_cells = 10, y_cells = 10, t_cells = 4;
  // Added to a converted time (the imported scene's time origin, in seconds).
  double t_origin = 0;
  const char* name = "printed";  // as given to --units
  const char* space_unit = "";   // "" for printed units, "cells", "m"
  const char* time_unit = "";    // "" for printed units, "cells", "s"
};

/// The system named by text ("printed", "cells" or "seconds"); none for any other text.
std::optional<unit_system_t> parse_unit_system(std::string_view text);

/// The units of system; seconds need the imported scene's frame, and are none without it.
std::optional<plot_units_t> make_units(unit_system_t system, const import_frame_t* frame);

/// A time in collision cells in the chosen unit.
double unit_time(const plot_units_t& units, double t_cells);

/// A number as a label: at most two decimals, trailing zeros dropped ("15", "15.25", "0.1").
std::string unit_number(double value);

/// "t 15", "t 60 cells", "t 3.2 s": a time in collision cells as a label.
std::string time_label(const plot_units_t& units, double t_cells);

/// The axis title of a coordinate ("x", "y" or "t"): "t (printed units)", "x (cells)", "t (s)".
std::string axis_title(const plot_units_t& units, const char* axis);
