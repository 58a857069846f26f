// SPDX-License-Identifier: Apache-2.0
#include "cli/cli.h"

#include "support/terminal_text.h"

#include <cstdio>
#include <utility>

#include "stplan_version.h"

namespace stplan::cli {

using namespace core;

namespace {

// How one argument reads.
enum class argument_kind_t {
  end_of_options,  // "--": every argument after it is an operand
  long_option,     // "--name" or "--name=VALUE"
  short_options,   // "-n", "-nVALUE" or flags grouped as "-ab"
  operand,
};

// Whether c may follow the leading dashes of an option. "-", "---x", "-!" and "- x" are operands.
bool can_start_name(char c) {
  return c != '-' && c != '!' && c != ' ' && c != '\n';
}

argument_kind_t kind_of(std::string_view argument) {
  if (argument == "--") return argument_kind_t::end_of_options;
  if (argument.size() > 2 && argument.starts_with("--") && can_start_name(argument[2])) {
    return argument_kind_t::long_option;
  }
  // A dash and a digit is a negative number, no option.
  const bool digit = argument.size() > 1 && argument[1] >= '0' && argument[1] <= '9';
  if (argument.size() > 1 && argument[0] == '-' && can_start_name(argument[1]) && !digit) {
    return argument_kind_t::short_options;
  }
  return argument_kind_t::operand;
}

// What a name given on the command line stands for.
struct known_option_t {
  bool found = false;
  bool help = false;
  bool version = false;
  const cli_option_t* option = nullptr;  // one of the program's own, else null
};

known_option_t find_option(const cli_program_t& program, std::string_view name) {
  if (name == "--help" || (program.short_help && name == "-h"))
    return {.found = true, .help = true};
  if (name == "--version") return {.found = true, .version = true};
  for (const cli_option_t& option : program.options) {
    for (std::string_view declared : split_commas(option.names)) {
      if (name == declared) return {.found = true, .option = &option};
    }
  }
  return {};
}

// The first long name among comma-separated names, else the first name.
std::string main_name(const char* names) {
  const std::vector<std::string_view> fields = split_commas(names);
  for (std::string_view field : fields) {
    if (field.starts_with("--")) return std::string(field);
  }
  return std::string(fields.front());
}

// Replaces the two "{}" of a template by first and second.
std::string fill_in(std::string text, const std::string& first, const std::string& second) {
  for (const std::string* value : {&first, &second}) {
    const std::size_t slot = text.find("{}");
    if (slot == std::string::npos) break;
    text.replace(slot, 2, *value);
  }
  return text;
}

// A command line being read, argument by argument.
struct reading_t {
  const cli_program_t& program;
  int argc;
  const char* const* argv;
  int next = 1;           // the index of the next argument in argv
  std::string pending{};  // what follows a flag in a group ("-hx" leaves "-x"), read before argv
  bool help = false;
  bool version = false;
  std::string unknown{};  // the first unknown option as given
  std::string refusal{};  // the message of a fault that ends the reading
};

bool has_argument(const reading_t& reading) {
  return !reading.pending.empty() || reading.next < reading.argc;
}

std::string take_argument(reading_t& reading) {
  if (!reading.pending.empty()) return std::exchange(reading.pending, {});
  return reading.argv[reading.next++];
}

// Records one option found: a flag, or an option with its value. written tells whether a value
// was written with the name ("--name=TEXT" or "-nTEXT"), attached is that text. An empty attached
// text is no value, and the next argument is not taken in its place. Otherwise a required value
// is the next argument whatever it looks like, an optional one only when that reads as an operand.
void take_option(reading_t& reading, const known_option_t& known, std::string_view given,
                 bool written, std::string attached, cli_arguments_t& arguments) {
  const cli_value_t value = known.option == nullptr ? cli_value_t::none : known.option->value;
  if (value == cli_value_t::none && written) {
    reading.refusal = "option '" + std::string(given) + "' takes no value";
    return;
  }
  reading.help = reading.help || known.help;
  reading.version = reading.version || known.version;
  if (known.option == nullptr) return;
  cli_given_t option;
  option.name = main_name(known.option->names);
  option.has_value = !attached.empty();
  if (option.has_value) option.value = std::move(attached);
  if (value != cli_value_t::none && !written && has_argument(reading)) {
    const bool next_is_operand = reading.next < reading.argc &&
                                 kind_of(reading.argv[reading.next]) == argument_kind_t::operand;
    if (value == cli_value_t::required || next_is_operand) {
      option.value = take_argument(reading);
      option.has_value = true;
    }
  }
  if (value == cli_value_t::required && !option.has_value) {
    reading.refusal = "option '" + option.name + "' needs a value";
    return;
  }
  arguments.options.push_back(std::move(option));
}

// "--name" or "--name=VALUE".
void read_long_option(reading_t& reading, const std::string& argument, cli_arguments_t& arguments) {
  const std::size_t equals = argument.find('=');
  const std::string_view name = std::string_view(argument).substr(0, equals);
  const known_option_t known = find_option(reading.program, name);
  if (!known.found) {
    if (reading.unknown.empty()) reading.unknown = argument;
    return;
  }
  const bool written = equals != std::string::npos;
  take_option(reading, known, name, written, written ? argument.substr(equals + 1) : "", arguments);
}

// "-n", "-nVALUE", or a group of flags "-ab" read as "-a" then "-b".
void read_short_options(reading_t& reading, const std::string& argument,
                        cli_arguments_t& arguments) {
  const std::string name = argument.substr(0, 2);
  const known_option_t known = find_option(reading.program, name);
  if (!known.found) {
    if (reading.unknown.empty()) reading.unknown = argument;
    return;
  }
  std::string rest = argument.substr(2);
  const bool flag = known.option == nullptr || known.option->value == cli_value_t::none;
  if (flag) {
    take_option(reading, known, name, false, "", arguments);
    // The rest is read again as an argument of its own, dashed.
    if (!rest.empty()) reading.pending = "-" + rest;
    return;
  }
  const bool written = !rest.empty();
  take_option(reading, known, name, written, std::move(rest), arguments);
}

// The exit status of a reading that ends the program, after its text; -1 when it goes on.
int verdict(const reading_t& reading, const cli_arguments_t& arguments, FILE* out, FILE* err) {
  const cli_program_t& program = reading.program;
  // A fault that stopped the reading, then an unknown option, outweigh --help and --version.
  if (!reading.refusal.empty()) return usage_error(program.name, reading.refusal, err);
  if (!reading.unknown.empty()) {
    return usage_error(program.name, "unknown option '" + reading.unknown + "'", err);
  }
  if (reading.help) {
    std::fputs(program.help, out);
    return 0;
  }
  if (reading.version) {
    std::fprintf(out, "%s\n", version_line(program.name).c_str());
    return 0;
  }
  if (arguments.operands.size() > program.max_operands) {
    const std::string message = fill_in(program.too_many_operands, arguments.operands.front(),
                                        arguments.operands[program.max_operands]);
    return usage_error(program.name, message, err);
  }
  if (program.operand != nullptr) {
    for (const std::string& operand : arguments.operands) {
      if (operand.empty()) return usage_error(program.name, std::string(program.operand) + " is empty", err);
    }
  }
  return -1;
}

}  // namespace

int parse_command_line(const cli_program_t& program, int argc, const char* const* argv,
                       cli_arguments_t& arguments, FILE* out, FILE* err) {
  arguments = {};
  reading_t reading{.program = program, .argc = argc, .argv = argv};
  bool only_operands = false;
  while (reading.refusal.empty() && has_argument(reading)) {
    const std::string argument = take_argument(reading);
    const argument_kind_t kind = only_operands ? argument_kind_t::operand : kind_of(argument);
    if (kind == argument_kind_t::end_of_options) only_operands = true;
    if (kind == argument_kind_t::long_option) read_long_option(reading, argument, arguments);
    if (kind == argument_kind_t::short_options) read_short_options(reading, argument, arguments);
    if (kind == argument_kind_t::operand) arguments.operands.push_back(argument);
  }
  const int status = verdict(reading, arguments, out, err);
  if (status >= 0) arguments = {};
  return status;
}

int parse_command_line(const cli_program_t& program, int argc, const char* const* argv,
                       cli_arguments_t& arguments) {
  return parse_command_line(program, argc, argv, arguments, stdout, stderr);
}

int usage_error(const char* program, const std::string& message, FILE* err) {
  std::fprintf(err, "%s: %s; try '%s --help'\n", program, shown_on(err, message).c_str(), program);
  return 2;
}

int usage_error(const char* program, const std::string& message) {
  return usage_error(program, message, stderr);
}

std::string version_line(const char* program) {
  return std::string(program) + " " + STPLAN_VERSION;
}

std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string folder_prefix(const std::string& folder) {
  return folder.ends_with('/') ? folder : folder + "/";
}

}  // namespace stplan::cli
