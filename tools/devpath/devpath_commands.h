// Subcommands of the devpath tool. Each registers itself on the app; when it
// runs it leaves its exit status in exitCode: 0 success, 1 bad input (with a
// message on stderr naming the input and the fault).
#pragma once

#include <CLI/CLI.hpp>

// Parses the command line with the subcommands that AddCommands registers
// and runs the chosen one. Returns the exit status: that of the subcommand,
// 0 for --help, 2 for a usage error (with its message).
int RunDevpathTool(int argc, const char* const* argv, void (*AddCommands)(CLI::App& app, int& exitCode));

// devpath to-text: binary device path (or one node) to its text.
void AddToTextCommand(CLI::App& app, int& exitCode);
// devpath from-text: text to binary device path.
void AddFromTextCommand(CLI::App& app, int& exitCode);
