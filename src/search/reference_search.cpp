// SPDX-License-Identifier: Apache-2.0
#include "search/reference_search.h"

#include "lattice/node_index.h"
#include "occupancy/collision_test.h"
#include "occupancy/swept_positions.h"
#include "search/arriving_move.h"

namespace stplan::core {

namespace {

// Records an accepted arrival at the neighbour state and queues it; false when the frontier
// cannot grow.
bool accept_arrival(uint32_t current, int32_t neighbour, uint8_t& arrivals, BinaryHeap* frontier,
                    search_tables_t& tables, uint32_t& neighbour_index, FILE* err) {
  // The count of arrivals so far is also the next free copy: neighbour 120 with 3 arrivals gives
  // node 123, and the count becomes 4.
  neighbour_index = static_cast<uint32_t>(neighbour) + arrivals;
  ++arrivals;
  tables.graph_mapping[neighbour_index] = current;
  // The heap is handed a pointer, so the element lives in the table, whose slots stay put while
  // the heap grows.
  tables.frontier_elements[neighbour_index] = neighbour_index;
  if (binary_heap_insert(frontier, &tables.frontier_elements[neighbour_index]) == 0) {
    std::fputs("Out of memory: the frontier cannot grow\n", err);
    return false;
  }
  return true;
}

}  // namespace

// Pops one copy at a time and tries each move of its class. A move must stay on the lattice, find
// a free copy slot and pass the collision test before its arrival is recorded and queued, so the
// loop ends once no accepted copy is left to expand.
bool search_reference(const move_tables_t& moves, const swept_path_tables_t& paths,
                      const uint64_t* map, collision_mode_t mode, BinaryHeap* frontier,
                      search_tables_t& tables, FILE* out, FILE* err, search_stats_t& stats,
                      const solid_map_t* solid) {
  if (mode == collision_mode_t::full && solid == nullptr) {
    std::fputs("The full collision test needs the map of the solid discs\n", err);
    return false;
  }
  uint32_t* graph_mapping = tables.graph_mapping.get();
  uint8_t* multiroad_graph_indecies = tables.multiroad_graph_indecies.get();
  while (binary_heap_num_entries(frontier) != 0) {
    const uint32_t current = *static_cast<const uint32_t*>(binary_heap_pop(frontier));
    const uint32_t ancestor_index = graph_mapping[current];
    // The move's number within the predecessor's class, which is why the path is looked up below
    // under av and not cv.
    const int32_t ilm = find_arriving_move(moves, current, ancestor_index);
    if (ilm == -1) {
      // Without the arriving move there is no swept path to test the moves out of this copy.
      std::fputs(LOST_ARRIVING_MOVE_TEXT, out);
      ++stats.lost_arriving_moves;
      continue;
    }
    uint16_t cv = 0, cy = 0, ct = 0, cx = 0, cc = 0;
    decode_index(current, &cv, &cy, &ct, &cx, &cc);
    const uint32_t av = ancestor_index / V_COEFF;
    const point_list_t& arriving_path = paths[av][ilm];
    // Each point takes three consecutive values, so a list of 30 values holds 10 points.
    const auto size_odata = static_cast<int32_t>(arriving_path.size() / 3);
    ++stats.nodes_expanded;

    const auto& class_moves = moves[cv];
    for (std::size_t i = 0; i < class_moves.size(); ++i) {
      ++stats.moves_tried;
      const int32_t neighbour = get_neighbour(current, class_moves[i]);
      if (neighbour < 0) {
        continue;
      }
      // A reference, so that the increment in accept_arrival reaches the table; the division drops
      // the copy and leaves the state index.
      uint8_t& arrivals = multiroad_graph_indecies[neighbour / NUM_OF_C];
      // A full state is turned away before the costlier collision test, and a further arrival
      // would run into the next state's nodes.
      if (arrivals >= NUM_OF_C) {
        continue;
      }
      ++stats.collision_tests;
      // Swept paths are numbered like the moves of their class, so i serves both tables.
      const point_list_t& new_path = paths[cv][i];
      const auto size_ndata = static_cast<int32_t>(new_path.size() / 3);
      // The full test looks at the new path alone, while the probe test also takes the path that
      // led to this copy, so its answer can differ between copies of one state.
      const bool free =
          mode == collision_mode_t::full
              ? is_swept_path_free_reference(*solid, new_path.data(), size_ndata, cx, cy, ct,
                                             &stats.probes)
              : is_freeway_reference(map, arriving_path.data(), size_odata, new_path.data(),
                                     size_ndata, cx, cy, ct, &stats.probes);
      if (!free) continue;
      uint32_t neighbour_index = 0;
      if (!accept_arrival(current, neighbour, arrivals, frontier, tables, neighbour_index, err)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace stplan::core
