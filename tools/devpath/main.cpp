// devpath: converts device paths between their binary form and their text,
// with the same library code that goes into BoardSmm.efi.
//
// Exit status: 0 on success, 1 on bad input, 2 on a usage error.
#include "tools/devpath/devpath_commands.h"

namespace {

void AddCommands(CLI::App& app, int& exitCode) {
  AddToTextCommand(app, exitCode);
  AddFromTextCommand(app, exitCode);
}

}  // namespace

int main(int argc, char** argv) { return RunDevpathTool(argc, argv, AddCommands); }
