// SPDX-License-Identifier: Apache-2.0
// The primitives that a batch's folders share: the records of a batch that shares them equal
// those of runs that do not, byte for byte; a file that differs by one byte is never taken for
// another; the cache keeps to its limits.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch_runner.h"
#include "primitive_cache.h"
#include "records.h"
#include "run_helper.h"

namespace fs = std::filesystem;

using namespace stplan::core;

namespace {

// The bundled folder's files with some replaced.
std::map<std::string, std::string> bundled_with(
    const std::map<std::string, std::string>& replaced) {
  std::map<std::string, std::string> files = bundled_data();
  for (const auto& [name, text] : replaced) files[name] = text;
  return files;
}

// The bundled swept paths with the byte at offset back from the end replaced by c.
std::string swept_with_byte(std::size_t back, char c) {
  std::string text = bundled_data().at("collision_paths.txt");
  text[text.size() - back] = c;
  return text;
}

// A byte near the end that is a digit, and another digit for it.
std::size_t last_digit_back() {
  const std::string text = bundled_data().at("collision_paths.txt");
  std::size_t back = 1;
  while (text[text.size() - back] < '1' || text[text.size() - back] > '8') ++back;
  return back;
}

struct folder_case_t {
  const char* name;
  std::map<std::string, std::string> files;
};

// Folders that share one set, hold one of their own, or differ from one by a single byte.
std::vector<folder_case_t> folder_cases() {
  const std::size_t back = last_digit_back();
  const std::string text = bundled_data().at("collision_paths.txt");
  const char other = static_cast<char>(text[text.size() - back] + 1);
  return {
      {"bundled", bundled_data()},
      {"empty-road", bundled_with({{"obstacles.txt", "N:0\n"}})},
      {"other-speeds", bundled_with({{"velocities.txt", "2\n4\n6\n8\n12\n"}})},
      {"one-byte-off", bundled_with({{"collision_paths.txt", swept_with_byte(back, other)}})},
      {"broken-byte", bundled_with({{"collision_paths.txt", swept_with_byte(back, 'x')}})},
      {"broken-obstacles", bundled_with({{"obstacles.txt", "N:zz\n1;2;3\n"}})},
      {"start-without-move", bundled_with({{"problem.txt", "start=1,1,2,3\n"}})},
      {"no-moves", [] {
         auto files = bundled_data();
         files.erase("moves.txt");
         return files;
       }()},
      {"bundled-again", bundled_data()},
  };
}

void write_folder(const fs::path& folder, const std::map<std::string, std::string>& files) {
  fs::create_directories(folder);
  for (const auto& [name, text] : files) write_file(folder / name, text);
}

class SharedPrimitives : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const folder_case_t& c : folder_cases()) {
      write_folder(root_.path / c.name, c.files);
      folders_.push_back((root_.path / c.name).string());
    }
  }
  std::string swept_file(std::size_t i) const { return folders_[i] + "/collision_paths.txt"; }
  std::string text(std::size_t i, const char* name) const {
    return read_file(fs::path(folders_[i]) / name);
  }
  std::shared_ptr<const shared_primitives_t> lookup(primitive_cache_t& cache, std::size_t i) {
    return shared_primitives_of(cache, text(i, "moves.txt"), text(i, "velocities.txt"),
                                swept_file(i).c_str());
  }

  temp_dir root_;
  std::vector<std::string> folders_;
};

TEST_F(SharedPrimitives, BatchRecordsEqualRunsThatDoNotShare) {
  std::vector<batch_job_t> jobs;
  for (const collision_mode_t mode : {collision_mode_t::probes, collision_mode_t::full}) {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
      jobs.push_back({.position = static_cast<uint32_t>(i), .folder = folders_[i],
                      .collision = mode,
                      .margin = mode == collision_mode_t::full ? 1.5 : 0,
                      .problem = {},
                      .final_path_file = {}});
    }
  }
  struct batch_case_t {
    unsigned workers;
    run_order_t order;
  };
  for (const batch_case_t c : {batch_case_t{1, run_order_t::folders},
                               batch_case_t{4, run_order_t::folders},
                               batch_case_t{4, run_order_t::longest_first},
                               batch_case_t{8, run_order_t::longest_first}}) {
    SCOPED_TRACE(::testing::Message() << c.workers << " workers, order " << int(c.order));
    primitive_cache_t cache({});
    std::vector<std::string> shared;
    run_batch(
        jobs, c.workers, false,
        [&](run_record_t&& record) { shared.push_back(record_json(record)); }, {}, &cache,
        c.order);
    ASSERT_EQ(shared.size(), jobs.size());
    std::string errors;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      const run_record_t alone = run_job(jobs[j], false);
      EXPECT_EQ(shared[j], record_json(alone));
      errors += alone.error + '\n';
    }
    EXPECT_NE(errors.find("/start-without-move/moves.txt: no move 2;1;0;3;3"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("/broken-byte/collision_paths.txt:"), std::string::npos) << errors;
    // The bundled set (also read by the broken obstacles and the start without a move), the
    // other speeds and the one byte off: loaded once each, whatever the workers; the broken
    // byte never.
    const primitive_cache_counts_t counts = counts_of(cache);
    EXPECT_EQ(counts.loads, 3u);
    EXPECT_EQ(counts.hits, 2 * 8u - 3u - 2u);
    EXPECT_EQ(counts.refused, 2u);
    EXPECT_EQ(counts.evicted, 0u);
  }
}

