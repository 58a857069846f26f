// SPDX-License-Identifier: Apache-2.0
// Runs a built executable as a user does, with a time limit: in a folder of the test's choice,
// with extra environment variables, standard input from a file (or closed), and optionally a
// signal sent at a chosen moment of the run.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct timed_command_t {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // set (or, with an empty value, unset) in the child
  std::filesystem::path cwd;               // the current folder when empty
  std::filesystem::path input;             // standard input; closed when empty
  double time_limit = 60;                  // seconds, then SIGKILL
  int stop_signal = 0;                     // sent stop_after seconds into the run, when not 0
  double stop_after = 0;
};

struct timed_result {
  std::string out, err;
  int status = -1;  // exit status; -1 when a signal ended the process
  int signal = 0;   // the signal that ended it
  bool timed_out = false;
};

/// A command of args, run in cwd (the current folder when empty) with env, and the time limit.
timed_command_t command_of(std::vector<std::string> args, const std::filesystem::path& cwd = {},
                           std::map<std::string, std::string> env = {}, double time_limit = 60);

timed_result run_timed(const std::string& binary, const timed_command_t& command);
