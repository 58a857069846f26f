// SPDX-License-Identifier: Apache-2.0
#include "input/load_scripts.h"

#include <algorithm>
#include <new>
#include <string>

#include "input/text_scanner.h"

namespace stplan::core {

namespace {

bool fits(int64_t value, int64_t low, int64_t high) {
  return value >= low && value <= high;
}

// The common message for an input that could not be opened; false when it has no contents.
bool is_open(const char* name_of_file, const std::optional<std::string_view>& contents, FILE* err,
             fault_t* fault, fault_file_t file) {
  if (!contents) {
    std::fprintf(err, "Could not open %s !\n", name_of_file);
    note_fault(fault, fault_kind_t::unreadable_file, file, 0, "cannot be opened");
  }
  return contents.has_value();
}

// The last line of a text, the one on which a fault of what the file lacks is named.
uint32_t last_line(std::string_view text) {
  uint32_t lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return last_line_at_end(lines, text.empty() ? '\0' : text.back());
}

// Writes the words a reader prints on its output stream when it stops, and keeps them beside
// its fault.
void say_on_console(FILE* out, fault_t* fault, const char* words) {
  std::fputs(words, out);
  note_console_words(fault, words);
}

// The first field of a move record outside its range, or -1 when all fit.
int bad_move_field(const int64_t* fields) {
  for (int f = 0; f < 5; ++f) {
    if (!fits(fields[f], INT8_MIN, INT8_MAX)) return f;
  }
  if (!fits(fields[3], 0, NUM_OF_V - 1)) return 3;
  if (!fits(fields[4], 0, NUM_OF_V - 1)) return 4;
  return -1;
}

// Writes "BUG" count times, in blocks.
void write_repeated_bug(FILE* err, int64_t count) {
  constexpr int64_t kPerBlock = 4096;
  char block[3 * kPerBlock];
  for (int64_t i = 0; i < kPerBlock; ++i) {
    block[3 * i] = 'B';
    block[3 * i + 1] = 'U';
    block[3 * i + 2] = 'G';
  }
  for (int64_t left = count; left > 0; left -= kPerBlock) {
    const int64_t now = std::min(left, kPerBlock);
    if (std::fwrite(block, 3, static_cast<std::size_t>(now), err) !=
        static_cast<std::size_t>(now)) {
      return;
    }
  }
}

}  // namespace

std::optional<std::string> read_input_file(const char* path, input_failure_note_t& note) {
  try {
    std::string contents;
    note = read_whole_input(path, contents);
    if (note.failure == input_failure_t::none) return contents;
  } catch (const std::bad_alloc&) {
    note = {input_failure_t::out_of_memory, nullptr, 0};
  }
  return std::nullopt;
}

namespace {

// Reads the file at path for a reader: its contents, or none after the line that says why;
// false when memory ran out (the load then fails with that message alone).
bool read_for_reader(const char* path, std::optional<std::string>& contents, FILE* err) {
  input_failure_note_t note;
  contents = read_input_file(path, note);
  write_input_failure(err, path, note);
  return note.failure != input_failure_t::out_of_memory;
}

}  // namespace

bool loads_move(const char* name_of_file, move_tables_t& array, FILE* out, FILE* err) {
  std::optional<std::string> contents;
  return read_for_reader(name_of_file, contents, err) &&
         loads_move_text(name_of_file, contents, array, out, err);
}

bool loads_move_text(const char* name_of_file, std::optional<std::string_view> contents,
                     move_tables_t& array, FILE* out, FILE* err, fault_t* fault) {
  constexpr fault_file_t kFile = fault_file_t::moves;
  if (!is_open(name_of_file, contents, err, fault, kFile)) return false;
  try {
    for (auto& table : array) {
      table.clear();
      table.reserve(MOVE_TABLE_CAPACITY);
    }
  } catch (const std::bad_alloc&) {
    std::fputs("Allocation failure!", err);
    note_fault(fault, fault_kind_t::out_of_memory, kFile, 0, "out of memory");
    return false;
  }

  text_scanner in{*contents};
  uint32_t record = 0;
  for (;;) {
    int64_t fields[5] = {};
    if (const int converted = scan_format(in, " %hhd;%hhd;%hhd;%hhd;%hhd ", fields);
        converted != 5) {
      if (converted < 0 && record == 0) {
        note_fault(fault, fault_kind_t::malformed_line, kFile, last_line(*contents),
                   "holds no move");
      } else {
        note_fault(fault, fault_kind_t::malformed_line, kFile, in.line,
                   "malformed move record: expected t;x;y;v_i;v_f");
      }
      say_on_console(out, fault, "BUG!");
      return false;
    }
    ++record;
    if (const int f = bad_move_field(fields); f >= 0) {
      static const char* const names[5] = {"t", "x", "y", "v_i", "v_f"};
      const bool is_class = f >= 3;
      const std::string value = describe_number(fields[f]);
      const int low = is_class ? 0 : INT8_MIN;
      const int high = is_class ? NUM_OF_V - 1 : INT8_MAX;
      std::fprintf(err, "%s:%u: move %u: %s %s outside %d..%d\n", name_of_file, in.item_line,
                   record, names[f], value.c_str(), low, high);
      note_fault(fault, fault_kind_t::value_out_of_range, kFile, in.item_line,
                 "move %u: %s %s outside %d..%d", record, names[f], value.c_str(), low, high);
      return false;
    }
    auto& table = array[fields[3]];
    table.push_back({static_cast<int8_t>(fields[0]), static_cast<int8_t>(fields[1]),
                     static_cast<int8_t>(fields[2]), static_cast<int8_t>(fields[4])});
    if (table.size() == MOVE_TABLE_CAPACITY) {
      note_fault(fault, fault_kind_t::value_out_of_range, kFile, in.item_line,
                 "class %lld reaches %d moves; a class holds at most %d",
                 static_cast<long long>(fields[3]), MOVE_TABLE_CAPACITY, MOVE_TABLE_CAPACITY - 1);
      say_on_console(out, fault, "SHOULD REWRITE REALOCATION!");
      return false;
    }
    if (in.eof) {
      break;
    }
  }

  for (int v = 0; v < NUM_OF_V; ++v) {
    auto& table = array[v];
    // A class without any move cannot be expanded; its table would be empty.
    if (table.empty()) {
      std::fputs("Could not allocate memory!\n", err);
      note_fault(fault, fault_kind_t::inconsistent_tables, kFile, last_line(*contents),
                 "class %d has no move; every class needs 1 to %d", v, MOVE_TABLE_CAPACITY - 1);
      return false;
    }
    table.shrink_to_fit();
  }
  return true;
}

namespace {

// The fault of the velocity of class v that did not read (converted conversions) or lies out of
// range.
void note_velocity_fault(fault_t* fault, int converted, int v, int64_t value,
                         const text_scanner& in, std::string_view text) {
  constexpr fault_file_t kFile = fault_file_t::velocities;
  if (converted < 0) {
    note_fault(fault, fault_kind_t::malformed_line, kFile, last_line(text),
               "holds %d velocity values; five are needed, one a class", v);
  } else if (converted != 1) {
    note_fault(fault, fault_kind_t::malformed_line, kFile, in.line,
               "velocity of class %d is not an unsigned number", v);
  } else {
    note_fault(fault, fault_kind_t::value_out_of_range, kFile, in.item_line,
               "velocity of class %d is %s, outside 0..65535", v, describe_number(value).c_str());
  }
}

}  // namespace

bool loads_velocities(const char* name_of_file, uint16_t* array, FILE* out, FILE* err) {
  std::optional<std::string> contents;
  return read_for_reader(name_of_file, contents, err) &&
         loads_velocities_text(name_of_file, contents, array, out, err);
}

bool loads_velocities_text(const char* name_of_file, std::optional<std::string_view> contents,
                           uint16_t* array, FILE* /*out*/, FILE* err, fault_t* fault) {
  constexpr fault_file_t kFile = fault_file_t::velocities;
  if (!is_open(name_of_file, contents, err, fault, kFile)) return false;
  text_scanner in{*contents};
  for (int i = 0; i < NUM_OF_V; ++i) {
    int64_t value = 0;
    const int converted = scan_format(in, " %hu ", &value);
    if (converted != 1 || !fits(value, 0, UINT16_MAX)) {
      std::fprintf(err, "Bad format of %s file!\n", name_of_file);
      note_velocity_fault(fault, converted, i, value, in, *contents);
      return false;
    }
    array[i] = static_cast<uint16_t>(value);
  }
  // Anything but white space after the fifth value leaves the end unreached.
  if (!in.eof) {
    note_fault(fault, fault_kind_t::malformed_line, kFile, in.line,
               "text after the fifth velocity value");
  }
  return in.eof;
}

bool loads_obstacles(const char* name_of_file, std::vector<int32_t>& array, FILE* out, FILE* err) {
  std::optional<std::string> contents;
  return read_for_reader(name_of_file, contents, err) &&
         loads_obstacles_text(name_of_file, contents, array, out, err);
}

bool loads_obstacles_text(const char* name_of_file, std::optional<std::string_view> contents,
                          std::vector<int32_t>& array, FILE* out, FILE* err, fault_t* fault) {
  constexpr fault_file_t kFile = fault_file_t::obstacles;
  if (!is_open(name_of_file, contents, err, fault, kFile)) return false;
  text_scanner in{*contents};
  int64_t count = 0;
  const int header = scan_format(in, "N:%d", &count);
  if (header == 0) {
    std::fprintf(err, "Bad format of %s file!\n", name_of_file);
    note_fault(fault, fault_kind_t::malformed_line, kFile, in.line,
               "the header must be N:count at the very start of the file");
    return false;
  }
  if (header < 0) {
    count = 0;  // the file ends before the count: no obstacles
  }
  // Compared before multiplying: converted counts reach far beyond 64 bits divided by three.
  if (!fits(count, INT32_MIN / 3, INT32_MAX / 3)) {
    const std::string value = describe_number(count);
    std::fprintf(err, "%s:%u: obstacle count %s out of range: three times it must fit 32 bits\n",
                 name_of_file, in.item_line, value.c_str());
    note_fault(fault, fault_kind_t::value_out_of_range, kFile, in.item_line,
               "obstacle count %s out of range: three times it must fit 32 bits", value.c_str());
    return false;
  }
  if (count < 0) {
    note_fault(fault, fault_kind_t::value_out_of_range, kFile, in.item_line,
               "obstacle count %lld is negative", static_cast<long long>(count));
    say_on_console(out, fault, "Alocation memory failure");
    return false;
  }
  // The table grows with the lines read, not with the count: a read that converts a value
  // consumes text, so no more than one obstacle per byte of the file (and one more) is stored.
  try {
    array.clear();
    array.reserve(3 * std::min(static_cast<std::size_t>(count), contents->size() + 1));
  } catch (const std::bad_alloc&) {
    note_fault(fault, fault_kind_t::out_of_memory, kFile, in.line, "out of memory");
    say_on_console(out, fault, "Alocation memory failure");
    return false;
  }

  for (int64_t i = 0; i < count; ++i) {
    // Optimisation: plain records in one batch, as the swept-path reader reads its points.
    // Decimal numbers without a leading 0 read the same with "%d" as with "%i", and the batch
    // takes no other; it stops before the first other record, which the general reader reads.
    if (const std::size_t room = (array.capacity() - array.size()) / 3; room > 0) {
      const std::size_t held = array.size();
      const std::size_t wanted = std::min(static_cast<std::size_t>(count - i), room);
      array.resize(held + 3 * wanted);  // within the capacity reserved
      const std::size_t read = scan_plain_points(in, array.data() + held, wanted);
      array.resize(held + 3 * read);
      i += static_cast<int64_t>(read);
      if (i == count) break;
    }
    int64_t values[3] = {};
    const std::size_t pos_before = in.pos;
    const bool eof_before = in.eof;
    const int converted = scan_format(in, "%d;%d;%d\n", values);
    for (int f = 0; f < converted; ++f) {
      if (!fits(values[f], INT32_MIN, INT32_MAX)) {
        static const char* const names[3] = {"x", "y", "t"};
        const std::string value = describe_number(values[f]);
        std::fprintf(err, "%s:%u: obstacle %lld: %s %s outside the 32-bit range\n", name_of_file,
                     in.item_line, static_cast<long long>(i + 1), names[f], value.c_str());
        note_fault(fault, fault_kind_t::value_out_of_range, kFile, in.item_line,
                   "obstacle %lld: %s %s outside the 32-bit range", static_cast<long long>(i + 1),
                   names[f], value.c_str());
        return false;
      }
    }
    try {
      // Values that did not convert stay 0.
      array.insert(array.end(), {static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]),
                                 static_cast<int32_t>(values[2])});
    } catch (const std::bad_alloc&) {
      note_fault(fault, fault_kind_t::out_of_memory, kFile, in.line, "out of memory");
      say_on_console(out, fault, "Alocation memory failure");
      return false;
    }
    if (converted == 3) {
      continue;
    }
    std::fputs("BUG", err);
    if (converted <= 0 && in.pos == pos_before && in.eof == eof_before) {
      // A read that converted nothing and consumed nothing leaves the scanner as it found it, so
      // every later read fails the same way: each remaining obstacle is one more "BUG" and one
      // more disc at (0, 0, 0), the disc just stored. Painting it again would change nothing.
      write_repeated_bug(err, count - i - 1);
      break;
    }
  }
  array.shrink_to_fit();
  return true;
}

}  // namespace stplan::core
