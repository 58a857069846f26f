#include "input/swept_paths.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "input/text_scanner.h"
#include "support/forms.h"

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

// The reference build reads the file as one text, through the general reader.
constexpr bool WHOLE_TEXT_ONLY = USE_REFERENCE_FORMS;

// Joins the chunks to the moves by position: the moves of a class in table order, then those of
// the next class. Each chunk goes into the point lists, or only its summary into the summaries.
class chunk_placement {
 public:
  chunk_placement(const move_tables_t& moves, swept_path_tables_t& paths)
      : moves_(moves), paths_(&paths) {}
  chunk_placement(const move_tables_t& moves, swept_summary_tables_t& summaries)
      : moves_(moves), summaries_(&summaries) {}

  // Gives one_path to the next move (leaving it empty, or as it was when only its summary is
  // kept); false when the chunk has no move left.
  bool place(point_list_t& one_path) {
    // The next class begins once the current one holds a chunk for each of its moves; a class
    // without moves holds none.
    while (loading_index_ == moves_[velocity_index_].size()) {
      loading_index_ = 0;
      ++velocity_index_;
      if (velocity_index_ == NUM_OF_V) return false;
    }
    if (paths_ != nullptr) {
      (*paths_)[velocity_index_][loading_index_] = std::move(one_path);
    } else {
      (*summaries_)[velocity_index_][loading_index_] =
          summarize_swept_path(one_path.data(), static_cast<int32_t>(one_path.size() / 3));
    }
    ++loading_index_;
    return true;
  }

  // True when the chunks placed number exactly the moves.
  bool complete() const {
    int v = velocity_index_;
    std::size_t placed = loading_index_;
    // Classes without moves after the last chunk hold none.
    while (placed == moves_[v].size() && v + 1 < NUM_OF_V) {
      placed = 0;
      ++v;
    }
    return v == NUM_OF_V - 1 && placed == moves_[NUM_OF_V - 1].size();
  }

 private:
  const move_tables_t& moves_;
  swept_path_tables_t* paths_ = nullptr;
  swept_summary_tables_t* summaries_ = nullptr;
  std::size_t loading_index_ = 0;
  int velocity_index_ = 0;
};

// Reads the open file from where it stands in blocks, with no copy of it in memory, when it is
// plain: every count read in one go and within 0..65535, every point record plain
// (scan_plain_points takes it), the text ending right after a whole chunk, and the chunks
// numbering exactly the moves. Then the tables are what load_swept_paths_text gives, with
// nothing written to err, and it writes the same lines to out. For any other file, or when it
// cannot be read or the tables cannot be allocated, it returns false having written nothing and
// left paths as they were.
template <typename Tables>
bool load_plain_swept_paths(FILE* file, const move_tables_t& moves, Tables& paths, FILE* out) {
  try {
    Tables tables;
    for (int v = 0; v < NUM_OF_V; ++v) tables[v].resize(moves[v].size());
    chunk_placement placement(moves, tables);

    // The block is read up to its last line break (to its end once the file has ended); the
    // rest, a record cut by the block's end, moves to the block's start before the next read.
    constexpr std::size_t BLOCK_SIZE = std::size_t{1} << 16;
    const std::unique_ptr<char[]> block(new char[BLOCK_SIZE]);
    std::size_t held = 0;
    bool file_ended = false;
    point_list_t one_path;
    std::size_t points_read = 0, points_left = 0;
    while (!file_ended) {
      const std::size_t wanted = BLOCK_SIZE - held;
      const std::size_t got = std::fread(block.get() + held, 1, wanted, file);
      held += got;
      if (got < wanted) {
        if (std::ferror(file) != 0) return false;
        file_ended = true;
      }
      std::size_t window = held;
      if (!file_ended) {
        const std::size_t last_break = std::string_view(block.get(), held).rfind('\n');
        if (last_break == std::string_view::npos) return false;
        window = last_break + 1;
      }

      text_scanner in{std::string_view(block.get(), window)};
      while (in.pos < window) {
        if (points_left == 0) {
          int64_t count = 0;
          if (scan_format(in, "%i\n", &count) != 1 || count < 0 || count > UINT16_MAX) {
            return false;
          }
          // Every value is read before the list is placed (a failed read sends the whole file
          // to the general reader), so a list kept from the last chunk needs no clearing.
          one_path.resize(3 * static_cast<std::size_t>(count));
          points_read = 0;
          points_left = static_cast<std::size_t>(count);
        } else {
          const std::size_t read =
              scan_plain_points(in, one_path.data() + 3 * points_read, points_left);
          points_read += read;
          points_left -= read;
          // Short of the block's end, the batch reader stops only at a record it leaves to the
          // general reader.
          if (points_left != 0 && !in.eof) return false;
        }
        if (points_left == 0 && !placement.place(one_path)) return false;
      }
      std::copy(block.get() + window, block.get() + held, block.get());
      held -= window;
    }
    if (points_left != 0 || !placement.complete()) return false;

    paths = std::move(tables);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int v = 0; v < NUM_OF_V; ++v) {
    std::fprintf(out, "Number of paths in %d velocity: %d\n", v, static_cast<int>(moves[v].size()));
  }
  std::fputs("Successful load of collision paths!\n", out);
  return true;
}

