// SPDX-License-Identifier: Apache-2.0
// The command-line parser on its own: each way of giving an option, operands and "--", and each
// bad command line with its message, on programs declared as the executables declare theirs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"
#include "stplan/internal.h"
#include "stplan_version.h"

using namespace stplan::cli;
using namespace stplan::internal;

namespace {

// A planner-like program: one required value and at most one operand.
const cli_program_t kPlanner{
    .name = "plan",
    .help = "Usage: plan [OPTION]... [DIR]\n",
    .options = {{"--collision", cli_value_t::required}},
    .too_many_operands = "more than one DIR given ('{}' and '{}')",
};

// A checker-like program: flags, an optional value, a short name beside a long one.
const cli_program_t kChecker{
    .name = "check",
    .help = "Usage: check [OPTION]... DIR\n",
    .options = {{"--strict"}, {"-q,--quiet"}, {"--path", cli_value_t::optional}},
    .too_many_operands = "only one folder may be given",
};

// A plotter-like program: a short option with a required value, -h for --help, two operands.
const cli_program_t kPlotter{
    .name = "plot",
    .help = "Usage: plot [OPTION]... DIR\n",
    .options = {{"-o", cli_value_t::required}},
    .max_operands = 2,
    .too_many_operands = "three or more ('{}' first, '{}' one too many)",
    .short_help = true,
};

// One row of the parser table. The test builds an argument list from program and args, parses it
// into memory streams, and has outcome() turn status, streams and arguments into one string to
// compare with the last field. Rows are filled by position, so the order of the fields must stay
// as it is.
struct parse_case_t {
  // Printed when the row fails, so it should identify the row without its arguments.
  const char* what;
  const cli_program_t* program;
  // Without the program's name, which the test puts in front as argv[0].
  std::vector<const char*> args;
  // What came of it, as outcome() shows it: "-1" then each option as NAME or NAME=VALUE in the
  // order given, then each operand quoted; "0 help" or "0 version"; "2 " and the message.
  std::string outcome;
};

// Together the rows fix which finding wins when several apply. A missing or unwanted value beats
// an unknown option, which beats --help, then --version, then too many operands: {"--help",
// "--frobnicate"} is refused, while {"a", "b", "--help"} shows the help. They also fix how empty
// values count: "--collision=" is a missing value and doesn't take the next argument, "--path="
// equals a bare --path, and "-o" followed by "" is a real, empty value.
const parse_case_t kCases[] = {
    // Options and operands.
    {"nothing given", &kPlanner, {}, "-1"},
    {"one operand", &kPlanner, {"data"}, "-1 'data'"},
    {"an empty operand", &kPlanner, {""}, "-1 ''"},
    {"a value after =", &kPlanner, {"--collision=full"}, "-1 --collision=full"},
    {"a value after =, with = in it", &kPlanner, {"--collision=a=b"}, "-1 --collision=a=b"},
    {"a value as the next argument",
     &kPlanner,
     {"--collision", "full", "d"},
     "-1 --collision=full 'd'"},
    {"a required value that looks like an option",
     &kPlanner,
     {"--collision", "--help"},
     "-1 --collision=--help"},
    {"options in the order given, repeated",
     &kPlanner,
     {"--collision=a", "d", "--collision", "b"},
     "-1 --collision=a --collision=b 'd'"},
    {"-- ends the options", &kPlanner, {"--", "--collision"}, "-1 '--collision'"},
    {"dash-like operands", &kPlotter, {"-", "-5"}, "-1 '-' '-5'"},
    {"a triple dash is an operand", &kPlanner, {"---x"}, "-1 '---x'"},
    {"flags", &kChecker, {"--strict", "d", "--quiet"}, "-1 --strict --quiet 'd'"},
    {"a flag by its short name is named by its long one", &kChecker, {"-q", "d"}, "-1 --quiet 'd'"},
    {"an optional value left out at the end", &kChecker, {"d", "--path"}, "-1 --path 'd'"},
    {"an optional value after =", &kChecker, {"d", "--path=f"}, "-1 --path=f 'd'"},
    {"an optional value as the next argument", &kChecker, {"d", "--path", "f"}, "-1 --path=f 'd'"},
    {"an optional value left out before an option",
     &kChecker,
     {"d", "--path", "--quiet"},
     "-1 --path --quiet 'd'"},
    {"an optional value left out before --", &kChecker, {"--path", "--", "d"}, "-1 --path 'd'"},
    {"an empty optional value is none", &kChecker, {"--path=", "d"}, "-1 --path 'd'"},
    {"a short option's value attached", &kPlotter, {"-oout.svg", "d"}, "-1 -o=out.svg 'd'"},
    {"a short option's value as the next argument",
     &kPlotter,
     {"d", "-o", "out.svg"},
     "-1 -o=out.svg 'd'"},
    {"a short option's empty value as the next argument", &kPlotter, {"d", "-o", ""}, "-1 -o= 'd'"},
    {"grouped short names", &kPlotter, {"-ho", "f"}, "0 help"},

    // --help and --version.
    {"--help", &kPlanner, {"--help"}, "0 help"},
    {"--version", &kPlanner, {"--version"}, "0 version"},
    {"--help outweighs --version", &kPlanner, {"--version", "--help"}, "0 help"},
    {"--help outweighs too many operands", &kPlanner, {"a", "b", "--help"}, "0 help"},
    {"--version outweighs too many operands", &kPlanner, {"a", "b", "--version"}, "0 version"},
    {"--help after -- is an operand", &kPlanner, {"--", "--help"}, "-1 '--help'"},
    {"-h is no --help unless declared", &kPlanner, {"-h"}, "2 unknown option '-h'"},
    {"-h declared", &kPlotter, {"-h"}, "0 help"},

    // Bad command lines.
    {"an unknown long option", &kPlanner, {"--frobnicate"}, "2 unknown option '--frobnicate'"},
    {"an unknown option shown with its value",
     &kPlanner,
     {"d", "--out=a.svg"},
     "2 unknown option '--out=a.svg'"},
    {"an unknown short option", &kPlanner, {"-x"}, "2 unknown option '-x'"},
    {"an unknown name after a grouped flag", &kPlotter, {"-hx"}, "2 unknown option '-x'"},
    {"the first unknown option", &kPlanner, {"--one", "--two"}, "2 unknown option '--one'"},
    {"an unknown option outweighs --help",
     &kPlanner,
     {"--help", "--frobnicate"},
     "2 unknown option '--frobnicate'"},
    {"a missing value", &kPlanner, {"--collision"}, "2 option '--collision' needs a value"},
    {"a missing value after an operand",
     &kPlanner,
     {"d", "--collision"},
     "2 option '--collision' needs a value"},
    {"an empty value after =",
     &kPlanner,
     {"--collision=", "full"},
     "2 option '--collision' needs a value"},
    {"a missing value outweighs an unknown option",
     &kPlanner,
     {"--frobnicate", "--collision"},
     "2 option '--collision' needs a value"},
    {"a missing value outweighs --help",
     &kPlanner,
     {"--help", "--collision"},
     "2 option '--collision' needs a value"},
    {"a missing short value", &kPlotter, {"d", "-o"}, "2 option '-o' needs a value"},
    {"a value given to a flag",
     &kChecker,
     {"--quiet=yes", "d"},
     "2 option '--quiet' takes no value"},
    {"an empty value given to a flag",
     &kChecker,
     {"--strict=", "d"},
     "2 option '--strict' takes no value"},
    {"a value given to --help", &kPlanner, {"--help=1"}, "2 option '--help' takes no value"},
    {"a value given to --version",
     &kPlanner,
     {"--version=2"},
     "2 option '--version' takes no value"},
    {"a value given to a flag outweighs an unknown option",
     &kChecker,
     {"--frob", "--strict=1"},
     "2 option '--strict' takes no value"},
    {"too many operands, both named",
     &kPlanner,
     {"a", "b", "c"},
     "2 more than one DIR given ('a' and 'b')"},
    {"too many operands, a plain message", &kChecker, {"a", "b"}, "2 only one folder may be given"},
    {"too many operands past the limit",
     &kPlotter,
     {"a", "b", "c"},
     "2 three or more ('a' first, 'c' one too many)"},
    {"an operand after -- counts",
     &kPlotter,
     {"a", "b", "--", "c"},
     "2 three or more ('a' first, 'c' one too many)"},
    {"-- after an operand",
     &kPlanner,
     {"d", "--", "-x"},
     "2 more than one DIR given ('d' and '-x')"},
};

// One parse shown as the table writes it; a text on a stream where none belongs is shown too.
std::string outcome(const cli_program_t& program, int status, const std::string& out,
                    const std::string& err, const cli_arguments_t& arguments) {
  // The result is compared with a table row as a whole, so anything unexpected is added to the
  // string instead of being dropped; the row then fails and the message shows what came.
  std::string shown = std::to_string(status);
  if (status == 0) {
    // The help text must match to the last byte. Output that is neither this text nor the version
    // line falls through and is shown in full, which matches no row.
    if (out == program.help) return shown + " help" + (err.empty() ? "" : " and " + err);
    if (out == version_line(program.name) + "\n") return shown + " version";
    return shown + " out: " + out;
  }
  // Statuses other than 0 should leave this stream empty, so a stray text here spoils the match.
  if (!out.empty()) shown += " out: " + out;
  const std::string name = program.name;
  const std::string head = name + ": ";
  const std::string tail = "; try '" + name + " --help'\n";
  // Cuts the fixed frame off, so rows hold the bare message. For "plan: unknown option '-x'; try
  // 'plan --help'\n" that is 45 characters less 6 in front and 20 behind, which leaves the 19 of
  // "unknown option '-x'". An error without the exact frame is shown after " err: " below and
  // fails its row.
  if (status == 2 && err.starts_with(head) && err.ends_with(tail)) {
    return shown + " " + err.substr(head.size(), err.size() - head.size() - tail.size());
  }
  if (!err.empty()) shown += " err: " + err;
  for (const cli_given_t& option : arguments.options) {
    // has_value and not the text decides on the "=", so an empty value shows as "-o=" and an
    // absent one as "--path".
    shown += " " + (option.has_value ? option.name + "=" + option.value : option.name);
  }
  // Operands follow the options wherever they stood on the command line, so {"d", "--path=f"}
  // reads "--path=f 'd'". The quotes make an empty operand visible as ''.
  for (const std::string& operand : arguments.operands) shown += " '" + operand + "'";
  return shown;
}

// A status of -1 means that the program should go on with the parsed arguments; 0 and 2 are exit
// statuses to stop with.
TEST(CommandLineParser, EachCaseParsesOrRefusesAsStated) {
  for (const parse_case_t& c : kCases) {
    std::vector<const char*> argv{c.program->name};
    // Unlike the array main() receives, this one has no null pointer after the last argument, so
    // the parser has to go by the count alone.
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    memory_stream_t out;
    memory_stream_t err;
    cli_arguments_t arguments;
    // A leftover that the parser must clear. If it merely appended, the row "nothing given" would
    // show "-1 'left from before'" instead of "-1".
    arguments.operands = {"left from before"};
    const int status = parse_command_line(*c.program, static_cast<int>(argv.size()), argv.data(),
                                          arguments, out.file, err.file);
    EXPECT_EQ(outcome(*c.program, status, out.text(), err.text(), arguments), c.outcome) << c.what;
    // Nothing is handed on when the program is to stop.
    if (status >= 0) {
      // Covers refused lines as well as --help and --version, so the leftover operand has to be
      // gone there too, along with options read before the parser stopped.
      EXPECT_TRUE(arguments.options.empty() && arguments.operands.empty()) << c.what;
    }
  }
}

// Both parses hand back an empty value text, so the flag is what lets a caller tell "-o" with an
// empty argument from a bare "--path".
TEST(CommandLineParser, HasValueTellsAnEmptyValueFromNone) {
  cli_arguments_t arguments;
  const char* argv[] = {"plot", "-o", "", "d"};
  memory_stream_t err;
  // The count is written by hand and has to match the array, program name included. The size check
  // that follows is an ASSERT because options[0] is read after it.
  ASSERT_EQ(parse_command_line(kPlotter, 4, argv, arguments, stdout, err.file), -1);
  ASSERT_EQ(arguments.options.size(), 1u);
  EXPECT_TRUE(arguments.options[0].has_value);
  EXPECT_EQ(arguments.options[0].value, "");
  const char* without[] = {"check", "d", "--path"};
  // Reuses the same arguments object: a size of 1 afterwards shows that the "-o" of the first
  // parse was replaced and not added to.
  ASSERT_EQ(parse_command_line(kChecker, 3, without, arguments, stdout, err.file), -1);
  ASSERT_EQ(arguments.options.size(), 1u);
  EXPECT_FALSE(arguments.options[0].has_value);
  // The stream served both parses, so this one check covers the two of them.
  EXPECT_EQ(err.text(), "");
}

TEST(CommandLineParser, Helpers) {
  EXPECT_EQ(split_commas("-h,--help"), (std::vector<std::string_view>{"-h", "--help"}));
  EXPECT_EQ(split_commas("--one"), (std::vector<std::string_view>{"--one"}));
  // Empty pieces are kept, the one after a closing comma included, so three commas give four
  // pieces.
  EXPECT_EQ(split_commas("a,,b,"), (std::vector<std::string_view>{"a", "", "b", ""}));
  EXPECT_EQ(folder_prefix("data"), "data/");
  // An existing slash isn't doubled, so file names can be appended directly to either result.
  EXPECT_EQ(folder_prefix("data/"), "data/");
  EXPECT_EQ(version_line("plan"), std::string("plan ") + STPLAN_VERSION);
  memory_stream_t err;
  // The return value is the exit status for a bad command line, so a caller can pass it straight
  // on. The text written is the same frame that outcome() strips from the parser's messages.
  EXPECT_EQ(usage_error("plan", "no DIR given", err.file), 2);
  EXPECT_EQ(err.text(), "plan: no DIR given; try 'plan --help'\n");
}

}  // namespace
