// SPDX-License-Identifier: Apache-2.0
#include "search/lattice_search.h"

#include "lattice/node_index.h"
#include "search/indexed_search.h"
#include "search/reference_search.h"

namespace stplan::core {

namespace {

// Queues the start, linked to its virtual predecessor; false when the frontier cannot grow.
bool seed_search(const problem_t& problem, BinaryHeap* frontier, search_tables_t& tables,
                 FILE* err) {
  uint32_t* graph_mapping = tables.graph_mapping.get();
  uint8_t* multiroad_graph_indecies = tables.multiroad_graph_indecies.get();
  uint32_t* elements = tables.frontier_elements.get();

  const uint32_t pre_index = node_of_state(predecessor_of(problem.start));
  const uint32_t str_index = node_of_state(problem.start);

  elements[str_index] = str_index;
  if (binary_heap_insert(frontier, &elements[str_index]) == 0) {
    std::fputs("Out of memory: the frontier cannot grow\n", err);
    return false;
  }
  graph_mapping[str_index] = pre_index;
  graph_mapping[pre_index] = pre_index;
  // Both states already hold copy 0: counting it keeps any later arrival from taking copy 0 again
  // and overwriting the links that end every predecessor chain.
  multiroad_graph_indecies[str_index / NUM_OF_C] = 1;
  multiroad_graph_indecies[pre_index / NUM_OF_C] = 1;
  return true;
}

// Adds a search's counters to stats when given, and ends a finished search's output.
bool finish_search(bool finished, const search_stats_t& counted, FILE* out, search_stats_t* stats) {
  if (stats != nullptr) add_stats(*stats, counted);
  if (!finished) {
    return false;
  }
  std::fputs("End of loop!\n\n", out);
  return true;
}

// Queues the start, runs search(counted) on the frontier and ends the search's output.
template <typename Search>
bool run_seeded(const problem_t& problem, BinaryHeap* frontier, search_tables_t& tables, FILE* out,
                FILE* err, search_stats_t* stats, Search search) {
  if (!seed_search(problem, frontier, tables, err)) {
    return false;
  }
  search_stats_t counted;
  const bool finished = search(counted);
  return finish_search(finished, counted, out, stats);
}

}  // namespace

bool run_search(const move_tables_t& moves, const swept_path_tables_t& paths, const uint64_t* map,
                BinaryHeap* frontier, search_tables_t& tables, FILE* out, FILE* err,
                search_stats_t* stats, collision_mode_t mode, const solid_map_t* solid,
                const problem_t& problem) {
  // The one place where the form of the search is chosen. Tables of more moves than the indexed
  // search numbers can come only from a direct caller; they get the reference form.
  if (!SEARCH_READS_INDEX || !fits_indexed_search(moves)) {
    return run_seeded(problem, frontier, tables, out, err, stats, [&](search_stats_t& counted) {
      return search_reference(moves, paths, map, mode, frontier, tables, out, err, counted, solid);
    });
  }
  const bool full = mode == collision_mode_t::full;
  if (full && solid == nullptr) {
    std::fputs("The full collision test needs the map of the solid discs\n", err);
    return false;
  }
  swept_summary_tables_t summaries;
  swept_positions_tables_t positions;
  occupancy_index_t index;
  // The probe test reads the summaries and the index, the full test the positions.
  if (!(full ? build_swept_positions(paths, positions) : summarize_swept_paths(paths, summaries))) {
    std::fputs("Out of memory: the search tables cannot be allocated\n", err);
    return false;
  }
  if (!full && !build_occupancy_index(map, index)) {
    std::fputs("Out of memory: the collision index cannot be built\n", err);
    return false;
  }
  return run_search_indexed(moves, summaries, index, frontier, tables, out, err, stats,
                            kept_links_t::every_node, full ? &positions : nullptr, solid, problem);
}

bool run_search_indexed(const move_tables_t& moves, const swept_summary_tables_t& paths,
                        const occupancy_index_t& index, BinaryHeap* frontier,
                        search_tables_t& tables, FILE* out, FILE* err, search_stats_t* stats,
                        kept_links_t kept, const swept_positions_tables_t* full_paths,
                        const solid_map_t* solid, const problem_t& problem,
                        solid_layers_t* layers, search_extent_t extent) {
  if (!fits_indexed_search(moves)) {
    std::fputs("The indexed search takes at most 32767 moves a class\n", err);
    return false;
  }
  return run_seeded(problem, frontier, tables, out, err, stats, [&](search_stats_t& counted) {
    return search_indexed(moves, paths, full_paths, index, frontier, tables, out, err, kept,
                          counted, solid, problem, layers, extent);
  });
}

}  // namespace stplan::core
