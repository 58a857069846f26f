// Command-line helpers shared by the tools: long options written --name=value or --name value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct option_reader_t {
  std::vector<std::string_view> args;  // the arguments after the program name
  std::size_t next = 0;                // index of the next unread argument
  bool options_ended = false;          // "--" seen: the rest are operands
};

/// Splits "--name=value" into name and value; has_value tells whether '=' was present.
void split_option(std::string_view arg, std::string_view& name, std::string_view& value,
                  bool& has_value);

/// Takes the value of an option from its own argument or the next one; false when none is left.
bool take_option_value(option_reader_t& reader, bool has_value, std::string_view& value);

/// Splits a comma-separated list into its fields.
std::vector<std::string_view> split_commas(std::string_view text);

/// Writes "PROGRAM: MESSAGE" and the pointer to --help on standard error; returns the usage
/// error status, 2.
int usage_error(const char* program, const std::string& message);
