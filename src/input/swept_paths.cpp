// SPDX-License-Identifier: Apache-2.0
#include "input/swept_paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "input/chunk_order.h"
#include "input/text_scanner.h"
#include "support/input_file.h"

namespace stplan::core {

namespace {

// Writes a message of the swept-path stage, first ending a pending "BUG" so it stands alone.
template <typename... Args>
void report_stage_error(FILE* err, bool& bug_pending, const char* format, Args... args) {
  if (bug_pending) {
    std::fputs("\n", err);
    bug_pending = false;
  }
  std::fprintf(err, format, args...);
}

// Joins the chunks to the moves by position: the moves of a class in table order, then those of
// the next class. Each chunk goes into the point lists, or only its summary into the summaries,
// or only its positions into the positions.
class chunk_placement {
 public:
  chunk_placement(const move_tables_t& moves, swept_path_tables_t& paths)
      : moves_(moves), paths_(&paths) {}
  chunk_placement(const move_tables_t& moves, swept_summary_tables_t& summaries)
      : moves_(moves), summaries_(&summaries) {}
  chunk_placement(const move_tables_t& moves, swept_positions_tables_t& positions)
      : moves_(moves), positions_(&positions) {}

  // Gives one_path to the next move (leaving it empty, or as it was when only its summary is
  // kept); false when the chunk has no move left.
  bool place(point_list_t& one_path) {
    int v = 0;
    std::size_t i = 0;
    if (!order_.next(moves_, v, i)) return false;
    const auto count = static_cast<int32_t>(one_path.size() / 3);
    if (paths_ != nullptr) {
      (*paths_)[v][i] = std::move(one_path);
    } else if (summaries_ != nullptr) {
      (*summaries_)[v][i] = summarize_swept_path(one_path.data(), count);
    } else {
      (*positions_)[v][i] = swept_positions_of(one_path.data(), count, scratch_);
    }
    return true;
  }

  const move_tables_t& moves() const { return moves_; }

  // True when the chunks placed number exactly the moves.
  bool complete() const { return order_.complete(moves_); }

 private:
  const move_tables_t& moves_;
  swept_path_tables_t* paths_ = nullptr;
  swept_summary_tables_t* summaries_ = nullptr;
  swept_positions_tables_t* positions_ = nullptr;
  swept_positions_scratch_t scratch_;
  chunk_order_t order_;
};

// The first read of the stage that failed: where it stopped and what it read.
struct first_failure_t {
  uint32_t line = 0;  // 0: no read has failed
  uint32_t chunk = 0;
  int64_t point = 0;         // 1-based; 0: the chunk's count
  bool at_end = false;       // the text ended before the read converted anything
  int64_t chunk_points = 0;  // the count of the chunk, and the line of that count
  uint32_t chunk_line = 0;
};

// The reading of the swept-path stage over in, once the file is open and its console lines are
// written: where it stands, and the first read that failed.
struct chunk_reader_t {
  chunk_reader_t(const char* name, text_scanner& scanner, FILE* out_stream, FILE* err_stream,
                 fault_t* fault_sink)
      : name_of_file(name), in(scanner), out(out_stream), err(err_stream), fault(fault_sink) {}

  const char* name_of_file;
  text_scanner& in;
  FILE* out;
  FILE* err;
  fault_t* fault;  // the fault that stops the read
  bool bug_pending = false;
  first_failure_t first;
  uint32_t chunk = 0;
  uint32_t counted = 0;  // chunks whose count read, and the line of the last such count
  uint32_t counted_line = 0;
  int64_t chunk_points = 0;  // the current chunk's count, and the line of that count
  uint32_t chunk_line = 0;
  int64_t point = 0;  // the point being read, 1-based; 0 while reading a count

