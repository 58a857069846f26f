// SPDX-License-Identifier: Apache-2.0
#include "data_check.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "primitives.h"
#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

// Checks the planner's input folder and gathers what is wrong as a list of issues, each with a
// file, a line and a message. check_data_folder runs one checker for each input file on that
// file's text, and they append to one shared check_state_t, so a fault seldom hides later ones.
// The moves have to come before the swept paths, because check_moves fills the per-class tables
// against which check_swept_paths pairs its chunks. When these checks leave the list empty, the
// planner's own loading code is run over the same folder, and what it rejects or prints becomes
// issues too.
constexpr const char* kMoves = "moves.txt";
constexpr const char* kVelocities = "velocities.txt";
constexpr const char* kObstacles = "obstacles.txt";
constexpr const char* kPaths = "collision_paths.txt";

// A move record read from moves.txt, with the line on which it begins.
struct checked_move_t {
  // Holds no initial velocity class: that is the index of the table in which the record is stored,
  // which is why move_text takes v_i separately.
  space_time_connection_t move;
  uint32_t line;
};

struct check_state_t {
  const check_options_t& options;
  std::vector<check_issue_t> issues;

  void add(const char* file, uint32_t line, std::string message) {
    issues.push_back({file, line, std::move(message)});
  }
};

std::string path_in(const std::string& folder, const char* name) {
  return (std::filesystem::path(folder) / name).string();
}

// Both bounds are inclusive. The arguments are 64 bits wide so that a value can be tested before
// it is narrowed to its stored type.
bool fits(int64_t value, int64_t low, int64_t high) {
  return value >= low && value <= high;
}

std::string range_text(int64_t low, int64_t high) {
  return std::to_string(low) + ".." + std::to_string(high);
}

std::string move_text(const space_time_connection_t& m, int v_i) {
  return std::to_string(m.dt) + ";" + std::to_string(m.dx) + ";" + std::to_string(m.dy) + ";" +
         std::to_string(v_i) + ";" + std::to_string(m.v_f);
}


// The last line of a text, the one on which a fault of what the file lacks is named.
uint32_t last_line(const std::string& text) {
  // A final line break ends the last line and does not begin another: "a\nb\n" counts up to 3 and
  // gives 2, while "a\nb" gives 2 directly. An empty text gives 1.
  uint32_t lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return !text.empty() && text.back() == '\n' && lines > 1 ? lines - 1 : lines;
}

// Reads a whole regular file; false (after an issue) when it cannot be opened or read.
bool read_input(check_state_t& state, const std::string& folder, const char* name,
                std::string& text) {
  const input_failure_note_t note = read_whole_input(path_in(folder, name).c_str(), text);
  switch (note.failure) {
    case input_failure_t::none:
      return true;
    case input_failure_t::not_regular:
      state.add(name, 0, std::string("not a regular file (") + note.kind + ")");
      break;
    case input_failure_t::read_error:
      state.add(name, 0, std::string("cannot be read: ") + std::strerror(note.error));
      break;
    case input_failure_t::out_of_memory:
      // Running out of memory says nothing about the folder, so it leaves as an exception and does
      // not become an issue.
      throw std::bad_alloc();
    case input_failure_t::cannot_open:
      state.add(name, 0, "cannot be opened");
      break;
  }
  return false;
}

