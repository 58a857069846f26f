// SPDX-License-Identifier: Apache-2.0
// stplan-plot: draws a data folder's scenario, the space-time that the planner's search reaches
// and the earliest path to the goal position as one SVG picture, or as the interactive HTML
// viewer.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch_plot.h"
#include "cli.h"
#include "collision_option.h"
#include "plan_options.h"
#include "plot_html.h"
#include "plot_scene.h"
#include "plot_svg.h"
#include "plot_units.h"
#include "stplan/internal.h"

using namespace stplan::cli;
using namespace stplan::internal;

namespace {

// Turns one command line into one picture: read_command_line fills a plot_command_t, take_operands
// sorts the operands into it, and plot either passes result files to plot_batch_files or loads a
// scene, renders it into one string and writes that out. The command-line readers share a status
// convention: -1 means go on, and 0 or more is the exit status to leave with. Options are all read
// before the operands are judged, because --batch may stand anywhere on the line and decides what
// an operand means. Notes and errors go to standard error, so they do not mix with a picture sent
// to standard output.
constexpr const char* USAGE =
    "Usage: stplan-plot FOLDER [-o OUT.svg] [--collision=MODE] [--margin=CELLS] [--time=T0..T1]\n"
    "                   [--units=UNITS] [--html]\n"
    "       stplan-plot --batch [--label=NAME=]RESULTS... [--units=UNITS] [-o OUT.svg]\n";

// Joined to USAGE in read_command_line. The defaults and ranges told here (probes, printed, 0..60,
// the disc radius) are plain text that nothing ties to the code, so a change to either has to be
// made in both.
constexpr const char* HELP =
    "Draws the plan for the data folder FOLDER as one SVG picture.\n"
    "\n"
    "FOLDER holds the planner's four input files (moves.txt, velocities.txt, obstacles.txt,\n"
    "collision_paths.txt) and, when present, final_path.txt. stplan-plot reads them with the\n"
    "planner's own readers, paints the obstacles and runs the same search, then draws a top\n"
    "view (x against y) of the obstacle discs coloured by time, the path and the swept points\n"
    "of its moves, and a space-time view (x against t) and a lateral view (y against t) of the\n"
    "occupied collision cells, the reachable states as a heat map of their arrivals, and the\n"
    "path.\n"
    "The path is the earliest arrival at the goal position, the one the planner reports; a\n"
    "final_path.txt that differs from it is drawn dashed. Coordinates are printed units.\n"
    "The path is always audited as stplan-check --path does: every swept point of each step's\n"
    "move, placed at the step's start node, against the painted discs (a point off the map\n"
    "collides). Colliding points are ringed in red in the top and space-time views, and the\n"
    "title says \"path collides at N of M steps (full swept-path test)\" or \"path\n"
    "collision-free (full swept-path test)\".\n"
    "\n"
    "With --html it writes instead one self-contained HTML page, the viewer: a time slider over\n"
    "time in the chosen unit (also read from and written to the address as #t=T), the top view\n"
    "at time t (occupied cells, the vehicle, the reachable states) beside the space-time view\n"
    "with a cursor at t, both zoomed with the wheel or + and - and panned by dragging (0\n"
    "resets), and the path's nodes with their moves and the audit's verdicts on hover.\n"
    "\n"
    "With --collision=full the obstacles are drawn as the solid discs the full test holds them\n"
    "to (radius 13.017082 collision cells plus the margin); with the probe test as the cells its\n"
    "map paints, with the disc cells it leaves empty outlined and the cells its encoding\n"
    "shares marked. A folder with an import.json also shows its vehicles as rectangles.\n"
    "\n"
    "With --batch, draws the records of stplan-batch's result files RESULTS (JSON Lines or\n"
    "CSV, \"-\" for standard input) instead, one series per file and collision mode, side by\n"
    "side: the share of runs with \"Success!\" beside the share that reached the goal position\n"
    "on a collision-free path, the run times as box plots and a histogram of the arrival times\n"
    "at the goal position.\n"
    "\n"
    "Options:\n"
    "  --batch      draw stplan-batch's result files\n"
    "  -o OUT.svg   write the picture to OUT.svg (default, or \"-\": standard output)\n"
    "  --collision=MODE\n"
    "               the search's collision test, as in stplan: probes (default) or full\n"
    "  --margin=CELLS, --start=X,Y,T,V, --goal=X,Y,V, --goal-time=T\n"
    "               as in stplan: the full test's margin, and the problem (over the\n"
    "               folder's problem.txt)\n"
    "  --units=UNITS\n"
    "               the unit of every time and coordinate shown: printed (default, as the\n"
    "               planner prints paths), cells (collision cells) or seconds (the metres and\n"
    "               seconds of an imported folder's import.json)\n"
    "  --label=NAME=RESULTS\n"
    "               with --batch: call the series of the result file RESULTS NAME\n"
    "  --time=T0..T1\n"
    "               draw in the picture's top view only the obstacles, swept points and\n"
    "               reachable states of times T0 to T1 (whole printed units, 0..60)\n"
    "  --html       write the interactive HTML viewer instead of the SVG picture\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 when the picture was written, 1 when the folder cannot be read or the\n"
    "picture cannot be written, 2 for a bad command line.\n";

// The leading :: is needed: inside this namespace the one-argument overload hides the two-argument
// one. The returned value is the exit status, which callers pass straight up.
int usage_error(const std::string& message) {
  return ::usage_error("stplan-plot", message);
}

// Writes text and reports why it could not, or returns an empty string.
std::string write_output(const std::string& name, const std::string& text) {
  const bool to_stdout = name == "-";
  // Binary mode keeps the line ends as rendered on each platform. Opening also truncates an
  // existing file, so nothing may fail between here and the write that could have been found out
  // earlier.
  FILE* file = to_stdout ? stdout : std::fopen(name.c_str(), "wb");
  if (file == nullptr) return std::strerror(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Saved at once, since the flush and close below may overwrite errno before the failed write is
  // reported.
  const int write_errno = errno;
  // fwrite may only have filled the stream's buffer; an error such as a full disk can first show
  // when the buffer is flushed.
  const bool flushed = std::fflush(file) == 0;
  // Standard output is flushed but left open, as this function does not own it. A named file is
  // closed even when the write or flush failed, because the results are tested only afterwards.
  const bool closed = to_stdout || std::fclose(file) == 0;
  // The earliest failure is reported first, with the errno that belongs to it.
  if (!written) return std::strerror(write_errno);
  if (!flushed || !closed) return std::strerror(errno);
  return {};
}

// What the command line asks for.
struct plot_command_t {
  std::string folder;
  // "-" stands for standard output, here as the default and in write_output as the test.
  std::string output = "-";
  plan_request_t request;  // --collision, --margin and the problem
  // Applies to both kinds of picture. Whether seconds can be used is known only in plot, as it
  // depends on an imported folder's frame.
  unit_system_t units = unit_system_t::printed;
  std::vector<std::string> labels;  // with batch: "NAME=FILE" of --label
  // Set by --time and handed to render_svg only; render_html does not receive it.
  time_window_t top_window;
  bool html = false;
  bool batch = false;                  // --batch: the operands are result files
  // Filled by take_operands: first the plain operands, then the labelled files.
  std::vector<result_file_t> results;  // with batch
};

// The operands into the command, checked for the kind of picture; -1 when right, else the exit
// status. other_option is an option given that only a folder's picture takes, or empty.
int take_operands(std::vector<std::string> operands, const std::string& other_option,
                  plot_command_t& command) {
  if (command.batch) {
    if (!other_option.empty()) {
      return usage_error("option '" + other_option + "' does not apply to --batch");
    }
    // Plain operands come before labelled files whatever their order on the line: "--batch
    // --label=A=a.csv b.csv" gives b.csv first, then a.csv as A.
    for (const std::string& file : operands) command.results.push_back({folder_title(file), file});
    for (const std::string& label : command.labels) {
      // The first "=" splits, so a file name may hold more of them but NAME may not: "A=x=y.csv"
      // gives NAME "A" and file "x=y.csv". read_option has already refused a label without "=", so
      // equals is a valid position.
      const std::size_t equals = label.find('=');
      command.results.push_back({label.substr(0, equals), label.substr(equals + 1)});
    }
    // Tested after the labels are added, so labelled files alone are enough.
    if (command.results.empty()) return usage_error("RESULTS missing");
    return -1;
  }
  if (operands.empty()) return usage_error("FOLDER missing");
  if (operands.size() > 1) {
    return usage_error("more than one FOLDER given ('" + operands[0] + "' and '" + operands[1] +
                       "')");
  }
  command.folder = operands.front();
  // An empty argument still counts as an operand, so the count checks above let it through.
  if (command.folder.empty()) return usage_error("FOLDER is empty");
  return -1;
}

// One option into the command; -1 to go on, else the exit status.
int read_option(const cli_given_t& option, plot_command_t& command) {
  // Status 1 means that the option is not one of those shared with the planner, and the chain
  // below handles it. Any other value is final for this option and is passed up unchanged.
  if (const int status = read_plan_option("stplan-plot", option, command.request); status != 1) {
    return status;
  }
  if (option.name == "--batch") {
    command.batch = true;
  } else if (option.name == "--units") {
    const std::optional<unit_system_t> units = parse_unit_system(option.value);
    if (!units) {
      return usage_error("bad value '" + option.value +
                         "' for --units: expected printed, cells or seconds");
    }
    command.units = *units;
  } else if (option.name == "--label") {
    const std::size_t equals = option.value.find('=');
    // Refuses a missing "=", an empty NAME ("=r.csv") and an empty RESULTS ("A="), which lets
    // take_operands split the value without checks.
    if (equals == std::string::npos || equals == 0 || equals + 1 == option.value.size()) {
      return usage_error("bad value '" + option.value + "' for --label: expected NAME=RESULTS");
    }
    command.labels.push_back(option.value);
  } else if (option.name == "--time") {
    if (!parse_time_window(option.value, command.top_window)) {
      return usage_error("bad value '" + option.value +
                         "' for --time: expected T0..T1, whole times 0 <= T0 <= T1 <= 60");
    }
  } else if (option.name == "--html") {
    command.html = true;
  } else {
    // Only -o is left here. An option added to the table in read_command_line needs its own branch
    // above, or its value would be taken as the output name.
    command.output = option.value;
    if (command.output.empty()) return usage_error("option '-o' needs a value");
  }
  return -1;
}

// Reads the command line; -1 to go on, else the exit status.
int read_command_line(int argc, char** argv, plot_command_t& command) {
  // program.help points into this string, so it has to stay alive while the parser uses it.
  static const std::string help = std::string(USAGE) + HELP;
  const cli_program_t program{
      .name = "stplan-plot",
      .help = help.c_str(),
      .options = {{"-o", cli_value_t::required},
                  {"--collision", cli_value_t::required},
                  {"--margin", cli_value_t::required},
                  {"--start", cli_value_t::required},
                  {"--goal", cli_value_t::required},
                  {"--goal-time", cli_value_t::required},
                  {"--time", cli_value_t::required},
                  {"--units", cli_value_t::required},
                  {"--label", cli_value_t::required},
                  {"--html", cli_value_t::none},
                  {"--batch", cli_value_t::none}},
      // Counted by take_operands: --batch takes any number of result files.
      .max_operands = std::numeric_limits<std::size_t>::max(),
      .short_help = true,
  };
  cli_arguments_t arguments;
  if (const int status = parse_command_line(program, argc, argv, arguments); status >= 0) {
    return status;
  }
  std::string other_option;
  for (const cli_given_t& option : arguments.options) {
    // These four are the options that --batch accepts. Another one is only remembered, the last
    // given winning, since --batch may still follow: "--html --batch r.csv" is refused later in
    // take_operands, naming --html.
    if (option.name != "-o" && option.name != "--batch" && option.name != "--units" &&
        option.name != "--label") {
      other_option = option.name;
    }
    if (const int status = read_option(option, command); status >= 0) return status;
  }
  // The request is checked as a whole after the loop, because its options may come in any order,
  // such as --margin before --collision=full.
  if (const int status = check_plan_request("stplan-plot", command.request,
                                            command.request.collision == collision_mode_t::full);
      status >= 0) {
    return status;
  }
  // Waits for the end of the loop too, so that --label may precede --batch.
  if (!command.labels.empty() && !command.batch) {
    return usage_error("option '--label' applies only to --batch");
  }
  return take_operands(std::move(arguments.operands), other_option, command);
}

// The picture of the command line's folder, or with --batch of its result files; the exit
// status.
int plot(int argc, char** argv) {
  plot_command_t command;
  if (const int status = read_command_line(argc, argv, command); status >= 0) return status;
  // Made without a frame, which leaves it empty for seconds. Only the batch branch uses it; a
  // folder's units are made again below, once its import is known.
  const std::optional<plot_units_t> batch_units = make_units(command.units, nullptr);
  if (command.batch) {
    if (!batch_units) return usage_error("--units=seconds needs an imported folder, not --batch");
    return plot_batch_files(command.results, command.output, *batch_units);
  }
  const std::string& folder = command.folder;
  const std::string& output = command.output;

  plot_scene_t scene;
  std::string error;
  // Initialised by position, so the values must keep the order of plot_request_t's fields.
  const plot_request_t request{command.request.collision, command.request.margin,
                               command.request.problem};
  if (!load_scene(folder, scene, error, request)) {
    // No newline is added to the scene's error or, below, to its notes: the texts have to bring
    // their own line ends.
    std::fprintf(stderr, "stplan-plot: %s", error.c_str());
    return 1;
  }
  if (!scene.notes.empty()) {
    std::fprintf(stderr, "stplan-plot: note: %s", scene.notes.c_str());
  }
  // Compared in printed form, the form final_path.txt is in. A difference is only noted, and the
  // picture is still drawn.
  if (scene.file_path.has_value() &&
      *scene.file_path != printed_path(scene.path, scene.velocities)) {
    std::fputs(
        "stplan-plot: note: final_path.txt differs from the search on these files; its "
        "path is drawn dashed\n",
        stderr);
  }
  const std::optional<plot_units_t> units =
      make_units(command.units, scene.imported ? &scene.imported->frame : nullptr);
  // Exits with 1 rather than the usage status 2 of the batch case, because the fault depends on
  // the folder's contents and not on the command line alone.
  if (!units) {
    std::fprintf(stderr, "stplan-plot: --units=seconds needs the folder's import.json\n");
    return 1;
  }
  const bool full = command.request.collision == collision_mode_t::full;
  const std::string text =
      command.html ? render_html(scene, {folder_title(folder), full ? "full" : "probes", *units})
                   : render_svg(scene, folder_title(folder), command.top_window, *units);
  // The whole picture is rendered before the output is opened, so a folder that cannot be loaded
  // or units that cannot be made leave an existing file untouched.
  const std::string failure = write_output(output, text);
  if (!failure.empty()) {
    std::fprintf(stderr, "stplan-plot: cannot write %s: %s\n",
                 output == "-" ? "to standard output" : output.c_str(), failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // run_checked calls its argument with no parameters, so the lambda carries argc and argv to
  // plot.
  return run_checked("stplan-plot", [&] { return plot(argc, argv); });
}
