// The command line of the tools (CLI11): usage errors in plain words, each
// starting with the tool's name, with the nearest option or command for a
// misspelt one; option checks that explain themselves; and options that
// may be repeated, one value each time.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tool_common {

// A usage error that the tool words itself, thrown from a callback that
// checks options together ("give an input: HEX, --file PATH, or - for
// stdin"); ParseCommandLine reports it as it is, with status 2.
class UsageError : public CLI::ParseError {
 public:
  explicit UsageError(const std::string& message)
      : CLI::ParseError("UsageError", message, CLI::ExitCodes::ValidationError) {}
};

// Parses the command line. --help and --version print and give 0; a usage
// error prints "TOOL: what is wrong" and where the options are listed on
// standard error and gives 2; nullopt when the tool should carry on.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, const char* const* argv);

// The plain words for a usage error `error` of `app` (parsed), without the
// tool's name: "unknown option --jsn; did you mean --json?".
std::string UsageErrorText(const CLI::App& app, const CLI::ParseError& error);

// An option that may be given several times, taking one value each time, so
// `--set A=1 scenario.json` leaves scenario.json to the positional argument.
CLI::Option* AddRepeatableOption(CLI::App& app, const std::string& name, std::vector<std::string>& values,
                                 const std::string& description);

// Checks for options, worded plainly: a whole number (decimal or 0x hex)
// from `min` to `max`, given with ->transform() so that it hands the number
// on in decimal (the library would read "010" as octal); one of `words`,
// spelt exactly.
CLI::Validator NumberFrom(uint64_t min, uint64_t max);
CLI::Validator OneOf(std::vector<std::string> words);

}  // namespace tool_common
