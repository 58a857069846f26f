// SPDX-License-Identifier: Apache-2.0
#include "run_helper.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

// Runs a program as a child process inside temporary folders and returns its exit status and
// output as strings, with small text helpers for checking them. run_stplan lays out a Data folder
// and a work folder, hands over to run_program, then picks up the saved path before the folders
// vanish. The folder and file types tie cleanup to scope, so results must be copied out while
// their owner lives.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  // An unopened or empty file yields no characters; the insertion then only sets the fail bit of
  // contents, and str() gives an empty string.
  contents << in.rdbuf();
  return contents.str();
}

void write_file(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

temp_dir::temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "stplan-test-XXXXXX").string();
  // mkdtemp replaces the X's in pattern itself, so the real name can be copied to path only
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

temp_dir::~temp_dir() {
  // With an error code, a failed removal is reported there instead of being thrown out of the
  // destructor.
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

temp_file::temp_file(const std::string& contents, const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  // mkstemp has already created the file under a unique name; the descriptor isn't needed because
  // write_file reopens it by path.
  close(fd);
  path = pattern;
  write_file(path, contents);
}

temp_file::~temp_file() {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Sends the child's output to files rather than pipes, so a child that prints a lot can't block
// while the parent is still waiting for it to end.
program_run run_program(const std::string& binary, const std::vector<std::string>& args,
                        const fs::path& cwd) {
  const temp_dir capture;
  const std::string out_file = (capture.path / "stdout").string();
  const std::string err_file = (capture.path / "stderr").string();
  std::vector<std::string> words{binary};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into words, which must not grow after this point. Binary "p" with argument
  // "a" gives {"p", "a", nullptr}; execv needs the closing null.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int out_fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // chdir comes before execv, so a relative binary path resolves against cwd. _exit leaves the
    // child without running the exit handlers or flushing the stdio buffers copied from the
    // parent.
    if (out_fd < 0 || err_fd < 0 || (!cwd.empty() && chdir(cwd.c_str()) != 0)) _exit(127);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    close(out_fd);
    close(err_fd);
    close(STDIN_FILENO);
    execv(argv[0], argv.data());
    // Reached only when execv fails; the caller then sees status 127.
    _exit(127);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  program_run run;
  // An exit with 3 gives 3, while a child ended by a signal gives -1.
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.out = read_file(out_file);
  run.err = read_file(err_file);
  return run;
}

// Compared byte for byte, including the space before three of the line breaks. The coefficients
// are running products: 10 * 26 = 260, 260 * 31 = 8060, 8060 * 6 = 48360.
const char* const kConstantAndSizeLines =
    "NUM_OF_C: 10\n"
    "NUM_OF_X: 26\n"
    "NUM_OF_T: 31\n"
    "NUM_OF_Y: 6\n"
    "C_COEFF: 1\n"
    "X_COEFF: 10\n"
    "T_COEFF: 260\n"
    "Y_COEFF: 8060\n"
    "V_COEFF: 48360\n"
    "SIZE_OF_GRAPH: 241800\n"
    "SIZE_OF_MAP: 53948400 \n"
    "Number of nodes: 241800\n"
    "Size of graph: 483600 B \n"
    "Size of bitmap: 53948400 \n";

std::string swept_path_lines(const std::vector<int>& counts) {
  std::string lines;
  for (std::size_t v = 0; v < counts.size(); ++v) {
    lines += "Number of paths in " + std::to_string(v) + " velocity: " + std::to_string(counts[v]) +
             "\n";
  }
  return lines;
}

std::map<std::string, std::string> bundled_data() {
  const fs::path data = fs::path(STPLAN_SOURCE_DIR) / "Data";
  std::map<std::string, std::string> files;
  for (const char* name : {"moves.txt", "velocities.txt", "obstacles.txt", "collision_paths.txt"}) {
    // An unreadable file still gets an entry, with empty contents, so run_stplan would write it as
    // an empty file rather than leave it out.
    files[name] = read_file(data / name);
  }
  return files;
}

std::string without_interval(const std::string& out) {
  // The last line must be "Interval: " followed by digits, a point and six digits.
  if (out.empty() || out.back() != '\n') return out;
  // The search starts before the final line break. For "a\nInterval: 0.012345\n" it finds the
  // break at 1, so start is 2 and the result is "a\n".
  const std::size_t start = out.rfind('\n', out.size() - 2) + 1;  // 0 when it is the only line
  const std::string_view line(out.data() + start, out.size() - 1 - start);
  const std::string_view prefix = "Interval: ";
  if (line.substr(0, prefix.size()) != prefix) return out;
  const std::string_view number = line.substr(prefix.size());
  const std::size_t point = number.find('.');
  if (point == 0 || point == std::string_view::npos || number.size() - point - 1 != 6) return out;
  for (std::size_t i = 0; i < number.size(); ++i) {
    // Rejects signs, spaces and a second point, as in "0.12.456", which passes the length check
    // above.
    if (i != point && (number[i] < '0' || number[i] > '9')) return out;
  }
  return out.substr(0, start);
}

stplan_run run_stplan(const stplan_setup& setup, const std::string& binary) {
  const temp_dir root;
  const fs::path data = root.path / "Data";
  const fs::path work = root.path / "work";
  fs::create_directory(data);
  fs::create_directory(work);
  for (const auto& [name, contents] : setup.files) write_file(data / name, contents);
  for (const auto& folder : setup.folders) fs::create_directories(data / folder);

  stplan_run run;
  // Assigns only the base part of run; final_path stays empty until the check below.
  static_cast<program_run&>(run) = run_program(binary.empty() ? STPLAN_BINARY : binary, {}, work);
  const fs::path final_path = data / "final_path.txt";
  // Keeps a missing file or a folder of that name (nullopt) apart from an empty file (an empty
  // string).
  if (fs::is_regular_file(final_path)) run.final_path = read_file(final_path);
  return run;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // "a\n\nb\n" gives "a", "" and "b": blank lines count, but the final break adds no extra line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> lines_beginning_with(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  for (std::string& line : lines_of(text)) {
    // Searching backwards from position 0 can match only at the start of the line.
    if (line.rfind(prefix, 0) == 0) found.push_back(std::move(line));
  }
  return found;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

bool says_out_of_memory(const std::string& text) {
  for (const char* said :
       {"Out of memory", "out of memory", "Allocation failure!", "Alocation memory failure",
        "Could not allocate memory!", "Memory allocation failure", "Cannot allocate memory"}) {
    if (text.find(said) != std::string::npos) return true;
  }
  return false;
}

// root is declared before data and work, so its folder already exists when their paths are built
// and created here.
bundled_folder::bundled_folder() {
  std::filesystem::create_directory(data);
  std::filesystem::create_directory(work);
  for (const auto& [name, contents] : bundled_data()) write_file(data / name, contents);
}
