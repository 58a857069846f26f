// stplan-counters DATA_DIR: runs the planner's pipeline on the four input files of DATA_DIR (a
// path ending in '/') as the planner does, discarding the console report and writing no path,
// and prints the time of each stage and the search's work counters as one line of JSON.
#include <cstdio>
#include <memory>
#include <string>

#include "driver/pipeline.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: stplan-counters DATA_DIR/\n", stderr);
    return 2;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> discard(std::fopen("/dev/null", "w"), &std::fclose);
  if (!discard) return 2;

  // The search is timed as the planner runs it, without counting, then run again to count its
  // work (counting makes the indexed search look at more moves).
  pipeline_result_t timed;
  {
    const folder_inputs_t folder(argv[1]);
    timed = run_pipeline(folder.inputs, {}, discard.get(), stderr);
  }
  if (!timed.searched) {
    std::fputs("DATA BADLY LOADED\n", stderr);
    return 1;
  }
  pipeline_options_t counting;
  counting.count_work = true;
  const folder_inputs_t folder(argv[1]);
  const pipeline_result_t counted = run_pipeline(folder.inputs, counting, discard.get(), stderr);
  if (!counted.searched) return 1;

  const search_stats_t& work = counted.work;
  std::printf(
      "{\"load_s\": %.6f, \"load_paths_s\": %.6f, \"paint_s\": %.6f, \"search_s\": %.6f, "
      "\"report_s\": %.6f, "
      "\"nodes_expanded\": %llu, \"moves_tried\": %llu, \"collision_tests\": %llu, "
      "\"probes\": %llu}\n",
      timed.seconds.load, timed.seconds.swept_paths, timed.seconds.index, timed.seconds.search,
      timed.seconds.report, static_cast<unsigned long long>(work.nodes_expanded),
      static_cast<unsigned long long>(work.moves_tried),
      static_cast<unsigned long long>(work.collision_tests),
      static_cast<unsigned long long>(work.probes));
  return 0;
}