  // Stops the read with the message "NAME:LINE: what", noting the fault at that line.
  template <typename... Args>
  void stop(fault_kind_t kind, uint32_t line, const char* format, Args... args) {
    char what[512];
    std::snprintf(what, sizeof what, format, args...);
    report_stage_error(err, bug_pending, "%s:%u: %s\n", name_of_file, line, what);
    note_fault(fault, kind, fault_file_t::swept_paths, line, "%s", what);
  }
};

// A read that failed: "BUG", and true after a message when the scanner is stuck on text no read
// accepts (it would fail forever); the message names the first read that failed, where the fault
// most likely is.
bool failed_read(chunk_reader_t& r, int converted) {
  std::fputs("BUG", r.err);
  r.bug_pending = true;
  if (r.first.line == 0) {
    r.first = {r.in.line, r.chunk, r.point, converted < 0, r.chunk_points, r.chunk_line};
  }
  if (!scan_is_stuck(r.in)) return false;
  const std::string byte = describe_byte(r.in.text[r.in.pos]);
  constexpr fault_kind_t kind = fault_kind_t::malformed_line;
  if (r.first.line == r.in.line) {
    r.stop(kind, r.in.line, "unreadable text %s; reading stops here", byte.c_str());
  } else if (r.first.point == 0) {
    r.stop(kind, r.first.line,
           "chunk %u: the point count does not read; reading goes on astray and stops at "
           "line %u: unreadable text %s",
           r.first.chunk, r.in.line, byte.c_str());
  } else {
    r.stop(kind, r.first.line,
           "chunk %u: point %lld does not read; reading goes on astray and stops at line "
           "%u: unreadable text %s",
           r.first.chunk, static_cast<long long>(r.first.point), r.in.line, byte.c_str());
  }
  return true;
}

// Reads the next chunk's count into size_of_chunk (a count that does not read keeps the last
// one) and sizes one_path for it; false after a message.
bool read_count(chunk_reader_t& r, int64_t& size_of_chunk, point_list_t& one_path) {
  int64_t count = 0;
  const int counted = scan_format(r.in, "%i\n", &count);
  if (counted != 1) {
    if (failed_read(r, counted)) return false;
  } else if (count < 0 || count > UINT16_MAX) {
    r.stop(fault_kind_t::value_out_of_range, r.in.item_line,
           "chunk %u: point count %s outside 0..65535", r.chunk, describe_number(count).c_str());
    return false;
  } else {
    size_of_chunk = count;
    ++r.counted;
    r.counted_line = r.in.item_line;
  }
  try {
    one_path.resize(3 * static_cast<std::size_t>(size_of_chunk));
  } catch (const std::bad_alloc&) {
    std::fputs("Alocation memory failure", r.out);
    note_fault(r.fault, fault_kind_t::out_of_memory, fault_file_t::swept_paths, r.in.line,
               "out of memory");
    note_console_words(r.fault, "Alocation memory failure");
    return false;
  }
  return true;
}

// Reads the chunk's points into one_path, every entry written (a point that does not read keeps
// 0 where it did not convert); false after a message.
bool read_points(chunk_reader_t& r, int64_t size_of_chunk, point_list_t& one_path) {
  for (int64_t i = 0; i < size_of_chunk; ++i) {
    // Plain records in one go; any other through the general reader.
    i += static_cast<int64_t>(scan_plain_points(r.in, one_path.data() + 3 * i,
                                                static_cast<std::size_t>(size_of_chunk - i)));
    if (i == size_of_chunk) break;
    r.point = i + 1;
    int64_t values[3] = {};
    const int converted = scan_format(r.in, "%i;%i;%i\n", values);
    for (int f = 0; f < 3; ++f) {
      if (values[f] < INT32_MIN || values[f] > INT32_MAX) {
        r.stop(fault_kind_t::value_out_of_range, r.in.item_line,
               "chunk %u: point %lld: value %s outside the 32-bit range", r.chunk,
               static_cast<long long>(i + 1), describe_number(values[f]).c_str());
        return false;
      }
      one_path[3 * i + f] = static_cast<int32_t>(values[f]);
    }
    if (converted != 3 && failed_read(r, converted)) return false;
  }
  return true;
}

// The chunks that do not number the moves: the message, and the fault named as the text's end
// shows it: where the text ended inside a chunk when that was the first read to fail, else how
// many chunks there were.
void stop_short(chunk_reader_t& r, const move_tables_t& moves, std::size_t total_moves) {
  report_stage_error(r.err, r.bug_pending,
                     "%s: chunks %u, moves %zu: every move needs exactly one chunk\n",
                     r.name_of_file, r.chunk, total_moves);
  const text_scanner& in = r.in;
  const uint32_t end = last_line_at_end(in.line, in.pos > 0 ? in.text[in.pos - 1] : '\0');
  const first_failure_t& first = r.first;
  constexpr fault_kind_t kind = fault_kind_t::inconsistent_tables;
  constexpr fault_file_t file = fault_file_t::swept_paths;
  if (first.line != 0 && first.at_end && first.point > 0) {
    // Named where the reading ended, as the checker names it.
    note_fault(r.fault, kind, file, in.line,
               "the file ends after %lld of the %lld points of the chunk of line %u",
               static_cast<long long>(first.point - 1), static_cast<long long>(first.chunk_points),
               first.chunk_line);
  } else if (first.line != 0 && !first.at_end) {
    note_fault(r.fault, kind, file, end, "chunks %u, moves %zu: every move needs exactly one chunk",
               r.chunk, total_moves);
  } else if (r.counted == 0) {
    note_fault(r.fault, kind, file, end, "holds no chunk; every move needs one");
  } else if (r.counted < total_moves) {
    // The first class whose moves run out of chunks, on the line of the last count.
    std::size_t remaining = r.counted;
    int v = 0;
    while (v + 1 < NUM_OF_V && remaining >= moves[v].size()) remaining -= moves[v++].size();
    note_fault(r.fault, kind, file, r.counted_line,
               "class %d has %zu chunks for its %zu moves: the file ends with chunk %u of the %zu "
               "that the moves need",
               v, remaining, moves[v].size(), r.counted, total_moves);
  } else {
    note_fault(r.fault, kind, file, end, "chunks %u, moves %zu: every move needs exactly one chunk",
               r.chunk, total_moves);
  }
}

// The reading loop of the swept-path stage: each chunk's count and points, placed by position.
// False after a message.
bool read_chunks(const char* name_of_file, text_scanner& in, chunk_placement& placement,
                 std::size_t total_moves, FILE* out, FILE* err, fault_t* fault) {
  chunk_reader_t r{name_of_file, in, out, err, fault};
  // One list, reused when only its summary is kept.
  point_list_t one_path;
  int64_t size_of_chunk = 0;
  while (!in.eof) {
    ++r.chunk;
    r.point = 0;
    if (!read_count(r, size_of_chunk, one_path)) return false;
    const uint32_t count_line = in.item_line;
    r.chunk_points = size_of_chunk;
    r.chunk_line = count_line;
    if (!read_points(r, size_of_chunk, one_path)) return false;
    if (!placement.place(one_path)) {
      r.stop(fault_kind_t::inconsistent_tables, count_line,
             "chunk %u has no move: the file holds more chunks than the %zu moves", r.chunk,
             total_moves);
      return false;
    }
  }
  if (!placement.complete()) {
    stop_short(r, placement.moves(), total_moves);
    return false;
  }
  return true;
}

// Class v of the tables, one entry per move (throws when memory runs out).
template <typename Tables>
void resize_class(const move_tables_t& moves, int v, Tables& tables) {
  tables[v].clear();
  tables[v].resize(moves[v].size());
}

// The console line of class v.
void write_class_line(FILE* out, const move_tables_t& moves, int v) {
  std::fprintf(out, "Number of paths in %d velocity: %d\n", v, static_cast<int>(moves[v].size()));
}

// The per-class tables, one entry per move, and the stage's console lines; false after
// "Alocation memory failure".
template <typename Tables>
bool allocate_class_tables(const move_tables_t& moves, Tables& tables, std::size_t& total_moves,
                           FILE* out, fault_t* fault) {
  total_moves = 0;
  for (int v = 0; v < NUM_OF_V; ++v) {
    try {
      resize_class(moves, v, tables);
    } catch (const std::bad_alloc&) {
      std::fputs("Alocation memory failure", out);
      note_fault(fault, fault_kind_t::out_of_memory, fault_file_t::swept_paths, 0, "out of memory");
      note_console_words(fault, "Alocation memory failure");
      return false;
    }
    total_moves += moves[v].size();
    write_class_line(out, moves, v);
  }
  return true;
}

// The stage's console lines of a file read in parts, which are those of the stage.
void write_stage_lines(const move_tables_t& moves, FILE* out) {
  for (int v = 0; v < NUM_OF_V; ++v) write_class_line(out, moves, v);
  std::fputs("Successful load of collision paths!\n", out);
}

// The file read in parts where that pays (never into point lists); false: read it in one.
template <typename Tables>
bool read_in_parts(const input_file_t& file, const move_tables_t& moves, Tables& tables,
                   const swept_parts_limits_t& limits) {
  if constexpr (std::is_same_v<Tables, swept_path_tables_t>) {
    return false;
  } else {
    const std::size_t bytes = reported_input_size(file);
    const swept_parts_plan_t plan = plan_swept_parts(bytes, limits);
    if (plan.threads < 2) return false;
    if constexpr (std::is_same_v<Tables, swept_summary_tables_t>) {
      return read_swept_summaries_in_parts(file, bytes, moves, tables, plan);
    } else {
      return read_swept_positions_in_parts(file, bytes, moves, tables, plan);
    }
  }
}

// The swept-path stage over a text: the whole file, or the first block of a file read in
// blocks (in's source brings the rest). No text: the file could not be opened.
template <typename Tables>
bool run_swept_stage(const char* name_of_file, text_scanner* in, const move_tables_t& moves,
                     Tables& tables, FILE* out, FILE* err, fault_t* fault = nullptr) {
  std::size_t total_moves = 0;
  if (!allocate_class_tables(moves, tables, total_moves, out, fault)) return false;
  if (in == nullptr) {
    std::fputs("Could not open collision_paths.txt!\n", err);
    note_fault(fault, fault_kind_t::unreadable_file, fault_file_t::swept_paths, 0,
               "cannot be opened");
    return false;
  }
  std::fputs("Successful load of collision paths!\n", out);
  chunk_placement placement(moves, tables);
  return read_chunks(name_of_file, *in, placement, total_moves, out, err, fault);
}

// Blocks keep room for the unread part of a record (the readers keep at most 64 bytes).
std::size_t clamp_block_size(std::size_t block_size) {
  return block_size < MIN_SWEPT_PATH_BLOCK ? MIN_SWEPT_PATH_BLOCK : block_size;
}

// A file read in blocks of a fixed size: the text of the scanner is the block's unread part.
struct block_source_t {
  text_source_t source;
  const input_file_t* file = nullptr;
  std::unique_ptr<char[]> block;
  std::size_t block_size = 0;
  int read_error = 0;  // errno of a read that failed
};

bool refill_block(text_scanner& in, text_source_t& source) {
  auto& blocks = *static_cast<block_source_t*>(source.context);
  char* const block = blocks.block.get();
  // The unread part moves to the block's start (the readers keep at most a record's bytes).
  const std::size_t kept = in.text.size() - in.pos;
  if (kept != 0 && in.pos != 0) std::memmove(block, in.text.data() + in.pos, kept);
  const long long got = read_input_bytes(*blocks.file, block + kept, blocks.block_size - kept);
  if (got < 0) blocks.read_error = errno;
  if (got < static_cast<long long>(blocks.block_size - kept)) source.ended = true;
  // Nothing left and nothing read: the scanner keeps its text, whose last byte is the file's.
  if (kept == 0 && got <= 0) return false;
  in.text = std::string_view(block, kept + static_cast<std::size_t>(got < 0 ? 0 : got));
  in.pos = 0;
  return got > 0;
}

// The swept-path stage on the file name_of_file, read in blocks, into point lists or summaries.
template <typename Tables>
bool load_swept_file(const char* name_of_file, const move_tables_t& moves, Tables& tables,
                     FILE* out, FILE* err, std::size_t block_size, fault_t* fault = nullptr,
                     const swept_parts_limits_t& parts = {}) {
  input_failure_note_t note;
  const input_file_t file = open_input_file(name_of_file, note);
  if (note.failure == input_failure_t::out_of_memory) {
    write_input_failure(err, name_of_file, note);
    note_unread_input(fault, fault_file_t::swept_paths, note);
    return false;
  }
  block_source_t blocks;
  text_scanner in;
  if (file.is_open() && read_in_parts(file, moves, tables, parts)) {
    write_stage_lines(moves, out);
    return true;
  }
  if (file.is_open()) {
    // A file smaller than a block takes a block of its size (and a byte more, to see its end).
    const std::size_t reported = reported_input_size(file);
    if (reported > 0 && reported < block_size) block_size = clamp_block_size(reported + 1);
    blocks.block.reset(new (std::nothrow) char[block_size]);
    if (!blocks.block) {
      std::fputs("Alocation memory failure", out);
      note_fault(fault, fault_kind_t::out_of_memory, fault_file_t::swept_paths, 0, "out of memory");
      note_console_words(fault, "Alocation memory failure");
      return false;
    }
    blocks.source.refill = &refill_block;
    blocks.source.context = &blocks;
    blocks.file = &file;
    blocks.block_size = block_size;
    in.text = std::string_view(blocks.block.get(), 0);
    in.source = &blocks.source;
  } else {
    // The stage's own lines come first, then why, then that the file could not be opened.
    std::size_t total_moves = 0;
    if (!allocate_class_tables(moves, tables, total_moves, out, fault)) return false;
    write_input_failure(err, name_of_file, note);
    std::fputs("Could not open collision_paths.txt!\n", err);
    note_unread_input(fault, fault_file_t::swept_paths, note);
    return false;
  }
  const bool loaded = run_swept_stage(name_of_file, &in, moves, tables, out, err, fault);
  if (blocks.read_error != 0) {
    std::fprintf(err, "%s: cannot be read: %s\n", name_of_file, std::strerror(blocks.read_error));
    // The read that failed is why, whatever the records that were read made of it.
    if (fault != nullptr) *fault = fault_t{};
    note_unread_input(fault, fault_file_t::swept_paths,
                      {input_failure_t::read_error, nullptr, blocks.read_error});
    return false;
  }
  return loaded;
}

}  // namespace

bool load_swept_paths(const char* name_of_file, const move_tables_t& moves,
                      swept_path_tables_t& paths, FILE* out, FILE* err, std::size_t block_size,
                      fault_t* fault) {
  return load_swept_file(name_of_file, moves, paths, out, err, clamp_block_size(block_size), fault);
}

bool load_swept_summaries(const char* name_of_file, const move_tables_t& moves,
                          swept_summary_tables_t& summaries, FILE* out, FILE* err,
                          std::size_t block_size, fault_t* fault,
                          const swept_parts_limits_t& parts) {
  return load_swept_file(name_of_file, moves, summaries, out, err, clamp_block_size(block_size),
                         fault, parts);
}

bool load_swept_summaries_text(const char* name_of_file, std::optional<std::string_view> contents,
                               const move_tables_t& moves, swept_summary_tables_t& summaries,
                               FILE* out, FILE* err, fault_t* fault) {
  text_scanner in{contents.value_or(std::string_view())};
  return run_swept_stage(name_of_file, contents ? &in : nullptr, moves, summaries, out, err, fault);
}

bool load_swept_paths_text(const char* name_of_file, std::optional<std::string_view> contents,
                           const move_tables_t& moves, swept_path_tables_t& paths, FILE* out,
                           FILE* err, fault_t* fault) {
  text_scanner in{contents.value_or(std::string_view())};
  return run_swept_stage(name_of_file, contents ? &in : nullptr, moves, paths, out, err, fault);
}

bool load_swept_positions(const char* name_of_file, const move_tables_t& moves,
                          swept_positions_tables_t& positions, FILE* out, FILE* err,
                          std::size_t block_size, fault_t* fault,
                          const swept_parts_limits_t& parts) {
  return load_swept_file(name_of_file, moves, positions, out, err, clamp_block_size(block_size),
                         fault, parts);
}

bool load_swept_positions_text(const char* name_of_file, std::optional<std::string_view> contents,
                               const move_tables_t& moves, swept_positions_tables_t& positions,
                               FILE* out, FILE* err, fault_t* fault) {
  text_scanner in{contents.value_or(std::string_view())};
  return run_swept_stage(name_of_file, contents ? &in : nullptr, moves, positions, out, err, fault);
}

bool summarize_swept_paths(const swept_path_tables_t& paths, swept_summary_tables_t& summaries) {
  try {
    for (int v = 0; v < NUM_OF_V; ++v) {
      summaries[v].clear();
      summaries[v].reserve(paths[v].size());
      for (const point_list_t& path : paths[v]) {
        summaries[v].push_back(
            summarize_swept_path(path.data(), static_cast<int32_t>(path.size() / 3)));
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace stplan::core
