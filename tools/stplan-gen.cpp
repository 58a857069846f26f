// SPDX-License-Identifier: Apache-2.0
// stplan-gen: writes a data folder for stplan, motion primitives from a vehicle model and an
// obstacle scenario.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "cli.h"
#include "plan_options.h"
#include "primitives.h"
#include "scenario.h"
#include "stplan/internal.h"

using namespace stplan::cli;
using namespace stplan::internal;

namespace {

// Builds motion primitives and obstacle discs from the command line's vehicle model and scenario
// and writes them as the planner's input files. generate drives the work: read_command_line
// gathers all settings in one generator_options_t, passing to apply_option what read_plan_option
// does not claim; then the model and the scenario are checked, the moves built and the start's
// arriving move looked for. The output folder is created only after these checks, so a refused
// option writes nothing. write_files then puts the finished texts in place in two passes.
constexpr const char* kUsage =
    "Usage: stplan-gen [OPTION]... FOLDER\n"
    "Write the four input files of stplan (moves.txt, collision_paths.txt, velocities.txt and\n"
    "obstacles.txt) into FOLDER, which is created when it does not exist.\n"
    "\n"
    "Positions, times and speeds are in the planner's printed units: x 0..200, y 0..10\n"
    "(lane L at y 2L), t 0..60, speeds in units per time unit. Options take their value as\n"
    "--name=VALUE or --name VALUE.\n"
    "\n"
    "Each move takes dt time steps from class v_i to class v_f and covers the x steps that the\n"
    "mean of the two class speeds gives (halves rounded up); its swept path lists the vehicle's\n"
    "centre, front and rear at every collision time cell along a constant-acceleration\n"
    "longitudinal and a smoothstep lateral profile. moves.txt lists the moves grouped by v_i,\n"
    "then by v_f, dt and lane change (0, +1, -1, +2, ...).\n"
    "\n"
    "Vehicle model:\n"
    "  --speeds=S0,S1,S2,S3,S4  speed of each velocity class, 0..60 (default 2,4,6,8,10)\n"
    "  --min-dt=N               shortest move, in lattice time steps (default 1)\n"
    "  --max-dt=N               longest move, in lattice time steps, up to 30 (default 3)\n"
    "  --lane-change=N          largest lane change of one move, 0..5 (default 1)\n"
    "  --class-change=N         largest change of velocity class in one move, 0..4 (default 1)\n"
    "  --half-length=CELLS      collision cells from the vehicle's centre to its front and rear,\n"
    "                           0..80 (default 20)\n"
    "  --footprint=N            swept points per time cell, odd, 1..31 (default 3): the centre\n"
    "                           last, before it (N - 1) / 2 pairs behind and ahead of it, evenly\n"
    "                           spaced up to the half length, the rear and front first\n"
    "  --max-moves=N            keep the first N moves of each class, in the order above,\n"
    "                           1..499 (default 499, the most a class may hold)\n"
    "\n"
    "Obstacles (the default scenario, two vehicles and a pedestrian, is written unless one of\n"
    "--vehicle, --pedestrian, --random, --scenario or --empty-road is given):\n"
    "  --vehicle=LANE,X,SPEED   a vehicle in lane LANE (0..5) at x X at time 0, driving at SPEED\n"
    "                           (negative: towards x 0); may be repeated\n"
    "  --pedestrian=X,T,SPEED   a pedestrian crossing at x X, stepping onto the road at time T\n"
    "                           and walking at SPEED (positive: from y 0, negative: from y 10);\n"
    "                           may be repeated\n"
    "  --random=COUNT           COUNT discs at random cells of the map (default 0)\n"
    "  --seed=N                 seed of the random discs (default 1)\n"
    "  --every=N                time cells between two discs of a vehicle or a pedestrian, 1..240\n"
    "                           (default 1: a disc at every time cell)\n"
    "  --scenario=FILE          read entries from FILE, one per line: \"vehicle LANE X SPEED\",\n"
    "                           \"pedestrian X T SPEED\", \"random COUNT\", \"seed N\", \"every "
    "N\";\n"
    "                           '#' starts a comment; options given as well are added to it\n"
    "  --empty-road             no obstacles at all\n"
    "\n"
    "Problem (written into FOLDER/problem.txt, which stplan reads, when one is given; lattice\n"
    "steps, as in stplan):\n"
    "  --start=X,Y,T,V          the start state (default 1,1,2,0); its class must get the\n"
    "                           move 2;1;0;V;V by which the vehicle arrives there\n"
    "  --goal=X,Y,V             the goal position (default 20,2,0)\n"
    "  --goal-time=T            the time step of the verdict (default 20)\n"
    "\n"
    "  --help                   show this help and exit\n"
    "  --version                show the version and exit\n"
    "\n"
    "Exit status: 0 when the folder was written, 1 when it could not be written, 2 for a bad\n"
    "option or value.\n";

// Fills in the tool's name. The leading :: is needed: this function hides the two-argument
// usage_error from an unqualified call made inside the namespace.
int usage_error(const std::string& message) {
  return ::usage_error("stplan-gen", message);
}

// Reads an optional minus sign and digits, and accepts the number only within low..high, both
// included. value is left alone on failure. low and high must themselves fit int32_t, since the
// final cast relies on the range test. With low 0, "-5" is read as -5 and refused.
bool parse_int(std::string_view text, int64_t low, int64_t high, int32_t& value) {
  bool negative = !text.empty() && text[0] == '-';
  uint64_t magnitude = 0;
  if (!parse_unsigned(negative ? text.substr(1) : text, UINT32_MAX, magnitude)) return false;
  // The magnitude is capped at UINT32_MAX, so negating it in 64 bits cannot overflow. The two
  // branches meet in uint64_t, and the assignment turns the wrapped value back: 5 with a minus
  // sign becomes 2^64 - 5, then -5.
  const int64_t signed_value = negative ? -static_cast<int64_t>(magnitude) : magnitude;
  if (signed_value < low || signed_value > high) return false;
  value = static_cast<int32_t>(signed_value);
  return true;
}

// Writes each text as the whole of its file in folder, as the planner saves its path: each into a
// new file beside the old one, and only once every one of them is complete are they renamed into
// place, so that a failed write (a full disk, say) leaves the old files whole. A FIFO, a device
// or a folder at a name is refused, a link replaced, not written through. On failure, err says
// which file and why, and the status is 1.
int write_files(const std::string& folder,
                std::span<const std::pair<const char*, const std::string*>> files) {
  // One entry per file, alive across both loops: the second loop commits what the first one
  // completed.
  std::vector<replacement_file_t> written(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = folder_prefix(folder) + files[i].first;
    replacement_file_t& file = written[i];
    // Hides the vector of the same name for the rest of the loop body, so the vector's element has
    // to be bound to file before this line.
    bool written = file.open(path.c_str());
    if (written) {
      file.write(*files[i].second);  // a failed write is told by complete()
      written = file.complete();
    }
    if (!written) {
      // Running out of memory is passed on as an exception to the run_checked call in main rather
      // than reported as a file that cannot be written.
      if (file.failure() == replacement_failure_t::out_of_memory) throw std::bad_alloc();
      std::fprintf(stderr, "stplan-gen: cannot write %s", shown_on(stderr, file.note()).c_str());
      return 1;
    }
  }
  // Reached only when every file is complete; a failure above returns before any old file is
  // replaced. The renames follow the order of the list and stop at the first that fails.
  for (replacement_file_t& file : written) {
    if (!file.commit()) {
      std::fprintf(stderr, "stplan-gen: cannot write %s", shown_on(stderr, file.note()).c_str());
      return 1;
    }
  }
  return 0;
}

// Collects the whole command line before anything is judged as a whole, because options may come
// in any order and several of them add to the same scenario.
struct generator_options_t {
  vehicle_model_t model;
  scenario_t scenario;
  // Set by the options that say which obstacles there are, --empty-road and --scenario included,
  // whatever the file holds. --seed and --every leave it alone, since they only tune a scenario.
  // While it is false, generate puts in the default scenario.
  bool obstacles_chosen = false;
  std::string folder;
  plan_request_t request;  // the problem's keys, written into problem.txt when any is given
};

// Applies one option and its value; -1 to go on, otherwise the exit status.
int apply_option(const std::string& option, std::string_view value, generator_options_t& options) {
  if (option == "--empty-road") {
    // Setting the flag is enough: the scenario starts out without entries, and the flag keeps
    // generate from replacing it with the default one.
    options.obstacles_chosen = true;
    return -1;
  }
  // An owned copy, used in messages and where a null-terminated file name is needed, which a
  // string_view does not promise.
  const std::string shown(value);
  auto bad_value = [&](const std::string& expected) {
    return usage_error("bad value '" + shown + "' for " + option + ": expected " + expected);
  };

  if (option == "--speeds") {
    const auto fields = split_commas(value);
    // Must come before the loop, which indexes fields up to NUM_OF_V - 1.
    if (fields.size() != NUM_OF_V) return bad_value("five comma-separated speeds");
    for (int v = 0; v < NUM_OF_V; ++v) {
      uint64_t speed = 0;
      if (!parse_unsigned(fields[v], MAX_MODEL_SPEED, speed)) {
        return bad_value("five comma-separated speeds 0.." + std::to_string(MAX_MODEL_SPEED));
      }
      // The cast loses nothing: parse_unsigned has already refused speeds above MAX_MODEL_SPEED,
      // 60 by the usage text.
      options.model.speeds[v] = static_cast<uint16_t>(speed);
    }
  } else if (option == "--min-dt") {
    // Only the value's own range is tested. How it stands to --max-dt cannot be judged yet, as
    // that option may still follow; generate hands the finished model to vehicle_model_error.
    if (!parse_int(value, 1, MAX_MODEL_DT, options.model.min_dt)) {
      return bad_value("an integer 1.." + std::to_string(MAX_MODEL_DT));
    }
  } else if (option == "--max-dt") {
    if (!parse_int(value, 1, MAX_MODEL_DT, options.model.max_dt)) {
      return bad_value("an integer 1.." + std::to_string(MAX_MODEL_DT));
    }
  } else if (option == "--lane-change") {
    if (!parse_int(value, 0, NUM_OF_Y - 1, options.model.max_lane_change)) {
      return bad_value("an integer 0.." + std::to_string(NUM_OF_Y - 1));
    }
  } else if (option == "--class-change") {
    // With classes 0..NUM_OF_V - 1, this limit is the step from the lowest class to the highest.
    if (!parse_int(value, 0, NUM_OF_V - 1, options.model.max_class_change)) {
      return bad_value("an integer 0.." + std::to_string(NUM_OF_V - 1));
    }
  } else if (option == "--half-length") {
    if (!parse_int(value, 0, CELLS_PER_X_STEP, options.model.half_length)) {
      return bad_value("an integer 0.." + std::to_string(CELLS_PER_X_STEP));
    }
  } else if (option == "--footprint") {
    // The count must be odd because the points are the centre plus pairs behind and ahead of it: 3
    // is rear, front and centre, while 4 would leave a point without its partner. The parse comes
    // first, so the remainder is taken of the new value.
    if (!parse_int(value, 1, MAX_FOOTPRINT, options.model.footprint) ||
        options.model.footprint % 2 == 0) {
      return bad_value("an odd integer 1.." + std::to_string(MAX_FOOTPRINT));
    }
  } else if (option == "--max-moves") {
    // One below the table's capacity, because a class may hold at most that many moves;
    // stplan-check reports a class with 500 or more.
    if (!parse_int(value, 1, MOVE_TABLE_CAPACITY - 1, options.model.max_moves)) {
      return bad_value("an integer 1.." + std::to_string(MOVE_TABLE_CAPACITY - 1));
    }
  } else if (option == "--vehicle") {
    const auto fields = split_commas(value);
    lane_vehicle_t vehicle{};
    // The field count is tested first, so the indexing after it stays in bounds. The vehicle is a
    // local that joins the scenario only when all three fields read. "2,10,-3" gives lane 2, x 10
    // and speed -3, driving towards smaller x.
    if (fields.size() != 3 || !parse_int(fields[0], 0, NUM_OF_Y - 1, vehicle.lane) ||
        !parse_decimal(fields[1], vehicle.x) || !parse_decimal(fields[2], vehicle.speed)) {
      return bad_value("LANE,X,SPEED with a lane 0.." + std::to_string(NUM_OF_Y - 1));
    }
    options.scenario.vehicles.push_back(vehicle);
    options.obstacles_chosen = true;
  } else if (option == "--pedestrian") {
    const auto fields = split_commas(value);
    pedestrian_t pedestrian{};
    // Only the form of the numbers is tested here; whether they are usable is left to
    // scenario_error in generate. "150,5,-1" steps onto the road at time 5 and walks down from y
    // 10.
    if (fields.size() != 3 || !parse_decimal(fields[0], pedestrian.x) ||
        !parse_decimal(fields[1], pedestrian.t) || !parse_decimal(fields[2], pedestrian.speed)) {
      return bad_value("X,T,SPEED");
    }
    options.scenario.pedestrians.push_back(pedestrian);
    options.obstacles_chosen = true;
  } else if (option == "--random") {
    // Sets the count instead of adding to it, unlike the repeatable --vehicle and --pedestrian. A
    // count of 0 still counts as choosing obstacles, so --random=0 alone gives an empty road.
    if (!parse_int(value, 0, MAX_SCENARIO_OBSTACLES, options.scenario.random_discs)) {
      return bad_value("an integer 0.." + std::to_string(MAX_SCENARIO_OBSTACLES));
    }
    options.obstacles_chosen = true;
  } else if (option == "--seed") {
    if (!parse_unsigned(value, UINT64_MAX, options.scenario.seed)) {
      return bad_value("an unsigned integer");
    }
  } else if (option == "--every") {
    // The lower bound of 1 matters: this is the step from one disc's time cell to the next, and 0
    // would never advance.
    if (!parse_int(value, 1, MAP_MAX_T, options.scenario.every)) {
      return bad_value("an integer 1.." + std::to_string(MAP_MAX_T));
    }
  } else if (option == "--scenario") {
    std::string text;
    if (!read_text_file(shown.c_str(), text)) {
      return usage_error("cannot read the scenario file '" + shown + "'");
    }
    std::string error;
    // Parses straight into the scenario gathered so far, so the file's entries join those of
    // earlier options. shown is passed as the name that starts the error text, which therefore
    // needs no further wording here.
    if (!parse_scenario_text(text, shown, options.scenario, error)) return usage_error(error);
    options.obstacles_chosen = true;
  }
  // A name without a branch above also ends here and is passed over silently, so every option
  // listed in read_command_line needs its branch.
  return -1;
}

// Parses the command line into options; returns -1 to go on, otherwise the exit status.
int read_command_line(int argc, char** argv, generator_options_t& options) {
  // The options that take a value and are handled by apply_option. --start, --goal and --goal-time
  // are listed apart below, as read_plan_option deals with them.
  static const char* const valued[] = {
      "--speeds",      "--min-dt",    "--max-dt",    "--lane-change", "--class-change",
      "--half-length", "--footprint", "--max-moves", "--vehicle",     "--pedestrian",
      "--random",      "--seed",      "--every",     "--scenario"};
  cli_program_t program{.name = "stplan-gen",
                        .help = kUsage,
                        .options = {{"--empty-road"},
                                    {"--start", cli_value_t::required},
                                    {"--goal", cli_value_t::required},
                                    {"--goal-time", cli_value_t::required}},
                        .too_many_operands = "only one output folder may be given",
                        .operand = "FOLDER"};
  for (const char* name : valued) program.options.push_back({name, cli_value_t::required});
  cli_arguments_t arguments;
  if (const int status = parse_command_line(program, argc, argv, arguments); status >= 0) {
    return status;
  }
  // Guards the front() below, which needs at least one operand.
  if (arguments.operands.empty()) return usage_error("no output folder given");
  options.folder = arguments.operands.front();
  // In command-line order: a scenario file's entries and the options around it add up in turn.
  for (const cli_given_t& given : arguments.options) {
    const int read = read_plan_option("stplan-gen", given, options.request);
    // 1 means that the option is not a plan option and goes on to apply_option; a negative result
    // means it was taken. Anything else is an exit status.
    if (read >= 0 && read != 1) return read;
    if (read == 1) {
      if (const int status = apply_option(given.name, given.value, options); status >= 0) {
        return status;
      }
    }
  }
  return -1;
}

// Returns 2 for settings that cannot give a usable folder and 1 when writing fails. All refusals
// with status 2 come before the folder is created.
int generate(int argc, char** argv) {
  generator_options_t options;
  if (const int status = read_command_line(argc, argv, options); status >= 0) return status;
  if (!options.obstacles_chosen) {
    // Saved first because the assignment below overwrites the whole scenario. This lets --every=4
    // alone keep the default vehicles and pedestrian, with a disc at every fourth time cell.
    const scenario_t chosen = options.scenario;
    options.scenario = default_scenario();
    options.scenario.seed = chosen.seed;
    options.scenario.every = chosen.every;
  }
  // Has to precede build_primitives, which is given the model as it stands.
  if (const std::string error = vehicle_model_error(options.model); !error.empty()) {
    return usage_error(error);
  }
  // Comes after the default scenario may have been put in, so what is checked is exactly what
  // build_obstacles gets.
  if (const std::string error = scenario_error(options.scenario); !error.empty()) {
    return usage_error(error);
  }

  const std::vector<primitive_t> primitives = build_primitives(options.model);
  int counts[NUM_OF_V] = {};
  for (const primitive_t& p : primitives) ++counts[p.v_i];
  for (int v = 0; v < NUM_OF_V; ++v) {
    // A class without moves is a fault to stplan-check, so the folder is refused here rather than
    // written. This can happen with a valid model, when none of the class's moves fits the
    // lattice.
    if (counts[v] == 0) {
      return usage_error("velocity class " + std::to_string(v) +
                         " gets no move that fits the lattice; lower its speed");
    }
  }
  // The given keys are laid over the defaults just to find the start; problem.txt is made further
  // down from the given keys alone.
  const problem_t problem = with_keys(DEFAULT_PROBLEM, options.request.problem);
  const space_time_connection_t arriving = start_arriving_move(problem.start);
  bool has_arriving = false;
  for (const primitive_t& p : primitives) {
    // Both parts must match: the move has to be in the start's own class, since an equal move in
    // another class does not help. The default start of class 0 needs 2;1;0;0;0.
    has_arriving = has_arriving || (p.v_i == problem.start.v && p.move == arriving);
  }
  if (!has_arriving) {
    const std::string v = std::to_string(problem.start.v);
    // The range 1..2 follows from the rounding. An x step is 80 cells or 8 printed units, and two
    // time steps are 16 cells or 4 time units, so speed s covers s / 2 steps: 1 gives 0.5, rounded
    // up to 1; 2 gives 1; 3 gives 1.5, rounded up to 2, which is too far.
    return usage_error("the model gives class " + v + " no move 2;1;0;" + v + ";" + v +
                       ", the start's arriving move (2 time steps, 1 x step): allow 2-step "
                       "moves and a class " +
                       v + " speed of 1..2");
  }
  std::string moves_text, paths_text;
  // One call fills both texts from the same list, because the chunk counts of collision_paths.txt
  // have to match the moves of each class.
  format_primitives(primitives, moves_text, paths_text);
  const std::vector<obstacle_t> obstacles = build_obstacles(options.scenario);

  namespace fs = std::filesystem;
  const fs::path folder = options.folder;
  std::error_code ec;
  // The error code overload does not throw. Its outcome is not read: the test below settles it,
  // also covering a folder that existed already and a plain file of that name.
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "stplan-gen: cannot create the folder '%s'\n",
                 shown_on(stderr, options.folder).c_str());
    return 1;
  }
  const std::string velocities_text = format_velocities(options.model);
  const std::string obstacles_text = format_obstacles(obstacles);
  const std::string problem_text = problem_file_text(options.request.problem);
  // Holds pointers, not copies, so the text variables above must stay alive and unchanged until
  // write_files returns.
  std::vector<std::pair<const char*, const std::string*>> files = {
      {"moves.txt", &moves_text},
      {"collision_paths.txt", &paths_text},
      {"velocities.txt", &velocities_text},
      {"obstacles.txt", &obstacles_text}};
  // problem.txt only when a key of the problem is given.
  if (!problem_text.empty()) files.emplace_back("problem.txt", &problem_text);
  // The summary below is printed only once every file has been renamed into place.
  if (const int status = write_files(options.folder, files); status != 0) return status;
  // Spells out five class counts, as the --speeds message spells out five speeds; both need
  // changing along with NUM_OF_V.
  std::printf("%s: %zu moves (%d, %d, %d, %d, %d by class), %zu obstacles\n",
              shown_on(stdout, options.folder).c_str(), primitives.size(), counts[0], counts[1], counts[2], counts[3],
              counts[4], obstacles.size());
  return 0;
}

}  // namespace

// The callable captures argc and argv by reference, which is fine as it is used only during this
// call.
int main(int argc, char** argv) {
  return run_checked("stplan-gen", [&] { return generate(argc, argv); });
}
