// SPDX-License-Identifier: Apache-2.0
// Readers of the move, velocity and obstacle files. Each returns false after writing its
// diagnostic; nothing is read or written outside the tables it fills.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lattice/lattice_records.h"
#include "support/fault_record.h"
#include "support/input_file.h"

namespace stplan::core {

// A class holds at most this many moves less one.
inline constexpr int MOVE_TABLE_CAPACITY = 500;

// Each reader comes in two forms: one that reads the file at a path, and one that parses contents
// already in memory (no contents: the file could not be opened), naming the file in messages.
// The path forms first say why a file could not be read when there is more to say than the
// reader's "Could not open" (not a regular file, a read error); memory running out while
// reading fails the load with that message alone. The text forms note the fault that stops them
// into fault when it is given: its kind, the line where they stopped and what is wrong.

/// Reads the moves, lines t;x;y;v_i;v_f, into one table per start class v_i, in file order.
/// Every class must receive 1..499 moves and every field must fit its record.
bool loads_move(const char* name_of_file, move_tables_t& array, FILE* out = stdout,
                FILE* err = stderr);

/// loads_move over the file's contents.
bool loads_move_text(const char* name_of_file, std::optional<std::string_view> contents,
                     move_tables_t& array, FILE* out = stdout, FILE* err = stderr,
                     fault_t* fault = nullptr);

/// Reads the five class velocities (0..65535) into array[0..4].
bool loads_velocities(const char* name_of_file, uint16_t* array, FILE* out = stdout,
                      FILE* err = stderr);

/// loads_velocities over the file's contents.
bool loads_velocities_text(const char* name_of_file, std::optional<std::string_view> contents,
                           uint16_t* array, FILE* out = stdout, FILE* err = stderr,
                           fault_t* fault = nullptr);

/// Reads the obstacle header N:count and count lines x;y;t into array (3 entries an obstacle).
/// A line that does not convert writes "BUG" and leaves its missing values 0. Once reading can
/// make no more progress, the remaining obstacles (all at 0, 0, 0) each still write "BUG" but
/// are stored once, so array may hold fewer than count obstacles and paints the same discs.
bool loads_obstacles(const char* name_of_file, std::vector<int32_t>& array, FILE* out = stdout,
                     FILE* err = stderr);

/// loads_obstacles over the file's contents.
bool loads_obstacles_text(const char* name_of_file, std::optional<std::string_view> contents,
                          std::vector<int32_t>& array, FILE* out = stdout, FILE* err = stderr,
                          fault_t* fault = nullptr);

/// The contents of the regular file at path, or none when it cannot be opened, is not a regular
/// file, cannot be read or does not fit in memory; note tells which.
std::optional<std::string> read_input_file(const char* path, input_failure_note_t& note);

}  // namespace stplan::core
