/*
 * Shared helpers for the devpath subcommands: they register the input, output and text options,
 * check and read the input, and run a command body with its failures reported. AddInputOptions
 * stores the command name and the input's placeholder in InputOptions, and CheckInputGiven uses
 * both in its messages. Input can come from --file, from "-" for stdin, or from arguments: one
 * argument that names an existing path is read as a file, and anything else is read as hex.
 * RunCommand and RunLines catch ToolFailure and OutputError, print "devpath COMMAND: ..." on
 * stderr and return 1; with --json an error document also goes to the output.
 */
#include "tools/devpath/commands/command_support.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>

#include "tools/devpath/output/node_listing.h"
#include "tools/devpath/input/path_input.h"
#include "tools/devpath/output/path_output.h"
#include "tools/devpath/input/text_encoding.h"
#include "tools/common/checked_output.h"
#include "tools/common/tool_main.h"
#include "tools/common/usage_errors.h"

namespace devpath_tool {

// The placeholder is Name in capitals, so "path" becomes "PATH". The positional argument and
// --file exclude each other in both directions, so CLI11 refuses them in either order.
void AddInputOptions(CLI::App* Command, InputOptions* Options, const std::string& Name, const std::string& Help) {
  std::string typeName = Name;
  std::transform(typeName.begin(), typeName.end(), typeName.begin(), [](unsigned char c) { return std::toupper(c); });
  Options->Command = Command->get_name();
  Options->Name = typeName;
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
  // --display-only must be added just above, because this looks it up by name to make --exact
  // exclude it.
  Command
      ->add_flag("--exact", Flags->Exact,
                 "print each node whose text would not read back to the same bytes in the generic form, so that "
                 "from-text gives back the input bytes")
      ->excludes(Command->get_option("--display-only"));
}

// Only a lone "-" means stdin; a "-" among other arguments is refused by CheckInputGiven.
bool ReadsStdin(const InputOptions& Options) { return Options.Args.size() == 1 && Options.Args[0] == "-"; }

void CheckInputGiven(const InputOptions& Options) {
  // With no input at all, the message depends on stdin: when it already carries data, the user is
  // told to give "-" rather than shown the general list of inputs.
  if (Options.Args.empty() && Options.File.empty()) {
    if (tool_common::StandardInputCarriesData()) {
      throw tool_common::UsageError(
          "stdin holds data, but no input was named; to read it, give - (cat path.bin | devpath " +
          Options.Command + " -)");
    }
    throw tool_common::UsageError("give an input: " + Options.Name + ", --file PATH, or - for stdin");
  }
  if (Options.Args.size() > 1 && std::find(Options.Args.begin(), Options.Args.end(), "-") != Options.Args.end()) {
    throw tool_common::UsageError("- (stdin) is the only input when it is given");
  }
  // --lines works on whole streams, so it is refused with hex arguments and with a single
  // file-name argument.
  if (Options.Lines && !ReadsStdin(Options) && Options.File.empty()) {
    throw tool_common::UsageError("--lines reads the lines of stdin (-) or of --file PATH");
  }
}

InputContent ReadInputContent(const InputOptions& Options) {
  // --file wins; otherwise this reads stdin, since callers reach here only for a file or "-".
  if (!Options.File.empty()) {
    return {Options.File, ReadInputContent(Options.File, Options.Limit)};
  }
  return {"stdin", ReadInputContent("-", Options.Limit)};
}

// Input is taken by value so that File can be set here without touching the caller's options.
std::vector<uint8_t> ReadInputBytes(InputOptions Input, ContentBytes FromContent, std::string* Source) {
  const auto readContent = [&] {
    const InputContent content = ReadInputContent(Input);
    *Source = content.Source;
    return FromContent(content.Content, content.Source);
  };
  const bool oneArgument = Input.File.empty() && Input.Args.size() == 1 && !ReadsStdin(Input);
  std::error_code error;
  // exists() gets an error_code, so a path that cannot be checked counts as missing instead of
  // throwing. For example, "boot.bin" on disk is read as a file, while "7fff04" is read as hex.
  if (oneArgument && std::filesystem::exists(Input.Args[0], error)) {
    Input.File = Input.Args[0];
  }
  if (!Input.File.empty() || ReadsStdin(Input)) {
    return readContent();
  }
  std::vector<uint8_t> bytes;
  // Several arguments are parsed as hex one by one and joined in order; a failure names the
  // argument by its number, such as "argument 2".
  for (size_t i = 0; i < Input.Args.size(); i++) {
    try {
      const std::vector<uint8_t> more = ParseHexText(Input.Args[i], "argument " + std::to_string(i + 1));
      bytes.insert(bytes.end(), more.begin(), more.end());
    } catch (ToolFailure& failure) {
      // With several arguments the hex error stands as it is; only a single argument might have
      // been a file name.
      if (!oneArgument) {
        throw;
      }
      // A "/" in what is not hex (hex may hold one between nodes): the name
      // of a file that is missing, which reading it reports.
      if (Input.Args[0].find('/') != std::string::npos) {
        Input.File = Input.Args[0];
        return readContent();
      }
      // A single argument such as "xyz", with no "/" and no file of that name, gets the hex error
      // with a note that it is not a file either.
      failure.Detail.Message += " (nor is it the name of a file)";
      throw ToolFailure(failure.Detail);
    }
  }
  *Source = "hex input";
  return bytes;
}

std::vector<uint8_t> ReadPathBytes(const InputOptions& Input, std::string* Source) {
  return ReadInputBytes(Input, DevicePathBytes, Source);
}

void Warn(const std::string& Command, const std::string& Message) {
  std::cerr << "devpath " + Command + ": warning: " + Message + "\n";  // one write per warning
}

void WarnNodeLoss(const std::string& Command, const std::string& Source, const NodeLoss& Loss, bool Exact) {
  // ExactKeeps means the generic form would keep the bytes. A loss it cannot keep always warns;
  // one it can keep warns only without --exact, and then with a hint to use it.
  if (!Loss.ExactKeeps) {
    Warn(Command, Source + ", " + DescribeNodeLoss(Loss));
  } else if (!Exact) {
    Warn(Command,
         Source + ", " + DescribeNodeLoss(Loss) + "; --exact prints it in the generic form, which keeps every byte");
  }
}

nlohmann::ordered_json NodeLossJson(const NodeLoss& Loss, bool Exact) {
  // printed_generic is true only when --exact was given and the generic form keeps the node's
  // bytes.
  return {{"node", Loss.Index},         {"offset", Loss.Offset},     {"kind", Loss.Kind},
          {"fields", Loss.Loss.Fields}, {"message", Loss.Loss.What}, {"printed_generic", Exact && Loss.ExactKeeps}};
}

// Character counts from 1 and is clamped to the end of the text. For example, Character 50 in 100
// characters gives at 49, from 19 and to 79, with "..." on both sides. The caret then sits 3 plus
// the escaped length of before columns in.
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

namespace {

void ReportFailure(const std::string& Command, const Failure& Fault,
                   const std::function<std::string(const Failure&)>& Context) {
  // Context is optional; when it is set, its text follows the one-line message.
  std::cerr << "devpath " + Command + ": " + DescribeFailure(Fault) + "\n" + (Context ? Context(Fault) : "");
}

void ReportOutputFailure(const std::string& Command, const tool_common::OutputError& Error) {
  std::cerr << "devpath " + Command + ": " + Error.what() + "\n";
}

bool IsBlankLine(const std::string& Line) {
  return std::all_of(Line.begin(), Line.end(), [](char C) { return C == ' ' || C == '\t' || C == '\r'; });
}

}  // namespace

int RunCommand(const std::string& Command, const OutputOptions& Output, const std::function<CommandOutput()>& Body,
               const std::function<std::string(const Failure&)>& Context) {
  try {
    // Output is written only after Body returns, so a failing body writes nothing but the error.
    const CommandOutput result = Body();
    WriteOutput(Output, result.Text);
    return result.Exit;
  } catch (const ToolFailure& failure) {
    ReportFailure(Command, failure.Detail, Context);
    if (Output.Json) {
      // If writing the JSON error document fails too, that is reported as well, and the result is
      // still 1.
      try {
        WriteOutput(Output, JsonLine({{"error", FailureJson(failure.Detail)}}));
      } catch (const tool_common::OutputError& error) {
        ReportOutputFailure(Command, error);
      }
    }
    return 1;
  } catch (const tool_common::OutputError& error) {
    ReportOutputFailure(Command, error);
    return 1;
  }
}

int RunLines(const std::string& Command, const InputOptions& Input, const OutputOptions& Output,
             const std::function<LineOutput(const std::string& Line, const std::string& Source)>& Convert) {
  // An empty File means stdin, named "-" for the reader and "stdin" in messages.
  const std::string path = Input.File.empty() ? "-" : Input.File;
  const std::string source = Input.File.empty() ? "stdin" : Input.File;
  try {
    // One line in memory at a time, each result written as it comes; a
    // line over the limit, or input that cannot be read, ends the batch.
    host_input::LineReader reader(path, Input.Limit.Bytes, Input.Limit.What);
    tool_common::OutputStream out(Output.Path, Output.What, OutputWriteCall());
    size_t converted = 0;
    size_t failed = 0;
    std::string line;
    while (reader.Next(line)) {
      // Lines holding only spaces, tabs or CRs are skipped and not counted, so "N of M lines
      // failed" counts only the lines that were converted.
      if (IsBlankLine(line)) {
        continue;
      }
      converted++;
      try {
        const LineOutput result = Convert(line, "line " + std::to_string(reader.LineNumber()));
        out.Write(Output.Json ? JsonLine(result.Json) : result.Text + "\n");
      } catch (const ToolFailure& failure) {
        failed++;
        out.Write(Output.Json ? JsonLine({{"error", FailureJson(failure.Detail)}})
                              : "error: " + DescribeFailure(failure.Detail) + "\n");
      }
    }
    out.Finish();
    if (failed > 0) {
      std::cerr << "devpath " + Command + ": " + std::to_string(failed) + " of " + std::to_string(converted) +
                       " lines failed\n";
      return 1;
    }
    return 0;
  } catch (const host_input::InputError& error) {
    ReportFailure(Command, InputFailure(error, path, source), nullptr);
    return 1;
  } catch (const tool_common::OutputError& error) {
    ReportOutputFailure(Command, error);
    return 1;
  }
}

nlohmann::ordered_json PathDocument(const std::string& Text, const std::vector<uint8_t>& Bytes, bool OneNode,
                                    TextOptions Options) {
  // The document gives the path as text, its bytes in hex, and one entry per node as ListPathNodes
  // splits them.
  return {{"text", Text}, {"bytes", FormatHex(Bytes)}, {"nodes", NodesJson(ListPathNodes(Bytes, OneNode, Options))}};
}

}  // namespace devpath_tool
