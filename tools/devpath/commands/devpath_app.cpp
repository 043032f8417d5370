#include "tools/devpath/commands/devpath_commands.h"

#include "tools/common/tool_main.h"
#include "tools/common/usage_errors.h"

namespace devpath_tool {

namespace {

constexpr const char* Version = "devpath 2.0";

}  // namespace

int RunDevpathTool(int Argc, const char* const* Argv, void (*AddCommands)(CLI::App& App, int& ExitCode)) {
  // Named here so the usage line shows the program, not the path it was run by.
  CLI::App app{
      "Converts UEFI device paths between binary and text form, and reads and writes the load options of boot entries.",
      "devpath"};
  app.footer(
      "Exit status: 0 success, 1 bad input (the message names the input, the place and the fault), "
      "2 usage error. More in docs/devpath.md.");
  app.set_version_flag("--version", Version);
  app.require_subcommand(1);
  return tool_common::RunTool("devpath", [&] {
    int exitCode = 0;
    AddCommands(app, exitCode);
    // The chosen subcommand runs inside the parse, as its callback.
    const std::optional<int> usage = tool_common::ParseCommandLine(app, Argc, Argv);
    return usage ? *usage : exitCode;
  });
}

void AddDevpathCommands(CLI::App& App, int& ExitCode) {
  AddToTextCommand(App, ExitCode);
  AddFromTextCommand(App, ExitCode);
  AddShowCommand(App, ExitCode);
  AddLoadOptionCommand(App, ExitCode);
  AddMakeLoadOptionCommand(App, ExitCode);
  AddBootEntriesCommand(App, ExitCode);
}

}  // namespace devpath_tool
