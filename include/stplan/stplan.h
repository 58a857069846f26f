// SPDX-License-Identifier: Apache-2.0
// stplan: plans the trajectory of one vehicle among obstacles placed in space and time, through
// a space-time lattice of positions (x, y), time steps t and velocity classes v, by motion
// primitives read from text files.
//
// The library's one public header. It is silent: the planner's console text and messages go
// only to the sinks given in the options, and the path is saved only where a file is named.
// Faults come back as values that name the input file and line. No function throws, apart
// from std::bad_alloc when a result's own strings or vectors cannot be allocated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stplan/stplan_version.h"

namespace stplan {

/// The library's version, "MAJOR.MINOR.PATCH" (STPLAN_VERSION_STRING).
const char* version() noexcept;

/// What kind of fault stopped a load or a run.
enum class error_kind {
  none,
  bad_option,           // an option out of range: a problem off the lattice, a margin below 0, ...
  unreadable_file,      // an input that cannot be opened or read, or is not a regular file
  malformed_line,       // a line that does not read as its file's records
  value_out_of_range,   // a value that reads but lies outside its field's range
  inconsistent_tables,  // files that disagree: swept paths that do not match the moves, ...
  out_of_memory,
  cannot_save,  // the path file cannot be written
};

/// The name of a kind as the enumerator spells it ("out_of_memory"); "?" for a value that is no
/// kind.
const char* name_of(error_kind kind);

/// A fault that stopped a load or a run: its kind, where it is and what the planner said.
struct error {
  error_kind kind = error_kind::none;
  std::string file;     // the input as messages name it; empty when no input is concerned
  unsigned line = 0;    // 1-based line in file; 0 for a fault of the whole file or of none
  // "FILE:LINE: what" (without ":LINE" for a fault of the whole file, only what for a fault of
  // no file), e.g. "moves.txt:3: move 3: v_i 7 outside 0..4"
  std::string message;
  std::string details;  // every message the run wrote, in full
};

/// The four input texts of a scenario and the names that messages give them.
struct scenario {
  std::string moves;        // moves.txt: one move a line, t;x;y;v_i;v_f
  std::string velocities;   // velocities.txt: the printed speed of each of the five classes
  std::string obstacles;    // obstacles.txt: N:count, then x;y;t a line in collision cells
  std::string swept_paths;  // collision_paths.txt: a count, then x;y;t lines, for each move
  std::string moves_name = "moves.txt";
  std::string velocities_name = "velocities.txt";
  std::string obstacles_name = "obstacles.txt";
  std::string swept_paths_name = "collision_paths.txt";
};

/// The collision test of the search.
enum class collision_mode {
  probes,  // the planner's default: 16 fixed probe positions at the times of the new move
  full,    // every swept point of the new move, inside the map and on a free cell
};

/// The mode of a name ("probes", "full"); none for any other.
std::optional<collision_mode> parse_collision_mode(std::string_view name);

/// The name of a mode; "?" for a value that is no mode.
const char* name_of(collision_mode mode);

/// The question a plan answers, in lattice steps: the start state (x 1..25, y 0..5, t 2..30,
/// class 0..4; the vehicle arrives there by the move dt 2, dx 1, dy 0 of its class, which the
/// class must hold), the goal position (x 0..25, y 0..5, class 0..4) and the time step of the
/// verdict (0..30). The defaults are the planner's own problem.
struct problem {
  int start_x = 1, start_y = 1, start_t = 2, start_v = 0;
  int goal_x = 20, goal_y = 2, goal_v = 0;
  int goal_t = 20;
};

/// The fault of a problem that cannot be planned (kind bad_option), as the command line
/// refuses it; none for a sound one.
std::optional<error> check_problem(const problem& asked);

/// How a plan is made.
struct options {
  collision_mode collision = collision_mode::probes;
  double margin = 0;  // with full: every disc widened by this many collision cells
  // The problem; none: the folder's problem.txt (plan_folder, planner::load_folder), else the
  // default problem.
  std::optional<stplan::problem> problem;
  // (the discs are solid: radius 13.017082 + margin cells)
  std::string final_path_file;  // where the path is saved as the planner saves it; empty: none
  FILE* console = nullptr;      // receives the planner's console text as it runs; null: dropped
  FILE* messages = nullptr;     // receives the run's messages once it has ended; null: dropped
  bool count_work = false;      // fill in the work figures (the search is then slower)
};

/// One node of a path: its lattice coordinates and the same in the planner's printed units.
struct path_node {
  uint16_t x = 0, y = 0, t = 0;  // lattice steps (x 0..25, y 0..5, t 0..30)
  uint16_t velocity_class = 0;   // 0..4
  uint16_t copy = 0;             // which of the state's arrivals (0..9)
  int printed_x = 0;             // x in printed units: 8 a step
  int printed_y = 0;             // y in printed units: 2 a step
  int printed_t = 0;             // t in printed units: 2 a step
  unsigned speed = 0;            // the class's value in velocities.txt
};

/// What the search did.
struct search_figures {
  uint32_t states_reached = 0;   // lattice states with at least one arrival
  uint32_t arrivals = 0;         // arrivals kept, at most 10 a state
  uint64_t nodes_expanded = 0;   // with count_work: arrivals whose moves were tried
  uint64_t moves_tried = 0;      // with count_work: moves taken from the tables
  uint64_t collision_tests = 0;  // with count_work: moves that reached the collision test
  uint64_t probes = 0;           // with count_work: occupancy entries read
};

/// Wall-clock seconds of each stage of a run.
struct stage_times {
  double load = 0;         // the four inputs read and checked
  double swept_paths = 0;  // of which the swept paths
  double index = 0;        // the occupancy of the obstacles
  double search = 0;       // the search
  double report = 0;       // the path report
};

/// What a plan found.
struct result {
  // The earliest arrival at the goal position (x 20, y 2, v 0 by default), goal first, the
  // start state last; empty when the goal position was never reached.
  std::vector<path_node> path;
  bool goal_reached =
      false;  // the verdict, "Success!": the goal state at the goal time was reached
  std::optional<int> arrival_t;  // lattice t of the earliest arrival at the goal position
  search_figures figures;
  stage_times seconds;
};

/// One step of an audited path, from one node of the path to the next (start first).
struct audited_step {
  bool is_move = false;           // the step is a move of its start node's class
  uint32_t swept_points = 0;      // swept points of that move
  uint32_t colliding_points = 0;  // of which off the map or on an obstacle's disc
  unsigned obstacle_line = 0;     // line in obstacles.txt of the disc under the first; 0: none
};

/// The audit of a path: every swept point of each step's move, placed at the step's start node,
/// against the solid obstacle discs, each cell of the map its own (a point off the map
/// collides), whichever collision test made the path.
struct audit {
  bool starts_at_start = false;     // the path's first node is the start state
  std::vector<audited_step> steps;  // start first
  uint32_t colliding_steps = 0;     // steps with a colliding point
  uint32_t unknown_steps = 0;       // steps that are no move of the tables
  bool collision_free() const {
    return starts_at_start && colliding_steps == 0 && unknown_steps == 0;
  }
};

/// Reads the four input files of folder into a scenario; check or plan reads what they say.
std::optional<error> load_folder(const std::string& folder, scenario& loaded);

/// Reads an obstacle file as a plan reads it into xyt: x, y, t of each obstacle centre in
/// collision cells, in the file's order (a line that does not convert gives what the planner
/// paints for it); an error when the file cannot be read or its count is bad.
std::optional<error> load_obstacles(const std::string& file, std::vector<int32_t>& xyt);

/// Reads folder's problem.txt as plan_folder does into found: the default problem with the
/// file's keys over it, the default problem when there is no such file; its fault otherwise.
std::optional<error> load_problem(const std::string& folder, problem& found);

/// Reads the scenario's four texts as a plan would, without planning: the first fault, or none.
/// The readers' console text goes to console when it is not null.
std::optional<error> check(const scenario& texts, FILE* console = nullptr);

/// Plans the scenario into found; an error when its texts do not load or the path cannot be
/// saved (found then still holds what the search found). Holds no state between calls.
std::optional<error> plan(const scenario& texts, const options& how, result& found);

/// Plans the folder's input files as the planner does; an error as for plan.
std::optional<error> plan_folder(const std::string& folder, const options& how, result& found);

/// Audits the path of found against the scenario's moves, swept paths and obstacles into
/// checked; an error when the texts do not load or the map cannot be allocated.
std::optional<error> audit_path(const scenario& texts, const result& found, audit& checked);

/// audit_path against the discs widened by margin collision cells (0 or more), as the full
/// collision test with that margin sees them.
std::optional<error> audit_path(const scenario& texts, const result& found, audit& checked,
                                double margin);

/// audit_path of a path planned for the problem asked: starts_at_start tells whether it begins
/// at that problem's start (a bad_option error for a problem that cannot be planned).
std::optional<error> audit_path(const scenario& texts, const result& found, audit& checked,
                                double margin, const problem& asked);

/// Writes the path as the planner prints it: two lines a node, goal first.
void print_path(const result& found, FILE* sink);

/// check with the warnings too: what the planner accepts but a user would hardly mean (an
/// obstacle header that announces more lines than follow, an obstacle centre off the map), each
/// with its file and line.
std::optional<error> check(const scenario& texts, std::vector<error>& warnings,
                           FILE* console = nullptr);

/// Plans on primitives loaded once: the moves, velocities and swept paths of a scenario (and
/// the tables made of them) are read when the planner is made, then any number of plans
/// against different obstacles reuse them. plan() is const and may be called from several
/// threads at once; each call equals a whole run of the same inputs (the console text from the
/// lattice constants on, the path file, the result).
class planner {
 public:
  planner();
  ~planner();
  planner(planner&&) noexcept;
  planner& operator=(planner&&) noexcept;
  planner(const planner&) = delete;
  planner& operator=(const planner&) = delete;

  /// Loads the primitives of folder's files into made; a plan with no problem given then plans
  /// the folder's problem.txt (or the default problem).
  static std::optional<error> load_folder(const std::string& folder, planner& made);
  /// Loads the primitives of the texts (their obstacles text is ignored) into made.
  static std::optional<error> load(const scenario& texts, planner& made);

  /// Plans against obstacles given as x, y, t triples in collision cells.
  std::optional<error> plan(std::span<const int32_t> obstacles_xyt, const options& how,
                            result& found) const;
  /// Plans against obstacles given as the text of obstacles.txt.
  std::optional<error> plan_text(std::string_view obstacles_text, const options& how,
                                 result& found) const;

  /// True once loaded.
  bool loaded() const noexcept;

  struct tables;  // what a load makes (internal)

 private:
  std::unique_ptr<const tables> tables_;
};

}  // namespace stplan
