// Readers of the move, velocity and obstacle files. Each returns false after writing its
// diagnostic; nothing is read or written outside the tables it fills.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "time_space_lattice.h"

// A class holds at most this many moves less one.
inline constexpr int MOVE_TABLE_CAPACITY = 500;

/// Reads the moves, lines t;x;y;v_i;v_f, into one table per start class v_i, in file order.
/// Every class must receive 1..499 moves and every field must fit its record.
bool loads_move(const char* name_of_file, move_tables_t& array, FILE* out = stdout,
                FILE* err = stderr);

/// Reads the five class velocities (0..65535) into array[0..4].
bool loads_velocities(const char* name_of_file, uint16_t* array, FILE* out = stdout,
                      FILE* err = stderr);

/// Reads the obstacle header N:count and count lines x;y;t into array (3 entries an obstacle).
/// A line that does not convert writes "BUG" and leaves its missing values 0.
bool loads_obstacles(const char* name_of_file, std::vector<int32_t>& array, FILE* out = stdout,
                     FILE* err = stderr);
