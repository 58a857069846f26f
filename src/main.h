// The planner's driver: the run sequence, the swept-path stage, the multi-path search and the
// path report, each a function over tables passed explicitly, writing to the given streams.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binary-heap.h"
#include "swept_paths.h"
#include "time_space_lattice.h"

// Fixed states of the search: the start, the goal, and the virtual predecessor of the start (the
// state from which the move dt 2, dx 1, dy 0, v_f 0 leads into it).
inline constexpr space_time_node_t START_STATE{.t = 2, .x = 1, .y = 1, .v = 0};
inline constexpr space_time_node_t GOAL_STATE{.t = 20, .x = 20, .y = 2, .v = 0};
inline constexpr space_time_node_t PREDECESSOR_STATE{
    .t = START_STATE.t - 2, .x = START_STATE.x - 1, .y = START_STATE.y, .v = START_STATE.v};

// Per-node tables of the search.
struct search_tables_t {
  // Predecessor of each node; 0 means no arrival, and the virtual predecessor is its own.
  zeroed_array_t<uint32_t> graph_mapping;
  // Accepted arrivals (copies) per state index, 0..10.
  zeroed_array_t<uint8_t> multiroad_graph_indecies;
  // Storage of the frontier elements: each node is queued at most once, so node n's element is
  // slot n, holding n.
  zeroed_array_t<uint32_t> frontier_elements;
};

struct heap_deleter {
  void operator()(BinaryHeap* heap) const { binary_heap_free(heap); }
};
using frontier_ptr = std::unique_ptr<BinaryHeap, heap_deleter>;

/// Allocates zero-filled search tables; false when memory runs out.
bool allocate_search_tables(search_tables_t& tables);

// Work counters of one search, for measuring it.
struct search_stats_t {
  uint64_t nodes_expanded = 0;   // copies whose moves were tried
  uint64_t moves_tried = 0;      // moves taken from the tables of expanded copies
  uint64_t collision_tests = 0;  // moves that reached the collision test
  uint64_t probes = 0;           // bitmap bits read, or index entries read by the indexed test
};

/// Enumerates every node reachable from the start without collision, keeping up to ten arrivals
/// per state, and prints "End of loop!" and an empty line. False when the frontier cannot grow
/// or the search's own tables cannot be allocated. Adds its work to stats when given.
bool run_search(const move_tables_t& moves, const swept_path_tables_t& paths, const uint64_t* map,
                BinaryHeap* frontier, search_tables_t& tables, FILE* out = stdout,
                FILE* err = stderr, search_stats_t* stats = nullptr);

/// True when run_search uses the indexed search on these moves (each class holds at most 32767
/// moves, and the build does not use the reference forms), so run_search_indexed may replace it.
bool uses_indexed_search(const move_tables_t& moves);

// Which links of graph_mapping a search leaves filled in: every node's, or only those that
// report_path reads (the goal position's nodes and the chain of the first of them reached),
// which spares the pages of all the others.
enum class kept_links_t { every_node, for_report };

/// run_search over the occupancy index of the map instead of the map and over the summaries of
/// the swept paths instead of the paths, always with the indexed search, keeping the links
/// asked for; false (after a message) also when a class holds more than 32767 moves.
bool run_search_indexed(const move_tables_t& moves, const swept_summary_tables_t& paths,
                        const occupancy_index_t& index, BinaryHeap* frontier,
                        search_tables_t& tables, FILE* out = stdout, FILE* err = stderr,
                        search_stats_t* stats = nullptr,
                        kept_links_t kept = kept_links_t::every_node);

/// Prints the earliest arrival at the goal position, goal first, to out and into the file
/// final_path_name, then the verdict for the goal state. False when the file was not saved.
bool report_path(const char* final_path_name, const uint32_t* graph_mapping,
                 const uint16_t* velocities, FILE* out = stdout, FILE* err = stderr);

/// The whole run on the input files in data_dir (a path ending in '/'); returns the exit status.
int run_planner(const char* data_dir, FILE* out = stdout, FILE* err = stderr);

// One input of the run: the name that messages give it and its contents, none when the file
// could not be opened.
struct input_text_t {
  const char* name;
  std::optional<std::string_view> contents;
  // The storage of the contents when the run may release it once they are parsed, or null.
  std::string* storage = nullptr;
  // For the swept paths: true when their stage reads the file name itself instead (contents
  // are then unused).
  bool read_by_stage = false;
};

// The four inputs of the run, in the order in which they are loaded.
struct planner_inputs_t {
  input_text_t moves;
  input_text_t velocities;
  input_text_t obstacles;
  input_text_t swept_paths;
};

/// The whole run on inputs held in memory, writing the final path to the file final_path_name;
/// returns the exit status. Holds no state between calls.
int run_planner_texts(const planner_inputs_t& inputs, const char* final_path_name,
                      FILE* out = stdout, FILE* err = stderr);
