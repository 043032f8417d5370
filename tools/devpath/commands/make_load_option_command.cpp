// devpath make-load-option --description TEXT --path TEXT [--path TEXT...]
//                          [--optional-data HEX | --optional-text TEXT]
//                          [--attributes LIST] [--efivarfs] [--hex-style STYLE]
//                          [-o FILE] [--json]
#include <map>

#include "tools/devpath/commands/command_support.h"
#include "tools/devpath/commands/devpath_commands.h"
#include "tools/devpath/load_options/efivarfs.h"
#include "tools/devpath/load_options/load_option_report.h"
#include "tools/devpath/input/path_input.h"
#include "tools/devpath/output/path_output.h"
#include "tools/devpath/input/text_encoding.h"
#include "tools/common/usage_errors.h"

namespace devpath_tool {

namespace {

const std::string Command = "make-load-option";

// There is no InputOptions here: every field comes from a flag, so there is nothing to read from a
// file or stdin.
struct MakeLoadOptionOptions {
  OutputOptions Output{.What = "load option"};
  std::string Description;
  std::vector<std::string> Paths;
  std::string OptionalData;
  std::string OptionalText;
  // A given --attributes replaces this default instead of adding to it, which is why BOOT alone
  // yields an option without ACTIVE.
  std::string Attributes = "ACTIVE";
  bool Efivarfs = false;
  std::string StyleName;  // empty: binary, except hex to a terminal
};

// How messages name the N-th --path (from 0): "--path" when it is the only one.
std::string PathSource(size_t Index, size_t Count) {
  // For example, one --path is named "--path", and three are named "--path 1", "--path 2" and
  // "--path 3".
  return Count == 1 ? "--path" : "--path " + std::to_string(Index + 1);
}

// The option's fields from the command line, each refused with the option
// it came from. *Texts gets the texts that a refusal may point into.
struct OptionFields {
  uint32_t Attributes = 0;
  std::u16string Description;
  std::vector<std::u16string> Paths;
  std::vector<uint8_t> OptionalData;
};
// Attributes are parsed first, then the description, each path and the optional data. The first
// one that fails throws, and the texts that were recorded before it stay in *Texts for the caret.
OptionFields ReadFields(const MakeLoadOptionOptions& Options, std::map<std::string, std::u16string>* Texts) {
  OptionFields fields;
  TextNote fault{0, ""};
  const std::optional<uint32_t> attributes = ParseLoadOptionAttributes(Options.Attributes, &fault);
  (*Texts)["--attributes"] = Utf8ToUcs2(Options.Attributes, "--attributes");
  if (!attributes) {
    throw ToolFailure(Failure::AtCharacter("--attributes", fault.Position, fault.Message));
  }
  fields.Attributes = *attributes;
  // The description is not put in *Texts, so a failure that names --description prints no caret.
  fields.Description = Utf8ToUcs2(Options.Description, "--description");
  for (size_t i = 0; i < Options.Paths.size(); i++) {
    const std::string source = PathSource(i, Options.Paths.size());
    fields.Paths.push_back(Utf8ToUcs2(Options.Paths[i], source));
    (*Texts)[source] = fields.Paths.back();
  }
  // An empty value counts as not given, so --optional-data "" adds no data; the two options
  // exclude each other, so at most one is set.
  if (!Options.OptionalData.empty()) {
    fields.OptionalData = ParseHexText(Options.OptionalData, "--optional-data");
  } else if (!Options.OptionalText.empty()) {
    fields.OptionalData = Ucs2OptionalData(Utf8ToUcs2(Options.OptionalText, "--optional-text"));
  }
  return fields;
}

// The option's bytes, with the variable attributes in front for --efivarfs.
std::vector<uint8_t> BuildOption(const OptionFields& Fields, bool Efivarfs) {
  // The encoder reports per-path warnings, a fault in a path's text and a fault in the assembled
  // option separately, and each of these is handled below.
  const LoadOptionFromText built =
      EncodeLoadOptionFromText(Fields.Attributes, Fields.Description, Fields.Paths, Fields.OptionalData);
  // Warnings are printed before the faults are checked, so they still show when the option is
  // refused.
  for (const PathTextNote& warning : built.Warnings) {
    // PathIndex counts from 0, and PathSource turns it into the same name that ReadFields used as
    // the key in *Texts.
    const std::string source = PathSource(warning.PathIndex, Fields.Paths.size());
    Warn(Command, DescribeFailure(Failure::AtCharacter(source, warning.Note.Position, warning.Note.Message)));
  }
  // A fault in a path's text is reported ahead of any fault in the option built from it.
  if (built.TextFault) {
    const TextNote& note = built.TextFault->Note;
    throw ToolFailure(
        Failure::AtCharacter(PathSource(built.TextFault->PathIndex, Fields.Paths.size()), note.Position, note.Message));
  }
  if (built.OptionFault) {
    // The offset counts into the option's own bytes, not counting the 4-byte prefix that
    // --efivarfs adds below.
    throw ToolFailure(Failure::AtOffset("the load option", built.OptionFault->Offset, built.OptionFault->Message));
  }
  std::vector<uint8_t> bytes;
  if (Efivarfs) {
    // The prefix is 4 bytes: the low byte of BootVariableAttributes followed by three zero bytes.
    bytes = {static_cast<uint8_t>(BootVariableAttributes), 0, 0, 0};
  }
  bytes.insert(bytes.end(), built.Bytes.begin(), built.Bytes.end());
  return bytes;
}

int RunMakeLoadOption(const MakeLoadOptionOptions& Options) {
  // The map is declared outside Body so that the Context lambda can still read the texts after
  // ReadFields or BuildOption throws.
  std::map<std::string, std::u16string> texts;
  return RunCommand(
      Command, Options.Output,
      [&] {
        const std::vector<uint8_t> bytes = BuildOption(ReadFields(Options, &texts), Options.Efivarfs);
        if (Options.Output.Json) {
          // The JSON describes the bytes as they were written, read back in the exact layout used
          // (Plain rather than Detect), so no layout is guessed.
          const OptionLayout layout = Options.Efivarfs ? OptionLayout::Efivarfs : OptionLayout::Plain;
          const ReadOption read = ReadLoadOption(bytes, layout, "the load option");
          nlohmann::ordered_json json = OptionReportJson(ReportLoadOption(read, {}, "the load option"));
          // With --efivarfs, these bytes include the 4-byte attribute prefix.
          json["bytes"] = FormatHex(bytes);
          return CommandOutput{JsonLine(json)};
        }
        // Hex is written when --hex-style is given, or when the output goes to stdout and stdout
        // is a terminal. So -o FILE or a pipe gets raw bytes unless a style is named.
        const bool hex = !Options.StyleName.empty() || (IsStdoutName(Options.Output.Path) && StdoutIsTerminal());
        if (hex) {
          return CommandOutput{
              FormatHex(bytes, HexStyleNames().at(Options.StyleName.empty() ? "plain" : Options.StyleName)) + "\n"};
        }
        // Raw bytes get no line end, so the file holds only the option.
        return CommandOutput{std::string(bytes.begin(), bytes.end())};
      },
      [&texts](const Failure& Fault) {
        // Only --attributes and the paths have texts, so a failure with any other Source prints
        // nothing under its message.
        const auto text = texts.find(Fault.Source);
        return Fault.Character != 0 && text != texts.end() ? PointAt(text->second, Fault.Character) : "";
      });
}

}  // namespace

void AddMakeLoadOptionCommand(CLI::App& App, int& ExitCode) {
  auto options = std::make_shared<MakeLoadOptionOptions>();
  CLI::App* command = App.add_subcommand(
      "make-load-option",
      "Writes a load option (for a Boot####, Driver####, ... variable) from its fields: the raw bytes to a file "
      "or a pipe, hex to a terminal. load-option of its output gives back every field.");
  command->add_option("--description", options->Description, "the description the boot menu shows")
      ->type_name("TEXT")
      ->required();
  command
      ->add_option("--path", options->Paths,
                   "device path text, validated as from-text validates it; the first is the one loaded, a --path "
                   "given again adds a device path")
      ->type_name("TEXT")
      ->required()
      ->expected(1)
      ->take_all();
  CLI::Option* data = command
                          ->add_option("--optional-data", options->OptionalData,
                                       "optional data for the loaded image, as hex as to-text reads it")
                          ->type_name("HEX");
  CLI::Option* text = command
                          ->add_option("--optional-text", options->OptionalText,
                                       "optional data for the loaded image: the text as UCS-2, ending with a NUL")
                          ->type_name("TEXT");
  // Each option excludes the other, so whichever of the two is written first, the pair is refused.
  data->excludes(text);
  text->excludes(data);
  command
      ->add_option("--attributes", options->Attributes,
                   "attributes, separated by commas: ACTIVE, FORCE_RECONNECT, HIDDEN, a category BOOT or APP, and "
                   "numbers with 0x (default ACTIVE; BOOT alone gives an inactive option)")
      ->type_name("LIST");
  command->add_flag("--efivarfs", options->Efivarfs,
                    "write the variable as efivarfs holds it: its attributes (NON_VOLATILE, BOOTSERVICE_ACCESS, "
                    "RUNTIME_ACCESS) in 4 bytes, then the option");
  command
      ->add_option("--hex-style", options->StyleName,
                   "write hex, as plain (0100...), spaced (01 00 ...) or c ({0x01, ...}), wherever the output goes")
      ->type_name("STYLE")
      ->check(CLI::IsMember({"plain", "spaced", "c"}));
  AddOutputOptions(command, &options->Output,
                   "print a JSON document of what was written, as load-option --json describes it, with its bytes");
  command->callback([options, &ExitCode]() {
    // A file in efivarfs is a variable: its data starts with the variable's
    // attributes, which only --efivarfs writes.
    if (!options->Efivarfs && tool_common::OutputKindOf(options->Output.Path) == tool_common::OutputKind::Efivarfs) {
      throw tool_common::UsageError(options->Output.Path +
                                    " is a variable in efivarfs, whose data starts with its attributes: give "
                                    "--efivarfs");
    }
    // ExitCode is what RunDevpathTool returns when parsing raised no usage error.
    ExitCode = RunMakeLoadOption(*options);
  });
}

}  // namespace devpath_tool
