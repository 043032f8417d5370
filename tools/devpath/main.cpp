// devpath: converts device paths between their binary form and their text,
// with the same library code that goes into BoardSmm.efi.
//
// Exit status: 0 on success, 1 on bad input, 2 on a usage error.
#include <CLI/CLI.hpp>

#include "tools/devpath/devpath_commands.h"

int main(int argc, char** argv) {
  CLI::App app{"Converts UEFI device paths between binary and text form."};
  app.require_subcommand(1);
  int exitCode = 0;
  AddToTextCommand(app, exitCode);
  AddFromTextCommand(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help is reported as a parse "error" with exit code 0.
    return app.exit(e) == 0 ? 0 : 2;
  }
  return exitCode;
}
