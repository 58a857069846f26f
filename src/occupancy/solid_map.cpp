// SPDX-License-Identifier: Apache-2.0
#include "occupancy/solid_map.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <utility>

#include "support/forms.h"

namespace stplan::core {

namespace {

// The row entry of map row y of layer t.
std::size_t row_of(int64_t y, int64_t t) { return static_cast<std::size_t>(t * SOLID_ROWS + y); }

// The bits of the cells first..last (first <= last) that lie in word w of a row.
uint64_t run_bits(int64_t w, int64_t first, int64_t last) {
  const int64_t low = std::max(first, 64 * w) - 64 * w;
  const int64_t high = std::min(last, 64 * w + 63) - 64 * w;
  const uint64_t upto = high == 63 ? ~uint64_t{0} : (uint64_t{1} << (high + 1)) - 1;
  return upto & ~((uint64_t{1} << low) - 1);
}

// The band of layer t (t * 26 + band) of map row y.
std::size_t band_of(int64_t y, int64_t t) {
  return static_cast<std::size_t>(t * SOLID_BANDS + y / SOLID_BAND_ROWS);
}

// The obstacle triples whose layer lies on the map, by the band of their centre's row (its
// layer, then its row clamped to the map), found by a counting sort: painted in that order, the
// discs write the map's words nearly in the order they lie (optimisation: a dense scene's words
// span megabytes, which discs in list order would write at random). Where each band's discs
// begin in the order, and the end, into start.
std::vector<uint32_t> discs_by_band(const std::vector<int32_t>& obstacles,
                                    std::vector<uint32_t>& start) {
  constexpr std::size_t BANDS = std::size_t{SOLID_BANDS} * SOLID_LAYERS;
  const std::size_t count = obstacles.size() / 3;
  start.assign(BANDS + 1, 0);
  auto key = [&](std::size_t i) {
    const int64_t y = std::clamp<int64_t>(obstacles[3 * i + 1], 0, MAP_MAX_Y);
    return band_of(y, obstacles[3 * i + 2]);
  };
  auto on_layers = [&](std::size_t i) {
    return obstacles[3 * i + 2] >= 0 && obstacles[3 * i + 2] <= MAP_MAX_T;
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (on_layers(i)) ++start[key(i) + 1];
  }
  for (std::size_t band = 0; band < BANDS; ++band) start[band + 1] += start[band];
  std::vector<uint32_t> order(start[BANDS]);
  for (std::size_t i = 0; i < count; ++i) {
    if (on_layers(i)) order[start[key(i)]++] = static_cast<uint32_t>(i);
  }
  // Each band's start has moved to the next's: back by one.
  std::copy_backward(start.begin(), start.end() - 1, start.end());
  start[0] = 0;
  return order;
}

// Calls run(row, first, last) for each row of the disc of each obstacle of the order that lies on
// the map rows low..high (row as row_of numbers it, the cells first..last on the map).
template <typename Run>
void for_each_disc_run(const std::vector<int32_t>& obstacles, std::span<const uint32_t> order,
                       const std::vector<int32_t>& half, int64_t low, int64_t high, Run run) {
  const auto reach = static_cast<int64_t>(half.size()) - 1;
  for (const uint32_t i : order) {
    const int64_t x = obstacles[3 * i], y = obstacles[3 * i + 1], t = obstacles[3 * i + 2];
    const int64_t bottom = std::max<int64_t>(low, y - reach);
    const int64_t top = std::min<int64_t>(high, y + reach);
    for (int64_t row = bottom; row <= top; ++row) {
      const int64_t width = half[static_cast<std::size_t>(std::abs(row - y))];
      const int64_t first = std::max<int64_t>(0, x - width);
      const int64_t last = std::min<int64_t>(MAP_MAX_X, x + width);
      if (first <= last) run(row_of(row, t), first, last);
    }
  }
}

// A dense map of every layer, word w of row r at 32 r + w: what the reference forms paint.
using dense_layers_t = std::vector<uint64_t>;

void set_dense_cell(dense_layers_t& dense, int64_t x, int64_t y, int64_t t) {
  dense[row_of(y, t) * SOLID_ROW_WORDS + static_cast<std::size_t>(x / 64)] |= uint64_t{1}
                                                                             << (x % 64);
}

// The map of the non-zero words of a dense one.
void compact(const dense_layers_t& dense, solid_map_t& map) {
  map.rows.assign(SOLID_LAYER_ROWS, {});
  map.words.clear();
  for (std::size_t row = 0; row < SOLID_LAYER_ROWS; ++row) {
    map.rows[row].first = static_cast<uint32_t>(map.words.size());
    for (std::size_t w = 0; w < SOLID_ROW_WORDS; ++w) {
      const uint64_t word = dense[row * SOLID_ROW_WORDS + w];
      if (word == 0) continue;
      map.rows[row].present |= uint32_t{1} << w;
      map.words.push_back(word);
    }
  }
}

}  // namespace

bool solid_map_of_cells(const std::vector<int32_t>& cells, solid_map_t& map) {
  try {
    dense_layers_t dense(SOLID_LAYER_ROWS * SOLID_ROW_WORDS);
    for (std::size_t i = 0; i + 2 < cells.size(); i += 3) {
      set_dense_cell(dense, cells[i], cells[i + 1], cells[i + 2]);
    }
    compact(dense, map);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool solid_cell_occupied(const solid_map_t& map, int64_t x, int64_t y, int64_t t) {
  if (x < 0 || x > MAP_MAX_X || y < 0 || y > MAP_MAX_Y || t < 0 || t > MAP_MAX_T) return false;
  return solid_blocked_at(map, solid_position(x, y), static_cast<uint32_t>(t + 1));
}

double disc_radius_with(double margin) {
  return std::min(DISC_RADIUS_CELLS + margin, WIDEST_DISC_CELLS);
}

bool disc_covers(int64_t ox, int64_t oy, int64_t x, int64_t y, double margin) {
  const double radius = disc_radius_with(margin);
  const auto dx = static_cast<double>(x - ox), dy = static_cast<double>(y - oy);
  return dx * dx + dy * dy <= radius * radius;
}

std::vector<int32_t> disc_half_widths(double margin) {
  const double radius = disc_radius_with(margin);
  const double squared = radius * radius;
  std::vector<int32_t> half;
  for (int64_t dy = 0; static_cast<double>(dy * dy) <= squared; ++dy) {
    // The square root's rounding is corrected by the exact test on either side.
    auto dx = static_cast<int64_t>(std::sqrt(squared - static_cast<double>(dy * dy)));
    while (static_cast<double>((dx + 1) * (dx + 1) + dy * dy) <= squared) ++dx;
    while (dx > 0 && static_cast<double>(dx * dx + dy * dy) > squared) --dx;
    half.push_back(static_cast<int32_t>(dx));
  }
  return half;
}

bool prepare_solid_layers(const std::vector<int32_t>& obstacles, double margin,
                          solid_layers_t& layers) {
  try {
    layers.obstacles = &obstacles;
    layers.half = disc_half_widths(margin);
    layers.order = discs_by_band(obstacles, layers.band_start);
    layers.painted.assign(std::size_t{SOLID_LAYERS} * SOLID_BANDS, 0);
    layers.map.rows.assign(SOLID_LAYER_ROWS, {});
    // Room for the most words the discs' runs can touch, or the dense map's, whose pages only
    // the words kept touch (optimisation: the words are never copied as they grow).
    const std::size_t runs = layers.order.size() * (2 * layers.half.size() - 1);
    const std::size_t words_a_run = static_cast<std::size_t>(2 * layers.half[0]) / 64 + 2;
    layers.map.words.clear();
    layers.map.words.reserve(std::min(runs * words_a_run, SOLID_LAYER_ROWS * SOLID_ROW_WORDS));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool paint_solid_band(solid_layers_t& layers, int32_t t, int32_t band) {
  uint8_t& painted = layers.painted[std::size_t{SOLID_BANDS} * static_cast<std::size_t>(t) +
                                    static_cast<std::size_t>(band)];
  if (painted != 0) return true;
  const int64_t low = int64_t{SOLID_BAND_ROWS} * band;
  const int64_t high = std::min<int64_t>(MAP_MAX_Y, low + SOLID_BAND_ROWS - 1);
  // The discs of the bands that hold a row within their reach of the band's: every disc whose
  // centre's row lies that near, and a few more whose rows the runs then leave out (a centre off
  // the map counts as on its nearest row, which is nearer).
  const auto reach = static_cast<int64_t>(layers.half.size()) - 1;
  const std::size_t from = band_of(std::max<int64_t>(0, low - reach), t);
  const std::size_t to = band_of(std::min<int64_t>(MAP_MAX_Y, high + reach), t) + 1;
  const std::span<const uint32_t> order(layers.order.data() + layers.band_start[from],
                                        layers.order.data() + layers.band_start[to]);
  const std::size_t band_row = row_of(low, t);
  if (order.empty()) {  // no cell: each row's words (none) begin after those kept so far
    for (int64_t y = low; y <= high; ++y)
      layers.map.rows[row_of(y, t)].first = static_cast<uint32_t>(layers.map.words.size());
    painted = 1;
    return true;
  }
  std::vector<uint64_t>& dense = layers.band_words;
  try {
    dense.resize(std::size_t{SOLID_BAND_ROWS} * SOLID_ROW_WORDS, 0);  // zero between bands
    // 1. The runs' bits into the dense rows of the band, and which words they touch
    // (optimisation: finding each run's words among the kept ones would cost a count of the
    // words before it).
    for_each_disc_run(*layers.obstacles, order, layers.half, low, high,
                      [&](std::size_t row, int64_t first, int64_t last) {
                        uint64_t* const words = &dense[(row - band_row) * SOLID_ROW_WORDS];
                        for (int64_t w = first / 64; w <= last / 64; ++w) {
                          words[w] |= run_bits(w, first, last);
                          layers.map.rows[row].present |= uint32_t{1} << w;
                        }
                      });
    // 2. Each row's words that hold a cell kept after the words kept so far, in word order;
    // the dense rows left zero.
    for (std::size_t y = 0; y <= static_cast<std::size_t>(high - low); ++y) {
      solid_row_t& entry = layers.map.rows[band_row + y];
      entry.first = static_cast<uint32_t>(layers.map.words.size());
      for (uint32_t used = entry.present; used != 0; used &= used - 1) {
        uint64_t& word = dense[y * SOLID_ROW_WORDS + static_cast<std::size_t>(__builtin_ctz(used))];
        layers.map.words.push_back(word);
        word = 0;
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  painted = 1;
  return true;
}

bool build_solid_map(const std::vector<int32_t>& obstacles, double margin, solid_map_t& map) {
  if (USE_REFERENCE_FORMS) return build_solid_map_reference(obstacles, margin, map);
  solid_layers_t layers;
  if (!prepare_solid_layers(obstacles, margin, layers)) return false;
  for (int32_t t = 0; t < SOLID_LAYERS; ++t) {
    for (int32_t band = 0; band < SOLID_BANDS; ++band) {
      if (!paint_solid_band(layers, t, band)) return false;
    }
  }
  map = std::move(layers.map);
  return true;
}

bool build_solid_map_reference(const std::vector<int32_t>& obstacles, double margin,
                               solid_map_t& map) {
  try {
    dense_layers_t dense(SOLID_LAYER_ROWS * SOLID_ROW_WORDS);
    const auto reach = static_cast<int64_t>(std::ceil(disc_radius_with(margin)));
    for (std::size_t i = 0; i + 2 < obstacles.size(); i += 3) {
      const int64_t ox = obstacles[i], oy = obstacles[i + 1], t = obstacles[i + 2];
      if (t < 0 || t > MAP_MAX_T) continue;
      for (int64_t y = std::max<int64_t>(0, oy - reach);
           y <= std::min<int64_t>(MAP_MAX_Y, oy + reach); ++y) {
        for (int64_t x = std::max<int64_t>(0, ox - reach);
             x <= std::min<int64_t>(MAP_MAX_X, ox + reach); ++x) {
          if (disc_covers(ox, oy, x, y, margin)) set_dense_cell(dense, x, y, t);
        }
      }
    }
    compact(dense, map);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace stplan::core
