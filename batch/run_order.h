// SPDX-License-Identifier: Apache-2.0
// The order in which a batch's workers take its runs. Whatever it is, the records come out in
// the order of the jobs; it decides only how soon the costly runs start. Taken longest first,
// the loads of the large shared primitives start at once instead of near the end, where the
// batch would wait for them on one core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class run_order_t : uint8_t {
  folders,        // the order of the jobs: the reference
  longest_first,  // the jobs of larger files first
};

// What a run is expected to cost, by the sizes of the files that take most of its time.
struct run_cost_t {
  uint64_t swept_paths_bytes = 0;  // collision_paths.txt: loading it is most of a large run
  uint64_t obstacles_bytes = 0;    // obstacles.txt: the index of a dense scene
};

/// The cost of a run in data_dir (a folder with a '/' at its end): a stat of each file, 0 for one
/// that is missing or cannot be read.
run_cost_t run_cost_of(const std::string& data_dir);

// Longest first within each run of this many jobs of the list, not across the whole list: the
// records wait in memory until every earlier one is done, so they stay within a window's worth,
// stream out as the batch goes and a stopped batch has written nearly all it ran.
constexpr std::size_t RUN_ORDER_WINDOW = 1024;

/// The indices 0..costs.size()-1 in the order the runs are taken: as they are, or, within each
/// window of the list, by descending swept-path size, then obstacle size, then index (the sort
/// is stable, so equal runs keep their order).
std::vector<std::size_t> run_order_of(const std::vector<run_cost_t>& costs, run_order_t order,
                                      std::size_t window = RUN_ORDER_WINDOW);
