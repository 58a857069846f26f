// SPDX-License-Identifier: Apache-2.0
// The public interface over the pipeline: the run's streams are captured in memory, its
// messages turned into an error value, its path decoded into lattice and printed units.
#include "stplan/stplan.h"

#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "driver/path_audit.h"
#include "driver/pipeline.h"
#include "input/load_scripts.h"
#include "input/obstacle_check.h"
#include "input/problem_text.h"
#include "lattice/node_index.h"
#include "search/collision_mode.h"
#include "support/memory_stream.h"

using namespace stplan::core;

namespace stplan {
namespace {

// The first message line, or a note that there was none.
std::string first_line(const std::string& messages) {
  // Skips empty lines and lines that are just "BUG", which tell a user nothing: "BUG\n\nno room\n"
  // gives "no room".
  std::size_t begin = 0;
  while (begin < messages.size()) {
    std::size_t end = messages.find('\n', begin);
    // A last line without a newline runs to the end of the messages; begin then lands past the
    // size and ends the loop.
    if (end == std::string::npos) end = messages.size();
    const std::string_view line(messages.data() + begin, end - begin);
    if (!line.empty() && line != "BUG") return std::string(line);
    begin = end + 1;
  }
  return "the run failed without a message";
}

error_kind kind_of(fault_kind_t fault) {
  // There is no default label: none, and any value outside the enum, leave as error_kind::none,
  // which error_of turns into out_of_memory.
  switch (fault) {
    case fault_kind_t::none:
      break;
    case fault_kind_t::unreadable_file:
      return error_kind::unreadable_file;
    case fault_kind_t::malformed_line:
      return error_kind::malformed_line;
    case fault_kind_t::value_out_of_range:
      return error_kind::value_out_of_range;
    case fault_kind_t::inconsistent_tables:
      return error_kind::inconsistent_tables;
    case fault_kind_t::out_of_memory:
      return error_kind::out_of_memory;
    case fault_kind_t::cannot_save:
      return error_kind::cannot_save;
  }
  return error_kind::none;
}

// An error of no input file.
error plain_error(error_kind kind, const std::string& message) {
  return error{.kind = kind, .file = {}, .line = 0, .message = message, .details = message + '\n'};
}

// Runs body, a call of the interface: memory running out anywhere in it is an out-of-memory
// error (should even that not be made, std::bad_alloc leaves, as the header says).
template <typename Body>
std::optional<error> guarded(const Body& body) {
  // Only std::bad_alloc is turned into an error; any other exception goes on to the caller. Since
  // body can be left at any allocation, the calls that load something fill a local first and move
  // it into the caller's object as their last step.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return plain_error(error_kind::out_of_memory, "Out of memory: the call cannot go on");
  }
}

fault_file_names_t names_of(const planner_inputs_t& inputs, const char* final_path_name) {
  // The names are the callers' own pointers, so inputs and the strings behind them must outlive
  // the use of the result. final_path_name is null for a run that saves no path.
  return {inputs.moves.name, inputs.velocities.name, inputs.obstacles.name,
          inputs.swept_paths.name, final_path_name};
}

// The error of a fault as its stage noted it: "FILE:LINE: what" (without ":LINE" for a fault of
// the whole file, and only what for one of no file); details: every message the run wrote.
error error_of(const fault_t& fault, const fault_file_names_t& names, std::string details) {
  error found;
  found.kind = kind_of(fault.kind);
  // A run stops only where a stage notes why; a fault noted nowhere is memory, the one failure
  // that can strike anywhere.
  if (found.kind == error_kind::none) found.kind = error_kind::out_of_memory;
  // A fault of no file has no name, and found.file then stays empty.
  if (const char* name = name_of_file(fault.file, names)) found.file = name;
  found.line = fault.line;
  // Works on a copy, as the fault is const and its message may have to be filled in.
  fault_t named = fault;
  if (named.message[0] == '\0') {
    // The stage left no words of its own, so the first telling line of the run's messages stands
    // in, cut to the size of the message buffer.
    std::snprintf(named.message, sizeof named.message, "%s", first_line(details).c_str());
  }
  found.message = fault_text(named, names);
  // The move has to come after first_line has read details above. With no messages at all, details
  // repeats the message, so it is never empty.
  found.details = details.empty() ? found.message + '\n' : std::move(details);
  return found;
}

// The node as the result gives it.
path_node node_of(uint32_t index, const pipeline_result_t& run) {
  uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
  // The order of the outputs is v, y, t, x, c and not that of path_node. All five share one type,
  // so a swapped pair would compile without complaint.
  decode_index(index, &v, &y, &t, &x, &c);
  path_node node;
  node.x = x;
  node.y = y;
  node.t = t;
  node.velocity_class = v;
  node.copy = c;
  // The printed values are the lattice values times a fixed factor per axis. Both are kept: the
  // audit works on the lattice values, print_path on the printed ones.
  node.printed_x = x * PRINTED_X_PER_STEP;
  node.printed_y = y * PRINTED_Y_PER_STEP;
  node.printed_t = t * PRINTED_T_PER_STEP;
  // The check keeps a class outside the table from reading past it; such a node gets speed 0. The
  // velocities are there because run_captured asks the pipeline to keep its tables.
  node.speed = v < NUM_OF_V ? run.velocities[v] : 0;
  return node;
}

// What the run found, into the result.
void fill_result(const pipeline_result_t& run, result& found) {
  // Cleared first, so a result object used for several plans keeps nothing of the one before.
  found = result{};
  found.path.reserve(run.path.size());
  // The order of the run is kept, with the arrival at the front and the start at the back. The
  // next lines and audit_path depend on that.
  for (const uint32_t index : run.path) found.path.push_back(node_of(index, run));
  found.goal_reached = run.goal_state_reached;
  // The front node is the arrival. Without a path there is none to decode, and arrival_t keeps its
  // default.
  if (!run.path.empty()) found.arrival_t = state_of_node(run.path.front()).t;
  found.figures = {.states_reached = run.states_reached,
                   .arrivals = run.arrivals,
                   .nodes_expanded = run.work.nodes_expanded,
                   .moves_tried = run.work.moves_tried,
                   .collision_tests = run.work.collision_tests,
                   .probes = run.work.probes};
  found.seconds = {.load = run.seconds.load,
                   .swept_paths = run.seconds.swept_paths,
                   .index = run.seconds.index,
                   .search = run.seconds.search,
                   .report = run.seconds.report};
}

// The internal problem of a public one; the fault's text when it cannot be planned.
std::optional<std::string> internal_problem(const problem& asked, problem_t& into) {
  const int values[] = {asked.start_x, asked.start_y, asked.start_t, asked.start_v,
                        asked.goal_x,  asked.goal_y,  asked.goal_v,  asked.goal_t};
  // Has to come before the narrowing to 16 bits below: -1 would turn into 65535 and 65537 into 1,
  // and the later check would judge the wrong number. The bound of 999 is only a coarse one;
  // problem_state_fault decides on the state itself.
  for (const int value : values) {
    if (value < 0 || value > 999) return "a value " + std::to_string(value) + " off the lattice";
  }
  auto u16 = [](int value) { return static_cast<uint16_t>(value); };
  into.start = {.t = u16(asked.start_t),
                .x = u16(asked.start_x),
                .y = u16(asked.start_y),
                .v = u16(asked.start_v)};
  into.goal = {.t = u16(asked.goal_t),
               .x = u16(asked.goal_x),
               .y = u16(asked.goal_y),
               .v = u16(asked.goal_v)};
  // By now into is filled, so it can hold a refused problem; callers must not use it when a text
  // comes back.
  return problem_state_fault(into);
}

// The pipeline's options of how, on the problem given there, else on fallback (none: the
// default problem); a bad_option error for a mode, margin or problem that cannot be planned.
std::optional<error> read_options(const options& how, const std::optional<problem_t>& fallback,
                                  pipeline_options_t& into) {
  // Goes from the mode to its name and back, so a value outside the enum, which name_of calls "?",
  // is looked up like any other name and refused if it does not parse.
  const std::optional<collision_mode> named = parse_collision_mode(name_of(how.collision));
  if (!named) return plain_error(error_kind::bad_option, "unknown collision mode");
  into.collision =
      *named == collision_mode::full ? collision_mode_t::full : collision_mode_t::probes;
  // Both ends are allowed, 0 and 2000.
  if (!(how.margin >= 0 && how.margin <= 2000)) {
    return plain_error(error_kind::bad_option, "the margin must be 0..2000 collision cells");
  }
  // Depends on into.collision set above. A margin of 0 goes with either mode, so callers that
  // never touch the margin are not refused.
  if (how.margin != 0 && into.collision != collision_mode_t::full) {
    return plain_error(error_kind::bad_option, "a margin needs the full collision test");
  }
  into.margin = how.margin;
  // The fallback goes in first and how.problem, when given, replaces start and goal as a whole. So
  // the order of precedence is the caller's problem, then the folder's, then the default one.
  into.problem = fallback.value_or(DEFAULT_PROBLEM);
  if (how.problem) {
    if (const std::optional<std::string> fault = internal_problem(*how.problem, into.problem)) {
      return plain_error(error_kind::bad_option, "problem: " + *fault);
    }
  }
  return std::nullopt;
}

// One run through the library: its console text to how's console sink (or dropped), its
// messages into memory, and the pipeline options read from how.
struct library_run_t {
  // The run owns these two streams. What the console pointer and options.final_path_name point to
  // may belong to the caller's options, so those must outlive the run.
  memory_stream_t dropped, messages;
  FILE* console = nullptr;
  pipeline_options_t options;
};

// Opens the run's streams and reads its options (fallback: the folder's problem); an error when
// a stream cannot be opened or an option is refused.
std::optional<error> open_run(const options& how, const std::optional<problem_t>& fallback,
                              library_run_t& run) {
  // The caller's sink is used directly, without a copy in memory; dropped takes the console text
  // only when there is no sink.
  run.console = how.console != nullptr ? how.console : run.dropped.file;
  // If the caller gave a sink, a failure to open dropped does not matter, since nothing is written
  // to it. The messages stream is needed in any case, because errors are built from it.
  if (run.console == nullptr || run.messages.file == nullptr) {
    return plain_error(error_kind::out_of_memory,
                       "Out of memory: the run's streams cannot be opened");
  }
  if (std::optional<error> refused = read_options(how, fallback, run.options)) return refused;
  // An empty file name means that no path is saved, which the pipeline is told by a null pointer.
  // Otherwise the pointer is into how's own string.
  run.options.final_path_name =
      how.final_path_file.empty() ? nullptr : how.final_path_file.c_str();
  run.options.count_work = how.count_work;
  return std::nullopt;
}

// Hands the run's messages to how's messages sink and what it found to found; returns the
// messages.
std::string close_run(library_run_t& run, const options& how, const pipeline_result_t& outcome,
                      result& found) {
  // Taken once the run is over, so it holds all the messages. The same text serves the caller's
  // sink and, in a failed run, the details of the error.
  std::string message_text = run.messages.text();
  if (how.messages != nullptr) {
    std::fwrite(message_text.data(), 1, message_text.size(), how.messages);
  }
  // Done for failed runs too, so the caller can still see the figures and times that the run had
  // reached.
  fill_result(outcome, found);
  return message_text;
}

// Runs the pipeline with the options, through open_run and close_run; the error of a failed run.
std::optional<error> run_captured(const planner_inputs_t& inputs, const options& how,
                                  bool load_only, result& found,
                                  const std::optional<problem_t>& fallback = std::nullopt) {
  library_run_t run;
  // A refusal comes back before anything is run, and found keeps what it held.
  if (std::optional<error> refused = open_run(how, fallback, run)) return refused;
  run.options.keep_tables = true;  // for the velocities of the path's nodes
  run.options.load_only = load_only;
  const pipeline_result_t outcome = run_pipeline(inputs, run.options, run.console, run.messages.file);
  // Comes before the look at exit_status, so that sink and result are served whether the run
  // failed or not.
  std::string message_text = close_run(run, how, outcome, found);
  if (outcome.exit_status == 0) return std::nullopt;
  return error_of(outcome.fault, names_of(inputs, run.options.final_path_name),
                  std::move(message_text));
}

// The pipeline's inputs over the scenario's texts.
planner_inputs_t inputs_of(const scenario& texts) {
  // Takes references on purpose: the pointer and the view lead into the scenario's own strings,
  // and with copies they would dangle on return. For the same reason texts must outlive the
  // inputs.
  auto text_of = [](const std::string& name, const std::string& contents) {
    return input_text_t{.name = name.c_str(), .contents = std::string_view(contents)};
  };
  return planner_inputs_t{
      .moves = text_of(texts.moves_name, texts.moves),
      .velocities = text_of(texts.velocities_name, texts.velocities),
      .obstacles = text_of(texts.obstacles_name, texts.obstacles),
      .swept_paths = text_of(texts.swept_paths_name, texts.swept_paths),
  };
}

// The folder's path with the '/' that file names are appended to.
std::string with_separator(const std::string& folder) {
  // An empty folder means the current one; adding just the '/' would name the root. "data" becomes
  // "data/", and "data/" stays as it is.
  if (folder.empty()) return "./";
  return folder.back() == '/' ? folder : folder + '/';
}

// The problem of the data folder with file names after prefix: its problem.txt, or the default
// problem without one; the file's fault otherwise.
std::optional<error> read_problem_of_folder(const std::string& prefix, problem_t& problem) {
  const std::string file = prefix + "problem.txt";
  problem_keys_t keys;
  const std::optional<problem_fault_t> fault = read_problem_file(file, keys);
  if (!fault) {
    // Serves a folder without problem.txt as well: no keys are set then, and the default problem
    // goes through unchanged.
    problem = with_keys(DEFAULT_PROBLEM, keys);
    return std::nullopt;
  }
  const error_kind kind = fault->line == 0      ? error_kind::unreadable_file
                          : fault->out_of_range ? error_kind::value_out_of_range
                                                : error_kind::malformed_line;
  const std::string message = problem_fault_line(file, *fault);
  return error{.kind = kind,
               .file = file,
               .line = fault->line,
               .message = message,
               .details = message + '\n'};
}

// Reads the file at name into text; the error names why it could not be read.
std::optional<error> read_text(const std::string& name, std::string& text) {
  input_failure_note_t unread;
  // When there are no contents, unread says why, and the message below is chosen from it.
  std::optional<std::string> contents = read_input_file(name.c_str(), unread);
  if (contents) {
    text = std::move(*contents);
    return std::nullopt;
  }
  // Why, when there is more to say than that the file could not be opened.
  std::string message = name + ": cannot be opened";
  // Each known reason replaces the general message; a failure not listed here keeps it.
  if (unread.failure == input_failure_t::not_regular) {
    message = name + ": not a regular file (" + unread.kind + ")";
  } else if (unread.failure == input_failure_t::read_error) {
    message = name + ": cannot be read: " + std::strerror(unread.error);
  } else if (unread.failure == input_failure_t::out_of_memory) {
    message = "Out of memory: " + name + " does not fit in memory";
  }
  // Only a lack of memory changes the kind. All the other failures count as an unreadable file,
  // whatever their message.
  const error_kind kind = unread.failure == input_failure_t::out_of_memory
                              ? error_kind::out_of_memory
                              : error_kind::unreadable_file;
  return error{
      .kind = kind, .file = name, .line = 0, .message = message, .details = message + '\n'};
}

}  // namespace

