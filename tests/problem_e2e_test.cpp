// SPDX-License-Identifier: Apache-2.0
// The problem a run answers (--start, --goal, --goal-time and a folder's problem.txt) as a user
// meets it: the planner against its reference twin on several problems in both modes, the
// default problem byte for byte, the refusals, the file and its override, the verdict's exit
// status and the explanation, and the tools that write, check, batch and draw a problem.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run_helper.h"

namespace fs = std::filesystem;

namespace {

// A data folder in a fresh temporary folder: the bundled files, or a generated scenario.
struct folder_t {
  // root must stay declared before data: members are initialised in the order of their
  // declaration, and data is built from root's path.
  temp_dir root;
  fs::path data = root.path / "data";
  explicit folder_t(const std::vector<std::string>& gen_options = {}) {
    // No options means the bundled files, which is how the empty scenario in the problems test
    // gets them. Any option hands the folder to the generator instead.
    if (gen_options.empty()) {
      fs::create_directories(data);
      for (const auto& [name, text] : bundled_data()) write_file(data / name, text);
      return;
    }
    std::vector<std::string> args = gen_options;
    // The generator takes the folder as its last argument, after the options.
    args.push_back(data.string());
    const program_run made = run_program(STPLAN_GEN_BINARY, args);
    // A constructor cannot hold a fatal ASSERT, since that returns from the function, so a failed
    // generation is recorded here and the test goes on.
    EXPECT_EQ(made.status, 0) << made.err;
  }
};

// One planner run: its status and texts, and the path file it left, which is empty text when it
// wrote none.
struct planned_t {
  program_run run;
  std::string final_path;
};

planned_t plan(const char* binary, const fs::path& data, std::vector<std::string> args) {
  // The path of an earlier run must go first, or a run that writes nothing would seem to have
  // produced it. Removing a file that is not there is no error.
  fs::remove(data / "final_path.txt");
  args.push_back(data.string());
  // The order inside the braces matters: initialisers in a braced list are evaluated from left to
  // right, so the program has finished before its path file is read.
  planned_t planned{run_program(binary, args), read_file(data / "final_path.txt")};
  // The interval differs from run to run; without it, the output of two runs can be compared byte
  // for byte.
  planned.run.out = without_interval(planned.run.out);
  return planned;
}


// The printed node line of a lattice state, as the planner prints it, for a class of speed v.
std::string node_line(int x, int y, int t, int speed) {
  // Lattice steps become printed units: 8 for each x, 2 for each y and each t. The state 2,1,4 at
  // speed 2 prints as x: 16, y: 2, t: 8, v: 2.
  return "Node: (x: " + std::to_string(8 * x) + ", y: " + std::to_string(2 * y) +
         ", t: " + std::to_string(2 * t) + ", v: " + std::to_string(speed) + ")";
}

struct problem_case_t {
  std::vector<std::string> options;
  // These repeat in numbers what the options say, or the default where an option is left out, so
  // each row must be kept in step with its options by hand.
  int start_x, start_y, start_t;  // the start, class 0 (speed 2 in every folder used here)
  int goal_x, goal_y;             // the goal position, where a path ends
};

// Rows leave out keys on purpose. The first has no goal and so expects the default 20,2; the
// fourth has no start and expects the default 1,1,2.
const problem_case_t kProblems[] = {
    {{"--start=2,1,4,0"}, 2, 1, 4, 20, 2},
    {{"--start=1,0,2,0", "--goal=1,0,0"}, 1, 0, 2, 1, 0},  // the virtual predecessor is node 0
    {{"--start=5,3,6,0", "--goal=15,4,1", "--goal-time=14"}, 5, 3, 6, 15, 4},
    {{"--goal=24,5,0", "--goal-time=30"}, 1, 1, 2, 24, 5},
    {{"--start=1,5,2,0", "--goal=10,0,2", "--goal-time=9"}, 1, 5, 2, 10, 0},
};

TEST(Problems, ThePlannerAndItsReferenceTwinAgreeOnEveryProblemInBothModes) {
  const std::vector<std::vector<std::string>> scenarios = {
      {}, {"--random=40", "--seed=3"}, {"--vehicle=1,40,4", "--vehicle=3,120,-2"}};
  // With 3 scenarios, 5 problems and 3 modes, runs ends at 45.
  int reached = 0, runs = 0;
  for (const auto& scenario : scenarios) {
    const folder_t folder(scenario);
    for (const problem_case_t& problem : kProblems) {
      for (const std::vector<std::string>& mode :
           std::vector<std::vector<std::string>>{{"--collision=probes"},
                                                 {"--collision=full"},
                                                 {"--collision=full", "--margin=2.5"}}) {
        // The mode is added to a copy, so the problem's own options stay as they are for the next
        // mode.
        std::vector<std::string> args = problem.options;
        args.insert(args.end(), mode.begin(), mode.end());
        SCOPED_TRACE(::testing::PrintToString(args) + " " + ::testing::PrintToString(scenario));
        const planned_t fast = plan(STPLAN_BINARY, folder.data, args);
        // Both programs use the same folder, one after the other. plan deletes the first one's
        // path file, so the twin cannot be credited with it.
        const planned_t reference = plan(STPLAN_REFERENCE_BINARY, folder.data, args);
        EXPECT_EQ(fast.run.status, 0) << fast.run.err;
        EXPECT_EQ(fast.run.status, reference.run.status);
        EXPECT_EQ(fast.run.out, reference.run.out);
        EXPECT_EQ(fast.run.err, reference.run.err);
        EXPECT_EQ(fast.final_path, reference.final_path);
        ++runs;
        // A path found ends (printed last) at the start and begins at the goal position.
        const std::vector<std::string> path = lines_of(fast.final_path);
        // Finding no path is a valid answer for a crowded scenario; the twins have already been
        // held to the same empty file.
        if (path.empty()) continue;
        ++reached;
        // Even a path whose goal is its start has two lines, the start and its virtual
        // predecessor, and the next check indexes from the end.
        ASSERT_GE(path.size(), 2u);
        // The path is printed from the goal backwards. The last line is the virtual predecessor,
        // so the start is the one before it.
        EXPECT_EQ(path[path.size() - 2],
                  node_line(problem.start_x, problem.start_y, problem.start_t, 2));
        // The prefix stops after y because the path may end at the goal position at another time
        // or speed. Its closing comma keeps y: 4 from matching y: 40.
        const std::string goal_prefix = "Node: (x: " + std::to_string(8 * problem.goal_x) +
                                        ", y: " + std::to_string(2 * problem.goal_y) + ",";
        EXPECT_EQ(path.front().rfind(goal_prefix, 0), 0u) << path.front();
      }
    }
  }
  // Guards against a test that passes on empty paths alone: of 45 runs, at least 23 must find one.
  EXPECT_GT(reached, runs / 2);
}

TEST(Problems, TheDefaultProblemGivenInAnyFormIsThePlainRun) {
  const folder_t folder;
  const planned_t plain = plan(STPLAN_BINARY, folder.data, {});
  ASSERT_EQ(plain.run.status, 0);
  // Every key is spelled out with its default value, so the output must not change by a byte.
  const planned_t spelled =
      plan(STPLAN_BINARY, folder.data, {"--start=1,1,2,0", "--goal=20,2,0", "--goal-time=20"});
  EXPECT_EQ(spelled.run.out, plain.run.out);
  EXPECT_EQ(spelled.final_path, plain.final_path);
  // goal-time is left out here, so the run also shows that a key absent from the file keeps its
  // default, and that a comment line is skipped.
  write_file(folder.data / "problem.txt", "# the default\nstart=1,1,2,0\ngoal=20,2,0\n");
  const planned_t from_file = plan(STPLAN_BINARY, folder.data, {});
  EXPECT_EQ(from_file.run.out, plain.run.out);
  EXPECT_EQ(from_file.run.err, "");
  EXPECT_EQ(from_file.final_path, plain.final_path);
}

TEST(Problems, AFoldersProblemFileIsReadAndTheOptionsOverrideItKeyByKey) {
  const folder_t folder;
  const planned_t optioned =
      plan(STPLAN_BINARY, folder.data, {"--start=2,1,4,0", "--goal=15,4,1", "--goal-time=14"});
  ASSERT_EQ(optioned.run.status, 0);
  // Windows line ends and a blank line are part of the test: neither may count as a fault or get
  // into a value.
  write_file(folder.data / "problem.txt", "start=2,1,4,0\r\n\r\ngoal=15,4,1\r\ngoal-time=14\r\n");
  const planned_t from_file = plan(STPLAN_BINARY, folder.data, {});
  EXPECT_EQ(from_file.run.out, optioned.run.out);
  EXPECT_EQ(from_file.final_path, optioned.final_path);

  // The file from the step above is still in place. Only the start is overridden, so the goal and
  // its time must come from the file.
  const planned_t mixed = plan(STPLAN_BINARY, folder.data, {"--start=5,3,6,0"});
  // The file is emptied, not removed, which also shows that an empty problem file is accepted.
  // From here on the options alone set the problem.
  write_file(folder.data / "problem.txt", "");
  const planned_t all_options =
      plan(STPLAN_BINARY, folder.data, {"--start=5,3,6,0", "--goal=15,4,1", "--goal-time=14"});
  EXPECT_EQ(mixed.run.out, all_options.run.out);
  EXPECT_EQ(mixed.final_path, all_options.final_path);
  // Without this check the test would also pass if --start were ignored in both runs.
  EXPECT_NE(mixed.final_path, optioned.final_path);
}

TEST(Problems, EveryFaultOfTheProblemFileIsNamedWithItsLineAndNothingIsWritten) {
  const struct {
    const char* text;
    const char* fault;  // after "FOLDER/problem.txt"
  } cases[] = {
      {"start=1,1,2\n", ":1: start: expected X,Y,T,V (lattice steps)"},
      {"# ok\n\ngoal=20,2,7\n", ":3: goal: v 7 outside 0..4"},
      {"goal-time=31\n", ":1: goal-time: t 31 outside 0..30"},
      {"start=0,1,2,0\n", ":1: start: x 0 outside 1..25"},
      {"start=1,1,1,0\n", ":1: start: t 1 outside 2..30"},
      {"goal=20,2,0\ngoal=21,2,0\n", ":2: key 'goal' given twice"},
      {"speed=3\n", ":1: unknown key 'speed' (expected start, goal or goal-time)"},
      {"start 1,1,2,0\n", ":1: expected key=value (start, goal or goal-time)"},
      {"start=1,1,2,0 \n", ":1: start: expected X,Y,T,V (lattice steps)"},
      {"goal=20,2,0\ngoal-time=31", ":2: goal-time: t 31 outside 0..30"},  // no final newline
  };
  const folder_t folder;
  const std::string file = (folder.data / "problem.txt").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case overwrites the file in the shared folder, so exactly one fault is present at a
    // time, as the checker's "1 fault" needs.
    write_file(folder.data / "problem.txt", c.text);
    const planned_t planned = plan(STPLAN_BINARY, folder.data, {});
    EXPECT_EQ(planned.run.status, 1);
    EXPECT_EQ(planned.run.out, "");
    // Nothing comes before the file's path here, not even the program's name, so the planner's
    // line and the checker's first line are the same text.
    EXPECT_EQ(planned.run.err, file + c.fault + "\n");
    EXPECT_EQ(planned.final_path, "");
    // The checker reports the same fault as its result, on standard output and with a count, where
    // the planner uses the error stream.
    const program_run checked = run_program(STPLAN_CHECK_BINARY, {folder.data.string()});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, file + c.fault + "\n" + folder.data.string() + ": 1 fault\n");
  }
}

