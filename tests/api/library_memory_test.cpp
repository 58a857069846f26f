// SPDX-License-Identifier: Apache-2.0
// Memory running out inside the library: a whole plan, a check, and a planner loaded from a
// folder then asked to plan, each with one allocation failing in turn (and with every one from
// it on). Each call must come back with an out-of-memory error, or as it did with plenty of
// memory where it got by without, never crash or leak (the sanitizers' builds fail operator new
// and end a run that leaks with a status of their own).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_helper.h"

namespace {

namespace fs = std::filesystem;

// Runs the probe on entry and folder with the allocator's settings given.
program_run run_probe(const std::string& entry, const fs::path& folder,
                      const std::vector<std::string>& settings) {
  std::vector<std::string> args = settings;
  args.insert(args.end(), {STPLAN_LIBRARY_ALLOC_PROBE, entry, folder.string()});
  return run_program("/usr/bin/env", args);
}

TEST(LibraryOutOfMemory, EveryAllocationThatFailsGivesAnOutOfMemoryError) {
  const temp_dir dir;
  const fs::path folder = dir.path / "Data";
  fs::create_directory(folder);
  for (const auto& [name, contents] : bundled_data()) write_file(folder / name, contents);
  const std::string count_file = (dir.path / "count").string();
  for (const char* entry : {"plan", "check", "planner"}) {
    SCOPED_TRACE(entry);
    const program_run plenty = run_probe(entry, folder, {"STPLAN_COUNT_ALLOCATIONS=" + count_file});
    ASSERT_EQ(plenty.status, 0) << plenty.err;
    ASSERT_EQ(plenty.out.rfind("ok", 0), 0u) << plenty.out;
    const unsigned long allocations = std::stoul(read_file(count_file));
    ASSERT_GT(allocations, 10u);
    const unsigned long stride = allocations > 300 ? allocations / 300 : 1;
    int out_of_memory = 0;
    for (const char* from : {"0", "1"}) {
      for (unsigned long n = 1; n <= allocations; n += stride) {
        const program_run run = run_probe(
            entry, folder,
            {"STPLAN_FAIL_ALLOCATION=" + std::to_string(n), std::string("STPLAN_FAIL_FROM=") + from});
        const std::string what =
            "allocation " + std::to_string(n) + (*from == '1' ? " on" : "") + ": " + run.out;
        ASSERT_EQ(run.status, 0) << what << run.err;
        // The library got by without the memory, or the probe's own objects were not made.
        if (run.out == plenty.out || run.out == "setup bad_alloc\n") continue;
        // With every later allocation failing too, even the error may not be made.
        if (*from == '1' && run.out == "bad_alloc\n") continue;
        EXPECT_EQ(run.out, "error out_of_memory\n") << what;
        ++out_of_memory;
      }
    }
    EXPECT_GT(out_of_memory, 0);
  }
}

}  // namespace
