/*
 * Turns the command-line library's parse errors into plain messages naming the options and
 * commands involved. It first follows the chain of selected subcommands, then picks a rewrite by
 * the error's type and by matching its message text against regular expressions. Spelling
 * suggestions come from NearestName. ParseCommandLine prints the message with a hint to run --help
 * and returns 2, returns the library's status for --help and --version, or returns nothing when
 * parsing succeeded. The validators NumberFrom and OneOf give failure texts that read naturally
 * after an option's name.
 */
#include "tools/common/usage_errors.h"

#include "tools/common/nearest_name.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <regex>

namespace tool_common {

namespace {

std::string Quoted(const std::string& text) { return "`" + text + "`"; }

std::string QuotedList(const std::vector<std::string>& names) {
  std::string list;
  // {"a", "b"} becomes "`a`, `b`".
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + Quoted(name);
  return list;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& names) {
  const std::string near = NearestName(word, names);
  return near.empty() ? "" : "; did you mean " + Quoted(near) + "?";
}

// The app and the subcommands the command line selected, outermost first.
std::vector<const CLI::App*> SelectedChain(const CLI::App& app) {
  std::vector<const CLI::App*> chain{&app};
  while (!chain.back()->get_subcommands().empty()) chain.push_back(chain.back()->get_subcommands().front());
  return chain;
}

std::string CommandLineName(const std::vector<const CLI::App*>& chain) {
  std::string name;
  // For example, an app "tool" with subcommand "run" gives "tool run", the form the --help hint
  // uses.
  for (const CLI::App* app : chain) name += (name.empty() ? "" : " ") + app->get_name();
  return name;
}

std::vector<std::string> OptionNames(const std::vector<const CLI::App*>& chain) {
  std::vector<std::string> names;
  for (const CLI::App* app : chain) {
    for (const CLI::Option* option : app->get_options()) {
      // Options of every level are collected, so an outer option misspelt after a subcommand can
      // still be suggested.
      for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
      for (const std::string& s : option->get_snames()) names.push_back("-" + s);
    }
  }
  return names;
}

std::vector<std::string> SubcommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  // Option groups are unnamed subcommands.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); })) {
    names.push_back(sub->get_name());
  }
  return names;
}

// An argument the command line did not expect: an unknown option, an
// unknown command, or one argument too many.
std::string UnexpectedArgument(const std::vector<const CLI::App*>& chain, const std::string& argument) {
  const CLI::App& innermost = *chain.back();
  // A lone "-" is taken as an argument, not an option.
  if (argument.size() > 1 && argument[0] == '-') {
    // "--lenght=5" is compared as "--lenght", so the value does not spoil the suggestion.
    const std::string name = argument.substr(0, argument.find('='));
    return "unknown option " + Quoted(name) + DidYouMean(name, OptionNames(chain));
  }
  const std::vector<std::string> commands = SubcommandNames(innermost);
  // Where commands exist, a stray word is taken as a misspelt command; with no close match, all
  // commands are listed.
  if (!commands.empty()) {
    const std::string near = NearestName(argument, commands);
    return "unknown command " + Quoted(argument) +
           (near.empty() ? "; the commands are " + QuotedList(commands) : "; did you mean " + Quoted(near) + "?");
  }
  return "unexpected argument " + Quoted(argument) + " (one too many)";
}

// How an option's value is written in help ("N", "FILE"), or "".
std::string ValueText(const std::vector<const CLI::App*>& chain, const std::string& name) {
  for (const CLI::App* app : chain) {
    // The first level that knows the option supplies its value text; an unknown name gives "".
    if (const CLI::Option* option = app->get_option_no_throw(name)) return option->get_option_text();
  }
  return "";
}

std::string NeedsValue(const std::vector<const CLI::App*>& chain, const std::string& name) {
  const std::string value = ValueText(chain, name);
  // For example, "`--budget` needs a value: `--budget N`".
  return Quoted(name) + " needs a value" + (value.empty() ? "" : ": " + Quoted(name + " " + value));
}