// moves.txt; fills the per-class tables and returns true when every record was read.
bool check_moves(check_state_t& state, const std::string& text,
                 std::array<std::vector<checked_move_t>, NUM_OF_V>& classes,
                 const space_time_node_t& start) {
  // A faulty record is reported and left out of the tables, and reading goes on. The result then
  // is false, since one missing entry would shift every later pairing of moves with swept-path
  // chunks.
  text_scanner in{text};
  bool complete = true;
  uint32_t records = 0;
  for (;;) {
    int64_t f[5] = {};
    const int converted = scan_format(in, " %hhd;%hhd;%hhd;%hhd;%hhd ", f);
    if (converted < 0) break;  // only white space was left
    if (converted != 5) {
      state.add(kMoves, in.line, "malformed move record: expected t;x;y;v_i;v_f");
      complete = false;
      skip_rest_of_line(in);
      if (at_end_of_text(in)) break;
      continue;
    }
    ++records;
    // The format's trailing space also consumes line breaks, so in.line may already be past the
    // record; item_line is where the record began.
    const uint32_t line = in.item_line;
    bool valid = true;
    static const char* const names[5] = {"t", "x", "y", "v_i", "v_f"};
    for (int i = 0; i < 5; ++i) {
      // Fields 3 and 4 are velocity classes, 0 to NUM_OF_V - 1; the first three must fit the
      // int8_t members of the move. The loop does not stop at the first bad field, so one record
      // can yield several issues.
      const bool is_class = i >= 3;
      const int64_t low = is_class ? 0 : INT8_MIN;
      const int64_t high = is_class ? NUM_OF_V - 1 : INT8_MAX;
      if (!fits(f[i], low, high)) {
        state.add(kMoves, line,
                  std::string(names[i]) + " " + std::to_string(f[i]) + " outside " +
                      range_text(low, high));
        valid = false;
      }
    }
    if (!valid) {
      complete = false;
    } else {
      // f[3] indexes the array, and the narrowing casts below lose nothing, only because the range
      // loop has passed all five fields.
      auto& table = classes[f[3]];
      const space_time_connection_t move{static_cast<int8_t>(f[0]), static_cast<int8_t>(f[1]),
                                         static_cast<int8_t>(f[2]), static_cast<int8_t>(f[4])};
      // Tested with equality before the push, so a class that is too large is reported once, at
      // the record that reaches the capacity. Were the capacity 10, the tenth move would be
      // reported and the eleventh would not. The move is stored regardless, which keeps the later
      // pairing with chunks intact.
      if (table.size() + 1 == MOVE_TABLE_CAPACITY) {
        state.add(kMoves, line,
                  "class " + std::to_string(f[3]) + " reaches " +
                      std::to_string(MOVE_TABLE_CAPACITY) + " moves; a class holds at most " +
                      std::to_string(MOVE_TABLE_CAPACITY - 1));
      }
      if (state.options.strict) {
        if (move.dt <= 0) state.add(kMoves, line, "the move does not advance time");
        for (const checked_move_t& earlier : table) {
          if (earlier.move == move) {
            state.add(kMoves, line,
                      "repeats the move of line " + std::to_string(earlier.line) +
                          "; the planner always takes the first one's swept path as the "
                          "arriving move's");
            break;
          }
        }
      }
      // Repeated moves are kept as well, because each record has a chunk of its own in
      // collision_paths.txt.
      table.push_back({move, line});
    }
    if (in.eof) break;
  }
  const uint32_t end_line = last_line(text);
  // With a malformed record already reported, saying that the file holds no move would add
  // nothing, hence the test of complete.
  if (records == 0 && complete) state.add(kMoves, end_line, "holds no move");

  for (int v = 0; v < NUM_OF_V; ++v) {
    if (complete && classes[v].empty()) {
      state.add(kMoves, end_line,
                "class " + std::to_string(v) + " has no move; every class needs 1 to " +
                    std::to_string(MOVE_TABLE_CAPACITY - 1));
    }
  }
  const space_time_connection_t arriving = start_arriving_move(start);
  bool found = false;
  for (const checked_move_t& m : classes[start.v]) found = found || m.move == arriving;
  if (!found && records > 0) {
    state.add(kMoves, 0,
              "class " + std::to_string(start.v) + " lacks the start's arriving move " +
                  move_text(arriving, start.v));
  }
  return complete;
}

