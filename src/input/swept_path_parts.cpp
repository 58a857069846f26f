// SPDX-License-Identifier: Apache-2.0
#include "input/swept_path_parts.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <utility>

#include "input/chunk_order.h"
#include "input/text_scanner.h"
#include "support/forms.h"

namespace stplan::core {

namespace {

constexpr int64_t MAX_CHUNK_POINTS = UINT16_MAX;
// Points each thread's list holds from the outset (48 KB).
constexpr std::size_t POINTS_RESERVED = 4096;
// A read block holds the unread part of a record (the readers keep at most 64 bytes).
constexpr std::size_t MIN_PART_BLOCK = 256;
// Parts a thread takes in turn, so that a slow part holds back little of the rest.
constexpr std::size_t PARTS_PER_THREAD = 16;
// Entry lists made for each thread at the outset (a part waiting for the one before it keeps
// its list meanwhile; more are made only when these are all waiting).
constexpr unsigned LISTS_PER_THREAD = 3;

bool is_digit(char c) {
  return static_cast<unsigned char>(c - '0') <= 9;
}

// A thread's window on the file: a block read with pread from a place of the file; the
// scanner's text is its unread part.
struct part_block_t {
  text_source_t source;
  const input_file_t* file = nullptr;
  char* block = nullptr;
  std::size_t block_bytes = 0;
  std::size_t base = 0;  // the file's offset of the scanner's first byte of text
  std::size_t next = 0;  // the offset of the next byte to read
  bool read_error = false;
};

bool refill_part(text_scanner& in, text_source_t& source) {
  auto& b = *static_cast<part_block_t*>(source.context);
  const std::size_t kept = in.text.size() - in.pos;
  if (kept != 0 && in.pos != 0) std::memmove(b.block, in.text.data() + in.pos, kept);
  const long long got = read_input_bytes_at(*b.file, b.block + kept, b.block_bytes - kept, b.next);
  if (got < 0) b.read_error = true;
  if (got < static_cast<long long>(b.block_bytes - kept)) source.ended = true;
  if (kept == 0 && got <= 0) return false;
  const std::size_t added = got < 0 ? 0 : static_cast<std::size_t>(got);
  b.base += in.pos;
  b.next += added;
  in.text = std::string_view(b.block, kept + added);
  in.pos = 0;
  return added > 0;
}

// The scanner reading the file from offset.
void read_from(text_scanner& in, part_block_t& b, std::size_t offset) {
  b.base = offset;
  b.next = offset;
  b.source = text_source_t{&refill_part, false, &b};
  in = text_scanner{};
  in.text = std::string_view(b.block, 0);
  in.source = &b.source;
}

enum class line_kind_t { count, other, unknown };

// Whether the n bytes at s begin a count line: 1 to 5 digits (a leading 0 only as 0 alone),
// then a line break; unknown when the bytes end first.
line_kind_t line_kind(const char* s, std::size_t n) {
  std::size_t k = 0;
  while (k < n && k < 6 && is_digit(s[k])) ++k;
  if (k == n) return line_kind_t::unknown;
  if (k == 0 || k > 5 || s[k] != '\n' || (s[0] == '0' && k > 1)) return line_kind_t::other;
  return line_kind_t::count;
}

// The offset of the first count line that begins in [from, to), from > 0, or to when none does
// (or a read fails, which read_error then says).
std::size_t first_count_line(part_block_t& b, std::size_t from, std::size_t to) {
  std::size_t at = from - 1;  // a line begins after a line break at or after at
  while (at + 1 < to) {
    const long long got = read_input_bytes_at(*b.file, b.block, b.block_bytes, at);
    if (got <= 0) {
      b.read_error = got < 0;
      return to;
    }
    const auto n = static_cast<std::size_t>(got);
    const bool final = n < b.block_bytes;
    std::size_t scanned = n;  // where the next read begins, from at
    for (std::size_t i = 0; i < n;) {
      const void* found = std::memchr(b.block + i, '\n', n - i);
      if (found == nullptr) break;
      const std::size_t line =
          static_cast<std::size_t>(static_cast<const char*>(found) - b.block) + 1;
      if (at + line >= to) return to;
      const line_kind_t kind = line_kind(b.block + line, n - line);
      if (kind == line_kind_t::count) return at + line;
      if (kind == line_kind_t::unknown && !final) {
        // The line goes on past the block (a block holds far more than a count line, so the
        // read from its line break makes progress).
        scanned = line - 1;
        break;
      }
      i = line;
    }
    if (final && scanned == n) return to;
    at += scanned;
  }
  return to;
}

// What one part read: where its first chunk begins and where the chunk after its last one
// begins (or the file ends), and an entry per chunk.
template <typename Entry>
struct part_result_t {
  bool read = false;         // the part's reading is over
  bool accepted = false;     // every chunk it met read plainly and completely
  bool has_chunks = false;   // a count line begins in its share (part 0: always)
  bool at_file_end = false;  // end is the end of the file
  std::size_t begin = 0, end = 0;
  std::vector<Entry> entries;
};

// The entries of each mode, made from a chunk's points.
struct summary_maker_t {
  using entry_t = swept_summary_t;
  swept_summary_t operator()(const int32_t* points, int32_t count) {
    return summarize_swept_path(points, count);
  }
};

struct positions_maker_t {
  using entry_t = swept_positions_t;
  swept_positions_scratch_t scratch;  // each thread's own
  swept_positions_t operator()(const int32_t* points, int32_t count) {
    return swept_positions_of(points, count, scratch);
  }
};

// Reads the chunks of part result from begin while they begin before limit (to the end of the
// file when last), each whole and plain; stops at once, not accepted, at anything else.
template <typename Maker>
void read_part_chunks(part_block_t& b, std::size_t begin, std::size_t limit, bool last,
                      const std::atomic<bool>& failed, point_list_t& points, Maker& make,
                      part_result_t<typename Maker::entry_t>& result) {
  text_scanner in;
  read_from(in, b, begin);
  for (;;) {
    skip_space(in);
    if (at_end_of_text(in)) {
      result.end = b.base + in.pos;
      result.at_file_end = true;
      result.accepted = !b.read_error;
      return;
    }
    const std::size_t at = b.base + in.pos;
    if (!last && at >= limit) {
      result.end = at;
      result.accepted = !b.read_error;
      return;
    }
    if (failed.load(std::memory_order_relaxed)) return;
    int64_t count = 0;
    if (scan_format(in, "%i\n", &count) != 1 || count < 0 || count > MAX_CHUNK_POINTS) return;
    const auto n = static_cast<std::size_t>(count);
    points.resize(3 * n);
    if (scan_plain_points(in, points.data(), n) != n || b.read_error) return;
    result.entries.push_back(make(points.data(), static_cast<int32_t>(count)));
  }
}

// The reading of one file in parts: the parts taken in turn by the threads, and joined in
// order, as they come, into the tables by position (the moves of a class in table order, then
// those of the next class).
template <typename Entry>
struct parts_run_t {
  parts_run_t(const input_file_t& f, std::size_t bytes, const move_tables_t& m,
              std::array<std::vector<Entry>, NUM_OF_V>& t, const swept_parts_plan_t& p)
      : file(f), file_bytes(bytes), moves(m), tables(t), plan(p) {}

