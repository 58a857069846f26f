// SPDX-License-Identifier: Apache-2.0
// Names as the executables show them: on a terminal (a pseudo-terminal here) a control character
// in a folder's name or a value is shown as \xHH, never acted on; into a file the bytes stay as
// they are; and an empty folder operand is refused alike by every executable. Every run has a
// time limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_helper.h"
#include "support/terminal_text.h"

using namespace stplan::core;

namespace fs = std::filesystem;

namespace {

constexpr int kMillisecondsPerRun = 20000;

struct terminal_run {
  std::string shown;  // what the terminal received, standard output and error alike
  int status = -1;
};

// Runs binary with args in cwd, its standard output and error on a pseudo-terminal.
terminal_run run_on_terminal(const std::string& binary, const std::vector<std::string>& args,
                             const fs::path& cwd) {
  std::vector<std::string> words{binary};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    struct termios modes {};
    tcgetattr(STDOUT_FILENO, &modes);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the bytes as written: no CR added
    tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
    alarm(kMillisecondsPerRun / 1000);
    execv(argv[0], argv.data());
    _exit(127);
  }
  terminal_run run;
  char buffer[4096];
  for (;;) {
    struct pollfd ready {.fd = terminal, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, kMillisecondsPerRun) <= 0) break;
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the child has gone
    run.shown.append(buffer, static_cast<std::size_t>(got));
  }
  close(terminal);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  return run;
}

const std::string kEscape = "\x1b";
const std::string kHostile = "a\x1b]0;title\x07 b\x1b[2J";  // sets the title, clears the screen
const std::string kHostileShown = "a\\x1b]0;title\\x07 b\\x1b[2J";

TEST(EscapeControls, AllButLineBreaksAndTabs) {
  EXPECT_EQ(escape_controls("plain\ttext\n"), "plain\ttext\n");
  EXPECT_EQ(escape_controls(kHostile), kHostileShown);
  EXPECT_EQ(escape_controls(std::string("nul\0del\x7f", 8)), "nul\\x00del\\x7f");
  EXPECT_EQ(escape_controls("cr\r"), "cr\\x0d");
  // The C1 controls as UTF-8 writes them (CSI here); other UTF-8 stays.
  EXPECT_EQ(escape_controls("\xc2\x9b" "31m \xc3\xa9"), "\\xc2\\x9b31m \xc3\xa9");
}

TEST(TerminalNames, ThePlannerShowsAHostileFolderNameEscaped) {
  const temp_dir root;
  const terminal_run shown = run_on_terminal(STPLAN_BINARY, {kHostile}, root.path);
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.shown.find(kEscape), std::string::npos) << shown.shown;
  EXPECT_NE(shown.shown.find("Could not open " + kHostileShown + "/moves.txt !\n"),
            std::string::npos)
      << shown.shown;
  // Into a file, the name as it is.
  const program_run written = run_program(STPLAN_BINARY, {kHostile}, root.path);
  EXPECT_EQ(written.err, "Could not open " + kHostile + "/moves.txt !\n");
}

TEST(TerminalNames, ThePlannersPlainRunShowsTheSameBytesOnATerminal) {
  const temp_dir root;
  fs::create_directory(root.path / "Data");
  fs::create_directory(root.path / "work");
  for (const auto& [name, contents] : bundled_data()) write_file(root.path / "Data" / name, contents);
  const terminal_run shown = run_on_terminal(STPLAN_BINARY, {}, root.path / "work");
  const program_run written = run_program(STPLAN_BINARY, {}, root.path / "work");
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(without_interval(shown.shown), without_interval(written.out));
}

TEST(TerminalNames, TheToolsShowHostileNamesAndValuesEscaped) {
  const temp_dir root;
  struct shown_case {
    const char* binary;
    std::vector<std::string> args;
    std::string expected;  // a part of what the terminal shows
  };
  const std::vector<shown_case> cases = {
      {STPLAN_GEN_BINARY, {"--empty-road", kHostile}, kHostileShown + ": "},
      {STPLAN_CHECK_BINARY, {kHostile}, kHostileShown + ": "},
      {STPLAN_CHECK_BINARY, {"--path=" + kHostile, kHostile}, kHostileShown},
      {STPLAN_GEN_BINARY, {"--seed=" + kHostile, "out"}, "bad value '" + kHostileShown + "'"},
      {STPLAN_BINARY, {"--collision=" + kHostile}, "bad value '" + kHostileShown + "'"},
  };
  for (const shown_case& c : cases) {
    const terminal_run shown = run_on_terminal(c.binary, c.args, root.path);
    EXPECT_EQ(shown.shown.find(kEscape), std::string::npos) << c.binary << ": " << shown.shown;
    EXPECT_NE(shown.shown.find(c.expected), std::string::npos) << c.binary << ": " << shown.shown;
  }
}

// Exit status 2 and one line, naming the operand, before anything is read or written.
void check_refusal(const program_run& run, const std::string& program, const std::string& operand) {
  EXPECT_EQ(run.status, 2) << program;
  EXPECT_EQ(run.out, "") << program;
  EXPECT_EQ(run.err, program + ": " + operand + " is empty; try '" + program + " --help'\n");
}

TEST(EmptyFolderOperand, EveryExecutableRefusesItAlike) {
  const temp_dir root;
  struct empty_case {
    const char* binary;
    const char* program;
    const char* operand;
  };
  const std::vector<empty_case> cases = {
      {STPLAN_BINARY, "stplan", "DATA_DIR"},
      {STPLAN_CHECK_BINARY, "stplan-check", "FOLDER"},
      {STPLAN_GEN_BINARY, "stplan-gen", "FOLDER"},
      {STPLAN_PLOT_BINARY, "stplan-plot", "FOLDER"},
      {STPLAN_COUNTERS_BINARY, "stplan-counters", "DATA_DIR"},
  };
  for (const empty_case& c : cases) {
    const program_run run = run_program(c.binary, {""}, root.path);
    check_refusal(run, c.program, c.operand);
  }
  // The importer's folder comes after its command (and its input file).
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", ""},
        std::vector<std::string>{"commonroad", "scene.xml", ""}}) {
    check_refusal(run_program(STPLAN_IMPORT_BINARY, args, root.path), "stplan-import", "OUT");
  }
  EXPECT_TRUE(fs::is_empty(root.path)) << "something was written";
}

}  // namespace

