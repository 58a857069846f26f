// stplan-plot: draws a data folder's scenario, the space-time that the planner's search reaches
// and the earliest path to the goal position as one SVG picture, or as the interactive HTML
// viewer.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "batch_plot.h"
#include "cli.h"
#include "collision_option.h"
#include "plot_html.h"
#include "plot_scene.h"
#include "plot_svg.h"
#include "support/exit_checks.h"

namespace {

constexpr const char* USAGE =
    "Usage: stplan-plot FOLDER [-o OUT.svg] [--collision=MODE] [--time=T0..T1] [--html]\n"
    "       stplan-plot --batch RESULTS... [-o OUT.svg]\n";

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
    "the collision time cells 0..240 (also read from and written to the address as #t=NN), the\n"
    "top view at time t (occupied cells, the path's swept points, the reachable states) beside\n"
    "the space-time view with a cursor at t, and the path's nodes with their moves and the\n"
    "audit's verdicts on hover.\n"
    "\n"
    "With --batch, draws the records of stplan-batch's result files RESULTS (JSON Lines or\n"
    "CSV, \"-\" for standard input) instead: the success rate per collision mode, the run\n"
    "times per mode as box plots and a histogram of the arrival times at the goal position.\n"
    "\n"
    "Options:\n"
    "  --batch      draw stplan-batch's result files\n"
    "  -o OUT.svg   write the picture to OUT.svg (default, or \"-\": standard output)\n"
    "  --collision=MODE\n"
    "               the search's collision test, as in stplan: probes (default) or full\n"
    "  --margin=CELLS, --start=X,Y,T,V, --goal=X,Y,V, --goal-time=T\n"
    "               as in stplan: the full test's margin, and the problem (over the\n"
    "               folder's problem.txt)\n"
    "  --time=T0..T1\n"
    "               draw in the picture's top view only the obstacles, swept points and\n"
    "               reachable states of times T0 to T1 (whole printed units, 0..60)\n"
    "  --html       write the interactive HTML viewer instead of the SVG picture\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 when the picture was written, 1 when the folder cannot be read or the\n"
    "picture cannot be written, 2 for a bad command line.\n";

int usage_error(const std::string& message) {
  return ::usage_error("stplan-plot", message);
}

// Writes text and reports why it could not, or returns an empty string.
std::string write_output(const std::string& name, const std::string& text) {
  const bool to_stdout = name == "-";
  FILE* file = to_stdout ? stdout : std::fopen(name.c_str(), "wb");
  if (file == nullptr) return std::strerror(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int write_errno = errno;
  const bool flushed = std::fflush(file) == 0;
  const bool closed = to_stdout || std::fclose(file) == 0;
  if (!written) return std::strerror(write_errno);
  if (!flushed || !closed) return std::strerror(errno);
  return {};
}

// What the command line asks for.
struct plot_command_t {
  std::string folder;
  std::string output = "-";
  plan_request_t request;  // --collision, --margin and the problem
  time_window_t top_window;
  bool html = false;
  bool batch = false;                // --batch: the operands are result files
  std::vector<std::string> results;  // with batch
};

// The operands into the command, checked for the kind of picture; -1 when right, else the exit
// status. other_option is an option given that only a folder's picture takes, or empty.
int take_operands(std::vector<std::string> operands, const std::string& other_option,
                  plot_command_t& command) {
  if (command.batch) {
    if (!other_option.empty()) {
      return usage_error("option '" + other_option + "' does not apply to --batch");
    }
    if (operands.empty()) return usage_error("RESULTS missing");
    command.results = std::move(operands);
    return -1;
  }
  if (operands.empty()) return usage_error("FOLDER missing");
  if (operands.size() > 1) {
    return usage_error("more than one FOLDER given ('" + operands[0] + "' and '" + operands[1] +
                       "')");
  }
  command.folder = operands.front();
  if (command.folder.empty()) return usage_error("FOLDER is empty");
  return -1;
}

// Reads the command line; -1 to go on, else the exit status.
int read_command_line(int argc, char** argv, plot_command_t& command) {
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
    if (option.name != "-o" && option.name != "--batch") other_option = option.name;
    if (const int status = read_plan_option("stplan-plot", option, command.request); status != 1) {
      if (status >= 0) return status;
    } else if (option.name == "--batch") {
      command.batch = true;
    } else if (option.name == "--time") {
      if (!parse_time_window(option.value, command.top_window)) {
        return usage_error("bad value '" + option.value +
                           "' for --time: expected T0..T1, whole times 0 <= T0 <= T1 <= 60");
      }
    } else if (option.name == "--html") {
      command.html = true;
    } else {
      command.output = option.value;
      if (command.output.empty()) return usage_error("option '-o' needs a value");
    }
  }
  if (const int status = check_plan_request("stplan-plot", command.request,
                                            command.request.collision == collision_mode_t::full);
      status >= 0) {
    return status;
  }
  return take_operands(std::move(arguments.operands), other_option, command);
}

// The picture of the command line's folder, or with --batch of its result files; the exit
// status.
int plot(int argc, char** argv) {
  plot_command_t command;
  if (const int status = read_command_line(argc, argv, command); status >= 0) return status;
  if (command.batch) return plot_batch_files(command.results, command.output);
  const std::string& folder = command.folder;
  const std::string& output = command.output;

  plot_scene_t scene;
  std::string error;
  if (!load_scene(folder, scene, error, command.request.collision, command.request.margin,
                  command.request.problem)) {
    std::fprintf(stderr, "stplan-plot: %s", error.c_str());
    return 1;
  }
  if (!scene.notes.empty()) {
    std::fprintf(stderr, "stplan-plot: note: %s", scene.notes.c_str());
  }
  if (scene.file_path.has_value() &&
      *scene.file_path != printed_path(scene.path, scene.velocities)) {
    std::fputs(
        "stplan-plot: note: final_path.txt differs from the search on these files; its "
        "path is drawn dashed\n",
        stderr);
  }
  const std::string text =
      command.html ? render_html(scene, {folder_title(folder),
                                         collision_mode_name(command.request.collision)})
                   : render_svg(scene, folder_title(folder), command.top_window);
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
  return run_checked("stplan-plot", [&] { return plot(argc, argv); });
}
