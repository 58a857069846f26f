// SPDX-License-Identifier: Apache-2.0
// The swept-path file read in parts by several threads: the chunks are self-delimiting (a
// count line has no ';', a point line has two), so a part begins at the first count line at or
// after its share of the file. Only a file read plainly and completely is taken from the parts;
// anything else is left to the one-thread stage, which then reads the file as ever, messages
// and faults included.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "lattice/lattice_records.h"
#include "occupancy/swept_positions.h"
#include "occupancy/swept_summary.h"
#include "support/input_file.h"

namespace stplan::core {

// At most this many threads when the count is chosen (never more than the cores): each takes
// about 100 KB of memory of its own, and six gained little more than four on 16 MB.
inline constexpr unsigned SWEPT_PARTS_CHOSEN_THREADS = 4;
// At most this many threads when a count is asked for.
inline constexpr unsigned SWEPT_PARTS_THREAD_LIMIT = 64;

// When and how the file is read in parts.
struct swept_parts_limits_t {
  // 0: chosen by the file's size and the cores; 1: one thread; n: at most n threads.
  unsigned requested = 1;
  // A smaller file is read by one thread (at 1 MB the threads gained nothing; at 6 MB, four
  // took 0.77 of the run's time).
  std::size_t min_file_bytes = std::size_t{4} << 20;
  // The smallest part; a file gives each thread about sixteen parts (a part's entries are held
  // until the parts before it are joined).
  std::size_t min_part_bytes = std::size_t{256} << 10;
  // Each thread's read block (it holds the unread part of a record, so at least 256 bytes).
  std::size_t block_bytes = std::size_t{16} << 10;
};

// How one file is read: threads 1 means by the one-thread stage.
struct swept_parts_plan_t {
  unsigned threads = 1;  // the calling thread included
  std::size_t part_bytes = 0;
  std::size_t block_bytes = 0;
};

/// The plan for a file of file_bytes bytes, with cores the count the system reports (0:
/// unknown). One thread in the reference build, whose reader takes no record plainly.
swept_parts_plan_t plan_swept_parts(std::size_t file_bytes, const swept_parts_limits_t& limits,
                                    unsigned cores);

/// plan_swept_parts with the cores the system reports.
swept_parts_plan_t plan_swept_parts(std::size_t file_bytes, const swept_parts_limits_t& limits);

/// Reads the open file of file_bytes bytes in parts by plan.threads threads into one summary
/// per move, joined to the moves by position. True when every part was read plainly and
/// completely, the parts meet exactly at chunk boundaries, the last one ends at the file's end
/// and the chunks number exactly the moves: the tables then hold what the one-thread stage
/// makes of the file. False otherwise (the tables are then to be read again); nothing is
/// written, no fault noted, nothing thrown. The file's offset is left where it was.
bool read_swept_summaries_in_parts(const input_file_t& file, std::size_t file_bytes,
                                   const move_tables_t& moves,
                                   std::array<std::vector<swept_summary_t>, NUM_OF_V>& summaries,
                                   const swept_parts_plan_t& plan);

/// read_swept_summaries_in_parts making each move's positions instead (each thread with its own
/// scratch).
bool read_swept_positions_in_parts(const input_file_t& file, std::size_t file_bytes,
                                   const move_tables_t& moves, swept_positions_tables_t& positions,
                                   const swept_parts_plan_t& plan);

}  // namespace stplan::core
