// SPDX-License-Identifier: Apache-2.0
// The planner run as a user does on hostile files and failing resources: inputs that are FIFOs,
// devices, folders or links, a final_path.txt that is a FIFO or a link, standard output that
// cannot be written, and memory that runs out at each allocation of a run. Every run has a time
// limit, so that a hang fails fast instead of stalling the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "run_helper.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kSecondsPerRun = 20;

struct limited_run {
  std::string out, err;
  int status = -1;  // exit status; -1 when the process was killed (by the time limit, say)
  int signal = 0;
  long peak_kb = 0;  // the process's peak resident memory
};

// How standard output of a run is set up.
enum class output_to { file, dev_full, closed };

// Runs binary in cwd with extra environment variables, killed after kSecondsPerRun.
limited_run run_limited(const std::string& binary, const fs::path& cwd,
                        const std::map<std::string, std::string>& env = {},
                        output_to output = output_to::file,
                        const std::vector<std::string>& args = {}) {
  std::vector<std::string> words{binary};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const temp_dir capture;
  const std::string out_file = (capture.path / "stdout").string();
  const std::string err_file = (capture.path / "stderr").string();
  const pid_t child = fork();
  if (child == 0) {
    const int out_fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0 || err_fd < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    if (output == output_to::dev_full) {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
      close(full);
    } else if (output == output_to::file) {
      dup2(out_fd, STDOUT_FILENO);
    }
    dup2(err_fd, STDERR_FILENO);
    close(out_fd);
    close(err_fd);
    if (output == output_to::closed) close(STDOUT_FILENO);
    close(STDIN_FILENO);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    alarm(kSecondsPerRun);  // SIGALRM ends a run that hangs
    execv(argv[0], argv.data());
    _exit(127);
  }
  int wait_status = 0;
  struct rusage usage {};
  wait4(child, &wait_status, 0, &usage);
  limited_run run;
  run.peak_kb = usage.ru_maxrss;
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
  run.out = read_file(out_file);
  run.err = read_file(err_file);
  return run;
}

using data_folder = bundled_folder;

const std::string& bundled_path() {
  static const std::string path = [] {
    const data_folder folder;
    run_limited(STPLAN_BINARY, folder.work);
    return read_file(folder.data / "final_path.txt");
  }();
  return path;
}

const std::string& bundled_out() {
  static const std::string out = [] {
    const data_folder folder;
    return without_interval(run_limited(STPLAN_BINARY, folder.work).out);
  }();
  return out;
}

const std::string kSweptLines = swept_path_lines({18, 27, 27, 27, 18});

// One hostile input: how the folder is spoilt, and what the run then says.
struct hostile_case {
  const char* name;
  std::function<void(const data_folder&)> spoil;
  std::string out;  // the whole of standard output
  std::string err;  // the whole of standard error
};

void make_fifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

void link_to(const fs::path& path, const fs::path& target) {
  fs::remove(path);
  fs::create_symlink(target, path);
}

std::string refused(const char* file, const char* kind) {
  return std::string("../Data/") + file + ": not a regular file (" + kind + ")\n";
}

