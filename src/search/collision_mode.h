// SPDX-License-Identifier: Apache-2.0
// Which collision test the search runs for a move, and the one table of the modes: each mode's
// name as options, records and messages give it. Every front end parses, prints and lists the
// modes from this table.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace stplan::core {

enum class collision_mode_t {
  // The 16 probe positions (the arriving move's last 15 swept points and the new move's first,
  // placed at the node) at each time of the new move's points.
  probes,
  // Every swept point of the new move, placed at the node, inside the map and on a free cell.
  full,
};

struct collision_mode_entry_t {
  collision_mode_t mode;
  const char* name;
};

// Every mode, in the order lists and batches give them.
inline constexpr std::array<collision_mode_entry_t, 2> COLLISION_MODES{{
    {collision_mode_t::probes, "probes"},
    {collision_mode_t::full, "full"},
}};

/// The mode of a name, none for an unknown one.
inline std::optional<collision_mode_t> parse_collision_mode(std::string_view name) {
  for (const collision_mode_entry_t& entry : COLLISION_MODES) {
    if (name == entry.name) return entry.mode;
  }
  return std::nullopt;
}

/// The name of a mode ("?" for a value outside the table).
inline const char* collision_mode_name(collision_mode_t mode) {
  for (const collision_mode_entry_t& entry : COLLISION_MODES) {
    if (mode == entry.mode) return entry.name;
  }
  return "?";
}

/// "probes or full": the names, as a message lists them.
inline std::string collision_mode_names(const char* last_separator = " or ") {
  std::string names;
  for (std::size_t i = 0; i < COLLISION_MODES.size(); ++i) {
    if (i > 0) names += i + 1 == COLLISION_MODES.size() ? last_separator : ", ";
    names += COLLISION_MODES[i].name;
  }
  return names;
}

}  // namespace stplan::core
