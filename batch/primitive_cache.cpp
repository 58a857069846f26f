// SPDX-License-Identifier: Apache-2.0
#include "primitive_cache.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

using namespace stplan::internal;

namespace {

// The swept paths are compared a block at a time, so that a hit holds no copy of the file.
constexpr std::size_t COMPARE_BLOCK = std::size_t{1} << 16;

// A fast 64-bit hash of bytes, 8 at a time; it only picks the sets to compare.
uint64_t hash_bytes(uint64_t hash, std::string_view bytes) {
  constexpr uint64_t PRIME = 0x100000001b3ULL;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    hash = (hash ^ word) * PRIME;
    hash ^= hash >> 29;
  }
  for (; i < bytes.size(); ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * PRIME;
  return hash;
}

uint64_t key_hash(std::string_view moves, std::string_view velocities, std::size_t swept_size,
                  std::string_view first_block) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const uint64_t size : {uint64_t{moves.size()}, uint64_t{velocities.size()},
                              uint64_t{swept_size}}) {
    hash = (hash ^ size) * 0x100000001b3ULL;
  }
  return hash_bytes(hash_bytes(hash_bytes(hash, moves), velocities), first_block);
}

// About the bytes a loaded set holds.
std::size_t bytes_of(const shared_primitives_t& set) {
  const primitive_tables_t& t = set.tables;
  std::size_t bytes = sizeof set + set.moves.capacity() + set.velocities.capacity() +
                      set.swept_paths.capacity();
  for (int v = 0; v < NUM_OF_V; ++v) {
    bytes += t.moves[v].capacity() * sizeof t.moves[v][0];
    for (const point_list_t& path : t.paths[v]) {
      bytes += sizeof path + path.capacity() * sizeof(int32_t);
    }
    bytes += t.summaries[v].capacity() * sizeof(swept_summary_t);
  }
  return bytes;
}

// What a set is thought to take before it is loaded: its texts, and the point lists and the
// positions made of them, which take about twice the text.
std::size_t bytes_before_load(std::size_t moves, std::size_t velocities, std::size_t swept) {
  return moves + velocities + 3 * swept;
}

// The folder's files as compared: the small texts, the swept-path file open after its first
// block, and the key of the three.
struct folder_key_t {
  std::string_view moves, velocities;
  input_file_t swept;
  std::size_t swept_size = 0;
  std::vector<char> block;  // the first block, then each next one
  std::size_t first_size = 0;
  uint64_t hash = 0;
};

bool same_small_texts(const shared_primitives_t& set, const folder_key_t& key) {
  return set.hash == key.hash && set.swept_paths.size() == key.swept_size &&
         set.moves == key.moves && set.velocities == key.velocities &&
         std::memcmp(set.swept_paths.data(), key.block.data(), key.first_size) == 0;
}

// The sets that may hold the folder's bytes; under the lock.
std::vector<std::shared_ptr<shared_primitives_t>> candidates(primitive_cache_t& cache,
                                                                   const folder_key_t& key) {
  std::vector<std::shared_ptr<shared_primitives_t>> found;
  for (const primitive_cache_t::entry_t& entry : cache.entries) {
    if (same_small_texts(*entry.set, key)) found.push_back(entry.set);
  }
  return found;
}

// Reads the rest of the swept-path file, keeping the candidates whose text equals it; the
// survivor, or null. The file must end where its size said.
std::shared_ptr<shared_primitives_t> compare_rest(
    folder_key_t& key, std::vector<std::shared_ptr<shared_primitives_t>> sets) {
  std::size_t offset = key.first_size;
  while (!sets.empty() && offset < key.swept_size) {
    const std::size_t want = std::min(COMPARE_BLOCK, key.swept_size - offset);
    const long long got = read_input_bytes(key.swept, key.block.data(), want);
    if (got != static_cast<long long>(want)) return nullptr;
    std::erase_if(sets, [&](const auto& set) {
      return std::memcmp(set->swept_paths.data() + offset, key.block.data(), want) != 0;
    });
    offset += want;
  }
  char past_end = 0;
  if (sets.empty() || read_input_bytes(key.swept, &past_end, 1) != 0) return nullptr;
  return sets.front();
}

primitive_cache_t::entry_t* entry_of(primitive_cache_t& cache, const shared_primitives_t* set) {
  for (primitive_cache_t::entry_t& entry : cache.entries) {
    if (entry.set.get() == set) return &entry;
  }
  return nullptr;
}

// A folder that cannot share, counted.
std::shared_ptr<shared_primitives_t> refused(primitive_cache_t& cache) {
  const std::lock_guard<std::mutex> guard(cache.lock);
  ++cache.counts.refused;
  return nullptr;
}