const char* version() noexcept {
  return STPLAN_VERSION_STRING;
}

std::optional<collision_mode> parse_collision_mode(std::string_view name) {
  // The leading :: picks the parser of the global namespace; without it the call would find this
  // very function.
  const std::optional<collision_mode_t> mode = ::parse_collision_mode(name);
  if (!mode) return std::nullopt;
  return *mode == collision_mode_t::full ? collision_mode::full : collision_mode::probes;
}

const char* name_of(collision_mode mode) {
  switch (mode) {
    case collision_mode::probes:
      return collision_mode_name(collision_mode_t::probes);
    case collision_mode::full:
      return collision_mode_name(collision_mode_t::full);
  }
  // Reached only by a value outside the enum. With no default label above, a compiler can warn
  // when a new enumerator is left out.
  return "?";
}

const char* name_of(error_kind kind) {
  switch (kind) {
    case error_kind::none:
      return "none";
    case error_kind::bad_option:
      return "bad_option";
    case error_kind::unreadable_file:
      return "unreadable_file";
    case error_kind::malformed_line:
      return "malformed_line";
    case error_kind::value_out_of_range:
      return "value_out_of_range";
    case error_kind::inconsistent_tables:
      return "inconsistent_tables";
    case error_kind::out_of_memory:
      return "out_of_memory";
    case error_kind::cannot_save:
      return "cannot_save";
  }
  return "?";
}

