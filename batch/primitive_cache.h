// SPDX-License-Identifier: Apache-2.0
// The primitives of a batch, loaded once for every folder whose moves, velocities and swept
// paths hold the same bytes: the folders of a generated batch mostly share them, and loading the
// swept paths is most of a run on a large vehicle model. A set is found by the files' sizes and
// a hash of their beginning, then confirmed byte for byte, so two sets are never mixed up. The
// cache is bounded in bytes and in sets; the set used least recently goes first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "stplan/internal.h"

// One set of primitives and the texts it was loaded from.
struct shared_primitives_t {
  std::string moves, velocities, swept_paths;
  uint64_t hash = 0;  // of the three sizes, the two small texts and the swept paths' first block
  // With the point lists, which the audit of a path reads. Read-only, but for the full test's
  // positions, which are made once, by the first run in that mode (most batches never ask).
  stplan::internal::primitive_tables_t tables;
  std::once_flag positions_once;
  bool has_positions = false;
  std::size_t bytes = 0;  // about what the set holds in memory
  // Under the cache's lock: the load is done, or was given up (the set is then no one's).
  bool loaded = false, given_up = false;
};

// How much the cache may hold.
struct primitive_cache_limits_t {
  std::size_t max_bytes = std::size_t{512} << 20;
  std::size_t max_sets = 64;
};

// What the cache did, for tests and for the curious.
struct primitive_cache_counts_t {
  uint64_t hits = 0;     // folders planned on a set loaded before (or by another worker)
  uint64_t loads = 0;    // sets loaded and kept
  uint64_t evicted = 0;  // sets let go to stay within the limits
  uint64_t refused = 0;  // folders that could not share (a fault, a set over the limits, ...)
};

// The sets of one batch, shared by its workers. Not copyable.
struct primitive_cache_t {
  explicit primitive_cache_t(primitive_cache_limits_t bounds) : limits(bounds) {}
  primitive_cache_t(const primitive_cache_t&) = delete;
  primitive_cache_t& operator=(const primitive_cache_t&) = delete;

  struct entry_t {
    std::shared_ptr<shared_primitives_t> set;
    uint64_t last_use = 0;
    bool ready = false;  // false while one worker loads it; the others wait for it
  };
  const primitive_cache_limits_t limits;
  std::mutex lock;
  std::condition_variable changed;  // a set was loaded, or a load given up
  std::list<entry_t> entries;
  std::size_t bytes = 0;  // of the entries, loading ones counted by the swept paths' size
  uint64_t uses = 0;      // the clock of last_use
  primitive_cache_counts_t counts;
  // The keys of sets whose swept paths are being read for a load, before they are entries.
  std::vector<uint64_t> reading;
  // Loads ended (done or given up), changed under the lock: a folder put back because its set
  // was being loaded is worth another try once it has moved.
  std::atomic<uint64_t> settled{0};
};

/// The primitives of a folder whose moves and velocities texts are given (as read) and whose
/// swept paths are in the file swept_paths_file, ready for a run in mode: a set of the cache
/// holding the same bytes, else one loaded now and kept. Null when the folder cannot share: its
/// files cannot be read, its load writes a message or fails, or the set would not fit in the
/// cache; the folder then runs on its own. Thread-safe; a set returned stays valid while it is
/// held. With busy, a folder whose set another worker is loading does not wait for it: null is
/// returned with *busy true (and nothing counted), so that the caller can do other work first.
std::shared_ptr<const shared_primitives_t> shared_primitives_of(
    primitive_cache_t& cache, const std::string& moves, const std::string& velocities,
    const char* swept_paths_file,
    stplan::internal::collision_mode_t mode = stplan::internal::collision_mode_t::probes,
    bool* busy = nullptr);

/// How many loads have ended so far (see settled).
uint64_t settled_loads(const primitive_cache_t& cache);

/// The cache's counts so far.
primitive_cache_counts_t counts_of(primitive_cache_t& cache);
