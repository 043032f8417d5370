#include "tools/devpath/devpath_commands.h"

int RunDevpathTool(int argc, const char* const* argv, void (*AddCommands)(CLI::App& app, int& exitCode)) {
  CLI::App app{"Converts UEFI device paths between binary and text form."};
  app.require_subcommand(1);
  int exitCode = 0;
  AddCommands(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help is reported as a parse "error" with exit code 0.
    return app.exit(e) == 0 ? 0 : 2;
  }
  return exitCode;
}