TEST_F(SharedPrimitives, OneByteApartIsAnotherSet) {
  primitive_cache_t cache({});
  const auto bundled = lookup(cache, 0);
  const auto off = lookup(cache, 3);
  ASSERT_NE(bundled, nullptr);
  ASSERT_NE(off, nullptr);
  EXPECT_NE(bundled, off);
  EXPECT_EQ(off->swept_paths, text(3, "collision_paths.txt"));
  EXPECT_EQ(lookup(cache, 4), nullptr);  // the broken byte: the folder runs on its own
  EXPECT_EQ(lookup(cache, 8), bundled);
  EXPECT_EQ(lookup(cache, 3), off);
}

TEST_F(SharedPrimitives, LeastRecentlyUsedGoesFirst) {
  primitive_cache_t cache({.max_bytes = std::size_t{64} << 20, .max_sets = 2});
  const auto bundled = lookup(cache, 0);
  const auto speeds = lookup(cache, 2);
  EXPECT_EQ(lookup(cache, 0), bundled);  // the other speeds are now the least recent
  const auto off = lookup(cache, 3);
  EXPECT_EQ(counts_of(cache).evicted, 1u);
  EXPECT_EQ(lookup(cache, 0), bundled);
  const auto speeds_again = lookup(cache, 2);  // loaded anew, the one byte off let go
  ASSERT_NE(speeds_again, nullptr);
  EXPECT_NE(speeds_again, speeds);
  // A set let go stays whole while it is held.
  EXPECT_EQ(speeds->velocities, "2\n4\n6\n8\n12\n");
  EXPECT_EQ(speeds->tables.moves_per_class, speeds_again->tables.moves_per_class);
  const primitive_cache_counts_t counts = counts_of(cache);
  EXPECT_EQ(counts.loads, 4u);
  EXPECT_EQ(counts.evicted, 2u);
  EXPECT_LE(cache.entries.size(), 2u);
  EXPECT_NE(off, nullptr);
}

TEST_F(SharedPrimitives, NoSetBeyondTheLimits) {
  for (const primitive_cache_limits_t limits :
       {primitive_cache_limits_t{.max_bytes = 0}, primitive_cache_limits_t{.max_bytes = 4096},
        primitive_cache_limits_t{.max_sets = 0}}) {
    primitive_cache_t cache(limits);
    EXPECT_EQ(lookup(cache, 0), nullptr);
    EXPECT_EQ(lookup(cache, 0), nullptr);
    EXPECT_EQ(counts_of(cache).loads, 0u);
    EXPECT_EQ(cache.bytes, 0u);
  }
}

TEST_F(SharedPrimitives, WorkersAskingAtOnceLoadOnce) {
  primitive_cache_t cache({});
  constexpr int WORKERS = 8;
  std::vector<std::shared_ptr<const shared_primitives_t>> found(WORKERS);
  {
    std::vector<std::jthread> threads;
    for (int w = 0; w < WORKERS; ++w) {
      threads.emplace_back([&, w] { found[w] = lookup(cache, w % 2 == 0 ? 0 : 8); });
    }
  }
  ASSERT_NE(found[0], nullptr);
  for (const auto& set : found) EXPECT_EQ(set, found[0]);
  EXPECT_EQ(counts_of(cache).loads, 1u);
  EXPECT_EQ(counts_of(cache).hits, WORKERS - 1u);
}

// Workers that need not wait: each gets the set, or is told it is being loaded (and then,
// waiting, gets it); one load whatever the timing, and the loads that ended are counted.
TEST_F(SharedPrimitives, WorkersThatNeedNotWaitAreToldTheSetIsLoading) {
  primitive_cache_t cache({});
  constexpr int WORKERS = 8;
  std::vector<std::shared_ptr<const shared_primitives_t>> found(WORKERS);
  std::vector<char> busy(WORKERS, 0), waited(WORKERS, 0);
  {
    std::vector<std::jthread> threads;
    for (int w = 0; w < WORKERS; ++w) {
      threads.emplace_back([&, w] {
        const std::size_t folder = w % 2 == 0 ? 0 : 8;
        bool loading = false;
        found[w] = shared_primitives_of(cache, text(folder, "moves.txt"),
                                        text(folder, "velocities.txt"),
                                        swept_file(folder).c_str(), collision_mode_t::probes,
                                        &loading);
        busy[w] = loading;
        if (loading) {
          EXPECT_EQ(found[w], nullptr);
          found[w] = lookup(cache, folder);
        }
      });
    }
  }
  ASSERT_NE(found[0], nullptr);
  for (const auto& set : found) EXPECT_EQ(set, found[0]);
  const primitive_cache_counts_t counts = counts_of(cache);
  EXPECT_EQ(counts.loads, 1u);
  EXPECT_EQ(counts.hits, WORKERS - 1u);
  EXPECT_EQ(counts.refused, 0u);
  EXPECT_EQ(settled_loads(cache), 1u);
  EXPECT_TRUE(cache.reading.empty());
  // A set marked as loading again: a worker that need not wait is told so at once and nothing
  // is counted; one that waits gets it when the load is done.
  primitive_cache_t::entry_t& entry = cache.entries.front();
  {
    const std::lock_guard<std::mutex> guard(cache.lock);
    entry.set->loaded = false;
  }
  bool loading = false;
  EXPECT_EQ(shared_primitives_of(cache, text(0, "moves.txt"), text(0, "velocities.txt"),
                                 swept_file(0).c_str(), collision_mode_t::probes, &loading),
            nullptr);
  EXPECT_TRUE(loading);
  EXPECT_EQ(counts_of(cache).hits, WORKERS - 1u);
  std::shared_ptr<const shared_primitives_t> waiting;
  {
    std::jthread waiter([&] { waiting = lookup(cache, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::lock_guard<std::mutex> guard(cache.lock);
    entry.set->loaded = true;
    cache.changed.notify_all();
  }
  EXPECT_EQ(waiting, found[0]);
}

}  // namespace
