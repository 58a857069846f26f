// SPDX-License-Identifier: Apache-2.0
// The command line of every executable of the project: one parser that answers --help and
// --version alike and turns a bad command line into one line on standard error and exit status 2,
// before anything is read or written. Written by hand on the C standard streams: the planner links
// statically, and a parser on iostreams would bring their start-up into every run.
//
// How arguments read: "--name=VALUE" or "--name VALUE"; "-nVALUE" or "-n VALUE"; short flags
// grouped as "-ab"; "--" ends the options. A required value is the next argument whatever it
// looks like; an optional one only when the next argument is an operand. An empty value after '='
// is none, and the next argument is not taken for it. "-", "-5" (a negative number) and arguments
// whose dashes are followed by '-', '!' or a space are operands.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace stplan::cli {

// How an option takes its value.
enum class cli_value_t {
  none,      // a flag
  required,  // --name=VALUE or --name VALUE
  optional,  // --name, --name=VALUE or --name VALUE
};

// One option: its names, comma-separated ("-o" or "-h,--help"), and how it takes a value.
struct cli_option_t {
  const char* names;
  cli_value_t value = cli_value_t::none;
};

// What an executable accepts.
struct cli_program_t {
  const char* name;  // as messages show it, e.g. "stplan-gen"
  const char* help;  // the text --help prints
  std::vector<cli_option_t> options;
  std::size_t max_operands = 1;
  // The message for one operand more than max_operands: {} stands for the first operand and {}
  // again for the one too many, as in "more than one FOLDER given ('{}' and '{}')".
  const char* too_many_operands = "too many operands";
  bool short_help = false;  // -h is --help too
  // The operand's name as messages give it ("FOLDER", "DATA_DIR"); when set, an empty operand is
  // refused as "NAME is empty", as every folder operand is.
  const char* operand = nullptr;
};

// One option as given, in command-line order.
struct cli_given_t {
  std::string name;  // its first long name as declared (its only name when it has no long one)
  std::string value;
  bool has_value = false;
};

// A parsed command line.
struct cli_arguments_t {
  std::vector<cli_given_t> options;  // in the order given
  std::vector<std::string> operands;
};

/// Parses argv: returns -1 with the options and operands to go on, or the exit status after
/// --help or --version (0) or a bad command line (2, after one line on standard error). A
/// fault in the options outweighs --help, which outweighs --version, which outweighs too many
/// operands.
int parse_command_line(const cli_program_t& program, int argc, const char* const* argv,
                       cli_arguments_t& arguments);

/// parse_command_line writing its help, version and message on the streams given.
int parse_command_line(const cli_program_t& program, int argc, const char* const* argv,
                       cli_arguments_t& arguments, FILE* out, FILE* err);

/// Writes "PROGRAM: MESSAGE; try 'PROGRAM --help'" on standard error (control characters
/// escaped on a terminal) and returns 2.
int usage_error(const char* program, const std::string& message);

/// usage_error writing on err.
int usage_error(const char* program, const std::string& message, FILE* err);

/// "NAME VERSION", the version of the project.
std::string version_line(const char* program);

/// Splits a comma-separated list into its fields.
std::vector<std::string_view> split_commas(std::string_view text);

/// A data folder as a prefix of its file names: the folder with a '/' added unless it ends in one.
std::string folder_prefix(const std::string& folder);

}  // namespace stplan::cli
