// devpath show [--node] [-o FILE] [--json] (HEX... | --file PATH | -)
#include <iostream>

#include "tools/devpath/commands/command_support.h"
#include "tools/devpath/commands/devpath_commands.h"
#include "tools/devpath/output/node_listing.h"
#include "tools/devpath/input/path_input.h"
#include "tools/devpath/output/path_output.h"
#include "tools/devpath/input/text_encoding.h"

namespace devpath_tool {

namespace {

const std::string Command = "show";

struct ShowCommandOptions {
  // The input keeps the default BytesLimit.
  InputOptions Input;
  OutputOptions Output{.What = "node listing"};
  bool Node = false;
};

// Unlike the other commands, a fault in the path does not throw: the listing up to the fault is
// still output, and exit status 1 is carried in CommandOutput.
int RunShow(const ShowCommandOptions& Options) {
  return RunCommand(Command, Options.Output, [&] {
    std::string source;
    const std::vector<uint8_t> bytes = ReadPathBytes(Options.Input, &source);
    // The listing holds the nodes read before any fault, along with that fault's offset and
    // message.
    const PathListing listing = ListPathNodes(bytes, Options.Node, {});
    // A malformed path is still shown up to its fault, and then refused.
    const int exit = listing.Fault ? 1 : 0;
    if (listing.Fault) {
      // The message is printed here instead of being thrown as a ToolFailure, because a throw
      // would drop the partial listing.
      std::cerr << "devpath show: "
                << DescribeFailure(Failure::AtOffset(source, listing.Fault->Offset, listing.Fault->Message)) << "\n";
    }
    if (!Options.Output.Json) {
      return CommandOutput{FormatNodeTable(listing), exit};
    }
    nlohmann::ordered_json json = {{"bytes", FormatHex(bytes)}, {"nodes", NodesJson(listing)}};
    if (listing.Fault) {
      // A path with a fault gets "error" instead of "text".
      json["error"] = FailureJson(Failure::AtOffset(source, listing.Fault->Offset, listing.Fault->Message));
    } else if (const auto text = LibraryPathText(bytes, Options.Node, {})) {
      json["text"] = Ucs2ToUtf8(*text);
    }
    return CommandOutput{JsonLine(json), exit};
  });
}

}  // namespace

void AddShowCommand(CLI::App& App, int& ExitCode) {
  auto options = std::make_shared<ShowCommandOptions>();
  CLI::App* command = App.add_subcommand(
      "show",
      "Prints a binary device path one node per line: byte offset, type and subtype (numbers and names), Length, "
      "raw bytes and text. A malformed path is shown up to its fault, then the fault with its offset.");
  AddInputOptions(command, &options->Input, "hex", "the bytes as hex, as to-text reads them, or - for stdin");
  command->add_flag("--node", options->Node, "the input is exactly one node, without an end node");
  AddOutputOptions(command, &options->Output);
  command->callback([options, &ExitCode]() {
    CheckInputGiven(options->Input);
    ExitCode = RunShow(*options);
  });
}

}  // namespace devpath_tool