std::optional<error> check_problem(const problem& asked) {
  return guarded([&]() -> std::optional<error> {
    problem_t unused;
    // The same test, in the same words, that read_options makes of how.problem, so a problem
    // refused here is refused by a plan too. The converted problem is not needed.
    if (const std::optional<std::string> fault = internal_problem(asked, unused)) {
      return plain_error(error_kind::bad_option, "problem: " + *fault);
    }
    return std::nullopt;
  });
}

std::optional<error> load_folder(const std::string& folder, scenario& loaded) {
  return guarded([&]() -> std::optional<error> {
    const std::string prefix = with_separator(folder);
    // The files are read into a local scenario that is moved out at the end, so a failed read
    // leaves loaded as it was.
    scenario texts;
    texts.moves_name = prefix + "moves.txt";
    texts.velocities_name = prefix + "velocities.txt";
    texts.obstacles_name = prefix + "obstacles.txt";
    texts.swept_paths_name = prefix + "collision_paths.txt";
    // The order decides which file is named when several cannot be read. The contents are only
    // fetched here, not parsed; check or plan finds a malformed line. The folder's problem.txt is
    // left to load_problem.
    const std::pair<const std::string*, std::string*> files[] = {
        {&texts.moves_name, &texts.moves},
        {&texts.velocities_name, &texts.velocities},
        {&texts.obstacles_name, &texts.obstacles},
        {&texts.swept_paths_name, &texts.swept_paths}};
    for (const auto& [name, text] : files) {
      if (std::optional<error> unread = read_text(*name, *text)) return unread;
    }
    loaded = std::move(texts);
    return std::nullopt;
  });
}

