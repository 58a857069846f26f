// SPDX-License-Identifier: Apache-2.0
#include "scenario.h"

#include <charconv>
#include <cmath>

#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

// Collision cells per printed unit of x and y, and time cells per printed time unit.
constexpr double CELLS_PER_UNIT = double{CELLS_PER_X_STEP} / PRINTED_X_PER_STEP;
// 8 cells per lattice step over 2 printed units gives 4 time cells per unit; likewise x and y have
// 10 cells per unit. The double operand prevents an integer division.
constexpr double TIME_CELLS_PER_UNIT = double{CELLS_PER_T_STEP} / PRINTED_T_PER_STEP;

// Bounds that keep every product of a scenario value with the cell factors far inside 32 bits.
constexpr double MAX_POSITION = 100000.0;
constexpr double MAX_SPEED = 10000.0;

// splitmix64: a small generator with a fixed, platform-independent sequence.
uint64_t next_random(uint64_t& state) {
  // The caller's state advances with each call, which is what makes successive draws differ.
  // Unsigned arithmetic wraps modulo 2^64, as the algorithm requires.
  state += 0x9e3779b97f4a7c15ull;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// The product must fit 32 bits before the cast; the limits enforced by scenario_error see to that
// for positions and speeds.
int32_t to_cells(double value, double factor) {
  return static_cast<int32_t>(std::lround(value * factor));
}

// Both edges belong to the map, so an axis has its maximum plus one cells; the random draws in
// build_obstacles use the same count.
bool inside_map(int32_t x, int32_t y) {
  return x >= 0 && x <= MAP_MAX_X && y >= 0 && y <= MAP_MAX_Y;
}

// The words are views into the line, valid only as long as the text behind it. Carriage returns
// count as blanks, so files with CRLF line ends parse alike.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t p = 0;
  while (p < line.size()) {
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r')) ++p;
    const std::size_t start = p;
    while (p < line.size() && line[p] != ' ' && line[p] != '\t' && line[p] != '\r') ++p;
    // The word is empty only when trailing blanks ran up to the end of the line.
    if (p > start) words.push_back(line.substr(start, p - start));
  }
  return words;
}

}  // namespace

scenario_t default_scenario() {
  scenario_t scenario;
  // A slower car ahead in the start lane, a second car in the outer lane, and a pedestrian who
  // steps onto the road just after the planned path has passed.
  scenario.vehicles = {{1, 93.0, 3.0}, {0, 111.0, 4.0}};
  // This one starts at time cell 21 * 4 = 84 on y 0, at x cell 1290, and moves 10 cells in y for
  // every 4 time cells.
  scenario.pedestrians = {{129.0, 21.0, 1.0}};
  return scenario;
}

