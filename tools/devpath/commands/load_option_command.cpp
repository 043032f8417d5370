// devpath load-option [--efivarfs] [--nodes] [--display-only] [--no-shortcuts]
//                     [--exact] [-o FILE] [--json] (FILE | HEX... | --file PATH | -)
#include <iostream>

#include "tools/devpath/commands/command_support.h"
#include "tools/devpath/commands/devpath_commands.h"
#include "tools/devpath/load_options/load_option_report.h"
#include "tools/devpath/input/path_input.h"
#include "tools/devpath/output/path_output.h"

namespace devpath_tool {

namespace {

const std::string Command = "load-option";

struct LoadOptionCommandOptions {
  // Input is capped at MaxPastedBytes, and the limit's message calls the input "load option".
  InputOptions Input{.Limit = InputLimit{MaxPastedBytes, "load option"}};
  OutputOptions Output{.What = "report"};
  PathTextFlags Text;
  bool Efivarfs = false;
  bool Nodes = false;
};

// The bytes come from a file, hex arguments or stdin, with BinaryOrHexBytes deciding whether file
// or stdin content is raw or hex. ReadLoadOption then parses them, ReportLoadOption turns the
// paths into text, and losses are warned about before the report is printed.
int RunLoadOption(const LoadOptionCommandOptions& Options) {
  return RunCommand(Command, Options.Output, [&] {
    std::string source;
    const std::vector<uint8_t> bytes = ReadInputBytes(Options.Input, BinaryOrHexBytes, &source);
    const ReadOption read =
        ReadLoadOption(bytes, Options.Efivarfs ? OptionLayout::Efivarfs : OptionLayout::Detect, source);
    if (read.Detected) {
      // The note goes to stderr, so the report written with -o or --json stays the same whether or
      // not the layout was given.
      std::cerr << "devpath " << Command << ": note: " << source
                << ": read as an efivarfs variable, its first 4 bytes the variable's attributes (--efivarfs says "
                   "so)\n";
    }
    // The device paths of an option are whole paths, never a single node, so OneNode is false.
    const OptionReport report = ReportLoadOption(read, Options.Text.Conversion(false), source);
    // Losses are warned about on stderr in both output forms, and with --json they also go into
    // "warnings".
    WarnOptionLosses(Command, source, report, Options.Text.Exact);
    if (!Options.Output.Json) {
      return CommandOutput{FormatOptionReport(report, Options.Nodes)};
    }
    nlohmann::ordered_json json = OptionReportJson(report);
    json["warnings"] = OptionLossesJson(report, Options.Text.Exact);
    return CommandOutput{JsonLine(json)};
  });
}

}  // namespace

void AddLoadOptionCommand(CLI::App& App, int& ExitCode) {
  auto options = std::make_shared<LoadOptionCommandOptions>();
  CLI::App* command = App.add_subcommand(
      "load-option",
      "Prints a load option (the content of a Boot####, Driver####, SysPrep#### or PlatformRecovery#### variable): "
      "its attributes, description, device paths as text and optional data. A malformed option is refused with "
      "the byte offset of its fault.");
  AddInputOptions(command, &options->Input, "input",
                  "a file holding the option (raw bytes or hex text), the bytes as hex as to-text reads them, or - "
                  "for stdin");
  command->get_option("input")->type_name("FILE|HEX");
  command->add_flag("--efivarfs", options->Efivarfs,
                    "the input is a variable as efivarfs shows it: 4 bytes of variable attributes, then the option "
                    "(without it, such input is still recognised, with a note)");
  command->add_flag("--nodes", options->Nodes, "list the nodes of each device path, as show lists them");
  AddPathTextFlags(command, &options->Text);
  AddOutputOptions(
      command, &options->Output,
      "print a JSON document: the attributes, the description, each device path with its text, bytes and nodes, "
      "the optional data");
  command->callback([options, &ExitCode]() {
    CheckInputGiven(options->Input);
    // This runs only after CheckInputGiven has confirmed that an input was named.
    ExitCode = RunLoadOption(*options);
  });
}

}  // namespace devpath_tool
