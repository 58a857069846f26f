// The picture of a batch's records: the success rate per collision mode, the run times per mode
// as box plots and a histogram of the arrival times, with axes and a legend, as one SVG
// document. The text depends only on the records, so the same records give the same bytes.
#pragma once

#include <string>
#include <vector>

#include "records.h"

/// The SVG document of the records; title goes at its top.
std::string render_batch_svg(const std::vector<run_record_t>& records, const std::string& title);

/// Reads the result files (JSON Lines or CSV, "-" for standard input) and writes their picture
/// to output ("-": standard output); returns the exit status, 1 after a message on standard
/// error naming the file that cannot be read or written.
int plot_batch_files(const std::vector<std::string>& files, const std::string& output);

/// The smallest of 1, 2 and 5 times a power of ten that is at least value (1 for no more
/// than 0): the top of an axis.
double axis_top(double value);