std::optional<error> load_obstacles(const std::string& file, std::vector<int32_t>& xyt) {
  return guarded([&]() -> std::optional<error> {
    std::string text;
    if (std::optional<error> unread = read_text(file, text)) return unread;
    memory_stream_t console, messages;
    if (console.file == nullptr || messages.file == nullptr) {
      return plain_error(error_kind::out_of_memory,
                         "Out of memory: the reader's streams cannot be opened");
    }
    // Filled apart from xyt, so the caller's list changes only when the whole text has been read.
    std::vector<int32_t> read;
    fault_t fault;
    if (loads_obstacles_text(file.c_str(), text, read, console.file, messages.file, &fault)) {
      xyt = std::move(read);
      return std::nullopt;
    }
    // The reader says why on one stream or the other (memory on its console).
    return error_of(fault, fault_file_names_t{.obstacles = file.c_str()},
                    messages.text() + console.text());
  });
}

std::optional<error> load_problem(const std::string& folder, problem& found) {
  return guarded([&]() -> std::optional<error> {
    problem_t read;
    if (std::optional<error> fault = read_problem_of_folder(with_separator(folder), read)) {
      return fault;
    }
    found = {.start_x = read.start.x, .start_y = read.start.y, .start_t = read.start.t,
             .start_v = read.start.v, .goal_x = read.goal.x, .goal_y = read.goal.y,
             .goal_v = read.goal.v, .goal_t = read.goal.t};
    return std::nullopt;
  });
}

