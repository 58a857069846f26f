#include "cli.h"

#include <cstdio>

void split_option(std::string_view arg, std::string_view& name, std::string_view& value,
                  bool& has_value) {
  const std::size_t equals = arg.find('=');
  has_value = equals != std::string_view::npos;
  name = has_value ? arg.substr(0, equals) : arg;
  value = has_value ? arg.substr(equals + 1) : std::string_view{};
}

bool take_option_value(option_reader_t& reader, bool has_value, std::string_view& value) {
  if (has_value) return true;
  if (reader.next >= reader.args.size()) return false;
  value = reader.args[reader.next++];
  return true;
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

int usage_error(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, message.c_str(),
               program);
  return 2;
}
