#include "tools/devpath/devpath_commands.h"

int RunDevpathTool(int argc, const char* const* argv, void (*AddCommands)(CLI::App& app, int& exitCode)) {
  // Named here so the usage line shows the program, not the path it was run by.
  CLI::App app{"Converts UEFI device paths between binary and text form.", "devpath"};
  app.footer("Exit status: 0 success, 1 bad input (the message names the byte offset or character and the fault), "
             "2 usage error. More in docs/devpath.md.");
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