TEST(Problems, AProblemFileThatIsNoSmallRegularFileIsAFaultOfTheWholeFile) {
  const folder_t folder;
  const fs::path file = folder.data / "problem.txt";
  // A folder under the file's name can be created but not read as text. The fault concerns the
  // whole file, so its message has no line number.
  fs::create_directory(file);
  planned_t planned = plan(STPLAN_BINARY, folder.data, {});
  EXPECT_EQ(planned.run.status, 1);
  EXPECT_EQ(planned.run.err, file.string() + ": not a regular file (a folder)\n");
  // The folder has to go before a file of the same name can be written.
  fs::remove(file);
  // 2 << 20 is 2097152, so the file is a little over 2 MiB, past the 1 MiB limit. It is a single
  // comment line, so its length is the only thing to refuse.
  write_file(file, "# " + std::string(2 << 20, 'x') + "\n");
  planned = plan(STPLAN_BINARY, folder.data, {});
  EXPECT_EQ(planned.run.status, 1);
  EXPECT_EQ(planned.run.err, file.string() + ": longer than a problem file can be (1 MiB)\n");
  EXPECT_EQ(planned.final_path, "");
}

TEST(Problems, BadValuesAreRefusedOnEveryFrontEndBeforeAnythingIsRead) {
  // The limits differ by option: x starts at 1 for --start but at 0 for --goal. A minus sign is
  // refused as bad form, not as out of range, and an empty value has a message of its own.
  const struct {
    const char* option;
    const char* message;  // after "PROGRAM: "
  } cases[] = {
      {"--start=26,1,2,0", "bad value '26,1,2,0' for --start: x 26 outside 1..25"},
      {"--start=0,1,2,0", "bad value '0,1,2,0' for --start: x 0 outside 1..25"},
      {"--start=1,1,0,0", "bad value '1,1,0,0' for --start: t 0 outside 2..30"},
      {"--start=1,6,2,0", "bad value '1,6,2,0' for --start: y 6 outside 0..5"},
      {"--start=1,1,2,5", "bad value '1,1,2,5' for --start: v 5 outside 0..4"},
      {"--start=1,1,2", "bad value '1,1,2' for --start: expected X,Y,T,V (lattice steps)"},
      {"--start=1,1,2,0,0", "bad value '1,1,2,0,0' for --start: expected X,Y,T,V (lattice steps)"},
      {"--start=-1,1,2,0", "bad value '-1,1,2,0' for --start: expected X,Y,T,V (lattice steps)"},
      {"--goal=20,2", "bad value '20,2' for --goal: expected X,Y,V (lattice steps)"},
      {"--goal=26,2,0", "bad value '26,2,0' for --goal: x 26 outside 0..25"},
      {"--goal=a,2,0", "bad value 'a,2,0' for --goal: expected X,Y,V (lattice steps)"},
      {"--goal-time=31", "bad value '31' for --goal-time: t 31 outside 0..30"},
      {"--goal-time=", "option '--goal-time' needs a value"},
      {"--goal-time=2.5", "bad value '2.5' for --goal-time: expected T (a lattice time step)"},
  };
  const struct {
    const char* name;
    const char* binary;
  } programs[] = {{"stplan", STPLAN_BINARY},
                  {"stplan-batch", STPLAN_BATCH_BINARY},
                  {"stplan-plot", STPLAN_PLOT_BINARY},
                  {"stplan-check", STPLAN_CHECK_BINARY}};
  // One folder serves all 56 runs, since a refused command line must leave nothing behind for the
  // next.
  const folder_t folder;
  for (const auto& program : programs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(program.name) + " " + c.option);
      const program_run run = run_program(program.binary, {c.option, folder.data.string()});
      // Status 2 marks a bad command line; faults found in the folder's data give 1 in the other
      // tests.
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, std::string(program.name) + ": " + c.message + "; try '" + program.name +
                             " --help'\n");
      // The folder holds a complete, plannable data set, so the lack of a path file shows that the
      // run stopped at the option.
      EXPECT_FALSE(fs::exists(folder.data / "final_path.txt"));
    }
  }
}

