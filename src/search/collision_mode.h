// Which collision test the search runs for a move.
#pragma once

enum class collision_mode_t {
  // The 16 probe positions (the arriving move's last 15 swept points and the new move's first,
  // placed at the node) at each time of the new move's points.
  probes,
  // Every swept point of the new move, placed at the node, inside the map and on a free cell.
  full,
};
