// devpath to-text [--display-only] [--no-shortcuts] [--node] [--exact]
//                 [--lines] [-o FILE] [--json] (HEX... | --file PATH | -)
#include "tools/devpath/commands/command_support.h"
#include "tools/devpath/commands/devpath_commands.h"
#include "tools/devpath/library/path_conversion.h"
#include "tools/devpath/input/path_input.h"
#include "tools/devpath/output/path_output.h"
#include "tools/devpath/input/text_encoding.h"

namespace devpath_tool {

namespace {

const std::string Command = "to-text";

// The options are shared between registration and the callback, in the same way as for the other
// subcommands.
struct ToTextCommandOptions {
  InputOptions Input;
  OutputOptions Output{.What = "text"};
  PathTextFlags Text;
  bool Node = false;

  // --node is passed as OneNode, next to the display and shortcut flags.
  ToTextOptions Conversion() const { return Text.Conversion(Node); }
};

// The text of one path; the nodes whose text loses bytes are warned about
// (unless --exact printed them whole).
LineOutput ConvertPath(const std::vector<uint8_t>& Bytes, const std::string& Source,
                       const ToTextCommandOptions& Options, NodeTextCache* Cache = nullptr) {
  // Cache is null for a single input and is shared across lines only with --lines.
  const ToTextResult result = PathToText(Bytes, Options.Conversion(), Cache);
  if (result.Fault) {
    // The offset counts into Bytes, which is the input that Source names.
    throw ToolFailure(Failure::AtOffset(Source, result.Fault->Offset, result.Fault->Message));
  }
  const std::string text = Ucs2ToUtf8(result.Text);
  nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
  for (const NodeLoss& loss : result.Losses) {
    // Losses are warned about on stderr in both output forms, and with --json they also go into
    // "warnings".
    WarnNodeLoss(Command, Source, loss, Options.Text.Exact);
    warnings.push_back(NodeLossJson(loss, Options.Text.Exact));
  }
  if (!Options.Output.Json) {
    return {text, {}};
  }
  // Trailing bytes that the conversion ignored are cut from the document's bytes. For example,
  // with 10 bytes and IgnoredBytes 2, the document holds bytes 0 to 7.
  const std::vector<uint8_t> path(Bytes.begin(), Bytes.end() - static_cast<ptrdiff_t>(result.IgnoredBytes));
  // The display and shortcut choices are passed on, so that each node's text in the document
  // matches the text printed.
  nlohmann::ordered_json json = PathDocument(text, path, Options.Node, Options.Conversion().Text);
  json["warnings"] = warnings;
  if (result.IgnoredBytes > 0) {
    // The key appears only when some bytes were ignored.
    json["ignored_bytes"] = result.IgnoredBytes;
  }
  return {text, json};
}

int RunToText(const ToTextCommandOptions& Options) {
  if (Options.Input.Lines) {
    // The cache lives for the whole batch and is captured by reference by every call of the
    // lambda.
    NodeTextCache cache;  // the nodes a batch repeats are converted and checked once
    return RunLines(Command, Options.Input, Options.Output, [&](const std::string& Line, const std::string& Source) {
      // Each line is read only as hex text, while a single input through ReadPathBytes may also be
      // raw bytes.
      return ConvertPath(ParseHexText(Line, Source), Source, Options, &cache);
    });
  }
  return RunCommand(Command, Options.Output, [&] {
    std::string source;
    const std::vector<uint8_t> bytes = ReadPathBytes(Options.Input, &source);
    const LineOutput path = ConvertPath(bytes, source, Options);
    // Text output gets a line end.
    return CommandOutput{Options.Output.Json ? JsonLine(path.Json) : path.Text + "\n"};
  });
}

}  // namespace

void AddToTextCommand(CLI::App& App, int& ExitCode) {
  auto options = std::make_shared<ToTextCommandOptions>();
  CLI::App* command = App.add_subcommand(
      "to-text",
      "Prints the text of a binary device path (ending with its end-of-entire-path node), or of one node with "
      "--node. Warns on stderr about each node whose text would not read back to the same bytes.");
  AddInputOptions(command, &options->Input, "hex",
                  "the bytes as hex, as pasted (pairs of digits, 0x prefixes, \":\" \"-\" \",\" or white space "
                  "between bytes, a C array), or - to read hex text or raw bytes from stdin");
  AddPathTextFlags(command, &options->Text);
  command->add_flag("--node", options->Node, "the input is exactly one node, without an end node");
  AddLinesOption(command, &options->Input, "convert one path per line of hex text (from - or --file)");
  AddOutputOptions(command, &options->Output);
  command->callback([options, &ExitCode]() {
    CheckInputGiven(options->Input);
    // CheckInputGiven has already refused a missing input or a misused stdin before RunToText
    // reads anything.
    ExitCode = RunToText(*options);
  });
}

}  // namespace devpath_tool