// A check's reason: the tools' own checks are worded plainly already; the
// library's range and set checks are put in the same words.
std::string CheckReason(const std::string& name, const std::string& reason) {
  std::smatch m;
  static const std::regex range(R"(Value (.*) not in range (\S+) to (\S+))");
  static const std::regex set(R"((.*) not in \{(.*)\})");
  if (std::regex_match(reason, m, range)) {
    // "Value 9 not in range 1 to 5" becomes "`--x` takes a number from 1 to 5, not `9`".
    return Quoted(name) + " takes a number from " + m[2].str() + " to " + m[3].str() + ", not " + Quoted(m[1]);
  }
  if (std::regex_match(reason, m, set)) {
    std::vector<std::string> words;
    std::string all = m[2].str();
    // Splits on commas. For "a,b", the first pass takes "a" and sets start to 2; the second takes
    // "b" and sets start to 4, which ends the loop.
    for (size_t start = 0; start <= all.size();) {
      const size_t comma = std::min(all.find(',', start), all.size());
      words.push_back(all.substr(start, comma - start));
      start = comma + 1;
    }
    return Quoted(name) + " takes one of " + QuotedList(words) + ", not " + Quoted(m[1]) + DidYouMean(m[1], words);
  }
  // Other reasons, such as those of NumberFrom and OneOf, already read as a sentence after the
  // name.
  return Quoted(name) + " " + reason;
}

std::string Plain(const std::vector<const CLI::App*>& chain, const CLI::ParseError& error) {
  const CLI::App& app = *chain.front();
  const std::string what = error.what();
  if (dynamic_cast<const UsageError*>(&error)) return what;
  std::smatch m;
  if (dynamic_cast<const CLI::ExtrasError*>(&error) || dynamic_cast<const CLI::RequiredError*>(&error)) {
    const std::vector<std::string> extra = app.remaining(true);
    // A leftover argument explains the error better than the library's text, so it is reported
    // first.
    if (!extra.empty()) return UnexpectedArgument(chain, extra.front());
    // These two library texts mean that no command was given, so the commands of the innermost
    // selected level are listed.
    if (what.rfind("A subcommand", 0) == 0 || what.rfind("Requires at least", 0) == 0) {
      return "give a command: " + QuotedList(SubcommandNames(*chain.back()));
    }
    static const std::regex required(R"((\S+) is required)");
    if (std::regex_match(what, m, required)) return Quoted(m[1]) + " is missing";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    static const std::regex atMost(R"((\S+): At Most (\d+) required but received \d+)");
    static const std::regex missing(R"((\S+): (\d+) required .* missing)");
    static const std::regex atLeast(R"((\S+): At least (\d+) required but received \d+)");
    static const std::regex exactly(R"(Expected (?:exactly|at least) (\d+) arguments to (\S+), got \d+)");
    static const std::regex flagValue(R"((\S+) was given a disallowed flag override)");
    if (std::regex_match(what, m, atMost)) {
      // "At Most 1" means the option was repeated.
      return Quoted(m[1]) + (m[2] == "1" ? " is given more than once; give it once"
                                         : " takes at most " + m[2].str() + " values");
    }
    if (std::regex_match(what, m, missing)) return NeedsValue(chain, m[1]);
    if (std::regex_match(what, m, atLeast)) return Quoted(m[1]) + " needs at least " + m[2].str() + " values";
    if (std::regex_match(what, m, exactly)) return Quoted(m[2]) + " takes " + m[1].str() + " values";
    if (std::regex_match(what, m, flagValue)) return Quoted(m[1]) + " takes no value";
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error)) {
    static const std::regex convert(R"(Could not convert: (\S+) = (.*))");
    static const std::regex allowed(R"(The value (.*) is not an allowed value for (\S+))");
    static const std::regex flag(R"((\S+): (too many inputs for a flag|Should be true/false or a number))");
    if (std::regex_match(what, m, convert)) {
      const std::string value = ValueText(chain, m[1]);
      return Quoted(m[1]) + " cannot take " + Quoted(m[2]) + (value.empty() ? "" : "; write " + Quoted(m[1].str() + " " + value));
    }
    if (std::regex_match(what, m, allowed)) return Quoted(m[2]) + " cannot take " + Quoted(m[1]);
    if (std::regex_match(what, m, flag)) return Quoted(m[1]) + " is a switch and takes no value";
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error)) {
    static const std::regex validation(R"((\S+): (.*))");
    if (std::regex_match(what, m, validation)) return CheckReason(m[1], m[2]);
  }
  if (dynamic_cast<const CLI::RequiresError*>(&error)) {
    static const std::regex needs(R"((\S+) requires (\S+))");
    if (std::regex_match(what, m, needs)) return Quoted(m[1]) + " works only with " + Quoted(m[2]);
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
    static const std::regex excludes(R"((\S+) excludes (\S+))");
    if (std::regex_match(what, m, excludes)) return Quoted(m[1]) + " and " + Quoted(m[2]) + " cannot be given together";
  }
  // Any text not matched above is kept, in parentheses, so no error goes unreported.
  return "the command line cannot be read (" + what + ")";
}

