// devpath: converts device paths between their binary form and their text,
// with the same library code that goes into BoardSmm.efi, and shows them
// node by node.
//
// Exit status: 0 on success, 1 on bad input, 2 on a usage error.
#include "tools/devpath/commands/devpath_commands.h"

int main(int argc, char** argv) { return devpath_tool::RunDevpathTool(argc, argv, devpath_tool::AddDevpathCommands); }
