// SPDX-License-Identifier: Apache-2.0
#include "plot_units.h"

#include <cmath>
#include <cstdio>

#include "stplan/internal.h"

using namespace stplan::internal;

// The match is exact, capitals included; anything else gives no value, which leaves the error
// message to the caller.
std::optional<unit_system_t> parse_unit_system(std::string_view text) {
  if (text == "printed") return unit_system_t::printed;
  if (text == "cells") return unit_system_t::cells;
  if (text == "seconds") return unit_system_t::seconds;
  return std::nullopt;
}

std::optional<plot_units_t> make_units(unit_system_t system, const import_frame_t* frame) {
  plot_units_t units;
  // The fields start out as printed units, and the two other systems overwrite what differs.
  units.system = system;
  // The braces turn the constant into a double, so the division keeps its fraction.
  units.x_cells = double{CELLS_PER_X_STEP} / PRINTED_X_PER_STEP;
  units.y_cells = double{CELLS_PER_Y_STEP} / PRINTED_Y_PER_STEP;
  units.t_cells = double{CELLS_PER_T_STEP} / PRINTED_T_PER_STEP;
  if (system == unit_system_t::cells) {
    units.x_cells = units.y_cells = units.t_cells = 1;
    units.name = "cells";
    units.space_unit = units.time_unit = "cells";
  } else if (system == unit_system_t::seconds) {
    if (frame == nullptr) return std::nullopt;
    // The frame gives the size of a cell, and the scale wanted is cells per unit, hence the
    // inverse: cells of 0.1 m make 10 cells per metre.
    units.x_cells = 1 / frame->cell_m[0];
    units.y_cells = 1 / frame->cell_m[1];
    units.t_cells = 1 / frame->cell_s;
    units.t_origin = frame->time_origin_s;
    units.name = "seconds";
    units.space_unit = "m";
    units.time_unit = "s";
  }
  return units;
}

double unit_time(const plot_units_t& units, double t_cells) {
  // The origin is already in the chosen unit, so it is added after the division.
  return units.t_origin + t_cells / units.t_cells;
}

std::string unit_number(double value) {
  char text[64];
  // Without the cut-off, -0.001 would come out as "-0.00" and be shortened to "-0".
  std::snprintf(text, sizeof text, "%.2f", std::abs(value) < 0.005 ? 0.0 : value);
  std::string shown = text;
  while (shown.back() == '0') shown.pop_back();
  // Trimming zeros stops at the point at the latest, so 100 goes from "100.00" to "100." and then
  // to "100".
  if (shown.back() == '.') shown.pop_back();
  return shown;
}

std::string time_label(const plot_units_t& units, double t_cells) {
  std::string label = "t " + unit_number(unit_time(units, t_cells));
  if (*units.time_unit != '\0') label += std::string(" ") + units.time_unit;
  return label;
}

std::string axis_title(const plot_units_t& units, const char* axis) {
  const bool time = std::string_view(axis) == "t";
  const char* unit = time ? units.time_unit : units.space_unit;
  // An empty unit marks printed units.
  if (*unit == '\0') return std::string(axis) + " (printed units)";
  if (units.system == unit_system_t::seconds && !time) {
    return std::string(axis) + (axis[0] == 'x' ? " (m along the road)" : " (m across the road)");
  }
  return std::string(axis) + " (" + unit + ")";
}