// The swept-path stage on the file name_of_file, into point lists or summaries.
template <typename Tables>
bool load_swept_file(const char* name_of_file, const move_tables_t& moves, Tables& paths, FILE* out,
                     FILE* err) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name_of_file, "rb"), &std::fclose);
  std::optional<std::string> contents;
  if (file) {
    // Only a file that can be read again from its start is read in blocks first, since one that
    // is refused is then read anew as one text.
    if (!WHOLE_TEXT_ONLY && std::fseek(file.get(), 0, SEEK_SET) == 0 &&
        load_plain_swept_paths(file.get(), moves, paths, out)) {
      return true;
    }
    try {
      contents.emplace();
      if (!read_text_stream(file.get(), *contents)) contents.reset();
    } catch (const std::bad_alloc&) {
      contents.reset();
    }
  }
  if constexpr (std::is_same_v<Tables, swept_path_tables_t>) {
    return load_swept_paths_text(name_of_file, contents, moves, paths, out, err);
  } else {
    return load_swept_summaries_text(name_of_file, contents, moves, paths, out, err);
  }
}

}  // namespace

bool load_swept_paths(const char* name_of_file, const move_tables_t& moves,
                      swept_path_tables_t& paths, FILE* out, FILE* err) {
  return load_swept_file(name_of_file, moves, paths, out, err);
}

bool load_swept_summaries(const char* name_of_file, const move_tables_t& moves,
                          swept_summary_tables_t& summaries, FILE* out, FILE* err) {
  return load_swept_file(name_of_file, moves, summaries, out, err);
}

bool load_swept_summaries_text(const char* name_of_file, std::optional<std::string_view> contents,
                               const move_tables_t& moves, swept_summary_tables_t& summaries,
                               FILE* out, FILE* err) {
  swept_path_tables_t paths;
  if (!load_swept_paths_text(name_of_file, contents, moves, paths, out, err)) return false;
  if (!summarize_swept_paths(paths, summaries)) {
    std::fputs("Alocation memory failure", out);
    return false;
  }
  return true;
}

bool load_swept_paths_text(const char* name_of_file, std::optional<std::string_view> contents,
                           const move_tables_t& moves, swept_path_tables_t& paths, FILE* out,
                           FILE* err) {
  std::size_t total_moves = 0;
  for (int v = 0; v < NUM_OF_V; ++v) {
    try {
      paths[v].assign(moves[v].size(), point_list_t{});
    } catch (const std::bad_alloc&) {
      std::fputs("Alocation memory failure", out);
      return false;
    }
    total_moves += moves[v].size();
    std::fprintf(out, "Number of paths in %d velocity: %d\n", v, static_cast<int>(moves[v].size()));
  }

  if (!contents) {
    std::fputs("Could not open collision_paths.txt!\n", err);
    return false;
  }
  std::fputs("Successful load of collision paths!\n", out);

  text_scanner in{*contents};
  bool bug_pending = false;
  // A failed read that leaves the scanner on text no read accepts would fail forever.
  auto failed_read = [&]() {
    std::fputs("BUG", err);
    bug_pending = true;
    if (!scan_is_stuck(in)) {
      return false;
    }
    report_stage_error(err, bug_pending, "%s:%u: unreadable text %s; reading stops here\n",
                       name_of_file, in.line, describe_byte(in.text[in.pos]).c_str());
    return true;
  };

  chunk_placement placement(moves, paths);
  int64_t size_of_chunk = 0;
  uint32_t chunk = 0;
  while (!in.eof) {
    ++chunk;
    int64_t count = 0;
    if (scan_format(in, "%i\n", &count) != 1) {
      if (failed_read()) return false;
    } else if (count < 0 || count > UINT16_MAX) {
      report_stage_error(err, bug_pending, "%s:%u: chunk %u: point count %s outside 0..65535\n",
                         name_of_file, in.item_line, chunk, describe_number(count).c_str());
      return false;
    } else {
      size_of_chunk = count;
    }

    point_list_t one_path;
    try {
      one_path.assign(3 * static_cast<std::size_t>(size_of_chunk), 0);
    } catch (const std::bad_alloc&) {
      std::fputs("Alocation memory failure", out);
      return false;
    }
    for (int64_t i = 0; i < size_of_chunk; ++i) {
      // Plain records in one go; any other through the general reader.
      i += static_cast<int64_t>(scan_plain_points(in, one_path.data() + 3 * i,
                                                  static_cast<std::size_t>(size_of_chunk - i)));
      if (i == size_of_chunk) break;
      int64_t point[3] = {};
      const int converted = scan_format(in, "%i;%i;%i\n", point);
      for (int f = 0; f < converted; ++f) {
        if (point[f] < INT32_MIN || point[f] > INT32_MAX) {
          report_stage_error(err, bug_pending,
                             "%s:%u: chunk %u: point %lld: value %s outside the 32-bit range\n",
                             name_of_file, in.item_line, chunk, static_cast<long long>(i + 1),
                             describe_number(point[f]).c_str());
          return false;
        }
        one_path[3 * i + f] = static_cast<int32_t>(point[f]);
      }
      if (converted != 3 && failed_read()) return false;
    }

    if (!placement.place(one_path)) {
      report_stage_error(err, bug_pending,
                         "%s: chunk %u has no move: the file holds more chunks than the %zu "
                         "moves\n",
                         name_of_file, chunk, total_moves);
      return false;
    }
  }

  if (!placement.complete()) {
    report_stage_error(err, bug_pending,
                       "%s: chunks %u, moves %zu: every move needs exactly one chunk\n",
                       name_of_file, chunk, total_moves);
    return false;
  }
  return true;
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