void check_velocities(check_state_t& state, const std::string& text) {
  text_scanner in{text};
  bool readable = true;
  for (int v = 0; v < NUM_OF_V; ++v) {
    int64_t value = 0;
    const int converted = scan_format(in, " %hu ", &value);
    if (converted < 0) {
      state.add(kVelocities, last_line(text),
                "holds " + std::to_string(v) + " velocity values; five are needed, one a class");
      return;
    }
    if (converted != 1) {
      state.add(kVelocities, in.line,
                "velocity of class " + std::to_string(v) + " is not an unsigned number");
      // An unreadable word still uses up its class, so later values keep their numbers: in "10 x
      // 30 40 50" class 1 is reported and 30 is read for class 2.
      readable = false;
      // Go on after the unreadable word.
      while (!at_end_of_text(in) && in.text[in.pos] != ' ' && in.text[in.pos] != '\t' &&
             in.text[in.pos] != '\n' && in.text[in.pos] != '\r') {
        ++in.pos;
      }
      continue;
    }
    if (!fits(value, 0, UINT16_MAX)) {
      state.add(kVelocities, in.item_line,
                "velocity of class " + std::to_string(v) + " is " + std::to_string(value) +
                    ", outside 0..65535");
    }
  }
  // The format's trailing space has consumed any white space after the fifth value, so not being
  // at the end means that further text follows. After an unreadable word the count of values is
  // uncertain, and this check is dropped.
  if (readable && !in.eof) {
    state.add(kVelocities, in.line, "text after the fifth velocity value");
  }
}

void check_obstacles(check_state_t& state, const std::string& text) {
  for (const obstacle_issue_t& issue : check_obstacle_text(text)) {
    state.add(kObstacles, issue.line, issue.message);
  }
}

// Compares a swept path with the end of its move (strict checks).
void check_path_against_move(check_state_t& state, uint32_t line, const point_list_t& points,
                             const checked_move_t& m, int v_i) {
  const std::string which = "the swept path of move " + move_text(m.move, v_i) + " (" + kMoves +
                            ":" + std::to_string(m.line) + ")";
  // The points are a flat list of x, y, t triples in cells, while a move is given in steps, so the
  // move's ends are scaled before comparing.
  const int32_t end_t = CELLS_PER_T_STEP * m.move.dt;
  for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
    const int32_t t = points[i + 2];
    // points[i - 1] is the t of the previous triple: at i = 3 it is points[2]. Equal times are
    // allowed; only a step back is reported. The first fault ends the check, so a path that is out
    // of order gets no second issue about its end.
    if (t < 0 || t > end_t || (i >= 3 && t < points[i - 1])) {
      state.add(kPaths, line,
                which + " leaves time order at point " + std::to_string(i / 3 + 1) + " (t " +
                    std::to_string(t) + ", the move spans 0.." + std::to_string(end_t) + ")");
      return;
    }
  }
  if (points.empty()) return;
  const int32_t x = points[points.size() - 3], y = points[points.size() - 2];
  const int32_t t = points.back();
  const int32_t ex = CELLS_PER_X_STEP * m.move.dx, ey = CELLS_PER_Y_STEP * m.move.dy;
  if (x != ex || y != ey || t != end_t) {
    state.add(kPaths, line,
              which + " ends at " + std::to_string(x) + ";" + std::to_string(y) + ";" +
                  std::to_string(t) + ", not at the move's end " + std::to_string(ex) + ";" +
                  std::to_string(ey) + ";" + std::to_string(end_t));
  }
}

