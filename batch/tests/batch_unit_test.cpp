// SPDX-License-Identifier: Apache-2.0
// The batch's records, summary and progress bar on fixed values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "progress_bar.h"
#include "records.h"
#include "run_helper.h"
#include "run_order.h"
#include "summary.h"

using namespace stplan::internal;

namespace {

// The folder name holds a comma and quotes, so the JSON line has to escape it and the CSV row has
// to quote it. Margin, start, goal, goal_t and error are left at their defaults, so the expected
// texts below also pin those defaults: changing one in run_record_t breaks these tests.
run_record_t sample_record() {
  run_record_t record;
  record.position = 7;
  record.folder = "runs/a, \"b\"";
  record.collision = collision_mode_t::full;
  record.exit_status = 0;
  record.loaded = true;
  record.goal_state_reached = true;
  record.arrival_t = 13;
  // The initializer order is t, x, y, v, but a point is written as [x,y,t,v]: the second one comes
  // out as [3,2,4,1]. Its four values all differ, so a swapped pair shows up.
  record.path = {{.t = 2, .x = 1, .y = 1, .v = 0}, {.t = 4, .x = 3, .y = 2, .v = 1}};
  record.path_collides = 1;
  record.states_reached = 8497;
  record.arrivals = 83556;
  record.moves_per_class = {18, 27, 27, 27, 18};
  record.swept_points = 5733;
  record.obstacles = 20;
  // Times are written rounded to the microsecond: 0.0008974 becomes 0.000897, while the other four
  // are whole microseconds and stay as they are.
  record.seconds = record_seconds_t{
      .load = 0.0008974, .index = 0.25, .search = 0.0328, .report = 1.5e-05, .run = 0.034103};
  return record;
}

// Two records count as the same when their JSON lines match, so times are compared only to the
// microsecond and a failure prints both lines in full.
void expect_same(const run_record_t& a, const run_record_t& b) {
  EXPECT_EQ(record_json(a), record_json(b));
}

TEST(BatchRecords, JsonLineHoldsEveryFieldInOrder) {
  EXPECT_EQ(record_json(sample_record()),
            R"({"position":7,"folder":"runs/a, \"b\"","collision":"full",)"
            R"("margin":0.0,"start":[1,1,2,0],"goal":[20,2,0],"goal_t":20,)"
            R"("exit_status":0,)"
            R"("loaded":true,"error":null,"goal_state_reached":true,"arrival_t":13,)"
            R"("path":[[1,1,2,0],[3,2,4,1]],"path_collides":1,"states_reached":8497,)"
            R"("arrivals":83556,"moves_per_class":[18,27,27,27,18],"swept_points":5733,)"
            R"("obstacles":20,"seconds":{"load":0.000897,"index":0.25,"search":0.0328,)"
            R"("report":1.5e-05,"run":0.034103}})");
  // A record that never ran: exit_status is 1 and loaded is false by default. An empty error, a
  // missing arrival_t and a missing path_collides are written as null, but missing times drop the
  // "seconds" key altogether.
  run_record_t failed;
  failed.folder = "gone";
  failed.error = "Could not open gone/moves.txt !";
  EXPECT_EQ(record_json(failed),
            R"({"position":0,"folder":"gone","collision":"probes",)"
            R"("margin":0.0,"start":[1,1,2,0],"goal":[20,2,0],"goal_t":20,)"
            R"("exit_status":1,)"
            R"("loaded":false,"error":"Could not open gone/moves.txt !",)"
            R"("goal_state_reached":false,"arrival_t":null,"path":[],"path_collides":null,)"
            R"("states_reached":0,"arrivals":0,"moves_per_class":[0,0,0,0,0],"swept_points":0,)"
            R"("obstacles":0})");
}