std::optional<error> check(const scenario& texts, FILE* console) {
  return guarded([&]() -> std::optional<error> {
    // Only the console is set, so the tables are checked with the default problem and collision
    // mode, and with no path file.
    options how;
    how.console = console;
    result unused;
    return run_captured(inputs_of(texts), how, true, unused);
  });
}

std::optional<error> plan(const scenario& texts, const options& how, result& found) {
  return guarded([&]() -> std::optional<error> {
    // A scenario carries no problem of its own, so without how.problem the default one is planned.
    return run_captured(inputs_of(texts), how, false, found);
  });
}

std::optional<error> plan_folder(const std::string& folder, const options& how, result& found) {
  return guarded([&]() -> std::optional<error> {
    problem_t folder_problem;
    // Read before the tables and even when how brings its own problem, so a faulty problem.txt
    // stops the call in either case.
    if (std::optional<error> fault = read_problem_of_folder(with_separator(folder), folder_problem)) {
      return fault;
    }
    // Kept in a named local for the whole run, as the run reads its inputs through it.
    const folder_inputs_t files(with_separator(folder));
    return run_captured(files.inputs, how, false, found, folder_problem);
  });
}

std::optional<error> audit_path(const scenario& texts, const result& found, audit& checked) {
  return audit_path(texts, found, checked, 0);
}

