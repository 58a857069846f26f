// SPDX-License-Identifier: Apache-2.0
#include "progress_bar.h"

#include <cmath>

namespace {

constexpr int BAR_WIDTH = 30;

// Rounds to whole seconds and never carries minutes into hours: 3725.4 gives 62:05.
std::string minutes_and_seconds(double seconds) {
  const long whole = std::lround(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

// Expects done to be at most total, as the difference is unsigned. For 10 of 40 after 5 seconds, 7
// of the 30 marks are filled, the rate is 2.0 and 0:15 is left.
std::string progress_line(std::size_t done, std::size_t total, double elapsed) {
  const int filled = total == 0 ? BAR_WIDTH : static_cast<int>(BAR_WIDTH * done / total);
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  const std::string left =
      rate > 0 ? minutes_and_seconds(static_cast<double>(total - done) / rate) : "-:--";
  char text[160];
  std::snprintf(text, sizeof text, "%zu/%zu [%s%s] %.1f runs/s, %s left", done, total,
                std::string(filled, '#').c_str(), std::string(BAR_WIDTH - filled, '.').c_str(),
                rate, left.c_str());
  return text;
}

// Dating the last drawing a second back lets the first call of show draw at once.
progress_bar_t::progress_bar_t(FILE* stream, std::size_t total, bool shown)
    : stream_(stream),
      total_(total),
      shown_(shown),
      start_(std::chrono::steady_clock::now()),
      last_drawn_(start_ - std::chrono::seconds(1)) {}

void progress_bar_t::show(std::size_t done) {
  if (!shown_) return;
  done_ = done;
  const auto now = std::chrono::steady_clock::now();
  // Limits drawing to ten times a second, except for the last count; done_ is already stored, so
  // finish draws the newest one.
  if (done != total_ && now - last_drawn_ < std::chrono::milliseconds(100)) return;
  draw();
}

void progress_bar_t::clear() {
  if (!shown_ || !drawn_) return;
  std::fputs("\r\x1b[K", stream_);
  drawn_ = false;
}

void progress_bar_t::finish() {
  if (!shown_) return;
  draw();
  std::fputc('\n', stream_);
  // Turns later calls of show, clear and finish into no-ops, so the finished line stays.
  shown_ = false;
}

void progress_bar_t::draw() {
  const auto now = std::chrono::steady_clock::now();
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // Erasing to the line's end removes what a longer earlier line left behind.
  std::fprintf(stream_, "\r%s\x1b[K", progress_line(done_, total_, elapsed).c_str());
  std::fflush(stream_);
  drawn_ = true;
  last_drawn_ = now;
}