TEST(HostileFiles, InputsThatAreNotRegularFilesAreRefusedWithoutWaiting) {
  const std::string badly = "DATA BADLY LOADED";
  const std::vector<hostile_case> cases = {
      {"moves.txt a FIFO", [](const data_folder& f) { make_fifo(f.data / "moves.txt"); }, badly,
       refused("moves.txt", "a FIFO") + "Could not open ../Data/moves.txt !\n"},
      {"velocities.txt a FIFO", [](const data_folder& f) { make_fifo(f.data / "velocities.txt"); },
       badly, refused("velocities.txt", "a FIFO") + "Could not open ../Data/velocities.txt !\n"},
      {"obstacles.txt a FIFO", [](const data_folder& f) { make_fifo(f.data / "obstacles.txt"); },
       badly, refused("obstacles.txt", "a FIFO") + "Could not open ../Data/obstacles.txt !\n"},
      {"collision_paths.txt a FIFO",
       [](const data_folder& f) { make_fifo(f.data / "collision_paths.txt"); }, kSweptLines + badly,
       refused("collision_paths.txt", "a FIFO") + "Could not open collision_paths.txt!\n"},
      {"moves.txt a link to /dev/zero",
       [](const data_folder& f) { link_to(f.data / "moves.txt", "/dev/zero"); }, badly,
       refused("moves.txt", "a character device") + "Could not open ../Data/moves.txt !\n"},
      {"collision_paths.txt a link to /dev/urandom",
       [](const data_folder& f) { link_to(f.data / "collision_paths.txt", "/dev/urandom"); },
       kSweptLines + badly,
       refused("collision_paths.txt", "a character device") +
           "Could not open collision_paths.txt!\n"},
      {"obstacles.txt a folder",
       [](const data_folder& f) {
         fs::remove(f.data / "obstacles.txt");
         fs::create_directory(f.data / "obstacles.txt");
       },
       badly, refused("obstacles.txt", "a folder") + "Could not open ../Data/obstacles.txt !\n"},
  };
  for (const hostile_case& c : cases) {
    const data_folder folder;
    c.spoil(folder);
    const limited_run run = run_limited(STPLAN_BINARY, folder.work);
    EXPECT_EQ(run.signal, 0) << c.name << ": the run hung or crashed";
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_FALSE(fs::exists(folder.data / "final_path.txt")) << c.name;
  }
}

TEST(HostileFiles, InputsThatLinkToRegularFilesAreRead) {
  for (const char* name : {"moves.txt", "velocities.txt", "obstacles.txt", "collision_paths.txt"}) {
    const data_folder folder;
    fs::rename(folder.data / name, folder.root.path / name);
    link_to(folder.data / name, folder.root.path / name);
    const limited_run run = run_limited(STPLAN_BINARY, folder.work);
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.err, "") << name;
    EXPECT_EQ(without_interval(run.out), bundled_out()) << name;
    EXPECT_EQ(read_file(folder.data / "final_path.txt"), bundled_path()) << name;
  }
}

TEST(HostileFiles, FinalPathThatIsAFifoIsNotSaved) {
  const data_folder folder;
  make_fifo(folder.data / "final_path.txt");
  const limited_run run = run_limited(STPLAN_BINARY, folder.work);
  EXPECT_EQ(run.signal, 0) << "the run hung or crashed";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(without_interval(run.out), bundled_out());
  EXPECT_EQ(run.err, "Failed to save final_path\n" + refused("final_path.txt", "a FIFO"));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder.data / "final_path.txt")));
}

TEST(HostileFiles, FinalPathThatIsALinkIsReplacedAndItsTargetLeftAlone) {
  const data_folder folder;
  const fs::path target = folder.root.path / "precious.txt";
  write_file(target, "keep me\n");
  link_to(folder.data / "final_path.txt", target);
  const limited_run run = run_limited(STPLAN_BINARY, folder.work);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(without_interval(run.out), bundled_out());
  EXPECT_EQ(read_file(target), "keep me\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.data / "final_path.txt")));
  EXPECT_EQ(read_file(folder.data / "final_path.txt"), bundled_path());
  // Nothing but the inputs and the new file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.data), fs::directory_iterator()), 5);
}

TEST(HostileFiles, HardLinkedFinalPathIsReplacedNotWrittenThrough) {
  const data_folder folder;
  const fs::path other = folder.root.path / "other.txt";
  write_file(other, "other\n");
  fs::create_hard_link(other, folder.data / "final_path.txt");
  const limited_run run = run_limited(STPLAN_BINARY, folder.work);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(other), "other\n");
  EXPECT_EQ(read_file(folder.data / "final_path.txt"), bundled_path());
}

