// SPDX-License-Identifier: Apache-2.0
// A progress bar on a terminal: done/total, runs per second and the time left, redrawn in place
// on one line. A bar that is not shown writes nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

class progress_bar_t {
 public:
  /// A bar for total runs on stream, drawn only when shown.
  progress_bar_t(FILE* stream, std::size_t total, bool shown);

  /// Draws the bar for done finished runs, at most ten times a second (always the last one).
  void show(std::size_t done);
  /// Clears the bar's line so that other text can be written to the terminal.
  void clear();
  /// Draws the final state and ends its line.
  void finish();

 private:
  FILE* stream_;
  std::size_t total_;
  bool shown_;
  bool drawn_ = false;
  std::size_t done_ = 0;
  std::chrono::steady_clock::time_point start_, last_drawn_;
  void draw();
};

/// The bar's line for done of total runs after elapsed seconds (no line break, no control
/// characters): "  37/200 [#####.........] 412.3 runs/s, 0:01 left".
std::string progress_line(std::size_t done, std::size_t total, double elapsed);
