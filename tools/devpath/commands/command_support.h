// What the subcommands share: their input forms (an argument, --file PATH,
// or "-" for stdin; --lines for a batch), their output options (-o FILE,
// --json), and the reporting of failures with exit status 1. A new
// subcommand registers these the same way and so behaves like the others.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/devpath/library/library_calls.h"
#include "tools/devpath/library/path_conversion.h"
#include "tools/devpath/input/path_input.h"
#include "tools/devpath/input/tool_failure.h"
#include "tools/devpath/output/path_output.h"

namespace devpath_tool {

struct InputOptions {
  std::string Command;            // the subcommand, for messages
  std::string Name;               // the positional argument, for messages ("HEX")
  InputLimit Limit = BytesLimit;  // of the whole input, or of a line with --lines
  std::vector<std::string> Args;  // the positional arguments; {"-"} for stdin
  std::string File;               // --file
  bool Lines = false;             // --lines
};

// Registers the positional argument(s) Name and --file PATH, which exclude
// each other; exactly one of them (or "-") must be given when the command
// runs (CheckInputGiven). Options->Command must be set.
void AddInputOptions(CLI::App* Command, InputOptions* Options, const std::string& Name, const std::string& Help);
// --lines: one input per line of stdin or of the file.
CLI::Option* AddLinesOption(CLI::App* Command, InputOptions* Options, const std::string& Help);
// -o/--output and --json, JsonHelp saying what the document holds.
void AddOutputOptions(CLI::App* Command, OutputOptions* Options,
                      const std::string& JsonHelp =
                          "print a JSON document: the text, the bytes and each node (offset, type, subtype, length, "
                          "bytes, text)");

// The flags of to-text that choose how binary paths print: --display-only,
// --no-shortcuts, --exact (which excludes --display-only).
struct PathTextFlags {
  bool DisplayOnly = false;
  bool NoShortcuts = false;
  bool Exact = false;

  ToTextOptions Conversion(bool OneNode) const { return {{DisplayOnly, !NoShortcuts}, Exact, OneNode}; }
};
void AddPathTextFlags(CLI::App* Command, PathTextFlags* Flags);

// Usage errors (exit status 2) of the input options: no input (with the hint
// to give "-" when data is piped in), stdin among other inputs, or --lines
// without stdin or a file.
void CheckInputGiven(const InputOptions& Options);

bool ReadsStdin(const InputOptions& Options);

// The content of stdin or of the file, and how messages name it.
struct InputContent {
  std::string Source;
  std::string Content;
};
InputContent ReadInputContent(const InputOptions& Options);

// The bytes of an input of bytes: the file that --file or a single argument
// names (an existing file, or a "/" in what is not hex), or stdin, whose
// content FromContent reads; otherwise the hex arguments, one by one (a
// byte never spans two, and a fault names its argument). *Source names the
// input.
using ContentBytes = std::vector<uint8_t> (*)(std::string_view Content, const std::string& Source);
std::vector<uint8_t> ReadInputBytes(InputOptions Input, ContentBytes FromContent, std::string* Source);
// A device path: a file or stdin holds hex text or raw bytes (path_input.h).
std::vector<uint8_t> ReadPathBytes(const InputOptions& Input, std::string* Source);

// Runs Body, which returns the output and the exit status. A ToolFailure it
// throws is reported as "devpath COMMAND: <where>: <why>" on stderr (and as
// {"error": ...} on the output with --json) with exit status 1; Context, when
// it returns text, is printed under the message.
struct CommandOutput {
  std::string Text;
  int Exit = 0;
};
int RunCommand(const std::string& Command, const OutputOptions& Output, const std::function<CommandOutput()>& Body,
               const std::function<std::string(const Failure&)>& Context = nullptr);

// --lines: Convert on each line that is not blank; its output line, or
// "error: line N, ...: why", in input order (one JSON document per line with
// --json), written as it comes, and a count of failed lines on stderr. Exit
// status 1 when any line failed. A line longer than the input's limit ends
// the batch (exit status 1) after the lines before it.
struct LineOutput {
  std::string Text;             // one line, without its line end (unused with --json)
  nlohmann::ordered_json Json;  // the line's document, with --json only
};
int RunLines(const std::string& Command, const InputOptions& Input, const OutputOptions& Output,
             const std::function<LineOutput(const std::string& Line, const std::string& Source)>& Convert);

// Prints "devpath COMMAND: warning: Message" on stderr.
void Warn(const std::string& Command, const std::string& Message);

// A node of the path in Source whose text does not read back: warned about
// on stderr unless Exact printed it whole.
void WarnNodeLoss(const std::string& Command, const std::string& Source, const NodeLoss& Loss, bool Exact);
// Its JSON for "warnings".
nlohmann::ordered_json NodeLossJson(const NodeLoss& Loss, bool Exact);

// The text around a character (from 1) of Text, shortened to the line
// that holds it, and a caret under the character: the context printed
// under a message that points into text.
std::string PointAt(const std::u16string& Text, size_t Character);

// The JSON document of a path: {"text", "bytes", "nodes": [...]}.
nlohmann::ordered_json PathDocument(const std::string& Text, const std::vector<uint8_t>& Bytes, bool OneNode,
                                    TextOptions Options);

}  // namespace devpath_tool
