// devpath from-text [--node] [--lenient] [--binary] [--hex-style STYLE]
//                   [--lines] [-o FILE] [--json] (TEXT | --file PATH | -)
#include "tools/devpath/commands/command_support.h"
#include "tools/devpath/commands/devpath_commands.h"
#include "tools/devpath/library/path_conversion.h"
#include "tools/devpath/input/path_input.h"
#include "tools/devpath/output/path_output.h"
#include "tools/devpath/input/text_encoding.h"

namespace devpath_tool {

namespace {

const std::string Command = "from-text";

// The options live in one shared object: the registration binds each flag to a field, and the
// callback hands the filled object to RunFromText.
struct FromTextCommandOptions {
  // The input is text, so its size is held to TextLimit rather than the BytesLimit that
  // InputOptions starts with.
  InputOptions Input{.Limit = TextLimit};
  OutputOptions Output{.What = "device path"};
  bool Node = false;
  bool Lenient = false;
  bool Binary = false;
  // The IsMember check on --hex-style keeps this to plain, spaced or c, which are the names
  // ConvertText looks up with HexStyleNames().at.
  std::string StyleName = "plain";
};

// The text given, as UCS-2: the argument, or stdin or the file without the
// line end after the text.
std::u16string ReadText(const InputOptions& Input, std::string* Source) {
  // A file or stdin is read whole; otherwise the text is the one positional argument, which
  // expected(1) limits to a single value.
  if (!Input.File.empty() || ReadsStdin(Input)) {
    const InputContent content = ReadInputContent(Input);
    *Source = content.Source;
    // Dropping the final line end keeps the newline that echo or an editor adds from becoming part
    // of the text that PathFromText reads.
    return Utf8ToUcs2(WithoutFinalLineEnd(content.Content), content.Source);
  }
  *Source = "text";
  return Utf8ToUcs2(Input.Args[0], *Source);
}

// Both the single input and each --lines line come through here, so warnings, refusals and the
// output form are the same in both modes.
LineOutput ConvertText(const std::u16string& Text, const std::string& Source, const FromTextCommandOptions& Options) {
  const FromTextResult result = PathFromText(Text, {Options.Node, Options.Lenient});
  nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
  // Warnings go to stderr before the fault check, so they still print when the text is then
  // refused.
  for (const TextNote& warning : result.Warnings) {
    const Failure place = Failure::AtCharacter(Source, warning.Position, warning.Message);
    Warn(Command, DescribeFailure(place));
    warnings.push_back(FailureJson(place));
  }
  if (result.Fault) {
    // RunCommand reports this with exit status 1, while RunLines reports it as that line's error
    // and goes on to the next line.
    throw ToolFailure(Failure::AtCharacter(Source, result.Fault->Position, result.Fault->Message));
  }
  if (Options.Output.Json) {
    // The document is built from the text read back to UTF-8 and from the bytes it produced, with
    // default text options.
    nlohmann::ordered_json json = PathDocument(Ucs2ToUtf8(Text), result.Bytes, Options.Node, {});
    json["warnings"] = warnings;
    // Text stays empty because with --json only the document is written.
    return {"", json};
  }
  // --binary excludes --lines and --json, so raw bytes only reach the single-input output.
  if (Options.Binary) {
    return {std::string(result.Bytes.begin(), result.Bytes.end()), {}};
  }
  return {FormatHex(result.Bytes, HexStyleNames().at(Options.StyleName)), {}};
}

int RunFromText(const FromTextCommandOptions& Options) {
  if (Options.Input.Lines) {
    return RunLines(Command, Options.Input, Options.Output, [&](const std::string& Line, const std::string& Source) {
      return ConvertText(Utf8ToUcs2(Line, Source), Source, Options);
    });
  }
  // The text is declared outside Body so that the Context lambda can point into it after Body
  // throws; it stays empty if reading failed first.
  std::u16string text;
  return RunCommand(
      Command, Options.Output,
      [&] {
        std::string source;
        text = ReadText(Options.Input, &source);
        const LineOutput path = ConvertText(text, source, Options);
        if (Options.Output.Json) {
          return CommandOutput{JsonLine(path.Json)};
        }
        // Raw bytes get no line end, so the output is exactly the path.
        return CommandOutput{Options.Binary ? path.Text : path.Text + "\n"};
      },
      [&text](const Failure& Fault) {
        // Character 0 means the failure has no place in the text, so no caret is printed; PointAt
        // counts characters from 1.
        return Fault.Character != 0 && !text.empty() ? PointAt(text, Fault.Character) : "";
      });
}

}  // namespace

void AddFromTextCommand(CLI::App& App, int& ExitCode) {
  auto options = std::make_shared<FromTextCommandOptions>();
  CLI::App* command = App.add_subcommand(
      "from-text",
      "Prints the binary device path of a text as hex (ending with the end-of-entire-path node), or of one node "
      "with --node. Text that would not read as it is written is refused with its position and the reason.");
  AddInputOptions(command, &options->Input, "text",
                  "the device path text (quote it for the shell), or - to read it from stdin");
  // Unlike the hex commands, from-text takes a single positional argument, so a text that the
  // shell split into several words is refused rather than joined.
  command->get_option("text")->expected(1);
  command->add_flag("--node", options->Node, "the text is exactly one node; no end node is added");
  command->add_flag("--lenient", options->Lenient,
                    "no validation: build what the firmware library builds from the text, however it reads it");
  CLI::Option* binary = command->add_flag("--binary", options->Binary, "write the raw bytes instead of hex");
  command
      ->add_option("--hex-style", options->StyleName,
                   "hex as plain (02010c00), spaced (02 01 0c 00) or c ({0x02, ...})")
      ->type_name("STYLE")
      ->check(CLI::IsMember({"plain", "spaced", "c"}));
  CLI::Option* lines = AddLinesOption(command, &options->Input, "convert one path per line of text (from - or --file)");
  binary->excludes(lines);
  AddOutputOptions(command, &options->Output);
  // This has to come after AddOutputOptions, which is what registers --json.
  binary->excludes(command->get_option("--json"));
  command->callback([options, &ExitCode]() {
    CheckInputGiven(options->Input);
    // The refusal is a usage error raised before any input is read, so raw bytes never reach a
    // terminal.
    if (options->Binary && IsStdoutName(options->Output.Path) && StdoutIsTerminal()) {
      throw CLI::ValidationError("--binary", "writes raw bytes: give -o FILE, or send stdout to a file or a pipe");
    }
    ExitCode = RunFromText(*options);
  });
}

}  // namespace devpath_tool
