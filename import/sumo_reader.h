// SPDX-License-Identifier: Apache-2.0
// Reads SUMO floating-car data (sumo --fcd-output) and, when given, the vehicle types of a
// route file into a traffic scene.
#pragma once

#include <string>

#include "traffic_scene.h"

// SUMO's default vehicle size, used for a type that the route file does not give.
inline constexpr double SUMO_DEFAULT_LENGTH = 5.0;
inline constexpr double SUMO_DEFAULT_WIDTH = 1.8;

/// Reads fcd_file (shown as fcd_name) with the vehicle ego_id as the ego, the vehicle types of
/// routes_file when it is not empty. Empty on success, otherwise one line saying what is wrong.
std::string read_sumo(const std::string& fcd_file, const std::string& fcd_name,
                      const std::string& routes_file, const std::string& ego_id,
                      traffic_scene_t& scene);

/// read_sumo over the floating-car data's text, without a route file.
std::string read_sumo_text(const std::string& text, const std::string& fcd_name,
                           const std::string& ego_id, traffic_scene_t& scene);
