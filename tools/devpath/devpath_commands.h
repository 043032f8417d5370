// Subcommands of the devpath tool. Each registers itself on the app; when it
// runs it leaves its exit status in exitCode: 0 success, 1 bad input (with a
// message on stderr naming the input and the fault).
#pragma once

#include <CLI/CLI.hpp>

// devpath to-text: binary device path (or one node) to its text.
void AddToTextCommand(CLI::App& app, int& exitCode);
// devpath from-text: text to binary device path.
void AddFromTextCommand(CLI::App& app, int& exitCode);
