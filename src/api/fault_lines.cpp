// SPDX-License-Identifier: Apache-2.0
#include "api/fault_lines.h"

#include "input/load_scripts.h"
#include "input/text_scanner.h"
#include "lattice/lattice_dimensions.h"

namespace stplan::core {

namespace {

// The last line of a text, the one on which a fault of what the file lacks is named.
uint32_t last_line(std::string_view text) {
  uint32_t lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  // A closing newline ends the last line and opens no further one: "a\nb\n" counts to 3 and gives
  // 2, while "a\nb" counts to 2 and gives 2.
  return !text.empty() && text.back() == '\n' && lines > 1 ? lines - 1 : lines;
}

std::string class_text(int64_t v) {
  return "class " + std::to_string(v);
}

// As the move reader reads: records until one does not read, a class reaches its capacity, or
// the text ends; then a class without moves.
std::optional<fault_line_t> moves_fault(std::string_view text) {
  text_scanner in{text};
  uint32_t counts[NUM_OF_V] = {};
  uint32_t records = 0;
  for (;;) {
    int64_t fields[5] = {};
    // The blank that closes the format eats the whitespace after a record, so the end of the text
    // shows in in.eof right after the last record and not as a failed further one.
    const int converted = scan_format(in, " %hhd;%hhd;%hhd;%hhd;%hhd ", fields);
    if (converted != 5) {
      if (converted < 0 && records == 0) return fault_line_t{last_line(text), "holds no move"};
      return fault_line_t{in.line, "malformed move record: expected t;x;y;v_i;v_f"};
    }
    ++records;
    // Has to stand before the count below, which uses the class as an index into counts.
    if (fields[3] < 0 || fields[3] >= NUM_OF_V) return std::nullopt;  // the reader names it
    // Reaching the capacity is already the fault, as a class may hold one move less. The test for
    // equality stops at the first record too many; item_line is used because in.line may have
    // moved on over the whitespace behind it.
    if (++counts[fields[3]] == MOVE_TABLE_CAPACITY) {
      return fault_line_t{in.item_line, class_text(fields[3]) + " reaches " +
                                            std::to_string(MOVE_TABLE_CAPACITY) +
                                            " moves; a class holds at most " +
                                            std::to_string(MOVE_TABLE_CAPACITY - 1)};
    }
    if (in.eof) break;
  }
  // Reached only when every record read cleanly. The lowest class without a move is the one named.
  for (int v = 0; v < NUM_OF_V; ++v) {
    if (counts[v] == 0) {
      return fault_line_t{last_line(text), class_text(v) + " has no move; every class needs 1 to " +
                                               std::to_string(MOVE_TABLE_CAPACITY - 1)};
    }
  }
  return std::nullopt;
}

std::optional<fault_line_t> velocities_fault(std::string_view text) {
  text_scanner in{text};
  for (int v = 0; v < NUM_OF_V; ++v) {
    int64_t value = 0;
    const int converted = scan_format(in, " %hu ", &value);
    if (converted < 0) {
      return fault_line_t{last_line(text), "holds " + std::to_string(v) +
                                               " velocity values; five are needed, one a class"};
    }
    if (converted != 1) {
      return fault_line_t{in.line,
                          "velocity of class " + std::to_string(v) + " is not an unsigned number"};
    }
    // The value is kept in 64 bits, so a number too large for the format's 16 is seen here and not
    // wrapped: 70000 is reported as 70000.
    if (value < 0 || value > UINT16_MAX) {
      return fault_line_t{in.item_line, "velocity of class " + std::to_string(v) + " is " +
                                            std::to_string(value) + ", outside 0..65535"};
    }
  }
  // The fifth scan has skipped the whitespace behind its value, so anything short of the end is
  // real text, and in.line is where it stands.
  if (!in.eof) return fault_line_t{in.line, "text after the fifth velocity value"};
  return std::nullopt;
}

std::optional<fault_line_t> obstacles_fault(std::string_view text) {
  text_scanner in{text};
  int64_t count = 0;
  // No blank leads the format, so even a space before the N fails. A text that ends before the
  // header gives a negative result and passes both tests below without a fault.
  const int header = scan_format(in, "N:%d", &count);
  if (header == 0) {
    return fault_line_t{in.line, "the header must be N:count at the very start of the file"};
  }
  if (header == 1 && count < 0) {
    return fault_line_t{in.item_line, "obstacle count " + std::to_string(count) + " is negative"};
  }
  return std::nullopt;
}

// Counts the chunks of a swept-path text as their reader does: a point count, then that many
// point records.
std::optional<fault_line_t> swept_paths_fault(std::string_view text, uint32_t moves_count) {
  text_scanner in{text};
  uint32_t chunks = 0;
  for (;;) {
    int64_t points = 0;
    // Ends the loop alike at the end of the text, at something that is no number and at a negative
    // count; the test after the loop tells them apart.
    if (scan_format(in, " %d ", &points) != 1 || points < 0) break;
    ++chunks;
    // Taken before the points are read, since each scan moves item_line on.
    const uint32_t chunk_line = in.item_line;
    for (int64_t i = 0; i < points; ++i) {
      int64_t values[3] = {};
      const int converted = scan_format(in, "%i;%i;%i\n", values);
      if (converted < 0) {
        return fault_line_t{last_line(text), "the file ends after " + std::to_string(i) + " of the " +
                                                 std::to_string(points) +
                                                 " points of the chunk of line " +
                                                 std::to_string(chunk_line)};
      }
      if (converted != 3) return std::nullopt;  // the reader names it
    }
  }
  // Stopped at text that is no valid count. Leaving here keeps that from being told as too few
  // chunks.
  if (!in.eof && in.pos < in.text.size()) return std::nullopt;
  if (chunks == 0) return fault_line_t{last_line(text), "holds no chunk; every move needs one"};
  // Chunks beyond the moves' count are no fault here.
  if (chunks < moves_count) {
    return fault_line_t{last_line(text), "the file ends with chunk " + std::to_string(chunks) +
                                             " of the " + std::to_string(moves_count) +
                                             " that the moves need"};
  }
  return std::nullopt;
}

}  // namespace

std::optional<fault_line_t> first_fault_line(input_kind_t kind, std::string_view text,
                                             uint32_t moves_count) {
  switch (kind) {
    case input_kind_t::moves:
      return moves_fault(text);
    case input_kind_t::velocities:
      return velocities_fault(text);
    case input_kind_t::obstacles:
      return obstacles_fault(text);
    case input_kind_t::swept_paths:
      return swept_paths_fault(text, moves_count);
  }
  return std::nullopt;
}

}  // namespace stplan::core