TEST(HostileFiles, ReplacedFinalPathKeepsItsPermissions) {
  const data_folder folder;
  write_file(folder.data / "final_path.txt", "old\n");
  fs::permissions(folder.data / "final_path.txt", fs::perms(0640));
  const limited_run run = run_limited(STPLAN_BINARY, folder.work);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(folder.data / "final_path.txt"), bundled_path());
  EXPECT_EQ(fs::status(folder.data / "final_path.txt").permissions() & fs::perms::all,
            fs::perms(0640));
}

TEST(HostileFiles, LostStandardOutputIsAFailure) {
  {
    const data_folder folder;
    const limited_run run = run_limited(STPLAN_BINARY, folder.work, {}, output_to::dev_full);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "stplan: write error on standard output: No space left on device\n");
    EXPECT_EQ(read_file(folder.data / "final_path.txt"), bundled_path());
  }
  {
    // A closed standard output: the report does not land in a file the run opens.
    const data_folder folder;
    const limited_run run = run_limited(STPLAN_BINARY, folder.work, {}, output_to::closed);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "stplan: write error on standard output: it is closed\n");
    EXPECT_EQ(read_file(folder.data / "final_path.txt"), bundled_path());
  }
  {
    // A run that fails keeps its status.
    const data_folder folder;
    fs::remove(folder.data / "moves.txt");
    const limited_run run = run_limited(STPLAN_BINARY, folder.work, {}, output_to::dev_full);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "Could not open ../Data/moves.txt !\n"
              "stplan: write error on standard output: No space left on device\n");
  }
}

// The tools on the same hostile inputs: each refuses the file, names why, and ends.
TEST(HostileFiles, ToolsRefuseInputsThatAreNotRegularFiles) {
  struct tool_case {
    const char* name;
    std::function<void(const data_folder&)> spoil;
    const char* file;
    const char* kind;
  };
  const std::vector<tool_case> cases = {
      {"moves.txt a FIFO", [](const data_folder& f) { make_fifo(f.data / "moves.txt"); },
       "moves.txt", "a FIFO"},
      {"velocities.txt a FIFO", [](const data_folder& f) { make_fifo(f.data / "velocities.txt"); },
       "velocities.txt", "a FIFO"},
      {"obstacles.txt a link to /dev/zero",
       [](const data_folder& f) { link_to(f.data / "obstacles.txt", "/dev/zero"); },
       "obstacles.txt", "a character device"},
      {"collision_paths.txt a folder",
       [](const data_folder& f) {
         fs::remove(f.data / "collision_paths.txt");
         fs::create_directory(f.data / "collision_paths.txt");
       },
       "collision_paths.txt", "a folder"},
  };
  for (const tool_case& c : cases) {
    const std::vector<std::string> plot_args = {"../Data", "-o", "/dev/null"};
    for (const char* tool : {STPLAN_CHECK_BINARY, STPLAN_PLOT_BINARY}) {
      const data_folder folder;
      c.spoil(folder);
      const bool plot = tool == std::string(STPLAN_PLOT_BINARY);
      const limited_run run = run_limited(tool, folder.work, {}, output_to::file,
                                          plot ? plot_args : std::vector<std::string>{"../Data"});
      const std::string what = std::string(tool) + ", " + c.name;
      EXPECT_EQ(run.signal, 0) << what << ": the run hung or crashed";
      EXPECT_EQ(run.status, 1) << what;
      const std::string said =
          std::string("../Data/") + c.file + ": not a regular file (" + c.kind + ")";
      EXPECT_NE((run.out + run.err).find(said), std::string::npos) << what << ":\n"
                                                                   << run.out << run.err;
    }
  }
}

TEST(HostileFiles, PlotLeavesOutAFinalPathThatIsAFifo) {
  const data_folder folder;
  make_fifo(folder.data / "final_path.txt");
  const limited_run run = run_limited(STPLAN_PLOT_BINARY, folder.work, {}, output_to::file,
                                      {"../Data", "-o", "/dev/null"});
  EXPECT_EQ(run.signal, 0) << "the run hung or crashed";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "stplan-plot: note: ../Data/final_path.txt: not a regular file (a FIFO); it is left "
            "out\n");
}