TEST(Problems, AStartWhoseClassLacksItsArrivingMoveIsAFault) {
  const folder_t folder;
  // Class 2 of the bundled moves holds no 2;1;0;2;2.
  const planned_t planned = plan(STPLAN_BINARY, folder.data, {"--start=1,1,2,2"});
  EXPECT_EQ(planned.run.status, 1);
  // The option itself is within range, so this is a fault of the data and not of the command line:
  // it names moves.txt and gives status 1. The start's class fills the last two fields of the move
  // it needs.
  EXPECT_EQ(planned.run.err, (folder.data / "moves.txt").string() +
                                 ": no move 2;1;0;2;2 in class 2: the start (x 1, y 1, t 2, v 2) "
                                 "needs it to arrive from its virtual predecessor\n");
  EXPECT_EQ(planned.final_path, "");
  const program_run checked =
      run_program(STPLAN_CHECK_BINARY, {"--start=1,1,2,2", folder.data.string()});
  EXPECT_EQ(checked.status, 1);
  // The checker words the fault in its own way, so only the part that names the class and the move
  // is looked for.
  EXPECT_NE(checked.out.find("class 2 lacks the start's arriving move 2;1;0;2;2"),
            std::string::npos)
      << checked.out;
}

TEST(Verdict, TheExitStatusCarriesTheVerdictOnlyWhenAskedAndExplainSaysWhy) {
  const folder_t folder;
  // Status 3 means the goal state was not reached, and only --verdict-status brings it out:
  // --goal-time=10 alone still ends with 0. Its explanation is in printed units, where t 26 is
  // lattice step 13, after the wanted step 10, printed as t 20.
  const struct {
    std::vector<std::string> options;
    int status;
    std::string err;
  } cases[] = {
      {{}, 0, ""},
      {{"--verdict-status"}, 0, ""},
      {{"--goal-time=10"}, 0, ""},
      {{"--goal-time=10", "--verdict-status"}, 3, ""},
      {{"--goal-time=10", "--explain"},
       0,
       "stplan: the goal position is reached at t 26, but the goal state (x 160, y 4, t 20) is "
       "not\n"},
      {{"--goal=0,1,0", "--goal-time=30", "--explain", "--verdict-status"},
       3,
       "stplan: the goal position (x 0, y 2) is never reached while 8453 states are; the "
       "farthest reached is x 200, first at t 26\n"},
      // The goal position at the start: the start is its earliest arrival.
      {{"--start=1,0,2,0", "--goal=1,0,0", "--goal-time=2", "--verdict-status"}, 0, ""},
      {{"--explain"}, 0, ""},
  };
  const planned_t plain = plan(STPLAN_BINARY, folder.data, {});
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    const planned_t planned = plan(STPLAN_BINARY, folder.data, c.options);
    EXPECT_EQ(planned.run.status, c.status);
    EXPECT_EQ(planned.run.err, c.err);
    // Only --verdict-status alone and --explain alone pass this filter. Options naming a goal
    // change the problem, so their output may differ from the plain run.
    if (c.options.size() == 1 && c.options[0].find("goal") == std::string::npos) {
      EXPECT_EQ(planned.run.out, plain.run.out);  // the options change no byte of the run
    }
  }
}

