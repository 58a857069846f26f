// SPDX-License-Identifier: Apache-2.0
#include "batch_plot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include "bounded_text.h"
#include "plot_svg.h"
#include "record_limits.h"
#include "summary.h"

using namespace stplan::internal;

namespace {

// Draws batch result records as one SVG page of three panels with a legend below. plot_batch_files
// reads the result files, split_series divides each file's records by collision mode, and
// render_batch_svg joins the strings of the panels before a single write to the output. A series
// is known by its position in the vector, which picks its colour and its place in the panels and
// the legend. For run times and arrivals, axis_top rounds the highest plotted value up, and y_of
// then scales values onto the vertical band that the panels share.
constexpr int WIDTH = 1020;
constexpr int HEIGHT = 590;
constexpr double PANEL_TOP = 80;
constexpr double PANEL_BOTTOM = 460;
constexpr double PANEL_WIDTH = 260;
constexpr double PANEL_LEFT[3] = {70, 400, 730};
constexpr int TICKS = 5;
// A box of runs that all took about the same time is drawn this tall, about its middle, so that
// its colour shows around the median line.
constexpr double MIN_BOX_HEIGHT = 8;

// Series colours, in series order; the first two are the probe and the full test's of one file.
const char* series_colour(std::size_t series) {
  static constexpr const char* COLOURS[] = {"#1a66b8", "#e8710a", "#2ca02c", "#9467bd",
                                            "#8c564b", "#d62728", "#17becf", "#7f7f7f"};
  // Colours repeat from the ninth series on: index 8 gets the colour of index 0.
  return COLOURS[series % std::size(COLOURS)];
}

std::string number_text(double value, const char* format = "%g") {
  // The format must take exactly one double; a text longer than 63 characters is cut to fit.
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A panel's frame, title, y axis with its ticks from 0 to top and the axis names.
std::string panel_axes(double left, const std::string& title, double top, const char* tick_format,
                       const std::string& y_name, const std::string& x_name) {
  const double right = left + PANEL_WIDTH;
  std::string svg = "<rect class=\"frame\" x=\"" + format_px(left) + "\" y=\"" +
                    format_px(PANEL_TOP) + "\" width=\"" + format_px(PANEL_WIDTH) + "\" height=\"" +
                    format_px(PANEL_BOTTOM - PANEL_TOP) + "\" fill=\"none\" stroke=\"#333333\"/>\n";
  svg += "<text x=\"" + format_px(left + PANEL_WIDTH / 2) + "\" y=\"" + format_px(PANEL_TOP - 22) +
         "\" text-anchor=\"middle\" font-size=\"15\">" + xml_escape(title) + "</text>\n";
  for (int i = 0; i <= TICKS; ++i) {
    // SVG's y grows downwards, so tick 0 lies at PANEL_BOTTOM; the band is 380 px tall, which puts
    // the ticks 76 px apart.
    const double y = PANEL_BOTTOM - (PANEL_BOTTOM - PANEL_TOP) * i / TICKS;
    // Tick 0 gets only the 5 px stub left of the frame, because the frame's bottom edge already
    // runs there; the others continue across the panel as grid lines.
    svg += "<line x1=\"" + format_px(left - 5) + "\" y1=\"" + format_px(y) + "\" x2=\"" +
           format_px(i == 0 ? left : right) + "\" y2=\"" + format_px(y) + "\" stroke=\"" +
           (i == 0 ? "#333333" : "#dddddd") + "\"/>\n";
    svg += "<text x=\"" + format_px(left - 8) + "\" y=\"" + format_px(y + 4) +
           "\" text-anchor=\"end\" font-size=\"11\">" + number_text(top * i / TICKS, tick_format) +
           "</text>\n";
  }
  // Turned by -90 degrees about its own anchor, so the name reads upwards and stays centred on the
  // panel's height.
  svg +=
      "<text x=\"" + format_px(left - 48) + "\" y=\"" + format_px((PANEL_TOP + PANEL_BOTTOM) / 2) +
      "\" text-anchor=\"middle\" font-size=\"12\" transform=\"rotate(-90 " + format_px(left - 48) +
      " " + format_px((PANEL_TOP + PANEL_BOTTOM) / 2) + ")\">" + xml_escape(y_name) + "</text>\n";
  svg += "<text x=\"" + format_px(left + PANEL_WIDTH / 2) + "\" y=\"" +
         format_px(PANEL_BOTTOM + 38) + "\" text-anchor=\"middle\" font-size=\"12\">" +
         xml_escape(x_name) + "</text>\n";
  return svg;
}

std::string rect(const char* css_class, double x, double y, double width, double height,
                 const char* fill) {
  // css_class and fill enter the attributes unescaped, so they must hold no quotes or markup.
  return std::string("<rect class=\"") + css_class + "\" x=\"" + format_px(x) + "\" y=\"" +
         format_px(y) + "\" width=\"" + format_px(width) + "\" height=\"" + format_px(height) +
         "\" fill=\"" + fill + "\"/>\n";
}

std::string line(double x1, double y1, double x2, double y2, const char* stroke, int width = 1) {
  return "<line x1=\"" + format_px(x1) + "\" y1=\"" + format_px(y1) + "\" x2=\"" + format_px(x2) +
         "\" y2=\"" + format_px(y2) + "\" stroke=\"" + stroke + "\" stroke-width=\"" +
         std::to_string(width) + "\"/>\n";
}

std::string label(double x, double y, const std::string& text, int size = 11) {
  return "<text x=\"" + format_px(x) + "\" y=\"" + format_px(y) +
         "\" text-anchor=\"middle\" font-size=\"" + std::to_string(size) + "\">" +
         xml_escape(text) + "</text>\n";
}

// Maps a value on an axis from 0 to top to a pixel row: 0 gives 460, top gives 80, and 50 of 100
// gives 270. top must be above 0, and a value beyond top lands above the panel, as nothing is
// clamped here.
double y_of(double value, double top) {
  return PANEL_BOTTOM - (PANEL_BOTTOM - PANEL_TOP) * value / top;
}

// The x centre of slot i of count across a panel.
double slot_centre(double left, std::size_t i, std::size_t count) {
  // The half step moves from a slot's left edge to its middle: two series in the panel at 70 get
  // centres 135 and 265. count must not be 0.
  return left + PANEL_WIDTH * (static_cast<double>(i) + 0.5) / static_cast<double>(count);
}

// The share of runs in percent.
double share(std::size_t part, std::size_t whole) {
  return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// A bar of a series' share, labelled with its percentage.
std::string share_bar(const char* css_class, std::size_t index, std::size_t count, std::size_t runs,
                      double x, double width, const char* fill, const char* extra) {
  // A rate of 25 puts the bar's top at 365 and makes it 95 px tall. extra is pasted into the tag
  // as it stands, so it needs its own leading space and finished quoting.
  const double rate = share(count, runs);
  return "<rect class=\"" + std::string(css_class) + "\" data-series=\"" + std::to_string(index) +
         "\" data-count=\"" + std::to_string(count) + "\" x=\"" + format_px(x) + "\" y=\"" +
         format_px(y_of(rate, 100)) + "\" width=\"" + format_px(width) + "\" height=\"" +
         format_px(PANEL_BOTTOM - y_of(rate, 100)) + "\" fill=\"" + fill + "\"" + extra + "/>\n" +
         label(x + width / 2, y_of(rate, 100) - 6, number_text(rate, "%.1f%%"), 10);
}

// Draws two bars for each series that meet at the centre of its slot: goal state reached on the
// left, collision-free arrivals on the right. Both are shares of all the series' records, whatever
// their exit status.
std::string success_panel(const std::vector<batch_series_t>& series) {
  const double left = PANEL_LEFT[0];
  std::string svg = panel_axes(left, "Goal and verdict", 100, "%g%%", "share of runs",
                               "dark: \"Success!\"; light: collision-free arrival");
  // The lower bound of 1 keeps this division defined when there are no series.
  const double slot = PANEL_WIDTH / static_cast<double>(std::max<std::size_t>(series.size(), 1));
  // A pair of bars takes at most 80 percent of its slot, which leaves a gap between series. One or
  // two series hit the 35 px limit; three get about 34.7 px a bar.
  const double bar = std::min(35.0, slot * 0.4);
  for (std::size_t i = 0; i < series.size(); ++i) {
    const std::vector<run_record_t>& records = series[i].records;
    std::size_t successes = 0;
    for (const run_record_t& r : records) successes += r.goal_state_reached ? 1 : 0;
    const double x = slot_centre(left, i, series.size());
    const char* colour = series_colour(i);
    svg += share_bar("success", i, successes, records.size(), x - bar, bar, colour, "");
    // The temporary string behind c_str() lives until this whole statement ends, so share_bar can
    // still read it.
    svg += share_bar("collision-free", i, collision_free_arrivals(records), records.size(), x, bar,
                     colour,
                     (" fill-opacity=\"0.45\" stroke=\"" + std::string(colour) + "\"").c_str());
    svg += label(x, PANEL_BOTTOM + 18,
                 series[i].label + " (" + std::to_string(records.size()) + " runs)");
  }
  return svg;
}

// Run times in milliseconds of the complete runs that carry their times.
std::vector<double> run_milliseconds(const std::vector<run_record_t>& records) {
  std::vector<double> times;
  for (const run_record_t& r : records) {
    // Failed runs and runs without times are skipped, so the result may be shorter than records,
    // or empty; callers must check before taking percentiles.
    if (r.exit_status == 0 && r.seconds) times.push_back(r.seconds->run * 1e3);
  }
  return times;
}

// The top and height of the box between the y of the third and the first quartile, at least
// MIN_BOX_HEIGHT tall and inside the panel.
std::pair<double, double> box_span(double q3_y, double q1_y) {
  // q3_y is the smaller number, since a longer time lies higher on the page. For 300 and 302 the
  // middle is 301, giving a box from 297 that is 8 px tall; when both are 460 the clamp moves the
  // top from 456 to 452, so the box still ends on the axis.
  if (q1_y - q3_y >= MIN_BOX_HEIGHT) return {q3_y, q1_y - q3_y};
  const double middle = (q3_y + q1_y) / 2;
  const double box_top =
      std::clamp(middle - MIN_BOX_HEIGHT / 2, PANEL_TOP, PANEL_BOTTOM - MIN_BOX_HEIGHT);
  return {box_top, MIN_BOX_HEIGHT};
}

// times must hold at least one value, because the percentile and median results are dereferenced
// directly; run_time_panel skips a series with none.
std::string box_plot(const std::vector<double>& times, double x, double top, const char* colour) {
  const double low = *percentile_of(times, 0.05), high = *percentile_of(times, 0.95);
  const double q1 = *percentile_of(times, 0.25), q3 = *percentile_of(times, 0.75);
  const double median = *median_of(times);
  // The order matters, as SVG paints later elements over earlier ones: the box covers the middle
  // of the whisker line, and the median line goes on top of the box.
  std::string svg = line(x, y_of(low, top), x, y_of(high, top), "#333333");
  svg += line(x - 15, y_of(low, top), x + 15, y_of(low, top), "#333333");
  svg += line(x - 15, y_of(high, top), x + 15, y_of(high, top), "#333333");
  const auto [box_top, box_height] = box_span(y_of(q3, top), y_of(q1, top));
  svg += rect("box", x - 30, box_top, 60, box_height, colour);
  return svg + line(x - 30, y_of(median, top), x + 30, y_of(median, top), "#ffffff", 2);
}

std::string run_time_panel(const std::vector<batch_series_t>& series) {
  const double left = PANEL_LEFT[1];
  // The axis reaches the highest whisker: a few slow runs would squash the boxes.
  double longest = 0;
  for (const batch_series_t& s : series) {
    const std::vector<double> times = run_milliseconds(s.records);
    if (!times.empty()) longest = std::max(longest, *percentile_of(times, 0.95));
  }
  const double top = axis_top(longest);
  std::string svg = panel_axes(left, "Run time", top, "%g", "milliseconds per run", "series");
  // longest is 0 when no series has a usable time, and also when every 95th percentile is 0;
  // either way a note replaces the boxes. axis_top has then given 1, so the empty axes can still
  // be drawn.
  if (longest == 0) return svg + label(left + PANEL_WIDTH / 2, 270, "no run times recorded");
  for (std::size_t i = 0; i < series.size(); ++i) {
    const std::vector<double> times = run_milliseconds(series[i].records);
    // The slot stays blank, so the other series keep their positions and colours.
    if (times.empty()) continue;
    const double x = slot_centre(left, i, series.size());
    svg += box_plot(times, x, top, series_colour(i));
    svg += label(x, PANEL_BOTTOM + 18, series[i].label);
  }
  return svg;
}

// Draws a histogram of arrival times with one bar for each pair of time step and series that
// occurs. The outer map is ordered by time, so its two ends give the range of the axis.
std::string arrival_panel(const std::vector<batch_series_t>& series, const plot_units_t& units) {
  const double left = PANEL_LEFT[2];
  // Arrivals per lattice time step and series.
  std::map<int, std::map<std::size_t, int>> counts;
  int most = 0;
  for (std::size_t i = 0; i < series.size(); ++i) {
    for (const run_record_t& r : series[i].records) {
      // A missing count starts at 0 before the increment. most follows the tallest single bar, not
      // the sum of a time step, because the bars stand side by side.
      if (r.arrival_t) most = std::max(most, ++counts[*r.arrival_t][i]);
    }
  }
  const double top = axis_top(most);
  std::string svg = panel_axes(left, "Arrival at the goal position", top, "%g", "runs",
                               "earliest arrival, " + axis_title(units, "t"));
  if (counts.empty())
    return svg + label(left + PANEL_WIDTH / 2, 270, "goal position never reached");
  // A step of room on either side, within the lattice's time steps.
  const int first = std::max(0, counts.begin()->first - 1);
  const int last = std::min(NUM_OF_T - 1, counts.rbegin()->first + 1);
  // Both ends are included: arrivals from 10 to 12 give first 9 and last 13, hence 5 steps of 52
  // px each.
  const auto steps = static_cast<std::size_t>(last - first + 1);
  const double step_width = PANEL_WIDTH / static_cast<double>(steps);
  // The bars share 80 percent of a step, with 10 percent free on either side. Dividing by the
  // number of all series gives each a fixed place, even at a time step where some have no
  // arrivals.
  const double bar_width = step_width * 0.8 / static_cast<double>(series.size());
  for (const auto& [t, by_series] : counts) {
    const double x0 = left + step_width * (t - first) + step_width * 0.1;
    for (const auto& [i, count] : by_series) {
      svg += rect("arrivals", x0 + bar_width * static_cast<double>(i), y_of(count, top), bar_width,
                  PANEL_BOTTOM - y_of(count, top), series_colour(i));
    }
  }
  // Time labels in the chosen unit, at most about ten.
  const int every = std::max(1, static_cast<int>((steps + 9) / 10));
  // Rounding up in every holds the labels to ten: 10 steps label each one, 11 label every second
  // and 31 every fourth. The loop counts lattice steps, while unit_time is handed cells, hence the
  // factor.
  for (int t = first; t <= last; t += every) {
    svg += label(left + step_width * (t - first + 0.5), PANEL_BOTTOM + 18,
                 unit_number(unit_time(units, t * CELLS_PER_T_STEP)));
  }
  return svg;
}

std::string legend(const std::vector<batch_series_t>& series) {
  std::string svg = "<g id=\"legend\">\n";
  double x = PANEL_LEFT[0];
  double y = 522;
  for (std::size_t i = 0; i < series.size(); ++i) {
    // Entries start at 70, 260, 450 and 640; the next would be at 830, past the limit of 820, so a
    // row holds four. The notes below are placed from the last row's y and move down with it.
    if (x > WIDTH - 200) {
      x = PANEL_LEFT[0];
      y += 20;
    }
    svg += rect("legend", x, y, 16, 16, series_colour(i));
    svg += "<text x=\"" + format_px(x + 22) + "\" y=\"" + format_px(y + 13) +
           "\" font-size=\"13\">" + xml_escape(series[i].label) + "</text>\n";
    x += 190;
  }
  svg += "<text x=\"" + format_px(PANEL_LEFT[0]) + "\" y=\"" + format_px(y + 38) +
         "\" font-size=\"12\">box: middle half of the run times, white line: median, whiskers: "
         "5th to 95th percentile</text>\n";
  svg += "<text x=\"" + format_px(PANEL_LEFT[0]) + "\" y=\"" + format_px(y + 54) +
         "\" font-size=\"12\">collision-free arrival: the goal position reached on a path the "
         "audit finds free of every disc</text>\n";
  return svg + "</g>\n";
}

// The records that are runs of mode.
std::vector<run_record_t> of_mode(const std::vector<run_record_t>& records, collision_mode_t mode) {
  // Copies the matches in file order and leaves records as they are, since split_series filters
  // the same list once for each mode.
  std::vector<run_record_t> kept;
  for (const run_record_t& r : records) {
    if (r.collision == mode) kept.push_back(r);
  }
  return kept;
}

}  // namespace

// Rounds value up to 1, 2, 5 or 10 times a power of ten: for 37 the power is 10, steps 10 and 20
// fall short, and 50 is returned.
double axis_top(double value) {
  // Written as a negation so that NaN is caught along with zero and negative values; y_of needs a
  // divisor above 0.
  if (!(value > 0)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    // The small tolerance keeps a value that is a round number but for floating-point error from
    // being pushed up to the next step.
    if (step * power >= value * (1 - 1e-12)) return step * power;
  }
  return 10 * power;
}

std::size_t collision_free_arrivals(const std::vector<run_record_t>& records) {
  std::size_t count = 0;
  for (const run_record_t& r : records) {
    // A run whose record has no path_collides value is not counted, so an unknown audit result
    // never passes as collision-free.
    count += r.arrival_t && r.path_collides && *r.path_collides == 0 ? 1 : 0;
  }
  return count;
}

// labels and files run in parallel, so labels needs an entry for each file. Within a file the
// probes series comes before the full one, and this order settles the colours later.
std::vector<batch_series_t> split_series(const std::vector<std::string>& labels,
                                         const std::vector<std::vector<run_record_t>>& files) {
  std::vector<batch_series_t> series;
  for (std::size_t f = 0; f < files.size(); ++f) {
    // A file's series are gathered here first because their labels depend on how many modes it
    // holds: the mode's name is added when there are two, or when the file has no label of its
    // own.
    std::vector<batch_series_t> modes;
    for (const collision_mode_t mode : {collision_mode_t::probes, collision_mode_t::full}) {
      std::vector<run_record_t> records = of_mode(files[f], mode);
      // A mode without runs makes no series, so a file with no records adds nothing and later
      // series move up.
      if (!records.empty()) modes.push_back({labels[f], mode, std::move(records)});
    }
    for (batch_series_t& s : modes) {
      if (modes.size() > 1 || labels[f].empty()) {
        s.label = (labels[f].empty() ? "" : labels[f] + " ") + collision_name(s.collision);
      }
      series.push_back(std::move(s));
    }
  }
  return series;
}

std::string render_batch_svg(const std::vector<batch_series_t>& series, const std::string& title,
                             const plot_units_t& units) {
  std::size_t runs = 0;
  for (const batch_series_t& s : series) runs += s.records.size();
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/"
      "2000/svg\" width=\"" +
      std::to_string(WIDTH) + "\" height=\"" + std::to_string(HEIGHT) + "\" viewBox=\"0 0 " +
      std::to_string(WIDTH) + " " + std::to_string(HEIGHT) + "\" font-family=\"sans-serif\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += label(WIDTH / 2.0, 32, title + ": " + std::to_string(runs) + " runs", 18);
  // The panels use coordinates of the whole page, so the groups need no transform; their ids only
  // tell the parts apart.
  svg += "<g id=\"success-panel\">\n" + success_panel(series) + "</g>\n";
  svg += "<g id=\"run-time-panel\">\n" + run_time_panel(series) + "</g>\n";
  svg += "<g id=\"arrival-panel\">\n" + arrival_panel(series, units) + "</g>\n";
  svg += legend(series);
  return svg + "</svg>\n";
}

// Treats the records as one file with an empty label, so each series is named by its mode alone,
// with default units.
std::string render_batch_svg(const std::vector<run_record_t>& records, const std::string& title) {
  return render_batch_svg(split_series({""}, {records}), title, plot_units_t{});
}

// Reads one result file into records; false after a message on standard error.
bool read_result_file(const std::string& name, std::vector<run_record_t>& records) {
  std::string text, error, warning;
  if (!read_bounded_text(name, MAX_RECORD_LINE, text, error)) {
    std::fprintf(stderr, "stplan-plot: %s\n", error.c_str());
    return false;
  }
  if (!read_records(text, records, error, warning)) {
    std::fprintf(stderr, "stplan-plot: %s: %s\n", name.c_str(), error.c_str());
    return false;
  }
  // A batch that was stopped may leave its last line cut.
  if (!warning.empty())
    std::fprintf(stderr, "stplan-plot: %s: %s\n", name.c_str(), warning.c_str());
  return true;
}

// Returns 0 once the whole SVG is written and 1 on a fault. Every input is read and the page
// rendered before the output is opened, so an unreadable result file leaves an existing output
// untouched.
int plot_batch_files(const std::vector<result_file_t>& files, const std::string& output,
                     const plot_units_t& units) {
  std::vector<std::vector<run_record_t>> records(files.size());
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!read_result_file(files[i].file, records[i])) return 1;
    // One file's series are named by their collision mode alone, as its records say.
    labels.push_back(files.size() == 1 ? "" : files[i].label);
  }
  const std::string title = files.size() == 1 ? folder_title(files[0].file) : "batch results";
  const std::string svg = render_batch_svg(split_series(labels, records), title, units);
  FILE* out = output == "-" ? stdout : std::fopen(output.c_str(), "wb");
  bool written = out != nullptr && std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
  // Buffered bytes may fail to reach the file only at the flush or close, so that result counts as
  // well. It stands before written in the condition so that the file is closed even after a short
  // write; standard output is flushed but left open.
  if (out != nullptr)
    written = (out == stdout ? std::fflush(out) : std::fclose(out)) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "stplan-plot: cannot write %s: %s\n",
                 output == "-" ? "to standard output" : output.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