// Waits until a set being loaded is ready; the set, or null when its load was given up. With
// busy, a set still loading is not waited for: null, with *busy true.
std::shared_ptr<shared_primitives_t> when_ready(
    primitive_cache_t& cache, std::unique_lock<std::mutex>& guard,
    std::shared_ptr<shared_primitives_t> set, bool* busy) {
  if (busy != nullptr && !set->loaded && !set->given_up) {
    *busy = true;
    return nullptr;
  }
  cache.changed.wait(guard, [&] { return set->loaded || set->given_up; });
  if (!set->loaded) {
    ++cache.counts.refused;
    return nullptr;
  }
  // A set let go since it was compared is still whole while it is held.
  if (primitive_cache_t::entry_t* entry = entry_of(cache, set.get())) {
    entry->last_use = ++cache.uses;
  }
  ++cache.counts.hits;
  return set;
}

// Lets the sets used least recently go until the cache is within its limits again; keep stays.
void evict(primitive_cache_t& cache, const shared_primitives_t* keep) {
  while (cache.bytes > cache.limits.max_bytes || cache.entries.size() > cache.limits.max_sets) {
    auto oldest = cache.entries.end();
    for (auto entry = cache.entries.begin(); entry != cache.entries.end(); ++entry) {
      if (!entry->ready || entry->set.get() == keep) continue;
      if (oldest == cache.entries.end() || entry->last_use < oldest->last_use) oldest = entry;
    }
    if (oldest == cache.entries.end()) return;
    cache.bytes -= oldest->set->bytes;
    cache.entries.erase(oldest);
    ++cache.counts.evicted;
  }
}

// Loads the set's tables from its texts; true when the readers accepted them without a message
// on standard error.
bool load_set(shared_primitives_t& set) {
  memory_stream_t out, err;
  if (out.file == nullptr || err.file == nullptr) return false;
  planner_inputs_t inputs{
      .moves = {.name = "moves.txt", .contents = set.moves},
      .velocities = {.name = "velocities.txt", .contents = set.velocities},
      .obstacles = {.name = "obstacles.txt", .contents = std::nullopt},
      .swept_paths = {.name = "collision_paths.txt", .contents = set.swept_paths},
  };
  pipeline_result_t result;
  if (!load_primitives(inputs, set.tables, result, out.file, err.file, true, true)) return false;
  return err.text().empty();
}

// One more load ended; under the lock.
void settle(primitive_cache_t& cache) {
  cache.settled.fetch_add(1, std::memory_order_release);
  cache.changed.notify_all();
}

// A worker's claim on a key while it reads the swept paths for a load: a worker that need not
// wait puts a folder of that key back rather than read the same file. Released under the lock,
// by release when the set becomes an entry, else at the end of the scope.
class read_claim_t {
 public:
  read_claim_t(primitive_cache_t& cache, uint64_t hash) : cache_(cache), hash_(hash) {
    const std::lock_guard<std::mutex> guard(cache_.lock);
    cache_.reading.push_back(hash_);
  }
  read_claim_t(const read_claim_t&) = delete;
  read_claim_t& operator=(const read_claim_t&) = delete;
  ~read_claim_t() {
    if (!held_) return;
    const std::lock_guard<std::mutex> guard(cache_.lock);
    release();
    settle(cache_);  // no entry came of it: the folders put back may try again
  }
  // Under the lock.
  void release() {
    std::vector<uint64_t>& keys = cache_.reading;
    keys.erase(std::find(keys.begin(), keys.end(), hash_));
    held_ = false;
  }

 private:
  primitive_cache_t& cache_;
  uint64_t hash_;
  bool held_ = true;
};

// Loads a set of the folder's bytes into the cache, or finds one that another worker loaded in
// the meantime; null when the folder cannot share.
std::shared_ptr<shared_primitives_t> load_into(primitive_cache_t& cache,
                                                     const folder_key_t& key,
                                                     const char* swept_paths_file, bool* busy) {
  const std::size_t expected =
      bytes_before_load(key.moves.size(), key.velocities.size(), key.swept_size);
  auto made = std::make_shared<shared_primitives_t>();
  read_claim_t claim(cache, key.hash);
  if (expected > cache.limits.max_bytes ||
      read_whole_input(swept_paths_file, made->swept_paths).failure != input_failure_t::none ||
      made->swept_paths.size() != key.swept_size) {  // the file changed meanwhile
    return refused(cache);
  }
  made->moves = key.moves;
  made->velocities = key.velocities;
  made->hash = key_hash(key.moves, key.velocities, key.swept_size,
                        std::string_view(made->swept_paths).substr(0, key.first_size));
  {
    std::unique_lock<std::mutex> guard(cache.lock);
    claim.release();
    for (const auto& set : candidates(cache, key)) {
      if (set->swept_paths == made->swept_paths) return when_ready(cache, guard, set, busy);
    }
    cache.entries.push_back({made, ++cache.uses, false});
    cache.bytes += expected;
  }
  bool loaded = false;
  try {
    loaded = load_set(*made);
    if (loaded) made->bytes = bytes_of(*made);
  } catch (const std::exception&) {
    loaded = false;
  }
  const std::lock_guard<std::mutex> guard(cache.lock);
  primitive_cache_t::entry_t* entry = entry_of(cache, made.get());
  cache.bytes -= expected;
  if (loaded && made->bytes <= cache.limits.max_bytes) {
    entry->ready = true;
    made->loaded = true;
    cache.bytes += made->bytes;
    ++cache.counts.loads;
    evict(cache, made.get());
  } else {
    cache.entries.remove_if([&](const auto& e) { return e.set == made; });
    made->given_up = true;
    ++cache.counts.refused;
    made = nullptr;
  }
  settle(cache);
  return made;
}

