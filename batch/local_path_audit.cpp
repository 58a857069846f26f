#include "local_path_audit.h"

#include <algorithm>
#include <vector>

#include "lattice/node_index.h"
#include "occupancy/disc_painter.h"
#include "occupancy/map_cells.h"
#include "occupancy/occupancy_index.h"

namespace {

// The swept points of the first move of from's class that leads to to (the move the search
// records for a copy), or null when there is none.
const point_list_t* swept_points_of_step(const pipeline_result_t& result, space_time_node_t from,
                                         space_time_node_t to) {
  const space_time_connection_t step{static_cast<int8_t>(to.t - from.t),
                                     static_cast<int8_t>(to.x - from.x),
                                     static_cast<int8_t>(to.y - from.y), static_cast<int8_t>(to.v)};
  const auto& moves = result.moves[from.v];
  const auto found = std::find(moves.begin(), moves.end(), step);
  if (found == moves.end()) return nullptr;
  const auto index = static_cast<std::size_t>(found - moves.begin());
  return index < result.swept[from.v].size() ? &result.swept[from.v][index] : nullptr;
}

// True when every point, placed at the node, lies inside the map on a cell that no disc covers.
bool points_free(const occupancy_index_t& index, const point_list_t& points, space_time_node_t at) {
  for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
    const int32_t cell =
        encode_mapdata_wide(int64_t{points[i]} + int64_t{at.x} * CELLS_PER_X_STEP,
                            int64_t{points[i + 1]} + int64_t{at.y} * CELLS_PER_Y_STEP,
                            int64_t{points[i + 2]} + int64_t{at.t} * CELLS_PER_T_STEP);
    if (cell < 0) return false;
    int32_t x = 0, y = 0, t = 0;
    decode_mapdata(cell, &x, &y, &t);
    // Bit L + 1 of a position's mask is its layer L.
    const time_mask_t blocked = blocked_times(index, x, y);
    if ((blocked.word[(t + 1) / 64] >> ((t + 1) % 64) & 1) != 0) return false;
  }
  return true;
}

}  // namespace

int64_t colliding_path_steps(const pipeline_result_t& result, FILE* err) {
  if (result.path.size() < 2) return 0;
  std::vector<int32_t> circle_pts;
  const int32_t size = draw_circle(OBSTACLE_RADIUS, circle_pts, err);
  if (size < 0) return -1;
  occupancy_index_t index;
  if (!build_occupancy_index_of_obstacles(result.obstacles, circle_pts.data(), size, index)) {
    std::fputs("Out of memory: the path's obstacles cannot be indexed\n", err);
    return -1;
  }
  int64_t colliding = 0;
  // The path runs from the goal (first) back to the start (last).
  for (std::size_t i = result.path.size() - 1; i > 0; --i) {
    const space_time_node_t from = state_of_node(result.path[i]);
    const space_time_node_t to = state_of_node(result.path[i - 1]);
    const point_list_t* points = swept_points_of_step(result, from, to);
    if (points == nullptr || !points_free(index, *points, from)) ++colliding;
  }
  return colliding;
}
