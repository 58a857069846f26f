// SPDX-License-Identifier: Apache-2.0
#include "summary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

using namespace stplan::internal;

namespace {

// The format must take exactly one double. Text beyond 63 characters would be cut off by snprintf.
std::string format_number(const std::optional<double>& value, const char* format) {
  if (!value) return "-";
  char text[64];
  std::snprintf(text, sizeof text, format, *value);
  return text;
}

// With 3 of 7 this gives "42.9%"; a zero whole gives "-" instead of a division by zero.
std::string percent(std::size_t part, std::size_t whole) {
  if (whole == 0) return "-";
  return format_number(100.0 * static_cast<double>(part) / static_cast<double>(whole), "%.1f%%");
}

// A median arrival is a whole time step or a half.
std::string arrival_text(const std::optional<double>& value) {
  // 20.5 differs from its floor and prints as "20.5", while 20 prints as "20". An empty value is
  // tested before it is read, and format_number turns it into "-".
  return format_number(value, value && std::floor(*value) != *value ? "%.1f" : "%.0f");
}

mode_summary_t summary_of_mode(const std::vector<run_record_t>& records, collision_mode_t mode) {
  mode_summary_t summary;
  summary.collision = mode;
  std::vector<double> run_seconds, arrivals;
  for (const run_record_t& record : records) {
    if (record.collision != mode) continue;
    ++summary.runs;
    if (record.exit_status != 0) ++summary.failed;
    if (record.goal_state_reached) ++summary.successes;
    // A record without a collision count is counted as not colliding.
    if (record.path_collides.value_or(0) > 0) ++summary.colliding;
    // Times of failed runs are left out, but the arrival below is taken whatever the exit status,
    // so the medians can rest on different numbers of runs.
    if (record.exit_status == 0 && record.seconds) run_seconds.push_back(record.seconds->run);
    if (record.arrival_t) arrivals.push_back(*record.arrival_t);
  }
  summary.median_run_seconds = median_of(run_seconds);
  summary.p95_run_seconds = percentile_of(run_seconds, 0.95);
  summary.median_arrival_t = median_of(arrivals);
  return summary;
}

}  // namespace

// Taking the values by copy lets the sort leave the caller's order alone.
std::optional<double> median_of(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  // For four values middle is 2, so the mean is taken of indexes 1 and 2.
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

std::optional<double> percentile_of(std::vector<double> values, double share) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  // Rank ceil(share * n), from 1; the small allowance keeps 0.95 * 20 at rank 19.
  const double rank = std::ceil(share * static_cast<double>(values.size()) - 1e-9);
  // Raising the rank to at least 1 keeps the unsigned index from wrapping below zero when share is
  // 0. Rank 19 becomes index 18.
  const std::size_t index = static_cast<std::size_t>(std::max(rank, 1.0)) - 1;
  // A share above 1 yields the largest value instead of reading past the end.
  return values[std::min(index, values.size() - 1)];
}

std::vector<mode_summary_t> summarize(const std::vector<run_record_t>& records) {
  std::vector<mode_summary_t> summaries;
  // The order of COLLISION_MODES sets the order of the result, whatever order the records come in.
  for (const collision_mode_entry_t& entry : COLLISION_MODES) {
    const collision_mode_t mode = entry.mode;
    mode_summary_t summary = summary_of_mode(records, mode);
    if (summary.runs > 0) summaries.push_back(summary);
  }
  return summaries;
}

std::string summary_table(const std::vector<mode_summary_t>& summaries) {
  // A row with more cells does not compile, but one with fewer ends in empty cells, so change the
  // header and the data rows together.
  constexpr std::size_t COLUMNS = 8;
  using row_t = std::array<std::string, COLUMNS>;
  std::vector<row_t> rows{{"collision", "runs", "failed", "success", "colliding", "median run ms",
                           "p95 run ms", "median arrival t"}};
  for (const mode_summary_t& s : summaries) {
    auto ms = [](const std::optional<double>& seconds) {
      return format_number(seconds ? std::optional<double>(*seconds * 1000) : std::nullopt, "%.3f");
    };
    rows.push_back({collision_name(s.collision), std::to_string(s.runs), std::to_string(s.failed),
                    percent(s.successes, s.runs), std::to_string(s.colliding),
                    ms(s.median_run_seconds), ms(s.p95_run_seconds),
                    arrival_text(s.median_arrival_t)});
  }
  std::array<std::size_t, COLUMNS> widths{};
  // The header is measured too, so no cell is wider than its column and the unsigned subtractions
  // below cannot wrap.
  for (const row_t& row : rows) {
    for (std::size_t c = 0; c < COLUMNS; ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  // The mode's name is aligned left, the figures right, two blanks between columns.
  std::string table;
  for (const row_t& row : rows) {
    std::string line = row[0] + std::string(widths[0] - row[0].size(), ' ');
    for (std::size_t c = 1; c < COLUMNS; ++c) {
      // Under "runs", a cell "7" gets 2 + 4 - 1 = 5 blanks before it.
      line += std::string(2 + widths[c] - row[c].size(), ' ') + row[c];
    }
    table += line + '\n';
  }
  return table;
}
