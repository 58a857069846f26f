// SPDX-License-Identifier: Apache-2.0
#include "run_order.h"

#include <sys/stat.h>

#include <algorithm>
#include <numeric>

namespace {

uint64_t size_of_file(const std::string& path) {
  struct stat info {};
  // A missing file, a directory or a failed stat counts as 0 bytes, so such a run sorts behind
  // larger ones in its window instead of stopping the batch.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

}  // namespace

run_cost_t run_cost_of(const std::string& data_dir) {
  return {.swept_paths_bytes = size_of_file(data_dir + "collision_paths.txt"),
          .obstacles_bytes = size_of_file(data_dir + "obstacles.txt")};
}

std::vector<std::size_t> run_order_of(const std::vector<run_cost_t>& costs, run_order_t order,
                                      std::size_t window) {
  std::vector<std::size_t> indices(costs.size());
  std::iota(indices.begin(), indices.end(), std::size_t{0});
  // A window of 0 must return here, since the loop below steps by window and would never advance.
  if (order == run_order_t::folders || window == 0) return indices;
  const auto longer = [&](std::size_t a, std::size_t b) {
    const run_cost_t& x = costs[a];
    const run_cost_t& y = costs[b];
    if (x.swept_paths_bytes != y.swept_paths_bytes) {
      return x.swept_paths_bytes > y.swept_paths_bytes;
    }
    return x.obstacles_bytes > y.obstacles_bytes;
  };
  // With window 2 and swept-path sizes 5, 9, 1, 7 the result is 1, 0, 3, 2: index 3 never passes
  // index 0.
  for (std::size_t first = 0; first < indices.size(); first += window) {
    // Taking the minimum with what remains keeps a short final window inside the vector.
    const std::size_t last = first + std::min(window, indices.size() - first);
    std::stable_sort(indices.begin() + static_cast<std::ptrdiff_t>(first),
                     indices.begin() + static_cast<std::ptrdiff_t>(last), longer);
  }
  return indices;
}