TEST(Tools, GenWritesTheProblemFileOnlyWhenAKeyIsGiven) {
  temp_dir root;
  const program_run none = run_program(STPLAN_GEN_BINARY, {(root.path / "a").string()});
  EXPECT_EQ(none.status, 0);
  EXPECT_FALSE(fs::exists(root.path / "a" / "problem.txt"));
  // The goal is given before the start, yet the file lists the start first: the order written does
  // not depend on the command line.
  const program_run some = run_program(
      STPLAN_GEN_BINARY, {"--goal=22,4,1", "--start=3,2,4,0", (root.path / "b").string()});
  EXPECT_EQ(some.status, 0) << some.err;
  EXPECT_EQ(read_file(root.path / "b" / "problem.txt"), "start=3,2,4,0\ngoal=22,4,1\n");
  const program_run time =
      run_program(STPLAN_GEN_BINARY, {"--goal-time=9", (root.path / "c").string()});
  EXPECT_EQ(read_file(root.path / "c" / "problem.txt"), "goal-time=9\n");
  // The planner plans the written problem, and the audit holds its path to its start.
  const planned_t planned = plan(STPLAN_BINARY, root.path / "b", {});
  EXPECT_EQ(planned.run.status, 0);
  // Folder a was generated with the same default scenario but has no problem file, so the same
  // problem given as options must produce the same output.
  const planned_t optioned =
      plan(STPLAN_BINARY, root.path / "a", {"--start=3,2,4,0", "--goal=22,4,1"});
  EXPECT_EQ(planned.run.out, optioned.run.out);
  // This depends on the plan call above having left final_path.txt in folder b, since --path
  // audits that file.
  const program_run audited =
      run_program(STPLAN_CHECK_BINARY, {(root.path / "b").string(), "--path"});
  EXPECT_EQ(audited.status, 0) << audited.out;
  // The option overrides the file's start, so the same path now begins in the wrong place. The
  // message is in printed units: 3,2,4 becomes 24, 4, 8 and 1,1,2 becomes 8, 2, 4.
  const program_run off_start =
      run_program(STPLAN_CHECK_BINARY, {"--start=1,1,2,0", (root.path / "b").string(), "--path"});
  EXPECT_EQ(off_start.status, 1);
  EXPECT_NE(off_start.out.find("the path starts at (24, 4, 8), not at the start state (8, 2, 4)"),
            std::string::npos)
      << off_start.out;
}