TEST(HostileFiles, ToolsWhoseStandardOutputIsLostFail) {
  const struct {
    const char* binary;
    const char* name;
    std::vector<std::string> args;
  } tools[] = {{STPLAN_CHECK_BINARY, "stplan-check", {"../Data"}},
               {STPLAN_PLOT_BINARY, "stplan-plot", {"../Data"}},
               {STPLAN_GEN_BINARY, "stplan-gen", {"--help"}}};
  for (const auto& tool : tools) {
    const data_folder folder;
    const limited_run run =
        run_limited(tool.binary, folder.work, {}, output_to::dev_full, tool.args);
    EXPECT_EQ(run.status, 1) << tool.name;
    EXPECT_NE(run.err.find(std::string(tool.name) + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  }
}

#ifdef STPLAN_MEASURES_MEMORY
// The bundled swept paths, each list lengthened to 20000 points by repeating its first point
// (its last points, the ones probed, stay), in one number format.
std::string long_swept_paths(const std::string& bundled, bool hexadecimal) {
  std::string text;
  std::size_t pos = 0;
  auto number = [&](long value) {
    if (!hexadecimal) return std::to_string(value);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%s0x%lx", value < 0 ? "-" : "", std::labs(value));
    return std::string(digits);
  };
  auto next_line = [&] {
    const std::size_t end = bundled.find('\n', pos);
    std::string line = bundled.substr(pos, end - pos);
    pos = end + 1;
    return line;
  };
  while (pos < bundled.size()) {
    const int count = std::stoi(next_line());
    std::vector<std::string> points;
    for (int i = 0; i < count; ++i) {
      long x = 0, y = 0, t = 0;
      std::sscanf(next_line().c_str(), "%ld;%ld;%ld", &x, &y, &t);
      points.push_back(number(x) + ";" + number(y) + ";" + number(t) + "\n");
    }
    text += std::to_string(20000) + "\n";
    for (int i = count; i < 20000; ++i) text += points[0];
    for (const std::string& point : points) text += point;
  }
  return text;
}

// The swept-path file is read in blocks in every form: a file of some 14 MB holds the run's
// memory to a small part of its size whether it is plain, lacks its final line break or is
// written in hexadecimal, and the three runs report the same. (The texts are released before
// the runs: a child's peak counts what it shared with this process before it started.)
TEST(HostileFiles, SweptPathReaderMemoryDoesNotGrowWithTheFileInAnyForm) {
  const char* const names[] = {"plain", "no final line break", "hexadecimal"};
  data_folder folders[3];
  std::size_t plain_size = 0;
  {
    const std::string bundled = bundled_data().at("collision_paths.txt");
    std::string plain = long_swept_paths(bundled, false);
    plain_size = plain.size();
    write_file(folders[0].data / "collision_paths.txt", plain);
    plain.pop_back();
    write_file(folders[1].data / "collision_paths.txt", plain);
    write_file(folders[2].data / "collision_paths.txt", long_swept_paths(bundled, true));
  }
  std::string first_out;
  for (int form = 0; form < 3; ++form) {
    const limited_run run = run_limited(STPLAN_BINARY, folders[form].work);
    ASSERT_EQ(run.status, 0) << names[form] << ": " << run.err;
    EXPECT_LT(run.peak_kb * 1024, static_cast<long>(plain_size / 2))
        << names[form] << ": peak " << run.peak_kb << " KiB for a file of "
        << fs::file_size(folders[form].data / "collision_paths.txt") << " bytes";
    if (first_out.empty()) first_out = without_interval(run.out);
    EXPECT_EQ(without_interval(run.out), first_out) << names[form];
  }
}

#endif

#ifdef STPLAN_ALLOC_PROBE

// A small run: one move a class, each with the 16 points of the start's arriving move.
std::map<std::string, std::string> small_run() {
  std::string paths;
  for (int m = 0; m < 5; ++m) {
    paths += "16\n";
    for (int i = 0; i < 16; ++i) paths += std::to_string(5 * i) + ";0;" + std::to_string(i) + "\n";
  }
  return {{"moves.txt", "2;1;0;0;0\n2;1;0;1;1\n2;1;0;2;2\n2;1;0;3;3\n2;1;0;4;4\n"},
          {"velocities.txt", "0\n2\n4\n6\n8\n"},
          {"obstacles.txt", "N:2\n100;20;8\n300;40;16\n"},
          {"collision_paths.txt", paths}};
}

// A folder holding the small run's files beside a working folder.
struct small_folder {
  temp_dir root;
  fs::path data = root.path / "Data", work = root.path / "work";
  small_folder() {
    fs::create_directory(data);
    fs::create_directory(work);
    for (const auto& [name, contents] : small_run()) write_file(data / name, contents);
  }
};

// Makes memory run out at allocations of a run of probe (a build of an executable with the
// allocation hook) in turn: each one alone, and each one and every later one, at every
// allocation up to 3000 and at 3000 spread over the run beyond. Every run must end with a
// message that memory ran out and status 1, or, where the C library gets by without the
// memory, exactly as the run of plenty did.
void fail_each_allocation(const char* probe, const std::vector<std::string>& args) {
  const small_folder folder;
  const std::string count_file = (folder.root.path / "count").string();
  const limited_run plenty = run_limited(
      probe, folder.work, {{"STPLAN_COUNT_ALLOCATIONS", count_file}}, output_to::file, args);
  ASSERT_EQ(plenty.status, 0) << plenty.err;
  const std::string expected_path = read_file(folder.data / "final_path.txt");
  const unsigned long allocations = std::stoul(read_file(count_file));
  ASSERT_GT(allocations, 10u);
  const unsigned long stride = allocations > 3000 ? allocations / 3000 : 1;
  int with_message = 0;
  for (const char* from : {"0", "1"}) {
    for (unsigned long n = 1; n <= allocations; n += stride) {
      fs::remove(folder.data / "final_path.txt");
      if (!expected_path.empty()) write_file(folder.data / "final_path.txt", expected_path);
      const limited_run run =
          run_limited(probe, folder.work,
                      {{"STPLAN_FAIL_ALLOCATION", std::to_string(n)}, {"STPLAN_FAIL_FROM", from}},
                      output_to::file, args);
      const std::string what =
          std::string(probe) + ", allocation " + std::to_string(n) + (*from == '1' ? " on" : "");
      ASSERT_EQ(run.signal, 0) << what << ": " << run.err;
      EXPECT_EQ(run.err.find("Could not open"), std::string::npos) << what << ": " << run.err;
      EXPECT_EQ(run.err.find("cannot be opened"), std::string::npos) << what << ": " << run.err;
      if (run.status == 0) {
        EXPECT_EQ(without_interval(run.out), without_interval(plenty.out)) << what;
        EXPECT_EQ(run.err, plenty.err) << what;
        EXPECT_EQ(read_file(folder.data / "final_path.txt"), expected_path) << what;
        continue;
      }
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_TRUE(says_out_of_memory(run.out + run.err)) << what << ":\n" << run.out << run.err;
      ++with_message;
    }
  }
  EXPECT_GT(with_message, static_cast<int>(allocations / stride));
}

TEST(OutOfMemory, EveryAllocationOfASmallRunThatFailsEndsThePlannerWithAMessage) {
  fail_each_allocation(STPLAN_ALLOC_PROBE, {});
}

TEST(OutOfMemory, EveryAllocationThatFailsEndsTheToolsWithAMessage) {
  fail_each_allocation(STPLAN_CHECK_ALLOC_PROBE, {"../Data"});
  fail_each_allocation(STPLAN_PLOT_ALLOC_PROBE, {"../Data", "-o", "../picture.svg"});
  fail_each_allocation(STPLAN_GEN_ALLOC_PROBE, {"../generated"});
}
#endif

}  // namespace
