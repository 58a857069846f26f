// SPDX-License-Identifier: Apache-2.0
// stplan-import: makes a CommonRoad scenario or SUMO floating-car data into a data folder of
// stplan, and turns the folder's planned path back into a trajectory in metres and seconds.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli.h"
#include "commonroad_reader.h"
#include "import_folder.h"
#include "path_export.h"
#include "scenario.h"
#include "stplan/internal.h"
#include "sumo_reader.h"
#include "xml_text.h"

using namespace stplan::cli;
using namespace stplan::internal;

namespace {

// Runs the command line that imports a scenario into a data folder or exports the folder's planned
// path. The arguments are first gathered into one command_t and checked, and only then acted on.
// During parsing -1 means go on and 0 or more is an exit status to return at once; the commands
// themselves return 0 for success and 1 for a fault. Readers and exporters report trouble as text,
// which fault prints. An export needs a folder that has been imported and planned before.
constexpr const char* kName = "stplan-import";

// The defaults quoted here are plain text: they follow DEFAULT_CELL_X_M, START_CLASS_SPEED and the
// quarter-lane limit in choose_frame, so a change there needs one here.
constexpr const char* kUsage =
    "Usage: stplan-import commonroad SCENARIO.xml OUT [OPTION]...\n"
    "  or:  stplan-import sumo FCD.xml OUT --ego=ID [--routes=FILE] [OPTION]...\n"
    "  or:  stplan-import export OUT [-o FILE]\n"
    "Make a CommonRoad scenario (format 2018b or 2020a) or SUMO floating-car data\n"
    "(sumo --fcd-output) into the data folder OUT: moves.txt, collision_paths.txt,\n"
    "velocities.txt, obstacles.txt, problem.txt and import.json; or turn OUT/final_path.txt\n"
    "back into a trajectory in the source's metres and seconds.\n"
    "\n"
    "The road is put on the map by one affine frame, written to import.json: its axis along the\n"
    "ego's lane (map x), the lanes across it (map y, one lane a lattice y step), the ego at the\n"
    "lattice start (x 1, t 2). Every vehicle's rectangle at every time cell is covered by\n"
    "obstacle discs; what lies outside the map is dropped and listed in import.json.\n"
    "\n"
    "Import options:\n"
    "  --ego=ID            the ego: a planning problem's id (CommonRoad; default the first) or\n"
    "                      a vehicle's id (SUMO; required); it is not an obstacle\n"
    "  --routes=FILE       SUMO: the route file whose vTypes give the vehicles' length and width\n"
    "                      (default SUMO's 5 m x 1.8 m)\n"
    "  --goal-ahead=METRES the goal this far ahead of the ego's start, in its lane (default:\n"
    "                      the planning problem's goal; SUMO: the road's end on the map, or\n"
    "                      where the recorded ego is when the map's time ends, if nearer)\n"
    "  --cell-m=MX,MY      metres per collision cell along and across the road (default 0.1\n"
    "                      and a twentieth of the ego's lane width)\n"
    "  --cell-s=S          seconds per collision time cell (default: the ego's start speed\n"
    "                      is class 1's, the start's, 2 printed units a printed time unit;\n"
    "                      class 0 is slower, classes 2..4 reach the scene's fastest)\n"
    "  --allow-curved      import a road whose lanes stray from a straight axis by more than a\n"
    "                      quarter lane inside the window\n"
    "Export options:\n"
    "  -o, --output=FILE   the CSV to write (default OUT/trajectory.csv); for CommonRoad also\n"
    "                      FILE with the extension .xml: the plan as a CommonRoad trajectory\n"
    "\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the input cannot be imported or exported, 2 for a bad\n"
    "command line.\n";

// The parsed command line. kind is commonroad, sumo or export once checked; input stays empty for
// export, and an empty output stands for the default CSV name. Frame values not set in request are
// worked out from the scene.
struct command_t {
  std::string kind, input, folder, ego, routes, output;
  import_request_t request;
};

int usage_error(const std::string& message) {
  // The leading :: reaches the two-argument function; the bare name would find just the overload
  // being defined here.
  return ::usage_error(kName, message);
}

// The upper bound keeps out infinity as well, and NaN fails both comparisons.
bool positive(std::string_view text, double& value) {
  return parse_decimal(text, value) && value > 0 && value < 1e6;
}

// Applies one option; -1 to go on, otherwise the exit status.
int apply_option(const cli_given_t& given, command_t& command) {
  const std::string& value = given.value;
  // Returns the status of the usage error, so a branch can refuse its value in a single return.
  auto bad = [&](const char* expected) {
    return usage_error("bad value '" + value + "' for " + given.name + ": expected " + expected);
  };
  if (given.name == "--ego") {
    if (value.empty()) return bad("an id");
    command.ego = value;
  } else if (given.name == "--routes") {
    command.routes = value;
  } else if (given.name == "--output") {
    command.output = value;
  } else if (given.name == "--allow-curved") {
    command.request.frame.allow_curved = true;
  } else if (given.name == "--goal-ahead") {
    // Numbers are parsed into a local and stored only once accepted, so a refused value does not
    // reach the request.
    double metres = 0;
    if (!positive(value, metres)) return bad("a positive distance in metres");
    command.request.goal_ahead_m = metres;
  } else if (given.name == "--cell-s") {
    double seconds = 0;
    if (!positive(value, seconds)) return bad("a positive time in seconds");
    command.request.frame.cell_s = seconds;
  } else if (given.name == "--cell-m") {
    const auto fields = split_commas(value);
    double mx = 0, my = 0;
    // Both sizes must pass before either is stored: 0.1,0.2 sets the two, while 0.1 alone is one
    // field and is refused.
    if (fields.size() != 2 || !positive(fields[0], mx) || !positive(fields[1], my)) {
      return bad("two positive sizes MX,MY in metres");
    }
    command.request.frame.cell_x_m = mx;
    command.request.frame.cell_y_m = my;
  }
  // A name without a branch above also ends here, so an option added to the table in
  // read_command_line needs a branch of its own.
  return -1;
}

// Returns -1 with command filled, or the status to exit with. The command word is settled first,
// because the number of operands and the options allowed both depend on it.
int read_command_line(int argc, char** argv, command_t& command) {
  // Three operands is the longest form: the command word, the input and the folder. The shorter
  // form of export is checked further down. The code below knows -o by its long name.
  cli_program_t program{.name = kName,
                        .help = kUsage,
                        .options = {{"--ego", cli_value_t::required},
                                    {"--routes", cli_value_t::required},
                                    {"--goal-ahead", cli_value_t::required},
                                    {"--cell-m", cli_value_t::required},
                                    {"--cell-s", cli_value_t::required},
                                    {"--allow-curved"},
                                    {"-o,--output", cli_value_t::required}},
                        .max_operands = 3,
                        .too_many_operands = "too many operands ('{}' and then '{}')"};
  cli_arguments_t arguments;
  // A status of 0 ends the run too, so the test is for 0 or more and not for non-zero.
  if (const int status = parse_command_line(program, argc, argv, arguments); status >= 0) {
    return status;
  }
  const std::vector<std::string>& operands = arguments.operands;
  if (operands.empty()) return usage_error("no command given (commonroad, sumo or export)");
  command.kind = operands[0];
  if (command.kind == "export") {
    if (operands.size() != 2) return usage_error("export takes one folder: export OUT");
    command.folder = operands[1];
  } else if (command.kind == "commonroad" || command.kind == "sumo") {
    if (operands.size() != 3) return usage_error(command.kind + " takes an input file and a folder");
    command.input = operands[1];
    command.folder = operands[2];
  } else {
    return usage_error("unknown command '" + command.kind + "' (commonroad, sumo or export)");
  }
  // As every executable refuses an empty folder operand.
  if (command.folder.empty()) return usage_error("OUT is empty");
  for (const cli_given_t& given : arguments.options) {
    const bool export_option = given.name == "--output";
    // True when just one side holds, so --output with sumo and --ego with export are both refused:
    // export takes --output and nothing else, and the imports take the rest.
    if (export_option != (command.kind == "export")) {
      return usage_error(given.name + " does not apply to " + command.kind);
    }
    if (given.name == "--routes" && command.kind != "sumo") {
      return usage_error("--routes applies to sumo only");
    }
    if (const int status = apply_option(given, command); status >= 0) return status;
  }
  // Whether --ego was given is known only after the loop. For commonroad an empty ego is passed on
  // to the reader, since the id is optional there.
  if (command.kind == "sumo" && command.ego.empty()) return usage_error("sumo needs --ego=ID");
  return -1;
}

// Prints to standard error and returns the failure status, so callers can end with it directly.
int fault(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kName, one_line(message).c_str());
  return 1;
}