void check_swept_paths(check_state_t& state, const std::string& text,
                       const std::array<std::vector<checked_move_t>, NUM_OF_V>& classes,
                       bool moves_complete) {
  // Chunks follow the moves class by class, and within a class in file order, not in the plain
  // order of moves.txt. With 2 moves in class 0 and 3 in class 1, chunk 3 belongs to the first
  // move of class 1.
  std::size_t total_moves = 0;
  for (const auto& table : classes) total_moves += table.size();

  text_scanner in{text};
  std::size_t chunks = 0;
  uint32_t last_count_line = 0;
  std::size_t velocity_index = 0, loading_index = 0;  // move of the next chunk
  bool surplus_reported = false;
  while (!in.eof && !at_end_of_text(in)) {
    int64_t count = 0;
    const int converted = scan_format(in, "%i\n", &count);
    if (converted < 0) break;
    if (converted != 1) {
      state.add(kPaths, in.line, "malformed chunk: expected a point count");
      skip_rest_of_line(in);
      continue;
    }
    const uint32_t count_line = in.item_line;
    // Kept for the closing message about missing chunks, which points at the last count that was
    // read.
    last_count_line = count_line;
    if (!fits(count, 0, UINT16_MAX)) {
      // The planner stops here; the chunk is not joined to a move.
      state.add(kPaths, count_line, "point count " + std::to_string(count) + " outside 0..65535");
      continue;
    }
    point_list_t points;
    bool points_complete = true;
    for (int64_t i = 0; i < count; ++i) {
      int64_t p[3] = {};
      const int got = scan_format(in, "%i;%i;%i\n", p);
      if (got < 0) {
        state.add(kPaths, in.line,
                  "the file ends after " + std::to_string(i) + " of the " + std::to_string(count) +
                      " points of the chunk of line " + std::to_string(count_line));
        points_complete = false;
        break;
      }
      if (got != 3) {
        state.add(kPaths, in.line, "malformed point: expected x;y;t");
        points_complete = false;
        skip_rest_of_line(in);
        // A malformed point still counts as one of the chunk's points, so the loop ends where the
        // next count is expected.
        continue;
      }
      for (int f = 0; f < 3; ++f) {
        if (!fits(p[f], INT32_MIN, INT32_MAX)) {
          state.add(kPaths, in.item_line,
                    "point value " + std::to_string(p[f]) + " outside the 32-bit range");
          points_complete = false;
        }
        // An out-of-range value is narrowed here, but points_complete is false by then and the
        // strict comparison, the one reader of points, is skipped.
        points.push_back(static_cast<int32_t>(p[f]));
      }
    }
    ++chunks;

    // Without a full set of moves the pairing would name wrong moves; chunks are still read for
    // their own faults and counted.
    if (!moves_complete) continue;
    // A loop and not a single step, because several classes in a row may be empty.
    while (velocity_index < NUM_OF_V && loading_index == classes[velocity_index].size()) {
      ++velocity_index;
      loading_index = 0;
    }
    if (velocity_index == NUM_OF_V) {
      if (!surplus_reported) {
        state.add(kPaths, count_line,
                  "chunk " + std::to_string(chunks) + " has no move: " + kMoves + " holds " +
                      std::to_string(total_moves) + " moves, one chunk each");
        surplus_reported = true;
      }
      continue;
    }
    const checked_move_t& m = classes[velocity_index][loading_index];
    const auto v_i = static_cast<int>(velocity_index);
    ++loading_index;
    // Tests the declared count, not points.size(), so points already reported as malformed do not
    // cause a second issue here.
    if (count < ARRIVING_PROBE_POINTS) {
      state.add(kPaths, count_line,
                "the swept path of move " + move_text(m.move, v_i) + " (" + kMoves + ":" +
                    std::to_string(m.line) + ") has " + std::to_string(count) +
                    " points; an arriving move's list needs at least " +
                    std::to_string(ARRIVING_PROBE_POINTS));
    }
    if (state.options.strict && points_complete) {
      check_path_against_move(state, count_line, points, m, v_i);
    }
  }
  if (chunks == 0) {
    state.add(kPaths, last_line(text), "holds no chunk; every move needs one");
    return;
  }
  // Surplus chunks were reported in the loop, and an incomplete move list gives no total to
  // compare with.
  if (!moves_complete || chunks >= total_moves) return;
  // Name each class whose moves run out of chunks.
  std::size_t remaining = chunks;
  for (int v = 0; v < NUM_OF_V; ++v) {
    const std::size_t size = classes[v].size();
    // Hands the chunks out in class order. With 3 chunks for classes of 2 and 3 moves, class 0 has
    // all it needs, and class 1 is reported with 1 chunk for its 3 moves.
    const std::size_t have = remaining < size ? remaining : size;
    remaining -= have;
    if (have < size) {
      state.add(kPaths, last_count_line,
                "class " + std::to_string(v) + " has " + std::to_string(have) + " chunks for its " +
                    std::to_string(size) + " moves: the file ends with chunk " +
                    std::to_string(chunks) + " of the " + std::to_string(total_moves) +
                    " that the moves need");
    }
  }
}