// Whether the folder's set is likely being loaded by another worker: its candidates are all
// still loading, or there are none and a file of its key is being read; under the lock. A like
// key of other bytes only delays the folder.
bool being_loaded(const primitive_cache_t& cache, const folder_key_t& key,
                  const std::vector<std::shared_ptr<shared_primitives_t>>& sets) {
  if (sets.empty()) {
    return std::find(cache.reading.begin(), cache.reading.end(), key.hash) != cache.reading.end();
  }
  return std::all_of(sets.begin(), sets.end(), [](const auto& set) { return !set->loaded; });
}

std::size_t bytes_of(const swept_positions_tables_t& positions) {
  std::size_t bytes = 0;
  for (const std::vector<swept_positions_t>& list : positions) {
    for (const swept_positions_t& path : list) {
      bytes += sizeof path + path.words.capacity() * sizeof(uint16_t);
    }
  }
  return bytes;
}

// Makes the full test's positions of a set, once; false when memory ran out for them.
bool with_positions(primitive_cache_t& cache, shared_primitives_t& set) {
  std::call_once(set.positions_once, [&] {
    swept_positions_tables_t positions;
    if (!build_swept_positions(set.tables.paths, positions)) return;
    const std::size_t added = bytes_of(positions);
    set.tables.positions = std::move(positions);
    set.has_positions = true;
    const std::lock_guard<std::mutex> guard(cache.lock);
    primitive_cache_t::entry_t* entry = entry_of(cache, &set);
    set.bytes += added;
    if (entry == nullptr || !entry->ready) return;
    cache.bytes += added;
    evict(cache, &set);
  });
  return set.has_positions;
}

}  // namespace

std::shared_ptr<const shared_primitives_t> shared_primitives_of(primitive_cache_t& cache,
                                                                const std::string& moves,
                                                                const std::string& velocities,
                                                                const char* swept_paths_file,
                                                                collision_mode_t mode,
                                                                bool* busy) {
  if (cache.limits.max_bytes == 0 || cache.limits.max_sets == 0) return nullptr;
  try {
    folder_key_t key;
    key.moves = moves;
    key.velocities = velocities;
    input_failure_note_t note;
    key.swept = open_input_file(swept_paths_file, note);
    if (!key.swept.is_open()) return refused(cache);
    key.swept_size = reported_input_size(key.swept);
    if (key.swept_size == 0) return refused(cache);
    key.block.resize(COMPARE_BLOCK);
    key.first_size = std::min(COMPARE_BLOCK, key.swept_size);
    if (read_input_bytes(key.swept, key.block.data(), key.first_size) !=
        static_cast<long long>(key.first_size)) {
      return refused(cache);
    }
    key.hash = key_hash(moves, velocities, key.swept_size,
                        std::string_view(key.block.data(), key.first_size));
    std::vector<std::shared_ptr<shared_primitives_t>> sets;
    {
      const std::lock_guard<std::mutex> guard(cache.lock);
      sets = candidates(cache, key);
      if (busy != nullptr && being_loaded(cache, key, sets)) {
        *busy = true;
        return nullptr;
      }
    }
    std::shared_ptr<shared_primitives_t> found = compare_rest(key, std::move(sets));
    if (found) {
      std::unique_lock<std::mutex> guard(cache.lock);
      found = when_ready(cache, guard, std::move(found), busy);
    } else {
      found = load_into(cache, key, swept_paths_file, busy);
    }
    if (found && mode == collision_mode_t::full && !with_positions(cache, *found)) return nullptr;
    return found;
  } catch (const std::exception&) {
    return nullptr;  // memory ran out: the folder runs on its own, as it would in any case
  }
}

uint64_t settled_loads(const primitive_cache_t& cache) {
  return cache.settled.load(std::memory_order_acquire);
}

primitive_cache_counts_t counts_of(primitive_cache_t& cache) {
  const std::lock_guard<std::mutex> guard(cache.lock);
  return cache.counts;
}