// Drops the directories: data/a.xml gives a.xml.
std::string base_name(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Reads the input into a scene and lets import_scene fill the folder; the summary is printed only
// when both have succeeded.
int import_command(const command_t& command) {
  traffic_scene_t scene;
  const std::string shown = command.input;
  // Both readers fill the same kind of scene, so the steps after this do not depend on the source
  // format. The routes file goes to the SUMO reader alone.
  const std::string error =
      command.kind == "commonroad"
          ? read_commonroad(command.input, shown, command.ego, scene)
          : read_sumo(command.input, shown, command.routes, command.ego, scene);
  if (!error.empty()) return fault(error);
  scene.file = base_name(command.input);
  import_counts_t counts;
  if (std::string message = import_scene(scene, command.request, command.folder, counts);
      !message.empty()) {
    return fault(message);
  }
  std::printf("%s: %zu obstacles, %zu states, %zu discs kept; %zu obstacles dropped; %zu moves\n",
              command.folder.c_str(), counts.obstacles, counts.states, counts.discs,
              counts.dropped, counts.moves);
  const frame_choice_t& choice = counts.choice;
  // The straying is shown even when it is within the limit or was let through by --allow-curved.
  std::printf("start %d,%d,%d,%d, goal %d,%d,%d at time step %d; lane %.2f m (lanes within "
              "%.2f m of straight), cell %.4g m x %.4g m, %.4g s\n",
              counts.start[0], counts.start[1], counts.start[2], counts.start[3], counts.goal[0],
              counts.goal[1], counts.goal[2], counts.goal_t, choice.lane_width_m, choice.curve_m,
              choice.frame.cell_x_m, choice.frame.cell_y_m, choice.frame.cell_s);
  return 0;
}

bool write_text(const std::string& path, const std::string& text) {
  errno = 0;
  // Binary mode keeps the line ends as they are in text, and trunc replaces an older file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes what is still buffered, and a full disk may show only then, so the stream's
  // state is read afterwards.
  out.close();
  return static_cast<bool>(out);
}

// Writes the CSV for every source and, for CommonRoad, the scenario with the plan as well. The CSV
// comes first and stays in place if the second part fails, though the exit status is then 1.
int export_command(const command_t& command) {
  std::vector<trajectory_row_t> rows;
  import_source_t source;
  if (std::string message = export_rows(command.folder, rows, source); !message.empty()) {
    return fault(message);
  }
  const std::filesystem::path folder = command.folder;
  const std::string csv =
      command.output.empty() ? (folder / "trajectory.csv").string() : command.output;
  if (!write_text(csv, format_csv(rows))) return fault("cannot write '" + csv + "'");
  std::printf("%s: %zu rows\n", csv.c_str(), rows.size());
  // Other sources, such as SUMO, have no scenario to which the plan could be added.
  if (source.format != "commonroad") return 0;
  // The scenario, kept in the folder by the import, with the plan added.
  const std::string scenario = (folder / source.file).string();
  std::string text, output;
  // An empty name joined to the folder would name the folder itself, so it is tested before the
  // read.
  if (source.file.empty() || !read_text_file(scenario.c_str(), text)) {
    return fault(scenario + ": cannot be read (the import keeps the scenario beside import.json)");
  }
  // The obstacle gets the ego's size from import.json, or 4.5 m x 1.8 m where that file gives
  // none.
  if (std::string message = add_commonroad_trajectory(text, scenario, rows, source.ego_length_m,
                                                      source.ego_width_m, output);
      !message.empty()) {
    return fault(message);
  }
  // The scenario lands beside the CSV under the same stem: out/plan.csv gives out/plan.xml, and
  // the default gives trajectory.xml in the folder.
  const std::string xml = std::filesystem::path(csv).replace_extension(".xml").string();
  if (!write_text(xml, output)) return fault("cannot write '" + xml + "'");
  std::printf("%s: the scenario with the plan as a dynamic obstacle\n", xml.c_str());
  return 0;
}

int run(int argc, char** argv) {
  command_t command;
  if (const int status = read_command_line(argc, argv, command); status >= 0) return status;
  // read_command_line has refused unknown words by now, so whatever is not export is one of the
  // two imports.
  return command.kind == "export" ? export_command(command) : import_command(command);
}

}  // namespace

int main(int argc, char** argv) {
  // The callable handed over takes no arguments, so argc and argv are captured; its result is the
  // exit status from run.
  return run_checked(kName, [&] { return run(argc, argv); });
}
