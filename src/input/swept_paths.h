// SPDX-License-Identifier: Apache-2.0
// The swept-path stage: the collision-paths file read into one point list per move, or into
// the summaries of those lists, which is all the indexed search reads of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "input/swept_path_parts.h"
#include "lattice/lattice_records.h"
#include "occupancy/swept_positions.h"
#include "occupancy/swept_summary.h"
#include "support/fault_record.h"

namespace stplan::core {

// The file is read in blocks of this size, never as a whole: its memory is that of the tables.
inline constexpr std::size_t SWEPT_PATH_BLOCK_SIZE = std::size_t{1} << 16;
// The smallest block (a smaller one given is taken as this); tests read in small blocks so that
// every kind of record meets a block's end.
inline constexpr std::size_t MIN_SWEPT_PATH_BLOCK = 256;

/// Reads the swept-path file into one point list per move, joined to the moves by position.
/// False (after a diagnostic on err) when a table cannot be allocated, the file cannot be
/// opened or read (or is not a regular file), a count lies outside 0..65535, a value outside 32
/// bits, the stream stops at text no read accepts, or the chunks do not number exactly the
/// moves. The file is read in blocks of block_size bytes, with the result and messages of its
/// whole text. The fault that stops the read is noted into fault when it is not null: its kind,
/// the line where the read stopped and what is wrong.
bool load_swept_paths(const char* name_of_file, const move_tables_t& moves,
                      swept_path_tables_t& paths, FILE* out = stdout, FILE* err = stderr,
                      std::size_t block_size = SWEPT_PATH_BLOCK_SIZE,
                      fault_t* fault = nullptr);

/// load_swept_paths over the file's contents; no contents means the file could not be opened.
bool load_swept_paths_text(const char* name_of_file, std::optional<std::string_view> contents,
                           const move_tables_t& moves, swept_path_tables_t& paths,
                           FILE* out = stdout, FILE* err = stderr, fault_t* fault = nullptr);

// The summaries of the swept paths, by class and move index, which is all the indexed search
// reads of them.
using swept_summary_tables_t = std::array<std::vector<swept_summary_t>, NUM_OF_V>;

/// load_swept_paths keeping only the summary of each swept path (no point list is held beyond
/// its chunk); the same messages, and false in the same cases. A large file is read by several
/// threads as parts allows (swept_path_parts.h), with the same tables and text.
bool load_swept_summaries(const char* name_of_file, const move_tables_t& moves,
                          swept_summary_tables_t& summaries, FILE* out = stdout, FILE* err = stderr,
                          std::size_t block_size = SWEPT_PATH_BLOCK_SIZE,
                          fault_t* fault = nullptr, const swept_parts_limits_t& parts = {});

/// load_swept_summaries over the file's contents; no contents means the file could not be opened.
bool load_swept_summaries_text(const char* name_of_file, std::optional<std::string_view> contents,
                               const move_tables_t& moves, swept_summary_tables_t& summaries,
                               FILE* out = stdout, FILE* err = stderr,
                               fault_t* fault = nullptr);

/// load_swept_summaries keeping the positions of each swept path instead, which is all the full
/// test reads, made as each chunk is read (no point list is held beyond its chunk); the same
/// messages, and false in the same cases; read in parts as load_swept_summaries is.
bool load_swept_positions(const char* name_of_file, const move_tables_t& moves,
                          swept_positions_tables_t& positions, FILE* out = stdout,
                          FILE* err = stderr, std::size_t block_size = SWEPT_PATH_BLOCK_SIZE,
                          fault_t* fault = nullptr, const swept_parts_limits_t& parts = {});

/// load_swept_positions over the file's contents; no contents means the file could not be
/// opened.
bool load_swept_positions_text(const char* name_of_file, std::optional<std::string_view> contents,
                               const move_tables_t& moves, swept_positions_tables_t& positions,
                               FILE* out = stdout, FILE* err = stderr,
                               fault_t* fault = nullptr);

/// Summarizes every swept path; false when memory runs out.
bool summarize_swept_paths(const swept_path_tables_t& paths, swept_summary_tables_t& summaries);

}  // namespace stplan::core
