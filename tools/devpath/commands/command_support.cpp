#include "tools/devpath/commands/command_support.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "tools/devpath/output/node_listing.h"
#include "tools/devpath/input/path_input.h"
#include "tools/devpath/output/path_output.h"
#include "tools/devpath/input/text_encoding.h"

namespace devpath_tool {

void AddInputOptions(CLI::App* Command, InputOptions* Options, const std::string& Name, const std::string& Help) {
  std::string typeName = Name;
  std::transform(typeName.begin(), typeName.end(), typeName.begin(), [](unsigned char c) { return std::toupper(c); });
  CLI::Option* positional = Command->add_option(Name, Options->Args, Help)->type_name(typeName);
  CLI::Option* file = Command->add_option("--file", Options->File, "read the input from this file")->type_name("PATH");
  positional->excludes(file);
  file->excludes(positional);
}

CLI::Option* AddLinesOption(CLI::App* Command, InputOptions* Options, const std::string& Help) {
  return Command->add_flag("--lines", Options->Lines, Help);
}

void AddOutputOptions(CLI::App* Command, OutputOptions* Options, const std::string& JsonHelp) {
  Command->add_option("-o,--output", Options->Path, "write the output to this file (- for stdout)")->type_name("FILE");
  Command->add_flag("--json", Options->Json, JsonHelp);
}

void AddPathTextFlags(CLI::App* Command, PathTextFlags* Flags) {
  Command->add_flag("--display-only", Flags->DisplayOnly, "use the shorter display forms");
  Command->add_flag("--no-shortcuts", Flags->NoShortcuts,
                    "print known messaging vendor nodes as VenMsg(...) instead of their names");
  Command
      ->add_flag("--exact", Flags->Exact,
                 "print each node whose text would not read back to the same bytes in the generic form, so that "
                 "from-text gives back the input bytes")
      ->excludes(Command->get_option("--display-only"));
}

bool ReadsStdin(const InputOptions& Options) { return Options.Args.size() == 1 && Options.Args[0] == "-"; }

void CheckInputGiven(const InputOptions& Options) {
  if (Options.Args.empty() && Options.File.empty()) {
    throw CLI::RequiredError("an input: the argument, --file PATH, or - for stdin");
  }
  if (Options.Args.size() > 1 && std::find(Options.Args.begin(), Options.Args.end(), "-") != Options.Args.end()) {
    throw CLI::ValidationError("-", "stdin is the only input when it is given");
  }
  if (Options.Lines && !ReadsStdin(Options) && Options.File.empty()) {
    throw CLI::ValidationError("--lines", "reads the lines of stdin (-) or of --file PATH");
  }
}

InputContent ReadInputContent(const InputOptions& Options) {
  if (!Options.File.empty()) {
    return {Options.File, ReadFileContent(Options.File)};
  }
  return {"stdin", ReadStdinContent()};
}

std::vector<uint8_t> ReadPathBytes(const InputOptions& Input, std::string* Source) {
  if (!Input.File.empty() || ReadsStdin(Input)) {
    const InputContent content = ReadInputContent(Input);
    *Source = content.Source;
    return DevicePathBytes(content.Content, content.Source);
  }
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < Input.Args.size(); i++) {
    const std::vector<uint8_t> more = ParseHexText(Input.Args[i], "argument " + std::to_string(i + 1));
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  *Source = "hex input";
  return bytes;
}

void Warn(const std::string& Command, const std::string& Message) {
  std::cerr << "devpath " << Command << ": warning: " << Message << "\n";
}

nlohmann::ordered_json ReportNodeLoss(const std::string& Command, const std::string& Source, const NodeLoss& Loss,
                                      bool Exact) {
  if (!Loss.ExactKeeps) {
    Warn(Command, Source + ", " + DescribeNodeLoss(Loss));
  } else if (!Exact) {
    Warn(Command,
         Source + ", " + DescribeNodeLoss(Loss) + "; --exact prints it in the generic form, which keeps every byte");
  }
  return {{"node", Loss.Index},         {"offset", Loss.Offset},     {"kind", Loss.Kind},
          {"fields", Loss.Loss.Fields}, {"message", Loss.Loss.What}, {"printed_generic", Exact && Loss.ExactKeeps}};
}

std::string PointAt(const std::u16string& Text, size_t Character) {
  constexpr size_t Around = 30;
  const size_t at = std::min(Character - 1, Text.size());
  const size_t from = at > Around ? at - Around : 0;
  const size_t to = std::min(Text.size(), at + Around);
  const std::u16string before = EscapeControls(Text.substr(from, at - from));
  const std::string lead = from > 0 ? "..." : "";
  return "  " + lead + Ucs2ToUtf8(before) + Ucs2ToUtf8(EscapeControls(Text.substr(at, to - at))) +
         (to < Text.size() ? "..." : "") + "\n  " + std::string(lead.size() + before.size(), ' ') + "^\n";
}

int RunCommand(const std::string& Command, const OutputOptions& Output, const std::function<CommandOutput()>& Body,
               const std::function<std::string(const Failure&)>& Context) {
  try {
    const CommandOutput result = Body();
    WriteOutput(Output.Path, result.Text);
    return result.Exit;
  } catch (const ToolFailure& failure) {
    std::cerr << "devpath " << Command << ": " << DescribeFailure(failure.Detail) << "\n";
    if (Context) {
      std::cerr << Context(failure.Detail);
    }
    if (Output.Json) {
      try {
        WriteOutput(Output.Path, JsonLine({{"error", FailureJson(failure.Detail)}}));
      } catch (const ToolFailure&) {
        // The output itself failed; its reason is on stderr already.
      }
    }
    return 1;
  }
}

int RunLines(const std::string& Command, const InputOptions& Input, const OutputOptions& Output,
             const std::function<LineOutput(const std::string& Line, const std::string& Source)>& Convert) {
  return RunCommand(Command, Output, [&] {
    const InputContent content = ReadInputContent(Input);
    const std::vector<std::string> lines = SplitLines(content.Content);
    CommandOutput result;
    size_t failed = 0;
    for (size_t i = 0; i < lines.size(); i++) {
      try {
        const LineOutput line = Convert(lines[i], "line " + std::to_string(i + 1));
        result.Text += Output.Json ? JsonLine(line.Json) : line.Text + "\n";
      } catch (const ToolFailure& failure) {
        failed++;
        result.Text += Output.Json ? JsonLine({{"error", FailureJson(failure.Detail)}})
                                   : "error: " + DescribeFailure(failure.Detail) + "\n";
      }
    }
    if (failed > 0) {
      std::cerr << "devpath " << Command << ": " << failed << " of " << lines.size() << " lines failed\n";
      result.Exit = 1;
    }
    return result;
  });
}

nlohmann::ordered_json PathDocument(const std::string& Text, const std::vector<uint8_t>& Bytes, bool OneNode,
                                    TextOptions Options) {
  return {{"text", Text}, {"bytes", FormatHex(Bytes)}, {"nodes", NodesJson(ListPathNodes(Bytes, OneNode, Options))}};
}

}  // namespace devpath_tool
