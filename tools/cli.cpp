#include "cli.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <map>

#include "stplan_version.h"

namespace {

// The value CLI11 gives an optional-value option that was given without one; no file name is a
// lone line break.
constexpr const char* NO_VALUE = "\n";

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

// A flag written with a value ("--quiet=1"), which CLI11 would read as true or false; the
// offending option's name, or empty. Arguments after "--" are operands.
std::string flag_with_value(const cli_program_t& program, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    const std::size_t equals = arg.find('=');
    if (!arg.starts_with("--") || equals == std::string_view::npos) continue;
    const std::string_view name = arg.substr(0, equals);
    if (name == "--help" || name == "--version") return std::string(name);
    for (const cli_option_t& option : program.options) {
      if (option.value != cli_value_t::none) continue;
      for (std::string_view flag : split_commas(option.names)) {
        if (name == flag) return std::string(name);
      }
    }
  }
  return {};
}

// The options and operands in command-line order, out of what CLI11 parsed.
void collect(const CLI::App& app, const std::map<const CLI::Option*, std::string>& names,
             const CLI::Option* operands, cli_arguments_t& arguments) {
  std::map<const CLI::Option*, std::size_t> taken;
  for (const CLI::Option* option : app.parse_order()) {
    const std::string& result = option->results()[taken[option]++];
    if (option == operands) {
      arguments.operands.push_back(result);
      continue;
    }
    cli_given_t given;
    given.name = names.at(option);
    if (option->get_items_expected_max() > 0 && result != NO_VALUE) {
      given.value = result;
      given.has_value = true;
    }
    arguments.options.push_back(std::move(given));
  }
}

// The one-line message for a command line that CLI11 refused.
std::string refusal(const CLI::ParseError& error) {
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // CLI11 names the option first: "--max-dt: 1 required TEXT missing".
    return "option '" + what.substr(0, what.find(':')) + "' needs a value";
  }
  return what;
}

}  // namespace

int parse_command_line(const cli_program_t& program, int argc, const char* const* argv,
                       cli_arguments_t& arguments) {
  arguments = {};
  if (const std::string flag = flag_with_value(program, argc, argv); !flag.empty()) {
    return usage_error(program.name, "option '" + flag + "' takes no value");
  }
  CLI::App app(program.help, program.name);
  app.set_help_flag();
  app.allow_extras();
  std::map<const CLI::Option*, std::string> names;
  const CLI::Option* help = app.add_flag(program.short_help ? "-h,--help" : "--help");
  const CLI::Option* version = app.add_flag("--version");
  for (const cli_option_t& option : program.options) {
    CLI::Option* added = nullptr;
    if (option.value == cli_value_t::none) {
      added = app.add_flag(option.names);
    } else {
      added = app.add_option(option.names);
      added->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
      if (option.value == cli_value_t::optional) added->expected(0, 1)->default_str(NO_VALUE);
    }
    names[added] = main_name(option.names);
  }
  // Any number of operands, counted below so that the message can name the one too many.
  const CLI::Option* operands = app.add_option("operands")
                                    ->expected(0, CLI::detail::expected_max_vector_size)
                                    ->allow_extra_args();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return usage_error(program.name, refusal(error));
  }
  // CLI11 leaves an option-ending "--" among the unknown arguments when an option with an
  // optional value stands before it.
  for (const std::string& unknown : app.remaining()) {
    if (unknown == "--") continue;
    return usage_error(program.name, "unknown option '" + unknown + "'");
  }
  if (help->count() > 0) {
    std::fputs(program.help, stdout);
    return 0;
  }
  if (version->count() > 0) {
    std::printf("%s\n", version_line(program.name).c_str());
    return 0;
  }
  collect(app, names, operands, arguments);
  if (arguments.operands.size() > program.max_operands) {
    return usage_error(program.name, fill_in(program.too_many_operands, arguments.operands.front(),
                                             arguments.operands[program.max_operands]));
  }
  return -1;
}

int usage_error(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s; try '%s --help'\n", program, message.c_str(), program);
  return 2;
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
