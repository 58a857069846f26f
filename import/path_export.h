// SPDX-License-Identifier: Apache-2.0
// The planned path of an imported folder back in the source's metres and seconds.
#pragma once

#include <string>
#include <vector>

// One row of the trajectory: the mean of the path's swept points at one time cell.
struct trajectory_row_t {
  double time_s = 0, x_m = 0, y_m = 0, speed_mps = 0;
};

// What import.json says of the source and the ego.
struct import_source_t {
  std::string format, file, ego_id;
  double ego_length_m = 4.5, ego_width_m = 1.8;
};

/// Reads folder's import.json, tables and final_path.txt into rows. Empty on success,
/// otherwise the one line of the fault.
std::string export_rows(const std::string& folder, std::vector<trajectory_row_t>& rows,
                        import_source_t& source);

/// The rows as CSV: the header time_s,x_m,y_m,speed_mps and one line a row.
std::string format_csv(const std::vector<trajectory_row_t>& rows);

/// The source scenario (its text, shown as name) with the plan added as one more dynamic
/// obstacle (id one past the largest), its states at the source's time steps. Empty on success,
/// otherwise the one line of the fault.
std::string add_commonroad_trajectory(const std::string& source, const std::string& name,
                                      const std::vector<trajectory_row_t>& rows,
                                      double length_m, double width_m, std::string& output);
