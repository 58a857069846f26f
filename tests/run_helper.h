// SPDX-License-Identifier: Apache-2.0
// Runs the built stplan as a user does: in a fresh temporary folder holding Data/ with the given
// files and an empty working folder beside it, with no arguments and standard input closed.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

/// The bytes of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

/// Writes contents as the whole of a file.
void write_file(const std::filesystem::path& path, const std::string& contents);

// A fresh temporary folder, removed with everything in it.
struct temp_dir {
  std::filesystem::path path;
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
};

// A file of the given bytes in the temporary folder (its name begins with prefix), removed at
// the end.
struct temp_file {
  explicit temp_file(const std::string& contents, const std::string& prefix = "stplan-file-");
  ~temp_file();
  temp_file(const temp_file&) = delete;
  temp_file& operator=(const temp_file&) = delete;
  const char* c_str() const { return path.c_str(); }
  std::string path;
};

// The bundled data folder beside a working folder, in a fresh temporary folder.
struct bundled_folder {
  temp_dir root;
  std::filesystem::path data = root.path / "Data";
  std::filesystem::path work = root.path / "work";
  bundled_folder();
};

struct program_run {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 when the process did not exit
};

/// Runs binary with the given arguments in the folder cwd (the current one when empty), with
/// standard input closed, and collects its output.
program_run run_program(const std::string& binary, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd = {});

struct stplan_run : program_run {
  std::optional<std::string> final_path;  // bytes of Data/final_path.txt when it exists
};

struct stplan_setup {
  std::map<std::string, std::string> files;  // Data/ file name -> contents; absent = missing
  std::vector<std::string> folders;          // folders to create inside Data/
};

/// Runs stplan (or another build of the planner, binary) on the given Data/ folder contents.
stplan_run run_stplan(const stplan_setup& setup, const std::string& binary = {});

/// The four input files of the bundled Data/ folder.
std::map<std::string, std::string> bundled_data();

/// Removes the last line when it is "Interval: " and a number with six decimals (the processor
/// time differs between runs); otherwise returns out unchanged so a comparison shows it.
std::string without_interval(const std::string& out);

/// The console lines that every run past the loads prints between the swept-path stage and the
/// search: the eleven lattice constants and the three sizes.
extern const char* const kConstantAndSizeLines;

/// The swept-path stage's console lines for the given move counts of the five classes.
std::string swept_path_lines(const std::vector<int>& counts);

/// The lines of a text, without their line breaks.
std::vector<std::string> lines_of(const std::string& text);

/// The lines of a text that begin with prefix (a picture writes one element a line).
std::vector<std::string> lines_beginning_with(const std::string& text, const std::string& prefix);

/// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

/// True when a text says that memory ran out, in the words of any of the tools' messages.
bool says_out_of_memory(const std::string& text);