TEST(BatchRecords, BytesThatAreNoUtf8AreReplaced) {
  run_record_t record;
  // A lone 0xE9 opens a multi-byte UTF-8 sequence that never continues, so the writer must put
  // U+FFFD (bytes EF BF BD) in its place. JSON text has to be valid UTF-8, and a raw byte here
  // would make the line unreadable for the parser.
  record.folder = "caf\xe9";
  record.error = "Could not open caf\xe9/moves.txt !";
  const std::string line = record_json(record);
  EXPECT_NE(line.find("\"folder\":\"caf\xef\xbf\xbd\""), std::string::npos) << line;
  std::vector<run_record_t> back;
  std::string error;
  EXPECT_TRUE(read_records(line, back, error)) << error;
}

TEST(BatchRecords, CsvRowFlattensTheSameFieldsAndQuotes) {
  // The header with times has one column for each of the five move classes and one for each stage
  // time, where JSON nests them in an array and an object.
  EXPECT_EQ(csv_header(true),
            "position,folder,collision,margin,start,goal,goal_t,exit_status,loaded,error,"
            "goal_state_reached,arrival_t,"
            "path,path_collides,states_reached,arrivals,moves_v0,moves_v1,moves_v2,moves_v3,"
            "moves_v4,swept_points,obstacles,seconds_load,seconds_index,seconds_search,"
            "seconds_report,seconds_run");
  EXPECT_EQ(csv_header(false).find("seconds"), std::string::npos);
  // Quotes inside a field are doubled and the field is then wrapped in quotes. Start, goal and
  // path keep their JSON form, whose commas force quoting, and the missing error is an empty field
  // between two commas.
  EXPECT_EQ(record_csv(sample_record()),
            "7,\"runs/a, \"\"b\"\"\",full,0.0,\"[1,1,2,0]\",\"[20,2,0]\",20,0,true,,true,13,"
            "\"[[1,1,2,0],[3,2,4,1]]\",1,8497,83556,"
            "18,27,27,27,18,5733,20,0.000897,0.25,0.0328,1.5e-05,0.034103");
  // A path is one quoted field even when empty; the other fields only when they must be.
  run_record_t failed;
  failed.folder = "plain";
  failed.error = "line one\nline two";
  // This record has no times, so its row stops after obstacles with 23 fields. It fits
  // csv_header(false) and not csv_header(true), so header and rows must agree on whether times are
  // present.
  EXPECT_EQ(record_csv(failed),
            "0,plain,probes,0.0,\"[1,1,2,0]\",\"[20,2,0]\",20,1,false,\"line one\nline two\","
            "false,,\"[]\",,0,0,0,0,0,0,0,0,0");
  const struct {
    const char* text;
    const char* field;
  } cases[] = {{"a", "a"},
               {"", ""},
               {"a,b", "\"a,b\""},
               {"say \"hi\"", "\"say \"\"hi\"\"\""},
               {"two\nlines", "\"two\nlines\""},
               {"cr\r", "\"cr\r\""}};
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;
  // The second argument forces the quotes even where the text does not need them.
  EXPECT_EQ(csv_field("x", true), "\"x\"");
}

TEST(BatchRecords, BothFormsReadBack) {
  run_record_t failed;
  failed.position = 2;
  // A line break inside a field means that the CSV reader cannot simply split the text at
  // newlines; it has to follow the quotes.
  failed.folder = "x,\ny";
  failed.error = "a \"quoted\"\nmessage";
  run_record_t untimed = sample_record();
  untimed.seconds.reset();
  for (const run_record_t& original : {sample_record(), failed, untimed}) {
    std::vector<run_record_t> from_json, from_csv;
    std::string error;
    // The blank line between the two records must be skipped and not read as a broken record.
    ASSERT_TRUE(read_records(record_json(original) + "\n\n" + record_json(original) + "\n",
                             from_json, error))
        << error;
    ASSERT_EQ(from_json.size(), 2u);
    expect_same(from_json[0], original);
    // The header ends in CR LF, the first row in LF and the last row in nothing, so one text
    // covers all three endings. The check below takes the second row, the one without a line end.
    const std::string csv = csv_header(original.seconds.has_value()) + "\r\n" +
                            record_csv(original) + "\n" + record_csv(original);
    ASSERT_TRUE(read_records(csv, from_csv, error)) << error;
    ASSERT_EQ(from_csv.size(), 2u);
    expect_same(from_csv[1], original);
  }
  std::vector<run_record_t> records;
  std::string error;
  EXPECT_FALSE(read_records(record_json(failed) + "\n{\"position\":1}\n", records, error));
  EXPECT_EQ(error.substr(0, 7), "line 2:");
  EXPECT_FALSE(read_records("position,folder\n1,\"open", records, error));
  EXPECT_FALSE(read_records("position,folder\n1,a,b\n", records, error));
  // Empty input is a valid batch of no records, not an error.
  EXPECT_TRUE(read_records("", records, error));
}