  const input_file_t& file;
  std::size_t file_bytes;
  const move_tables_t& moves;
  std::array<std::vector<Entry>, NUM_OF_V>& tables;
  swept_parts_plan_t plan;
  std::vector<part_result_t<Entry>> parts;
  // Each thread's block and point list, and entry lists with room for a part's entries, all made
  // by the calling thread before the others start: so that a thread of the probe mode allocates
  // nothing and the C library gives it no heap of its own (some 70 KB of memory each).
  std::vector<std::unique_ptr<char[]>> blocks;
  std::vector<point_list_t> point_lists;
  std::vector<std::vector<Entry>> spare_lists;  // under mutex; joined parts give theirs back

  std::atomic<std::size_t> next_part{0};
  std::atomic<unsigned> next_thread{0};
  std::atomic<bool> failed{false};
  // Under mutex: the parts joined, where the next part's first chunk must begin, whether the
  // latest part with chunks ended at the file's end, and the next move to fill.
  std::mutex mutex;
  std::size_t joined = 0;
  std::size_t expected_begin = 0;
  bool at_file_end = false;
  chunk_order_t order;
};

// The next move's entry; false when the chunks outnumber the moves.
template <typename Entry>
bool place(parts_run_t<Entry>& run, Entry& entry) {
  int v = 0;
  std::size_t i = 0;
  if (!run.order.next(run.moves, v, i)) return false;
  run.tables[v][i] = std::move(entry);
  return true;
}

// Joins the parts read next in order (run.mutex held): each must begin where the one before
// it ended.
template <typename Entry>
void join_ready_parts(parts_run_t<Entry>& run) {
  while (!run.failed.load(std::memory_order_relaxed) && run.joined < run.parts.size() &&
         run.parts[run.joined].read) {
    part_result_t<Entry>& part = run.parts[run.joined];
    if (!part.accepted || (part.has_chunks && part.begin != run.expected_begin)) {
      run.failed = true;
      return;
    }
    if (part.has_chunks) {
      for (Entry& entry : part.entries) {
        if (!place(run, entry)) {
          run.failed = true;
          return;
        }
      }
      run.expected_begin = part.end;
      run.at_file_end = part.at_file_end;
    }
    part.entries.clear();
    run.spare_lists.push_back(std::move(part.entries));  // room for every list: never grows
    ++run.joined;
  }
}

// Part r of the file: its share's first count line, then its chunks.
template <typename Maker>
void read_part(parts_run_t<typename Maker::entry_t>& run, std::size_t r, part_block_t& b,
               point_list_t& points, Maker& make, part_result_t<typename Maker::entry_t>& result) {
  const std::size_t share = r * run.plan.part_bytes;
  const bool last = r + 1 == run.parts.size();
  const std::size_t limit = last ? run.file_bytes : share + run.plan.part_bytes;
  result.begin = r == 0 ? 0 : first_count_line(b, share, limit);
  result.has_chunks = result.begin < limit || r == 0;
  if (b.read_error) return;
  if (!result.has_chunks) {
    result.accepted = true;
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(run.mutex);
    if (!run.spare_lists.empty()) {
      result.entries = std::move(run.spare_lists.back());
      run.spare_lists.pop_back();
    }
  }
  read_part_chunks(b, result.begin, limit, last, run.failed, points, make, result);
}

// One thread's work: parts in turn until none is left or one fails. Nothing escapes it.
template <typename Maker>
void read_parts(parts_run_t<typename Maker::entry_t>& run) noexcept {
  using entry_t = typename Maker::entry_t;
  try {
    const unsigned k = run.next_thread.fetch_add(1, std::memory_order_relaxed);
    part_block_t b;
    b.file = &run.file;
    b.block = run.blocks[k].get();
    b.block_bytes = run.plan.block_bytes;
    point_list_t& points = run.point_lists[k];
    Maker make;
    for (;;) {
      const std::size_t r = run.next_part.fetch_add(1, std::memory_order_relaxed);
      if (r >= run.parts.size() || run.failed.load(std::memory_order_relaxed)) return;
      b.read_error = false;
      part_result_t<entry_t> result;
      read_part(run, r, b, points, make, result);
      result.read = true;
      const std::lock_guard<std::mutex> lock(run.mutex);
      run.parts[r] = std::move(result);
      join_ready_parts(run);
    }
  } catch (...) {
    // Memory ran out (or anything else): the one-thread stage reads the file.
    run.failed = true;
  }
}

// The tables, one entry per move; false when memory runs out.
template <typename Entry>
bool allocate_tables(const move_tables_t& moves, std::array<std::vector<Entry>, NUM_OF_V>& tables) {
  try {
    for (int v = 0; v < NUM_OF_V; ++v) {
      tables[v].clear();
      tables[v].resize(moves[v].size());
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The threads' blocks and point lists, and the entry lists (a few a thread, each with room for
// twice a part's share of the moves); throws when memory runs out.
template <typename Entry>
void prepare_buffers(parts_run_t<Entry>& run) {
  std::size_t moves = 0;
  for (const auto& class_moves : run.moves) moves += class_moves.size();
  const std::size_t room = 2 * moves * run.plan.part_bytes / run.file_bytes + 8;
  for (unsigned k = 0; k < run.plan.threads; ++k) {
    run.blocks.emplace_back(new char[run.plan.block_bytes]);
    // Room for a long chunk, below the size the C library maps on its own (freeing such a block
    // raises that size for every later allocation of the run).
    run.point_lists.emplace_back().reserve(3 * POINTS_RESERVED);
  }
  run.spare_lists.reserve(run.parts.size() + LISTS_PER_THREAD * run.plan.threads);
  for (unsigned k = 0; k < LISTS_PER_THREAD * run.plan.threads; ++k) {
    run.spare_lists.emplace_back().reserve(room);
  }
}

template <typename Maker>
bool read_in_parts(const input_file_t& file, std::size_t file_bytes, const move_tables_t& moves,
                   std::array<std::vector<typename Maker::entry_t>, NUM_OF_V>& tables,
                   const swept_parts_plan_t& plan) {
  using entry_t = typename Maker::entry_t;
  if (plan.threads < 2 || plan.part_bytes == 0 || plan.block_bytes < MIN_PART_BLOCK ||
      file_bytes == 0 || !allocate_tables(moves, tables)) {
    return false;
  }
  try {
    parts_run_t<entry_t> run(file, file_bytes, moves, tables, plan);
    run.parts.resize((file_bytes + plan.part_bytes - 1) / plan.part_bytes);
    prepare_buffers(run);
    std::vector<std::thread> helpers;
    helpers.reserve(plan.threads - 1);
    for (unsigned k = 1; k < plan.threads; ++k) {
      try {
        helpers.emplace_back([&run] { read_parts<Maker>(run); });
      } catch (const std::exception&) {
        // No thread (std::system_error) or no memory for one: the threads made so far, the
        // calling one at least, read every part.
        break;
      }
    }
    read_parts<Maker>(run);
    for (std::thread& helper : helpers) helper.join();
    return !run.failed && run.joined == run.parts.size() && run.at_file_end &&
           run.order.complete(run.moves);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

swept_parts_plan_t plan_swept_parts(std::size_t file_bytes, const swept_parts_limits_t& limits,
                                    unsigned cores) {
  // The reference reader takes no record plainly: every part would fail.
  if (USE_REFERENCE_FORMS || limits.requested == 1 || file_bytes < limits.min_file_bytes) {
    return {};
  }
  const unsigned threads = limits.requested == 0
                               ? std::min(SWEPT_PARTS_CHOSEN_THREADS, cores)
                               : std::min(limits.requested, SWEPT_PARTS_THREAD_LIMIT);
  if (threads < 2) return {};
  const std::size_t part_bytes =
      std::max<std::size_t>({1, limits.min_part_bytes, file_bytes / (PARTS_PER_THREAD * threads)});
  return {threads, part_bytes, std::max(MIN_PART_BLOCK, limits.block_bytes)};
}

swept_parts_plan_t plan_swept_parts(std::size_t file_bytes, const swept_parts_limits_t& limits) {
  // The cores are asked for (a read of the system's files) only when they could matter.
  if (limits.requested != 0 || file_bytes < limits.min_file_bytes) {
    return plan_swept_parts(file_bytes, limits, SWEPT_PARTS_THREAD_LIMIT);
  }
  return plan_swept_parts(file_bytes, limits, std::thread::hardware_concurrency());
}

bool read_swept_summaries_in_parts(const input_file_t& file, std::size_t file_bytes,
                                   const move_tables_t& moves,
                                   std::array<std::vector<swept_summary_t>, NUM_OF_V>& summaries,
                                   const swept_parts_plan_t& plan) {
  return read_in_parts<summary_maker_t>(file, file_bytes, moves, summaries, plan);
}

bool read_swept_positions_in_parts(const input_file_t& file, std::size_t file_bytes,
                                   const move_tables_t& moves, swept_positions_tables_t& positions,
                                   const swept_parts_plan_t& plan) {
  return read_in_parts<positions_maker_t>(file, file_bytes, moves, positions, plan);
}

}  // namespace stplan::core