TEST(Tools, TheBatchRecordsTheProblemAndTheMarginOfEachRun) {
  const folder_t folder;
  // The three keys come from three places: goal-time from this file, the start from the option and
  // the goal from the default. The records must show the merged problem.
  write_file(folder.data / "problem.txt", "goal-time=22\n");
  const program_run run = run_program(
      STPLAN_BATCH_BINARY,
      {"--no-times", "--collision=both", "--margin=1.5", "--start=2,1,4,0", folder.data.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> records = lines_of(run.out);
  // --collision=both plans the folder once in each mode and writes one line for each, probes
  // first.
  ASSERT_EQ(records.size(), 2u);
  // The margin belongs to the full test, so the probes record shows 0.0 although --margin=1.5 was
  // given.
  EXPECT_NE(records[0].find(R"("collision":"probes","margin":0.0,"start":[2,1,4,0],)"
                            R"("goal":[20,2,0],"goal_t":22,)"),
            std::string::npos)
      << records[0];
  EXPECT_NE(records[1].find(R"("collision":"full","margin":1.5,"start":[2,1,4,0],)"),
            std::string::npos)
      << records[1];
  // In a record the path runs forwards from the start, without the virtual predecessor, unlike the
  // lines of final_path.txt.
  EXPECT_NE(records[0].find(R"("path":[[2,1,4,0],)"), std::string::npos);
}

TEST(Tools, ThePlotDrawsTheProblemPlanned) {
  const folder_t folder;
  write_file(folder.data / "problem.txt", "goal-time=24\n");
  const fs::path svg = folder.root.path / "plan.svg";
  const program_run drawn = run_program(
      STPLAN_PLOT_BINARY, {"--start=2,1,4,0", folder.data.string(), "-o", svg.string()});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const std::string picture = read_file(svg);
  EXPECT_NE(picture.find("start (x 16, y 2, t 8)"), std::string::npos);
  // The file's goal-time 24 shows up as t 48 in printed units, and the goal 20,2 is the default.
  EXPECT_NE(picture.find("goal state (x 160, y 4, t 48)"), std::string::npos);
  write_file(folder.data / "problem.txt", "goal-time=x\n");
  const program_run refused =
      run_program(STPLAN_PLOT_BINARY, {folder.data.string(), "-o", svg.string()});
  EXPECT_EQ(refused.status, 1);
  // The plotter puts its own name in front of the file's fault, which the planner does not.
  EXPECT_EQ(refused.err, "stplan-plot: " + (folder.data / "problem.txt").string() +
                             ":1: goal-time: expected T (a lattice time step)\n");
}

TEST(Margin, IsRefusedInTheProbeModeAndWhenMalformed) {
  const folder_t folder;
  // What counts is that --margin is present, not its value, so even 0 is refused with probes. The
  // number must be in plain notation: 1e3 would lie within 0..2000 but is refused for its form,
  // while 2001 is refused for its size.
  const struct {
    const char* program;
    const char* binary;
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {"stplan", STPLAN_BINARY, {"--margin=1"}, "--margin needs --collision=full"},
      {"stplan",
       STPLAN_BINARY,
       {"--collision=probes", "--margin=0"},
       "--margin needs --collision=full"},
      {"stplan",
       STPLAN_BINARY,
       {"--collision=full", "--margin=-1"},
       "bad value '-1' for --margin: expected a number of collision cells, 0..2000"},
      {"stplan",
       STPLAN_BINARY,
       {"--collision=full", "--margin=1e3"},
       "bad value '1e3' for --margin: expected a number of collision cells, 0..2000"},
      {"stplan",
       STPLAN_BINARY,
       {"--collision=full", "--margin=."},
       "bad value '.' for --margin: expected a number of collision cells, 0..2000"},
      {"stplan",
       STPLAN_BINARY,
       {"--collision=full", "--margin=2001"},
       "bad value '2001' for --margin: expected a number of collision cells, 0..2000"},
      {"stplan-batch", STPLAN_BATCH_BINARY, {"--margin=1"}, "--margin needs --collision=full"},
      {"stplan-plot", STPLAN_PLOT_BINARY, {"--margin=1"}, "--margin needs --collision=full"},
      {"stplan-check",
       STPLAN_CHECK_BINARY,
       {"--margin=1"},
       "--margin applies to the audit of --path"},
      {"stplan",
       STPLAN_BINARY,
       {"--collision=all"},
       "bad value 'all' for --collision: expected probes or full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + ::testing::PrintToString(c.options));
    std::vector<std::string> args = c.options;
    // The folder is valid, so the options are the only reason for a refusal.
    args.push_back(folder.data.string());
    const program_run run = run_program(c.binary, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              std::string(c.program) + ": " + c.message + "; try '" + c.program + " --help'\n");
  }
  // A margin widens the full test's discs: 0 is none, a wide one changes the path.
  const folder_t parked({"--vehicle=1,40,0", "--vehicle=2,60,0"});
  const planned_t none = plan(STPLAN_BINARY, parked.data, {"--collision=full"});
  // A margin of 0 has to match a run with no margin given, which shows that accepting the option
  // does not by itself alter the plan.
  const planned_t zero = plan(STPLAN_BINARY, parked.data, {"--collision=full", "--margin=0"});
  EXPECT_EQ(zero.run.out, none.run.out);
  const planned_t wide = plan(STPLAN_BINARY, parked.data, {"--collision=full", "--margin=20"});
  EXPECT_EQ(wide.run.status, 0);
  // A margin of 20 cells must change the printed run, or the option could be read and then ignored
  // without a test noticing.
  EXPECT_NE(wide.run.out, none.run.out);
}

}  // namespace