// Ten records of a fixed batch: six probes runs and four full runs.
std::vector<run_record_t> fixed_records() {
  std::vector<run_record_t> records;
  // The position is the number of records added before, so it runs from 0 to 9 in the order of the
  // calls. Only a status of 0 counts as loaded.
  auto add = [&](collision_mode_t mode, int status, bool success, std::optional<uint16_t> t,
                 double run, std::optional<uint32_t> collides) {
    run_record_t r;
    r.position = static_cast<uint32_t>(records.size());
    r.collision = mode;
    r.exit_status = status;
    r.loaded = status == 0;
    r.goal_state_reached = success;
    r.arrival_t = t;
    r.path_collides = collides;
    r.seconds = record_seconds_t{.run = run};
    records.push_back(r);
  };
  const auto probes = collision_mode_t::probes, full = collision_mode_t::full;
  add(probes, 0, true, 13, 0.004, 0);
  add(probes, 0, true, 14, 0.002, 2);
  // It arrives at 25 without reaching the goal state: not a success, yet its arrival enters the
  // median and its path counts as colliding.
  add(probes, 0, false, 25, 0.010, 1);
  add(probes, 0, false, std::nullopt, 0.001, std::nullopt);
  // The failed runs have a very short time on purpose: if they were counted, they would pull the
  // medians down.
  add(probes, 1, false, std::nullopt, 0.0001, std::nullopt);
  add(probes, 0, true, 16, 0.003, 0);
  add(full, 0, true, 15, 0.006, 0);
  add(full, 0, true, 18, 0.008, 0);
  add(full, 0, false, std::nullopt, 0.002, std::nullopt);
  add(full, 1, false, std::nullopt, 0.0001, std::nullopt);
  return records;
}

TEST(BatchSummary, FiguresOfFixedRecords) {
  const std::vector<mode_summary_t> summaries = summarize(fixed_records());
  ASSERT_EQ(summaries.size(), 2u);
  const mode_summary_t& probes = summaries[0];
  EXPECT_EQ(probes.collision, collision_mode_t::probes);
  EXPECT_EQ(probes.runs, 6u);
  EXPECT_EQ(probes.failed, 1u);
  EXPECT_EQ(probes.successes, 3u);
  // Runs are counted, not collisions: the values 2 and 1 make two colliding runs, where a sum
  // would give 3.
  EXPECT_EQ(probes.colliding, 2u);
  // Run times of the five complete runs: 0.001 0.002 0.003 0.004 0.010.
  EXPECT_DOUBLE_EQ(*probes.median_run_seconds, 0.003);
  // The rank is ceil(0.95 * 5) = ceil(4.75) = 5, so the longest of the five times is taken as it
  // is, without interpolation.
  EXPECT_DOUBLE_EQ(*probes.p95_run_seconds, 0.010);
  // Arrivals 13 14 16 25.
  EXPECT_DOUBLE_EQ(*probes.median_arrival_t, 15);
  const mode_summary_t& full = summaries[1];
  EXPECT_EQ(full.runs, 4u);
  EXPECT_EQ(full.successes, 2u);
  EXPECT_DOUBLE_EQ(*full.median_run_seconds, 0.006);
  // The arrivals are 15 and 18; with an even count the median is the mean of the middle two, 16.5.
  EXPECT_DOUBLE_EQ(*full.median_arrival_t, 16.5);
  // Success is a share of all runs, failed ones included: 3 of 6 probes runs give 50.0%, where 3
  // of the 5 complete ones would give 60.0%. Times are shown in milliseconds.
  EXPECT_EQ(summary_table(summaries),
            "collision  runs  failed  success  colliding  median run ms  p95 run ms  median "
            "arrival t\n"
            "probes        6       1    50.0%          2          3.000      10.000            "
            "    15\n"
            "full          4       1    50.0%          0          6.000       8.000            "
            "  16.5\n");
}

