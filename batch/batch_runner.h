// SPDX-License-Identifier: Apache-2.0
// The batch: every (folder, collision mode) run through the planner's pipeline in this process,
// spread over worker threads, the records handed back in the order of the runs whatever the
// number of threads. Each run owns its tables and streams; the runs share nothing but the list
// of jobs, the slots of the finished records and the cache of primitives, which they only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "primitive_cache.h"
#include "records.h"
#include "run_order.h"
#include "stplan/internal.h"

// One run of the batch.
struct batch_job_t {
  uint32_t position = 0;  // the folder's place in the whole list
  std::string folder;
  stplan::internal::collision_mode_t collision = stplan::internal::collision_mode_t::probes;
  double margin = 0;            // with the full test
  stplan::internal::problem_keys_t problem;  // the command line's, over each folder's problem.txt
  std::string final_path_file;  // where the path is written; empty: nowhere
};

/// The data folder's path as the pipeline takes it: folder with a '/' at its end.
std::string data_dir_of(const std::string& folder);

/// Runs the planner's pipeline on job's folder in its collision mode and returns its record;
/// with_seconds keeps the times. The run's console text is captured, its standard error
/// becoming the record's error when it fails. With shared, the folder's moves, velocities and
/// swept paths come from the cache when it holds their bytes (or can take them); the record is
/// the same, times aside.
run_record_t run_job(const batch_job_t& job, bool with_seconds,
                     primitive_cache_t* shared = nullptr);

/// Runs the jobs on threads workers (1 or more); emit receives each record in job order, on the
/// calling thread, as soon as it and every earlier one are done; progress (when given) receives
/// the number of finished jobs, on the calling thread, after each record and at least every
/// tenth of a second while a run is going on. With shared, the runs share their primitives
/// through it, as run_job does. The workers take the jobs in order (see run_order.h); the
/// records are the same whatever it is.
void run_batch(const std::vector<batch_job_t>& jobs, unsigned workers, bool with_seconds,
               const std::function<void(run_record_t&&)>& emit,
               const std::function<void(std::size_t)>& progress = {},
               primitive_cache_t* shared = nullptr,
               run_order_t order = run_order_t::longest_first);
