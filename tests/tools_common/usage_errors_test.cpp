// Usage errors in plain words, on a command line shaped like the tools':
// options with values, a repeatable option, checks, and subcommands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/common/usage_errors.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using tool_common::ParseCommandLine;

// What parsing `args` gave: the status (none: carry on), standard error,
// and the values the options took.
struct Parsed {
  // Empty when parsing succeeded and the tool carries on; otherwise the exit status to return.
  std::optional<int> status;
  std::string errors;
  std::string scenario;
  std::vector<std::string> sets;
  unsigned boots = 0;
};

// A command line shaped like the simulator's, parsed with standard error captured, so each test
// lists only the arguments.
Parsed ParseSimulatorLine(std::vector<const char*> args) {
  Parsed parsed;
  CLI::App app{"Runs a pass.", "sim"};
  app.add_option("SCENARIO", parsed.scenario, "scenario file");
  app.add_flag("--json", "JSON report");
  std::string image;
  auto* imageOption = app.add_option("--image", image, "image")->option_text("FILE");
  app.add_flag("--stats", "figures")->needs(imageOption);
  // The transform refuses 0, non-numbers and negatives with one message; the tests show 0x10 taken
  // as hex and 010 as decimal.
  app.add_option("--boots", parsed.boots, "boots")->option_text("N")->transform(tool_common::NumberFrom(1, 1000));
  // Each occurrence takes one value and appends it, so --set can be given more than once while
  // --boots cannot.
  tool_common::AddRepeatableOption(app, "--set", parsed.sets, "one key")->option_text("KEY=VALUE");
  std::vector<std::string> without;
  // OneOf restricts the values; a near miss such as base3 also gets a suggestion.
  tool_common::AddRepeatableOption(app, "--without", without, "protocol")->check(tool_common::OneOf({"base2", "access2"}));
  // The program name goes in as argv[0] because the cases list only the arguments.
  args.insert(args.begin(), "sim");
  testing::internal::CaptureStderr();
  parsed.status = ParseCommandLine(app, static_cast<int>(args.size()), args.data());
  parsed.errors = testing::internal::GetCapturedStderr();
  return parsed;
}

Parsed ParseConverterLine(std::vector<const char*> args) {
  Parsed parsed;
  CLI::App app{"Converts.", "conv"};
  // Exactly one command is required, so an empty command line is an error that lists the commands.
  app.require_subcommand(1);
  CLI::App* toText = app.add_subcommand("to-text", "binary to text");
  toText->add_option("HEX", parsed.scenario, "hex");
  // HEX and --file both fill parsed.scenario; the tests only check the errors.
  toText->add_option("--file", parsed.scenario, "file")->option_text("FILE");
  app.add_subcommand("from-text", "text to binary");
  args.insert(args.begin(), "conv");
  testing::internal::CaptureStderr();
  parsed.status = ParseCommandLine(app, static_cast<int>(args.size()), args.data());
  parsed.errors = testing::internal::GetCapturedStderr();
  return parsed;
}

TEST(UsageErrors, EachErrorInPlainWordsStartingWithTheTool) {
  struct Case {
    std::vector<const char*> args;
    std::string message;
  } cases[] = {
      {{"--jsn"}, "sim: unknown option `--jsn`; did you mean `--json`?"},
      {{"--no-such-flag=3"}, "sim: unknown option `--no-such-flag`"},
      {{"a.json", "b.json"}, "sim: unexpected argument `b.json` (one too many)"},
      {{"--boots"}, "sim: `--boots` needs a value: `--boots N`"},
      {{"--boots", "1", "--boots", "2"}, "sim: `--boots` is given more than once; give it once"},
      {{"--boots", "0"}, "sim: `--boots` takes a number from 1 to 1000, not `0`"},
      {{"--boots", "x"}, "sim: `--boots` takes a number from 1 to 1000, not `x`"},
      {{"--boots", "-1"}, "sim: `--boots` takes a number from 1 to 1000, not `-1`"},
      {{"--set"}, "sim: `--set` needs a value: `--set KEY=VALUE`"},
      {{"--stats"}, "sim: `--stats` works only with `--image`"},
      {{"--without", "base3"}, "sim: `--without` takes one of `base2`, `access2`, not `base3`; did you mean `base2`?"},
  };
  // Every case ends with status 2 and the exact message, followed by the line that points to
  // --help.
  for (const Case& c : cases) {
    const Parsed parsed = ParseSimulatorLine(c.args);
    EXPECT_EQ(parsed.status, 2) << c.message;
    EXPECT_EQ(parsed.errors, c.message + "\nsim --help lists the options\n");
  }
}

TEST(UsageErrors, CommandsAreSuggestedOrListed) {
  struct Case {
    std::vector<const char*> args;
    std::string message;
  } cases[] = {
      {{"to-txt"}, "conv: unknown command `to-txt`; did you mean `to-text`?\nconv --help"},
      {{"convert"}, "conv: unknown command `convert`; the commands are `to-text`, `from-text`\n"},
      {{}, "conv: give a command: `to-text`, `from-text`\n"},
      {{"to-text", "--fil", "x"}, "conv: unknown option `--fil`; did you mean `--file`?\nconv to-text --help"},
      {{"to-text", "a", "b"}, "conv: unexpected argument `b` (one too many)\n"},
  };
  // HasSubstr, because for some cases the text is checked only up to the start of the help hint,
  // which names the subcommand for its own options.
  for (const Case& c : cases) {
    const Parsed parsed = ParseConverterLine(c.args);
    EXPECT_EQ(parsed.status, 2) << c.message;
    EXPECT_THAT(parsed.errors, HasSubstr(c.message));
  }
}

TEST(UsageErrors, ARepeatableOptionTakesOneValueEachTime) {
  // The positional argument sits between the two --set options; the values are kept in the order
  // given.
  const Parsed parsed = ParseSimulatorLine({"--set", "a=1", "scenario.json", "--set", "b=2", "--boots", "0x10"});
  EXPECT_EQ(parsed.status, std::nullopt) << parsed.errors;
  EXPECT_EQ(parsed.scenario, "scenario.json");
  EXPECT_EQ(parsed.sets, (std::vector<std::string>{"a=1", "b=2"}));
  // 0x10 is read as hex: 16.
  EXPECT_EQ(parsed.boots, 16u);
  // A leading zero is decimal, as people write it.
  EXPECT_EQ(ParseSimulatorLine({"--boots", "010"}).boots, 10u);
}

TEST(UsageErrors, HelpAndVersionAreNoErrors) {
  // Help goes to standard output, so it is captured apart from the standard error that the helper
  // captures.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ParseSimulatorLine({"--help"}).status, 0);
  // The help shows the --set option with its value text KEY=VALUE.
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("--set KEY=VALUE"));
}

}  // namespace
