// The public interface over the pipeline: the run's streams are captured in memory, its
// messages turned into an error value, its path decoded into lattice and printed units.
#include "stplan/stplan.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "driver/path_audit.h"
#include "driver/pipeline.h"
#include "input/load_scripts.h"
#include "lattice/node_index.h"
#include "support/memory_stream.h"

namespace stplan {
namespace {

// The line number after "NAME:" at the start of line, or 0 when none stands there.
unsigned line_after_name(std::string_view line, std::string_view name) {
  if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') return 0;
  unsigned number = 0;
  for (std::size_t i = name.size() + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    if (number > 100000000u) return 0;
    number = number * 10 + static_cast<unsigned>(line[i] - '0');
  }
  return number;
}

// The message lines, empty ones and a lone "BUG" left out.
std::vector<std::string_view> message_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line != "BUG") lines.push_back(line);
  }
  return lines;
}

// The file name after its last '/'.
std::string_view base_name(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The first message line that names the file, by its whole name or else by its base name.
std::optional<std::string_view> line_naming(const std::vector<std::string_view>& lines,
                                            std::string_view name) {
  for (const std::string_view named : {name, base_name(name)}) {
    if (named.empty()) continue;
    for (const std::string_view line : lines) {
      if (line.find(named) != std::string_view::npos) return line;
    }
  }
  return std::nullopt;
}

// The error of a failed run: the input that did not load (or the path file that was not
// saved), its line when the message starts "NAME:LINE:", and the message that names it.
error error_of(std::string messages, const planner_inputs_t& inputs, const pipeline_result_t& run,
               const char* final_path_name) {
  const std::vector<std::string_view> lines = message_lines(messages);
  const char* const names[] = {inputs.moves.name, inputs.velocities.name, inputs.obstacles.name,
                               inputs.swept_paths.name};
  const char* file = nullptr;
  if (!run.loaded && run.inputs_loaded < 4) file = names[run.inputs_loaded];
  if (run.searched && !run.path_saved) file = final_path_name;
  error found;
  found.message = lines.empty() ? "the run failed without a message" : std::string(lines[0]);
  if (file != nullptr) {
    found.file = file;
    if (const std::optional<std::string_view> line = line_naming(lines, file)) {
      found.message = *line;
      found.line = line_after_name(*line, file);
      if (found.line == 0) found.line = line_after_name(*line, base_name(file));
    }
  }
  found.details = std::move(messages);
  return found;
}

// The node as the result gives it.
path_node node_of(uint32_t index, const pipeline_result_t& run) {
  uint16_t v = 0, y = 0, t = 0, x = 0, c = 0;
  decode_index(index, &v, &y, &t, &x, &c);
  path_node node;
  node.x = x;
  node.y = y;
  node.t = t;
  node.velocity_class = v;
  node.copy = c;
  node.printed_x = x * PRINTED_X_PER_STEP;
  node.printed_y = y * PRINTED_Y_PER_STEP;
  node.printed_t = t * PRINTED_T_PER_STEP;
  node.speed = v < NUM_OF_V ? run.velocities[v] : 0;
  return node;
}

// What the run found, into the result.
void fill_result(const pipeline_result_t& run, result& found) {
  found = result{};
  found.path.reserve(run.path.size());
  for (const uint32_t index : run.path) found.path.push_back(node_of(index, run));
  found.goal_reached = run.goal_state_reached;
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

// Runs the pipeline with the options: its console text to the console sink (or dropped), its
// messages into memory, for the error of a failed run and then for the messages sink.
std::optional<error> run_captured(const planner_inputs_t& inputs, const options& how,
                                  bool load_only, result& found) {
  memory_stream_t dropped, messages;
  FILE* console = how.console != nullptr ? how.console : dropped.file;
  if (console == nullptr || messages.file == nullptr) {
    const std::string message = "Out of memory: the run's streams cannot be opened";
    return error{.file = {}, .line = 0, .message = message, .details = message + '\n'};
  }
  pipeline_options_t run_options;
  run_options.collision =
      how.collision == collision_mode::full ? collision_mode_t::full : collision_mode_t::probes;
  run_options.margin = how.margin;
  run_options.final_path_name = how.final_path_file.empty() ? nullptr : how.final_path_file.c_str();
  run_options.count_work = how.count_work;
  run_options.keep_tables = true;  // for the velocities of the path's nodes
  run_options.load_only = load_only;
  const pipeline_result_t run = run_pipeline(inputs, run_options, console, messages.file);
  std::string message_text = messages.text();
  if (how.messages != nullptr) {
    std::fwrite(message_text.data(), 1, message_text.size(), how.messages);
  }
  fill_result(run, found);
  if (run.exit_status == 0) return std::nullopt;
  return error_of(std::move(message_text), inputs, run, run_options.final_path_name);
}

// The pipeline's inputs over the scenario's texts.
planner_inputs_t inputs_of(const scenario& texts) {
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
  if (folder.empty()) return "./";
  return folder.back() == '/' ? folder : folder + '/';
}

}  // namespace

const char* version() noexcept {
  return STPLAN_VERSION_STRING;
}

std::optional<error> load_folder(const std::string& folder, scenario& loaded) {
  const std::string prefix = with_separator(folder);
  scenario texts;
  texts.moves_name = prefix + "moves.txt";
  texts.velocities_name = prefix + "velocities.txt";
  texts.obstacles_name = prefix + "obstacles.txt";
  texts.swept_paths_name = prefix + "collision_paths.txt";
  const std::pair<const std::string*, std::string*> files[] = {
      {&texts.moves_name, &texts.moves},
      {&texts.velocities_name, &texts.velocities},
      {&texts.obstacles_name, &texts.obstacles},
      {&texts.swept_paths_name, &texts.swept_paths}};
  for (const auto& [name, text] : files) {
    input_failure_note_t unread;
    std::optional<std::string> contents = read_input_file(name->c_str(), unread);
    if (!contents) {
      // Why, when there is more to say than that the file could not be opened.
      std::string message = "Could not open " + *name;
      if (unread.failure == input_failure_t::not_regular) {
        message = *name + ": not a regular file (" + unread.kind + ")";
      } else if (unread.failure == input_failure_t::read_error) {
        message = *name + ": cannot be read: " + std::strerror(unread.error);
      } else if (unread.failure == input_failure_t::out_of_memory) {
        message = "Out of memory: " + *name + " does not fit in memory";
      }
      return error{.file = *name, .line = 0, .message = message, .details = message + '\n'};
    }
    *text = std::move(*contents);
  }
  loaded = std::move(texts);
  return std::nullopt;
}

std::optional<error> check(const scenario& texts, FILE* console) {
  options how;
  how.console = console;
  result unused;
  return run_captured(inputs_of(texts), how, true, unused);
}

std::optional<error> plan(const scenario& texts, const options& how, result& found) {
  return run_captured(inputs_of(texts), how, false, found);
}

std::optional<error> plan_folder(const std::string& folder, const options& how, result& found) {
  const folder_inputs_t files(with_separator(folder));
  return run_captured(files.inputs, how, false, found);
}

std::optional<error> audit_path(const scenario& texts, const result& found, audit& checked) {
  return audit_path(texts, found, checked, 0);
}

std::optional<error> audit_path(const scenario& texts, const result& found, audit& checked,
                                double margin) {
  // The tables, swept point lists included, from a run that stops after its loads.
  memory_stream_t dropped, messages;
  if (dropped.file == nullptr || messages.file == nullptr) {
    const std::string message = "Out of memory: the run's streams cannot be opened";
    return error{.file = {}, .line = 0, .message = message, .details = message + '\n'};
  }
  const planner_inputs_t inputs = inputs_of(texts);
  pipeline_options_t run_options;
  run_options.load_only = true;
  run_options.keep_tables = true;
  run_options.keep_swept_points = true;
  const pipeline_result_t run = run_pipeline(inputs, run_options, dropped.file, messages.file);
  if (run.exit_status != 0) return error_of(messages.text(), inputs, run, nullptr);

  // The nodes start first, as the audit takes them.
  std::vector<path_node_t> nodes;
  for (auto node = found.path.rbegin(); node != found.path.rend(); ++node) {
    nodes.push_back({.state = {.t = node->t, .x = node->x, .y = node->y, .v = node->velocity_class},
                     .line = 0});
  }
  path_audit_t audited;
  if (!(margin >= 0)) {
    const std::string message = "The margin must be a number of cells, 0 or more";
    return error{.file = {}, .line = 0, .message = message, .details = message + '\n'};
  }
  if (!::audit_path(nodes, run.moves, run.swept, run.obstacles, audited, margin)) {
    const std::string message = "Out of memory: the audit's map cannot be allocated";
    return error{.file = {}, .line = 0, .message = message, .details = message + '\n'};
  }
  const std::vector<uint32_t> lines = obstacle_lines(texts.obstacles);
  checked = audit{};
  checked.starts_at_start = audited.starts_at_start;
  checked.colliding_steps = audited.colliding_steps;
  checked.unknown_steps = audited.unknown_steps;
  for (const step_audit_t& step : audited.steps) {
    audited_step into;
    into.is_move = step.move >= 0;
    into.swept_points = step.points;
    into.colliding_points = static_cast<uint32_t>(step.hits.size());
    if (step.obstacle >= 0 && static_cast<std::size_t>(step.obstacle) < lines.size()) {
      into.obstacle_line = lines[static_cast<std::size_t>(step.obstacle)];
    }
    checked.steps.push_back(into);
  }
  return std::nullopt;
}

void print_path(const result& found, FILE* sink) {
  for (const path_node& node : found.path) {
    // The planner prints each value as a signed 16-bit number.
    std::fprintf(sink, "Node: (x: %hd, y: %hd, t: %hd, v: %hd)\n<<\n",
                 static_cast<int16_t>(node.printed_x), static_cast<int16_t>(node.printed_y),
                 static_cast<int16_t>(node.printed_t), static_cast<int16_t>(node.speed));
  }
}

}  // namespace stplan
