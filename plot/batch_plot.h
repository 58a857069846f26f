// SPDX-License-Identifier: Apache-2.0
// The picture of a batch's records: the success rate per collision mode, the run times per mode
// as box plots and a histogram of the arrival times, with axes and a legend, as one SVG
// document. The text depends only on the records, so the same records give the same bytes.
#pragma once

#include <string>
#include <vector>

#include "plot_units.h"
#include "records.h"

/// The SVG document of the records, one series per collision mode; title goes at its top.
std::string render_batch_svg(const std::vector<run_record_t>& records, const std::string& title);

// A result file and the name of its series.
struct result_file_t {
  std::string label;
  std::string file;  // "-": standard input
};

// The records of one series: one result file's runs of one collision mode.
struct batch_series_t {
  std::string label;
  stplan::internal::collision_mode_t collision = stplan::internal::collision_mode_t::probes;
  std::vector<run_record_t> records;
};

/// The series of the files' records: one per file and collision mode, in file order, probes
/// first; the label names the mode too when a file holds both.
std::vector<batch_series_t> split_series(const std::vector<std::string>& labels,
                                         const std::vector<std::vector<run_record_t>>& files);

/// The SVG document of the series, arrival times in the chosen units; title goes at its top.
std::string render_batch_svg(const std::vector<batch_series_t>& series, const std::string& title,
                             const plot_units_t& units);

/// Runs that reached the goal position on a path the audit finds collision-free.
std::size_t collision_free_arrivals(const std::vector<run_record_t>& records);

/// Reads the result files (JSON Lines or CSV, "-" for standard input) and writes their picture
/// to output ("-": standard output); returns the exit status, 1 after a message on standard
/// error naming the file that cannot be read or written.
int plot_batch_files(const std::vector<result_file_t>& files, const std::string& output,
                     const plot_units_t& units);

/// The smallest of 1, 2 and 5 times a power of ten that is at least value (1 for no more
/// than 0): the top of an axis.
double axis_top(double value);
