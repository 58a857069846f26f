// SPDX-License-Identifier: Apache-2.0
// The path report: the earliest arrival at the goal position, printed goal first to the console
// and into final_path.txt, then the verdict for the goal state itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "lattice/problem.h"
#include "support/fault_record.h"

namespace stplan::core {

/// The first node of the problem's goal position with an arrival, scanning time steps 0..30
/// and, within each, copies 0..9; SIZE_OF_GRAPH when the goal position was never reached.
uint32_t earliest_goal_arrival(const uint32_t* graph_mapping,
                               const problem_t& problem = DEFAULT_PROBLEM);

/// The node indices of the predecessor chain from end_node, end_node first, up to the root of
/// the chain (a node that is its own predecessor, left out); empty for SIZE_OF_GRAPH.
std::vector<uint32_t> chain_of(const uint32_t* graph_mapping, uint32_t end_node);

/// True when the goal state itself (at the goal time, copy 0) has an arrival: "Success!".
bool goal_state_reached(const uint32_t* graph_mapping, const problem_t& problem = DEFAULT_PROBLEM);

/// Writes the path ending at end_node, goal first, two lines per node, up to the root of its
/// predecessor chain (which is not printed).
void print_final_path(FILE* fp, uint32_t end_node, const uint32_t* graph,
                      const uint16_t* velocity_arr);

/// Prints the earliest arrival at the goal position, goal first, to out and into the file
/// final_path_name (null: no file is written), then the verdict for the goal state. The file is
/// replaced by a new one (a link at the name is replaced, not followed); one that is not a
/// regular file is not saved. False when the file was asked for and not saved, the fault then
/// noted into fault when it is given.
bool report_path(const char* final_path_name, const uint32_t* graph_mapping,
                 const uint16_t* velocities, FILE* out = stdout, FILE* err = stderr,
                 const problem_t& problem = DEFAULT_PROBLEM, fault_t* fault = nullptr);

}  // namespace stplan::core
