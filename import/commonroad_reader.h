// SPDX-License-Identifier: Apache-2.0
// Reads a CommonRoad scenario (format versions 2018b and 2020a) into a traffic scene.
#pragma once

#include <string>

#include "traffic_scene.h"

/// Reads the scenario in file (shown as name) with the planning problem ego_id (empty: the
/// first). Empty on success, otherwise one line saying what is wrong and where.
std::string read_commonroad(const std::string& file, const std::string& name,
                            const std::string& ego_id, traffic_scene_t& scene);

/// read_commonroad over the file's text.
std::string read_commonroad_text(std::string text, const std::string& name,
                                 const std::string& ego_id, traffic_scene_t& scene);
