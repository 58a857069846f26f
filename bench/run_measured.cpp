// SPDX-License-Identifier: Apache-2.0
// stplan-run-measured RESULT_FILE PROGRAM [ARG]...: runs PROGRAM with the given arguments in the
// current folder, with the standard streams inherited, and writes its wall time in seconds and
// its peak resident memory in KiB, "SECONDS KIB\n", into RESULT_FILE. Exits with the program's
// status (127 when it cannot be started).
//
// A program started straight from a large process (a Python script) inherits that process's
// resident pages until it replaces its image, and the kernel counts them in its peak; this small
// launcher keeps that count down to its own few pages.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: stplan-run-measured RESULT_FILE PROGRAM [ARG]...\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return 127;
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 127;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  FILE* result = std::fopen(argv[1], "w");
  if (result == nullptr) return 127;
  std::fprintf(result, "%.6f %ld\n", seconds, usage.ru_maxrss);
  std::fclose(result);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