std::optional<error> audit_path(const scenario& texts, const result& found, audit& checked,
                                double margin) {
  // The shorter forms end in the last one: no margin means 0, and no problem means a
  // default-constructed one.
  return audit_path(texts, found, checked, margin, problem{});
}

std::optional<error> audit_path(const scenario& texts, const result& found, audit& checked,
                                double margin, const problem& asked) {
  return guarded([&]() -> std::optional<error> {
    problem_t internal;
    // The whole problem has to be valid, goal included, though only its start goes into the audit
    // below.
    if (const std::optional<std::string> fault = internal_problem(asked, internal)) {
      return plain_error(error_kind::bad_option, "problem: " + *fault);
    }
    // The tables, swept point lists included, from a run that stops after its loads.
    memory_stream_t dropped, messages;
    if (dropped.file == nullptr || messages.file == nullptr) {
      return plain_error(error_kind::out_of_memory,
                         "Out of memory: the run's streams cannot be opened");
    }
    const planner_inputs_t inputs = inputs_of(texts);
    pipeline_options_t run_options;
    // The run stops after its loads, so no search is made. The two keep flags leave moves,
    // obstacles and swept points in the run's result, where the audit reads them.
    run_options.load_only = true;
    run_options.keep_tables = true;
    run_options.keep_swept_points = true;
    const pipeline_result_t run = run_pipeline(inputs, run_options, dropped.file, messages.file);
    if (run.exit_status != 0) return error_of(run.fault, names_of(inputs, nullptr), messages.text());

    // The nodes start first, as the audit takes them.
    std::vector<path_node_t> nodes;
    // Goes backwards because a result holds its path from the arrival to the start. Line is 0, as
    // these nodes come from no text file.
    for (auto node = found.path.rbegin(); node != found.path.rend(); ++node) {
      nodes.push_back({.state = {.t = node->t, .x = node->x, .y = node->y, .v = node->velocity_class},
                       .line = 0});
    }
    path_audit_t audited;
    // Put as a negation so that NaN is refused too, since every comparison with it is false. The
    // test comes after the loads, so a fault in the tables is told before a bad margin.
    if (!(margin >= 0)) {
      return plain_error(error_kind::bad_option, "The margin must be a number of cells, 0 or more");
    }
    // False means only that there was no memory. A path that collides or makes unknown steps still
    // returns true, and the counts in audited tell of it.
    if (!::audit_path(nodes, run.moves, run.swept, run.obstacles, audited, margin, internal.start)) {
      return plain_error(error_kind::out_of_memory,
                         "Out of memory: the audit's map cannot be allocated");
    }
    // Turns the index of an obstacle into the line of the text that gave it.
    const std::vector<uint32_t> lines = obstacle_lines(texts.obstacles);
    // Written only now that nothing has been refused, so after those errors the caller's audit is
    // unchanged.
    checked = audit{};
    checked.starts_at_start = audited.starts_at_start;
    checked.colliding_steps = audited.colliding_steps;
    checked.unknown_steps = audited.unknown_steps;
    for (const step_audit_t& step : audited.steps) {
      audited_step into;
      // A negative index marks a step that matches no move of the tables.
      into.is_move = step.move >= 0;
      into.swept_points = step.points;
      into.colliding_points = static_cast<uint32_t>(step.hits.size());
      // A negative obstacle means none was hit. The sign is tested before the cast, which would
      // make a huge index of it; an index without a line leaves obstacle_line at its default.
      if (step.obstacle >= 0 && static_cast<std::size_t>(step.obstacle) < lines.size()) {
        into.obstacle_line = lines[static_cast<std::size_t>(step.obstacle)];
      }
      checked.steps.push_back(into);
    }
    return std::nullopt;
  });
}

