// SPDX-License-Identifier: Apache-2.0
#include "driver/path_report.h"

#include "lattice/node_index.h"
#include "search/search_tables.h"
#include "support/memory_stream.h"
#include "support/replacement_file.h"

namespace stplan::core {

uint32_t earliest_goal_arrival(const uint32_t* graph_mapping, const problem_t& problem) {
  const space_time_node_t& goal = problem.goal;
  const uint32_t start = node_of_state(problem.start);
  for (uint16_t t = 0; t < NUM_OF_T; ++t) {
    for (uint16_t c = 0; c < NUM_OF_C; ++c) {
      const uint32_t index = encode_index(goal.v, goal.y, t, goal.x, c);
      if (has_arrival(graph_mapping, index, start)) return index;
    }
  }
  return SIZE_OF_GRAPH;
}

std::vector<uint32_t> chain_of(const uint32_t* graph_mapping, uint32_t end_node) {
  std::vector<uint32_t> chain;
  // A chain visits each node at most once, so SIZE_OF_GRAPH steps bound any well-formed one.
  for (uint32_t node = end_node; node < SIZE_OF_GRAPH && graph_mapping[node] != node &&
                                 chain.size() < static_cast<std::size_t>(SIZE_OF_GRAPH);
       node = graph_mapping[node]) {
    chain.push_back(node);
  }
  return chain;
}

bool goal_state_reached(const uint32_t* graph_mapping, const problem_t& problem) {
  return has_arrival(graph_mapping, node_of_state(problem.goal), node_of_state(problem.start));
}

void print_final_path(FILE* fp, uint32_t end_node, const uint32_t* graph,
                      const uint16_t* velocity_arr) {
  uint32_t node = end_node;
  // A chain visits each node at most once, so SIZE_OF_GRAPH steps bound any well-formed one.
  for (int steps = 0; node < SIZE_OF_GRAPH && graph[node] != node && steps < SIZE_OF_GRAPH;
       ++steps) {
    uint16_t ccv = 0, ccy = 0, cct = 0, ccx = 0, ccc = 0;
    decode_index(node, &ccv, &ccy, &cct, &ccx, &ccc);
    const auto x = static_cast<uint16_t>(ccx * PRINTED_X_PER_STEP);
    const auto y = static_cast<uint16_t>(ccy * PRINTED_Y_PER_STEP);
    const auto t = static_cast<uint16_t>(cct * PRINTED_T_PER_STEP);
    const uint16_t v = ccv < NUM_OF_V ? velocity_arr[ccv] : 0;
    std::fprintf(fp, "Node: (x: %hd, y: %hd, t: %hd, v: %hd)\n", static_cast<int16_t>(x),
                 static_cast<int16_t>(y), static_cast<int16_t>(t), static_cast<int16_t>(v));
    std::fputs("<<\n", fp);
    node = graph[node];
  }
}

namespace {

// That the path file could not be saved: the report's own message, then, on a line of its own,
// why (or that memory ran out).
// The fault is noted into fault when it is given.
void write_save_failure(const replacement_file_t& file, FILE* err, fault_t* fault) {
  if (file.failure() == replacement_failure_t::out_of_memory) {
    std::fputs("Out of memory: final_path cannot be saved\n", err);
    note_fault(fault, fault_kind_t::out_of_memory, fault_file_t::final_path, 0,
               "out of memory: the path cannot be saved");
    return;
  }
  std::fputs("Failed to save final_path", err);
  std::fputc('\n', err);
  std::fputs(file.note().c_str(), err);
  note_fault(fault, fault_kind_t::cannot_save, fault_file_t::final_path, 0, "cannot be saved: %s",
             file.reason().c_str());
}

// Whether the file at name is a regular file that may be written and already holds exactly the
// path lines of first_arrival: it is then left as it is, which saves the new file and its rename
// over the old one (about a tenth of a small run).
bool already_saved(const char* name, uint32_t first_arrival, const uint32_t* graph_mapping,
                   const uint16_t* velocities) {
  memory_stream_t text;
  if (text.file == nullptr) return false;
  if (first_arrival != SIZE_OF_GRAPH) {
    print_final_path(text.file, first_arrival, graph_mapping, velocities);
  }
  return std::ferror(text.file) == 0 && writable_file_holds(name, text.text());
}

}  // namespace

bool report_path(const char* final_path_name, const uint32_t* graph_mapping,
                 const uint16_t* velocities, FILE* out, FILE* err, const problem_t& problem,
                 fault_t* fault) {
  // The path goes into a new file that replaces final_path_name once it is complete.
  const uint32_t first_arrival = earliest_goal_arrival(graph_mapping, problem);
  replacement_file_t file;
  bool saved = true;
  if (final_path_name != nullptr &&
      !already_saved(final_path_name, first_arrival, graph_mapping, velocities) &&
      !file.open(final_path_name)) {
    write_save_failure(file, err, fault);
    saved = false;
  }
  FILE* const ffp = file.stream();

  if (first_arrival != SIZE_OF_GRAPH) {
    print_final_path(out, first_arrival, graph_mapping, velocities);
    std::fputs("---------------------\n", out);
    if (ffp != nullptr) {
      print_final_path(ffp, first_arrival, graph_mapping, velocities);
    }
  }

  if (ffp != nullptr && !file.commit()) {
    write_save_failure(file, err, fault);
    saved = false;
  }

  std::fputs(goal_state_reached(graph_mapping, problem) ? "Success!\n" : "Failure!\n", out);
  return saved;
}

}  // namespace stplan::core
