// Runs the built stplan as a user does: in a fresh temporary folder holding Data/ with the given
// files and an empty working folder beside it, with no arguments and standard input closed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct stplan_run {
  std::string out;                        // standard output
  std::string err;                        // standard error
  int status = -1;                        // exit status, or -1 when the process did not exit
  std::optional<std::string> final_path;  // bytes of Data/final_path.txt when it exists
};

struct stplan_setup {
  std::map<std::string, std::string> files;  // Data/ file name -> contents; absent = missing
  std::vector<std::string> folders;          // folders to create inside Data/
};

/// Runs stplan on the given Data/ folder contents.
stplan_run run_stplan(const stplan_setup& setup);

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
