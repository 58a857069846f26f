// SPDX-License-Identifier: Apache-2.0
// The viewer: one self-contained HTML page (no network, no external script, font or style
// sheet) that plays a scene over the collision grid's time cells. The scene's data is embedded
// as JSON (occupancy packed as run lengths in base64) and drawn on canvases by the page's own
// script, which is compiled into the program from viewer.js and viewer.css.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plot_scene.h"
#include "plot_units.h"

// What the page says about the run beside the scene itself.
struct html_page_options_t {
  std::string folder_name;     // shown in the header and the page's title
  std::string collision_mode;  // "probes" or "full"
  plot_units_t units{};        // the unit of every time and coordinate on screen
};

/// Standard base64 (RFC 4648, with padding) of bytes.
std::string base64_encode(const uint8_t* bytes, std::size_t size);

/// Text as the contents of a JSON string, without the quotes; '<', '>' and '&' are written as
/// \u escapes so the text may stand inside a script element.
std::string json_escape(std::string_view text);

/// The JSON object that the page embeds: the scene's inputs, occupancy, arrivals, path with its
/// moves and swept points, the verdict and the explanations.
std::string page_data_json(const plot_scene_t& scene, const html_page_options_t& options);

/// The whole page.
std::string render_html(const plot_scene_t& scene, const html_page_options_t& options);