// The scan admits an optional sign, digits and one point. It is stricter than from_chars, which
// would also take "inf", "nan" and "1e5".
bool parse_decimal(std::string_view text, double& value) {
  if (text.empty()) return false;
  std::size_t p = text[0] == '+' || text[0] == '-' ? 1 : 0;
  bool digits = false, point = false;
  for (; p < text.size(); ++p) {
    if (text[p] >= '0' && text[p] <= '9') {
      digits = true;
    } else if (text[p] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Refuses a lone sign or point.
  if (!digits) return false;
  // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const auto result = std::from_chars(first, text.data() + text.size(), value);
  return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

// The value may already have been overwritten when false is returned, for instance when the number
// parses but exceeds max_value.
bool parse_unsigned(std::string_view text, uint64_t max_value, uint64_t& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc{} && result.ptr == text.data() + text.size() && value <= max_value;
}

// Returns the first problem found, or an empty string. build_obstacles does not repeat these tests
// and depends on them for its casts and for loops that advance.
std::string scenario_error(const scenario_t& scenario) {
  for (std::size_t i = 0; i < scenario.vehicles.size(); ++i) {
    const lane_vehicle_t& v = scenario.vehicles[i];
    const std::string which = "vehicle " + std::to_string(i + 1);
    if (v.lane < 0 || v.lane >= NUM_OF_Y) {
      return which + ": lane must lie in 0.." + std::to_string(NUM_OF_Y - 1);
    }
    // Written as a negated comparison so that NaN, for which every ordered comparison is false, is
    // refused too.
    if (!(std::fabs(v.x) <= MAX_POSITION)) return which + ": x is too large";
    if (!(std::fabs(v.speed) <= MAX_SPEED)) return which + ": speed is too large";
  }
  for (std::size_t i = 0; i < scenario.pedestrians.size(); ++i) {
    const pedestrian_t& p = scenario.pedestrians[i];
    const std::string which = "pedestrian " + std::to_string(i + 1);
    if (!(std::fabs(p.x) <= MAX_POSITION)) return which + ": x is too large";
    if (!(std::fabs(p.t) <= MAX_POSITION)) return which + ": t is too large";
    // The sign of the speed decides which side of the road the walk starts from, so zero has no
    // meaning here.
    if (!(std::fabs(p.speed) <= MAX_SPEED) || p.speed == 0) {
      return which + ": speed must be non-zero and at most " + std::to_string(int(MAX_SPEED));
    }
  }
  if (scenario.random_discs < 0 || scenario.random_discs > MAX_SCENARIO_OBSTACLES) {
    return "random discs must number 0.." + std::to_string(MAX_SCENARIO_OBSTACLES);
  }
  // Must come before the division by every below.
  if (scenario.every < 1 || scenario.every > MAP_MAX_T) {
    return "every must lie in 1.." + std::to_string(MAP_MAX_T);
  }
  const uint64_t tracks = scenario.vehicles.size() + scenario.pedestrians.size();
  // Samples fall on 0, every, 2 * every and so on up to MAP_MAX_T inclusive, hence the extra one:
  // with every equal to MAP_MAX_T there are two.
  const uint64_t per_track = static_cast<uint64_t>(MAP_MAX_T / scenario.every + 1);
  // An upper bound: it also counts samples that build_obstacles will drop for lying off the map,
  // so a scenario can be refused although fewer discs would result.
  if (tracks * per_track + static_cast<uint64_t>(scenario.random_discs) >
      static_cast<uint64_t>(MAX_SCENARIO_OBSTACLES)) {
    return "the scenario may hold at most " + std::to_string(MAX_SCENARIO_OBSTACLES) + " discs";
  }
  return {};
}

// Entries are applied to the scenario passed in: vehicles and pedestrians are appended to those it
// holds, while random, seed and every overwrite, so the last one wins. On an error the entries of
// earlier lines remain in place.
bool parse_scenario_text(std::string_view text, const std::string& name, scenario_t& scenario,
                         std::string& error) {
  uint32_t line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    ++line_number;
    std::size_t end = text.find('\n', start);
    // Lets a last line without a newline count; start then moves past the end and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Cut before the words are split, so a remark after an entry does not add to its word count.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    const std::vector<std::string_view> words = split_words(line);
    if (words.empty()) continue;

    // Always returns false, so a branch can set the error and leave in one statement.
    auto fail = [&](const std::string& reason) {
      error = name + ":" + std::to_string(line_number) + ": " + reason;
      return false;
    };
    const std::string_view kind = words[0];
    auto expect = [&](std::size_t count, const char* usage) {
      // The count excludes the keyword: "vehicle 1 93.0 3.0" has four words for a count of 3.
      if (words.size() == count + 1) return true;
      fail(std::string("expected \"") + usage + "\"");
      return false;
    };
    if (kind == "vehicle") {
      if (!expect(3, "vehicle LANE X SPEED")) return false;
      uint64_t lane = 0;
      lane_vehicle_t v{};
      if (!parse_unsigned(words[1], NUM_OF_Y - 1, lane)) {
        return fail("lane must be an integer 0.." + std::to_string(NUM_OF_Y - 1));
      }
      if (!parse_decimal(words[2], v.x) || !parse_decimal(words[3], v.speed)) {
        return fail("x and speed must be decimal numbers");
      }
      v.lane = static_cast<int32_t>(lane);
      scenario.vehicles.push_back(v);
    } else if (kind == "pedestrian") {
      if (!expect(3, "pedestrian X T SPEED")) return false;
      pedestrian_t p{};
      if (!parse_decimal(words[1], p.x) || !parse_decimal(words[2], p.t) ||
          !parse_decimal(words[3], p.speed)) {
        return fail("x, t and speed must be decimal numbers");
      }
      scenario.pedestrians.push_back(p);
    } else if (kind == "random") {
      if (!expect(1, "random COUNT")) return false;
      uint64_t count = 0;
      if (!parse_unsigned(words[1], MAX_SCENARIO_OBSTACLES, count)) {
        return fail("count must be an integer 0.." + std::to_string(MAX_SCENARIO_OBSTACLES));
      }
      scenario.random_discs = static_cast<int32_t>(count);
    } else if (kind == "seed") {
      if (!expect(1, "seed N")) return false;
      if (!parse_unsigned(words[1], UINT64_MAX, scenario.seed)) {
        return fail("seed must be an unsigned integer");
      }
    } else if (kind == "every") {
      if (!expect(1, "every N")) return false;
      uint64_t every = 0;
      // parse_unsigned checks only the upper limit, so zero needs its own test; with it the time
      // loops of build_obstacles would never advance.
      if (!parse_unsigned(words[1], MAP_MAX_T, every) || every == 0) {
        return fail("every must be an integer 1.." + std::to_string(MAP_MAX_T));
      }
      scenario.every = static_cast<int32_t>(every);
    } else {
      return fail("unknown entry \"" + std::string(kind) +
                  "\" (vehicle, pedestrian, random, seed or every)");
    }
  }
  return true;
}

// Discs come out vehicle by vehicle, then pedestrian by pedestrian, each in time order, and the
// random ones last. The scenario must have passed scenario_error.
std::vector<obstacle_t> build_obstacles(const scenario_t& scenario) {
  std::vector<obstacle_t> obstacles;
  for (const lane_vehicle_t& v : scenario.vehicles) {
    const int32_t y = v.lane * CELLS_PER_Y_STEP;
    for (int32_t t = 0; t <= MAP_MAX_T; t += scenario.every) {
      // For a vehicle at x 93 with speed 3, time cell 8 is 2 units of time, so x is 99 units or
      // cell 990.
      const double x_units = v.x + v.speed * (t / TIME_CELLS_PER_UNIT);
      const int32_t x = to_cells(x_units, CELLS_PER_UNIT);
      // A sample off the map is skipped without ending the track, since a vehicle that starts
      // behind the map may still drive onto it.
      if (inside_map(x, y)) obstacles.push_back({x, y, t});
    }
  }
  for (const pedestrian_t& p : scenario.pedestrians) {
    const int32_t x = to_cells(p.x, CELLS_PER_UNIT);
    // Rounded up so that no sample precedes the start: t 20.1 is 80.4 cells and begins at 81. A
    // start before time 0 is clamped in the loop, which then finds the pedestrian already under
    // way.
    const double first = std::ceil(p.t * TIME_CELLS_PER_UNIT);
    for (double tc = first < 0 ? 0 : first; tc <= MAP_MAX_T; tc += scenario.every) {
      const double walked = p.speed * (tc / TIME_CELLS_PER_UNIT - p.t);
      // A positive speed walks up from y 0, a negative one down from the far edge: at speed -1,
      // one time unit later y is MAP_MAX_Y - 10 cells.
      const double y_units = p.speed > 0 ? walked : MAP_MAX_Y / CELLS_PER_UNIT + walked;
      const int32_t y = to_cells(y_units, CELLS_PER_UNIT);
      if (!inside_map(x, y)) {
        // The direction never changes, so a pedestrian who has left in y cannot return and the
        // track ends.
        if (y < 0 || y > MAP_MAX_Y) break;  // off the far side of the road
        continue;
      }
      obstacles.push_back({x, y, static_cast<int32_t>(tc)});
    }
  }
  // Draws from a copy of the seed, so the scenario stays unchanged and building it again yields
  // the same discs.
  uint64_t state = scenario.seed;
  for (int32_t i = 0; i < scenario.random_discs; ++i) {
    // The draws are separate statements in the order x, y, t; reordering them would change the
    // discs that a given seed produces. The + 1 keeps the map's last cell reachable.
    const auto x = static_cast<int32_t>(next_random(state) % (MAP_MAX_X + 1));
    const auto y = static_cast<int32_t>(next_random(state) % (MAP_MAX_Y + 1));
    const auto t = static_cast<int32_t>(next_random(state) % (MAP_MAX_T + 1));
    obstacles.push_back({x, y, t});
  }
  return obstacles;
}

// The header carries the number of lines that follow; an empty list still yields "N:0".
std::string format_obstacles(const std::vector<obstacle_t>& obstacles) {
  std::string text = "N:" + std::to_string(obstacles.size()) + "\n";
  for (const obstacle_t& o : obstacles) {
    text += std::to_string(o[0]) + ";" + std::to_string(o[1]) + ";" + std::to_string(o[2]) + "\n";
  }
  return text;
}
