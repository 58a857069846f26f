// SPDX-License-Identifier: Apache-2.0
// The summary of a batch: per collision mode, how many runs, how many succeeded, how long they
// took and when they arrived, as figures and as an aligned table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records.h"

// The figures of one collision mode's runs.
struct mode_summary_t {
  stplan::internal::collision_mode_t collision = stplan::internal::collision_mode_t::probes;
  std::size_t runs = 0;       // records of the mode
  std::size_t failed = 0;     // runs that did not end with exit status 0
  std::size_t successes = 0;  // runs with goal_state_reached ("Success!")
  std::size_t colliding = 0;  // runs whose path has a step whose swept points are not free
  // Over the runs that ended with exit status 0 and carry their times; none without such runs.
  std::optional<double> median_run_seconds;
  std::optional<double> p95_run_seconds;
  // Over the runs that reached the goal position.
  std::optional<double> median_arrival_t;
};

/// The middle value of values (the mean of the two middle ones for an even count); none for
/// no values.
std::optional<double> median_of(std::vector<double> values);

/// The nearest-rank percentile: the smallest value that at least share (0..1] of the values do
/// not exceed; none for no values.
std::optional<double> percentile_of(std::vector<double> values, double share);

/// The figures per mode, probes first, for each mode that has records.
std::vector<mode_summary_t> summarize(const std::vector<run_record_t>& records);

/// The summary as an aligned text table, one line per mode under a header line.
std::string summary_table(const std::vector<mode_summary_t>& summaries);
