// The --collision option of the planner and the tools: its value read into a collision mode.
#pragma once

#include <string>

#include "cli.h"
#include "search/collision_mode.h"

/// Reads the value of --collision into mode; -1 when it is probes or full, else the usage
/// error's exit status after its message.
inline int read_collision_mode(const char* program, const std::string& value,
                               collision_mode_t& mode) {
  if (value == "probes" || value == "full") {
    mode = value == "full" ? collision_mode_t::full : collision_mode_t::probes;
    return -1;
  }
  return usage_error(program, "bad value '" + value + "' for --collision: expected probes or full");
}
