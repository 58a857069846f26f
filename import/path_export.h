// The planned path of an imported folder back in the source's metres and seconds.
#pragma once

#include <string>
#include <vector>

// One row of the trajectory: the mean of the path's swept points at one time cell.
struct trajectory_row_t {
  double time_s = 0, x_m = 0, y_m = 0, speed_mps = 0;
};

/// Reads folder's import.json, tables and final_path.txt into rows. Empty on success,
/// otherwise the one line of the fault.
std::string export_rows(const std::string& folder, std::vector<trajectory_row_t>& rows,
                        std::string& format, std::string& ego_id, double& source_step_s);

/// The rows as CSV: the header time_s,x_m,y_m,speed_mps and one line a row.
std::string format_csv(const std::vector<trajectory_row_t>& rows);

/// The rows resampled at the source's time steps as the trajectory of a CommonRoad dynamic
/// obstacle (the ego) in a CommonRoad document.
std::string format_commonroad_trajectory(const std::vector<trajectory_row_t>& rows,
                                         const std::string& ego_id, double step_s);