// Runs the planner's pipeline up to the end of its loads, each reader writing to streams of its
// own; anything that a reader rejects or reports becomes an issue of its file, at the line where
// the reader that stopped the load stopped (the readers that read on say no line).
void cross_check_with_planner(check_state_t& state, const std::string& folder) {
  // The order must match the pipeline's loading order: the index selects both the streams given to
  // a reader and, through inputs_loaded, the file that is blamed.
  static const char* const files[4] = {kMoves, kVelocities, kObstacles, kPaths};
  // A reader may repeat a message without end: its messages are kept as the first few and a
  // count.
  memory_stream_t out[4], rest;
  message_capture_t err[4];
  pipeline_options_t options;
  options.load_only = true;
  for (std::size_t i = 0; i < 4; ++i) {
    if (out[i].file == nullptr || err[i].file == nullptr) return;
    options.input_streams[i] = {out[i].file, err[i].file};
  }
  if (rest.file == nullptr) return;
  // Joining an empty name adds the trailing separator when it is absent, so "data" becomes
  // "data/".
  const folder_inputs_t inputs((std::filesystem::path(folder) / "").string());
  const pipeline_result_t run = run_pipeline(inputs.inputs, options, rest.file, rest.file);
  // The readers in the planner's order, up to the first that failed; each that failed or wrote
  // to its error stream is reported with what it wrote (or, when that is nothing, with the
  // readers' console text so far).
  std::string console;
  // inputs_loaded is also the index of the reader that failed. If it is 2, files 0 and 1 are
  // reported only when they wrote errors, file 2 is reported at the fault's line, and file 3 is
  // not reached.
  for (std::size_t i = 0; i < 4 && i <= run.inputs_loaded; ++i) {
    console += out[i].text();
    const bool loaded = i < run.inputs_loaded;
    std::string said = err[i].text();
    if (loaded && said.empty()) continue;
    if (said.empty()) said = console;
    while (!said.empty() && said.back() == '\n') said.pop_back();
    state.add(files[i], loaded ? 0 : run.fault.line,
              "the planner's reader reports: " + (said.empty() ? "failure" : said));
    if (!loaded) return;
  }
}

}  // namespace

std::vector<check_issue_t> check_data_folder(const std::string& folder,
                                             const check_options_t& options) {
  // One text buffer serves all four reads, so each file is checked before the next is read. A file
  // that cannot be read costs only its own check, except that without moves.txt moves_complete
  // stays false and the chunks are not paired.
  check_state_t state{options, {}};
  std::array<std::vector<checked_move_t>, NUM_OF_V> classes;
  std::string text;
  bool moves_complete = false;
  // The problem first: the moves are checked for its start's arriving move.
  const std::string problem_file = path_in(folder, "problem.txt");
  problem_keys_t keys;
  const std::optional<problem_fault_t> problem_fault = read_problem_file(problem_file, keys);
  // The keys of a faulty problem.txt are dropped as a whole; the start then comes from the
  // defaults and the requested keys alone.
  const problem_t problem = with_keys(
      DEFAULT_PROBLEM, overridden(problem_fault ? problem_keys_t{} : keys, options.requested));
  if (read_input(state, folder, kMoves, text)) {
    moves_complete = check_moves(state, text, classes, problem.start);
  }
  if (read_input(state, folder, kVelocities, text)) check_velocities(state, text);
  if (read_input(state, folder, kObstacles, text)) check_obstacles(state, text);
  if (read_input(state, folder, kPaths, text)) {
    check_swept_paths(state, text, classes, moves_complete);
  }
  // Added after the other files' issues but before the test for an empty list, so a faulty
  // problem.txt also prevents the planner run.
  if (problem_fault) state.add("problem.txt", problem_fault->line, problem_fault->message);
  if (state.issues.empty()) cross_check_with_planner(state, folder);
  return state.issues;
}

std::string format_issue(const std::string& folder, const check_issue_t& issue) {
  std::string text = path_in(folder, issue.file.c_str());
  if (issue.line != 0) {
    text += ':';
    text += std::to_string(issue.line);
  }
  text += ": ";
  text += issue.message;
  return text;
}