void print_path(const result& found, FILE* sink) {
  // Prints in the stored order, arrival first. A value above 32767 would come out negative, 40000
  // as -25536.
  for (const path_node& node : found.path) {
    // The planner prints each value as a signed 16-bit number.
    std::fprintf(sink, "Node: (x: %hd, y: %hd, t: %hd, v: %hd)\n<<\n",
                 static_cast<int16_t>(node.printed_x), static_cast<int16_t>(node.printed_y),
                 static_cast<int16_t>(node.printed_t), static_cast<int16_t>(node.speed));
  }
}

}  // namespace stplan

namespace stplan {

std::optional<error> check(const scenario& texts, std::vector<error>& warnings, FILE* console) {
  return guarded([&]() -> std::optional<error> {
    // Cleared before the check, so after a fault the list is empty and holds nothing of an earlier
    // call.
    warnings.clear();
    std::optional<error> fault = check(texts, console);
    if (fault) return fault;
    // Only a scenario that loads gets this far. What is found here goes into warnings, and the
    // call still returns no error.
    for (const obstacle_issue_t& issue : check_obstacle_text(texts.obstacles)) {
      const std::string message =
          texts.obstacles_name + ':' + std::to_string(issue.line) + ": " + issue.message;
      // The kind is read from the wording of the message, so a change to the phrase " outside " in
      // the texts of check_obstacle_text would change the kind reported here.
      const error_kind kind = issue.message.find(" outside ") != std::string::npos
                                  ? error_kind::value_out_of_range
                                  : error_kind::malformed_line;
      warnings.push_back(error{.kind = kind,
                               .file = texts.obstacles_name,
                               .line = issue.line,
                               .message = message,
                               .details = message + '\n'});
    }
    return std::nullopt;
  });
}

// The primitives loaded once, the names their messages give, and the folder's problem.
struct planner::tables {
  // Only read once loaded: each plan takes the tables as const, so one load serves many plans.
  primitive_tables_t primitives;
  std::string moves_name;
  std::string obstacles_name = "obstacles.txt";
  // Stays empty for a planner made from a scenario, whose plans then fall back to the default
  // problem.
  std::optional<problem_t> folder_problem;  // a folder's problem.txt (or the default problem)
};

planner::planner() = default;
// Deleting the tables needs their complete type, so the members that may do it stay below the
// definition of planner::tables.
planner::~planner() = default;
planner::planner(planner&&) noexcept = default;
planner& planner::operator=(planner&&) noexcept = default;

bool planner::loaded() const noexcept {
  // False for a planner that was only default-constructed. The plan calls make the same test and
  // answer with a bad_option error.
  return tables_ != nullptr;
}

namespace {

// Loads the primitives of inputs into made's tables; the readers' fault otherwise.
std::optional<error> load_planner_tables(const planner_inputs_t& inputs,
                                         std::unique_ptr<planner::tables>& made) {
  memory_stream_t dropped, messages;
  if (dropped.file == nullptr || messages.file == nullptr) {
    return plain_error(error_kind::out_of_memory,
                       "Out of memory: the run's streams cannot be opened");
  }
  // Built apart from made, which is set only when the primitives have loaded.
  auto tables = std::make_unique<planner::tables>();
  pipeline_result_t run;
  if (!load_primitives(inputs, tables->primitives, run, dropped.file, messages.file)) {
    return error_of(run.fault, names_of(inputs, nullptr), messages.text());
  }
  // Copied into a string because the inputs only point to the name, and what they point into may
  // be gone by the time of a plan.
  tables->moves_name = inputs.moves.name;
  made = std::move(tables);
  return std::nullopt;
}

}  // namespace

std::optional<error> planner::load_folder(const std::string& folder, planner& made) {
  return guarded([&]() -> std::optional<error> {
    const std::string prefix = with_separator(folder);
    problem_t folder_problem;
    if (std::optional<error> fault = read_problem_of_folder(prefix, folder_problem)) return fault;
    const folder_inputs_t files(prefix);
    // The obstacles are read by each plan, not here.
    planner_inputs_t inputs = files.inputs;
    std::unique_ptr<planner::tables> tables;
    if (std::optional<error> fault = load_planner_tables(inputs, tables)) return fault;
    // The name that plan_text gives in its messages, although the text it reads comes from the
    // caller.
    tables->obstacles_name = files.obstacles_file;
    tables->folder_problem = folder_problem;
    // Last of all, so a planner that already held tables keeps them when a new load fails.
    made.tables_ = std::move(tables);
    return std::nullopt;
  });
}

std::optional<error> planner::load(const scenario& texts, planner& made) {
  return guarded([&]() -> std::optional<error> {
    std::unique_ptr<planner::tables> tables;
    if (std::optional<error> fault = load_planner_tables(inputs_of(texts), tables)) return fault;
    tables->obstacles_name = texts.obstacles_name;
    made.tables_ = std::move(tables);
    return std::nullopt;
  });
}

namespace {

// One plan on loaded tables against the obstacles of list.
std::optional<error> plan_on(const planner::tables& tables, const std::vector<int32_t>& list,
                             const options& how, result& found) {
  // Each plan has streams and options of its own, so nothing passes from one plan to the next.
  library_run_t run;
  if (std::optional<error> refused = open_run(how, tables.folder_problem, run)) return refused;
  const pipeline_result_t outcome =
      run_on_primitives(tables.primitives, list, run.options, run.console, run.messages.file,
                        tables.moves_name.c_str());
  std::string message_text = close_run(run, how, outcome, found);
  if (outcome.exit_status == 0) return std::nullopt;
  // Just the moves and the saved path get a name: the other tables were read at load time, and the
  // obstacles come in as a finished list.
  return error_of(outcome.fault,
                  fault_file_names_t{.moves = tables.moves_name.c_str(),
                                     .final_path = how.final_path_file.c_str()},
                  std::move(message_text));
}

}  // namespace

std::optional<error> planner::plan(std::span<const int32_t> obstacles_xyt, const options& how,
                                   result& found) const {
  return guarded([&]() -> std::optional<error> {
    if (!tables_) return plain_error(error_kind::bad_option, "the planner holds no primitives");
    // Tests the length only: 7 numbers are refused, 6 are two obstacles. An empty span passes and
    // plans with no obstacles.
    if (obstacles_xyt.size() % 3 != 0) {
      return plain_error(error_kind::bad_option, "the obstacles are not x, y, t triples");
    }
    // The run takes a vector, so the caller's numbers are copied for each plan.
    const std::vector<int32_t> list(obstacles_xyt.begin(), obstacles_xyt.end());
    return plan_on(*tables_, list, how, found);
  });
}

std::optional<error> planner::plan_text(std::string_view obstacles_text, const options& how,
                                        result& found) const {
  return guarded([&]() -> std::optional<error> {
    if (!tables_) return plain_error(error_kind::bad_option, "the planner holds no primitives");
    // These streams serve only the reading of the obstacles, as plan_on opens its own for the run.
    // What the reader writes while it succeeds therefore does not reach how's sinks.
    memory_stream_t dropped, messages;
    if (dropped.file == nullptr || messages.file == nullptr) {
      return plain_error(error_kind::out_of_memory,
                         "Out of memory: the run's streams cannot be opened");
    }
    const char* name = tables_->obstacles_name.c_str();
    std::vector<int32_t> list;
    fault_t fault;
    // The reader may give its reason on either stream, so the error joins both, messages first.
    if (!loads_obstacles_text(name, obstacles_text, list, dropped.file, messages.file, &fault)) {
      return error_of(fault, fault_file_names_t{.obstacles = name}, messages.text() + dropped.text());
    }
    // From here on a text is planned just like a list given to plan.
    return plan_on(*tables_, list, how, found);
  });
}

}  // namespace stplan