TEST(BatchSummary, MedianAndPercentileByRank) {
  EXPECT_FALSE(median_of({}).has_value());
  EXPECT_FALSE(percentile_of({}, 0.95).has_value());
  EXPECT_DOUBLE_EQ(*median_of({5}), 5);
  EXPECT_DOUBLE_EQ(*median_of({4, 1, 3, 2}), 2.5);
  std::vector<double> twenty;
  // The values go in from largest to smallest, so the result is right only if percentile_of orders
  // them itself.
  for (int i = 20; i >= 1; --i) twenty.push_back(i);
  EXPECT_DOUBLE_EQ(*percentile_of(twenty, 0.95), 19);  // rank 19 of 20
  twenty.push_back(21);
  EXPECT_DOUBLE_EQ(*percentile_of(twenty, 0.95), 20);  // rank ceil(19.95) = 20 of 21
  EXPECT_DOUBLE_EQ(*percentile_of({7, 3}, 0.95), 7);
  // The rank is ceil(0.5 * 2) = 1, which gives the smaller value. A percentile is always one of
  // the inputs here, unlike median_of, which would give the mean, 5.
  EXPECT_DOUBLE_EQ(*percentile_of({7, 3}, 0.5), 3);
  // No records of a mode: no line for it; no complete run: no times.
  std::vector<run_record_t> only_failed(1);
  const std::vector<mode_summary_t> summaries = summarize(only_failed);
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_FALSE(summaries[0].median_run_seconds.has_value());
  EXPECT_NE(summary_table(summaries).find("\nprobes        1       1     0.0%          0           "
                                          "   -           -                 -\n"),
            std::string::npos)
      << summary_table(summaries);
}

