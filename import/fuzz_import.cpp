// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the CommonRoad and SUMO readers and the whole import (frame, footprints, discs,
// the folder's texts) on arbitrary XML, nothing written. Whatever the input, the import either
// says one line of fault or gives discs on the map.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commonroad_reader.h"
#include "import_folder.h"
#include "sumo_reader.h"
#include "xml_text.h"

namespace {

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz_import: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  traffic_scene_t scene;
  const bool sumo = text.find("<fcd-export") != std::string::npos;
  const std::string fault = sumo ? read_sumo_text(text, "fcd.xml", "ego", scene)
                                 : read_commonroad_text(text, "scenario.xml", "", scene);
  if (!fault.empty()) {
    require(fault.find('\n') == std::string::npos, "a fault is one line");
    return 0;
  }
  import_request_t request;
  request.frame.allow_curved = true;
  import_counts_t counts;
  std::vector<std::pair<std::string, std::string>> files;
  const std::string refusal = one_line(import_texts(scene, request, counts, files));
  if (!refusal.empty()) {
    require(refusal.find('\n') == std::string::npos, "a refusal is one line");
    return 0;
  }
  require(files.size() >= 6, "the six files of a folder");
  require(files[3].first == "obstacles.txt", "obstacles.txt fourth");
  // Every disc centre on the map: x 0..2000, y 0..100, t 0..240.
  const std::string& discs = files[3].second;
  std::size_t at = discs.find('\n') + 1;
  while (at < discs.size()) {
    int x = -1, y = -1, t = -1;
    require(std::sscanf(discs.c_str() + at, "%d;%d;%d", &x, &y, &t) == 3, "x;y;t lines");
    require(x >= 0 && x <= 2000 && y >= 0 && y <= 100 && t >= 0 && t <= 240, "discs on the map");
    at = discs.find('\n', at) + 1;
    if (at == 0) break;
  }
  return 0;
}