// Reads `text` as a whole number, decimal or "0x" hex, without a sign.
std::optional<uint64_t> WholeNumber(const std::string& text) {
  // "0x" alone has no digits after it, so it is read as decimal and fails at 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  // 20 digits is the most a decimal uint64_t needs; leading zeros count toward it.
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : hex && std::isxdigit(static_cast<unsigned char>(c))
                          ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                          : -1;
    const uint64_t base = hex ? 16 : 10;
    // Rejects a value that would overflow. "18446744073709551615" passes, while
    // "18446744073709551616" fails at its last digit, where value exceeds (UINT64_MAX - 6) / 10.
    if (digit < 0 || value > (UINT64_MAX - static_cast<uint64_t>(digit)) / base) return std::nullopt;
    value = value * base + static_cast<uint64_t>(digit);
  }
  return value;
}

}  // namespace

std::string UsageErrorText(const CLI::App& app, const CLI::ParseError& error) {
  return Plain(SelectedChain(app), error);
}

std::optional<int> ParseCommandLine(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::Success& e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const std::vector<const CLI::App*> chain = SelectedChain(app);
    std::cerr << app.get_name() << ": " << Plain(chain, e) << "\n"
              << CommandLineName(chain) << " --help lists the options\n";
    return 2;
  }
}

CLI::Option* AddRepeatableOption(CLI::App& app, const std::string& name, std::vector<std::string>& values,
                                 const std::string& description) {
  // Each occurrence takes exactly one value and swallows no following arguments, while TakeAll
  // keeps all occurrences: "--x a --x b" gives {"a", "b"}.
  return app.add_option(name, values, description)
      ->type_size(1)
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

CLI::Validator NumberFrom(uint64_t min, uint64_t max) {
  const std::string range = "from " + std::to_string(min) + " to " + std::to_string(max);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        const std::optional<uint64_t> value = WholeNumber(text);
        if (!value || *value < min || *value > max) return "takes a number " + range + ", not " + Quoted(text);
        text = std::to_string(*value);  // the library reads a leading 0 as octal: hand it decimal
        return "";
      },
      range);
}

CLI::Validator OneOf(std::vector<std::string> words) {
  return CLI::Validator(
      [words](std::string& text) -> std::string {
        // The match is exact and case-sensitive, but the suggestion ignores case, so "Fast" among
        // {"fast"} is refused with "did you mean `fast`?".
        if (std::find(words.begin(), words.end(), text) != words.end()) return "";
        return "takes one of " + QuotedList(words) + ", not " + Quoted(text) + DidYouMean(text, words);
      },
      "one of " + QuotedList(words));
}

}  // namespace tool_common
