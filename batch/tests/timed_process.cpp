// SPDX-License-Identifier: Apache-2.0
#include "timed_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "run_helper.h"

namespace fs = std::filesystem;

namespace {

// Runs in the forked child and never returns. Exit status 126 means the setup failed and 127 that
// execv did, so a program that itself exits with either looks the same to the caller.
[[noreturn]] void exec_child(const std::string& binary, const timed_command_t& command,
                             const std::string& out_file, const std::string& err_file) {
  // Comes first, so a relative input or binary path is resolved against cwd.
  if (!command.cwd.empty() && ::chdir(command.cwd.c_str()) != 0) _exit(126);
  for (const auto& [name, value] : command.env) {
    if (value.empty())
      ::unsetenv(name.c_str());
    else
      ::setenv(name.c_str(), value.c_str(), 1);
  }
  ::close(STDIN_FILENO);
  // open takes the lowest free descriptor, which is 0 just after the close, so standard input
  // needs no dup2.
  if (!command.input.empty() && ::open(command.input.c_str(), O_RDONLY) != STDIN_FILENO) _exit(126);
  const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
    _exit(126);
  }
  std::vector<std::string> words{binary};
  words.insert(words.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  // argv points into words, which must not grow or change from here to execv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::execv(binary.c_str(), argv.data());
  _exit(127);
}

}  // namespace

timed_command_t command_of(std::vector<std::string> args, const std::filesystem::path& cwd,
                           std::map<std::string, std::string> env, double time_limit) {
  timed_command_t command;
  command.args = std::move(args);
  command.cwd = cwd;
  command.env = std::move(env);
  command.time_limit = time_limit;
  return command;
}

timed_result run_timed(const std::string& binary, const timed_command_t& command) {
  const temp_dir capture;
  // Files rather than pipes, so the child cannot block on a full pipe while the parent only polls.
  const std::string out_file = (capture.path / "stdout").string();
  const std::string err_file = (capture.path / "stderr").string();
  timed_result result;
  const pid_t child = ::fork();
  // A failed fork shows as status -1 with signal 0 and timed_out false.
  if (child < 0) return result;
  if (child == 0) exec_child(binary, command, out_file, err_file);
  const auto start = std::chrono::steady_clock::now();
  // Without a stop signal this starts true, so the loop never sends one.
  bool signalled = command.stop_signal == 0;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!signalled && seconds >= command.stop_after) {
      ::kill(child, command.stop_signal);
      signalled = true;
    }
    // After SIGKILL the loop goes on until waitpid reaps the child; timed_out keeps the kill from
    // being repeated.
    if (seconds > command.time_limit && !result.timed_out) {
      ::kill(child, SIGKILL);
      result.timed_out = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = read_file(out_file);
  result.err = read_file(err_file);
  return result;
}