TEST(BatchProgress, LineAndTerminalControls) {
  // With no time elapsed there is no rate to divide by, so the rate shows as 0.0 and the time left
  // as unknown.
  EXPECT_EQ(progress_line(0, 200, 0),
            "0/200 [..............................] 0.0 runs/s, -:-- left");
  // A quarter of the 30 cells is 7.5, drawn as 7. The rate is 50 / 0.5 = 100 runs/s, and the 150
  // runs left need 1.5 s, shown as 0:02.
  EXPECT_EQ(progress_line(50, 200, 0.5),
            "50/200 [#######.......................] 100.0 runs/s, 0:02 left");
  EXPECT_EQ(progress_line(200, 200, 4),
            "200/200 [##############################] 50.0 runs/s, "
            "0:00 left");
  char* buffer = nullptr;
  std::size_t size = 0;
  // open_memstream updates buffer and size only on fflush or fclose, so the flush below must come
  // before size is checked. The buffer belongs to the caller and is freed after the stream is
  // closed.
  FILE* stream = open_memstream(&buffer, &size);
  ASSERT_NE(stream, nullptr);
  {
    // With false as the last argument, none of the calls may write a single byte.
    progress_bar_t hidden(stream, 3, false);
    hidden.show(1);
    hidden.clear();
    hidden.finish();
    std::fflush(stream);
    EXPECT_EQ(size, 0u);
    progress_bar_t bar(stream, 3, true);
    bar.show(1);
    bar.clear();
    bar.show(3);
    bar.finish();
  }
  std::fclose(stream);
  const std::string text(buffer, size);
  std::free(buffer);
  EXPECT_EQ(text.substr(0, 8), "\r1/3 [##");
  // The first drawing ends by erasing to the end of the line, clear returns to the line start and
  // erases it, and the next drawing starts with a carriage return again. The bar thus redraws in
  // place and leaves no remains of a longer line.
  EXPECT_NE(text.find("\x1b[K\r\x1b[K\r3/3 [###"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace

namespace {

// The written record against nlohmann's dump of the same values (the JSON library the readers
// use), on random texts of any bytes and on random times: the same bytes, but that a time is
// written in the shortest digits that read back as it (the library's are now and then longer),
// the same number.
TEST(BatchRecords, WrittenLineIsTheJsonLibrarysDump) {
  // The seed is fixed, so every run draws the same texts and times and a failing round number can
  // be reproduced.
  std::mt19937_64 random(20270101);
  // Quotes, backslashes and control characters need escapes, while the bytes from 0x80 up can fall
  // into whole, cut-short or ill-formed UTF-8 sequences. The array has no terminating zero, so
  // sizeof is exactly the number of choices.
  const char alphabet[] = {'a',    '"',    '\\',   '\n',   '\x01', '\x1f', '\x7f', '\xc3',
                           '\xa9', '\xe2', '\x82', '\xac', '\xf0', '\x9f', '\x98', '\x80',
                           '\xed', '\xa0', '\xff', '\xc0', '\xe0', '\xf4', '\x90', ','};
  for (int round = 0; round < 20000; ++round) {
    run_record_t record;
    const std::size_t length = random() % 12;
    for (std::size_t i = 0; i < length; ++i) record.folder += alphabet[random() % sizeof alphabet];
    // Dropping the first byte can leave the error starting in the middle of a multi-byte sequence.
    // The empty case is split off because substr(1) would throw on an empty string.
    record.error = record.folder.empty() ? "" : record.folder.substr(1);
    // Times of up to 10^8 s: to the microsecond, at most 15 digits, whose shortest form is the
    // one both print (past 15 digits the library's shortest digits may differ in the last).
    const double value = round % 2 == 0 ? static_cast<double>(random() % 100000000000000) / 1e6
                                        : std::ldexp(static_cast<double>(random() % 1000000007),
                                                     -static_cast<int>(random() % 60));
    record.seconds = record_seconds_t{
        .load = value, .index = value / 3, .search = 0, .report = value / 7, .run = value * 0.999};
    // ordered_json keeps keys in the order they were added. Replacing folder and error leaves them
    // in place, and "seconds", which a default record does not write, lands at the end as in the
    // written line.
    nlohmann::ordered_json reference = nlohmann::ordered_json::parse(record_json(run_record_t{}));
    reference["folder"] = record.folder;
    reference["error"] = record.error.empty() ? nlohmann::ordered_json(nullptr)
                                              : nlohmann::ordered_json(record.error);
    // The same rounding to the microsecond that the writer applies. Values from 1e15 up would pass
    // unchanged, but the times drawn here stay near 10^9 at most.
    auto micro = [](double s) { return std::fabs(s) < 1e15 ? std::round(s * 1e6) / 1e6 : s; };
    reference["seconds"] = {{"load", micro(value)},
                            {"index", micro(value / 3)},
                            {"search", micro(0.0)},
                            {"report", micro(value / 7)},
                            {"run", micro(value * 0.999)}};
    const std::string written = record_json(record);
    const nlohmann::ordered_json times = reference["seconds"];
    const nlohmann::ordered_json read_times = nlohmann::ordered_json::parse(written)["seconds"];
    for (const char* stage : {"load", "index", "search", "report", "run"}) {
      ASSERT_EQ(read_times[stage].get<double>(), times[stage].get<double>()) << round;
      ASSERT_LE(read_times[stage].dump().size(), times[stage].dump().size()) << round;
    }
    // The times were compared as numbers above and their digits may differ, so they are removed
    // before the byte comparison. "seconds" is the last key, so the written line is cut there and
    // closed with a brace. The library must dump with the replace handler, since by default it
    // throws on invalid UTF-8.
    reference.erase("seconds");
    ASSERT_EQ(written.substr(0, written.find(",\"seconds\":")) + "}",
              reference.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
        << "round " << round;
  }
}

TEST(BatchRecords, CsvTextFieldsThatLookLikeFormulasAreMarked) {
  // A text starting with =, +, -, @ or an apostrophe gets an apostrophe in front. The apostrophe
  // itself is marked too, so that reading can take off exactly one and still return "'a" from
  // "''a". The mark goes inside the quotes when the field needs them.
  const struct {
    const char* text;
    const char* field;
  } cases[] = {{"=1+2", "'=1+2"}, {"+1", "'+1"},     {"-1", "'-1"}, {"@SUM", "'@SUM"},
               {"'a", "''a"},     {"a=b", "a=b"},    {"", ""},      {"=a,b", "\"'=a,b\""},
               {"-", "'-"},       {"plain", "plain"}};
  for (const auto& c : cases) {
    EXPECT_EQ(csv_text_field(c.text), c.field) << c.text;
    // Read back (the quotes of csv_field apart), the text is as given.
    const std::string field = csv_text_field(c.text);
    const std::string unquoted =
        field.size() >= 2 && field.front() == '"' ? field.substr(1, field.size() - 2) : field;
    EXPECT_EQ(csv_text_of_field(unquoted), c.text);
  }
  // A field that the writer did not mark keeps a leading apostrophe before anything else.
  EXPECT_EQ(csv_text_of_field("'abc"), "'abc");
}

TEST(BatchRunOrder, LongestFirstByTheFilesThenAsListed) {
  const std::vector<run_cost_t> costs = {
      {.swept_paths_bytes = 10, .obstacles_bytes = 5},   // 0
      {.swept_paths_bytes = 900, .obstacles_bytes = 1},  // 1: a large model
      {.swept_paths_bytes = 10, .obstacles_bytes = 70},  // 2: a dense scene
      {.swept_paths_bytes = 0, .obstacles_bytes = 0},    // 3: files missing
      {.swept_paths_bytes = 900, .obstacles_bytes = 1},  // 4: as 1
      {.swept_paths_bytes = 10, .obstacles_bytes = 5},   // 5: as 0
  };
  // The order is sorted only within consecutive blocks of window runs. With a window of 3, runs 0
  // to 2 become 1, 2, 0 and runs 3 to 5 become 4, 5, 3; with 1 nothing moves. Equal costs keep
  // their listed order. The expected orders need RUN_ORDER_WINDOW to be at least 6, and SIZE_MAX
  // checks that finding the end of a block does not overflow.
  struct order_case_t {
    run_order_t order;
    std::size_t window;
    std::vector<std::size_t> expected;
  };
  for (const order_case_t& c : {
           order_case_t{run_order_t::folders, RUN_ORDER_WINDOW, {0, 1, 2, 3, 4, 5}},
           order_case_t{run_order_t::longest_first, RUN_ORDER_WINDOW, {1, 4, 2, 0, 5, 3}},
           order_case_t{run_order_t::longest_first, 6, {1, 4, 2, 0, 5, 3}},
           order_case_t{run_order_t::longest_first, 3, {1, 2, 0, 4, 5, 3}},  // each three
           order_case_t{run_order_t::longest_first, 4, {1, 2, 0, 3, 4, 5}},
           order_case_t{run_order_t::longest_first, 1, {0, 1, 2, 3, 4, 5}},
           order_case_t{run_order_t::longest_first, SIZE_MAX, {1, 4, 2, 0, 5, 3}},
       }) {
    SCOPED_TRACE(c.window);
    EXPECT_EQ(run_order_of(costs, c.order, c.window), c.expected);
    EXPECT_TRUE(run_order_of({}, c.order, c.window).empty());
  }
}

TEST(BatchRunOrder, CostIsTheSizesOfTheFiles) {
  const temp_dir work;
  const std::string dir = (work.path / "scene").string() + "/";
  std::filesystem::create_directories(work.path / "scene" / "obstacles.txt");  // not a file
  write_file(work.path / "scene" / "collision_paths.txt", std::string(1234, 'x'));
  const run_cost_t cost = run_cost_of(dir);
  EXPECT_EQ(cost.swept_paths_bytes, 1234u);
  EXPECT_EQ(cost.obstacles_bytes, 0u);
  // A missing folder costs 0 and raises no error, so under longest_first such a run goes to the
  // end of its block, like entry 3 above.
  const run_cost_t none = run_cost_of((work.path / "missing").string() + "/");
  EXPECT_EQ(none.swept_paths_bytes, 0u);
  EXPECT_EQ(none.obstacles_bytes, 0u);
}

}  // namespace
