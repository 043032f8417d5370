// The devpath tool's command line: its subcommands, each registered on the
// app, and the runner. A subcommand leaves its exit status in ExitCode: 0
// success, 1 bad input (with a message on stderr naming the input and the
// fault).
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace devpath_tool {

// Parses the command line with the subcommands that AddCommands registers
// and runs the chosen one. Returns the exit status: that of the subcommand,
// 0 for --help and --version, 2 for a usage error (with its message in
// plain words), 1 for a failure that nothing else caught (no exception
// leaves it).
int RunDevpathTool(int Argc, const char* const* Argv, void (*AddCommands)(CLI::App& App, int& ExitCode));

// Every subcommand below.
void AddDevpathCommands(CLI::App& App, int& ExitCode);

// devpath to-text: binary device path (or one node) to its text.
void AddToTextCommand(CLI::App& App, int& ExitCode);
// devpath from-text: text to binary device path.
void AddFromTextCommand(CLI::App& App, int& ExitCode);
// devpath show: a binary device path one node per line.
void AddShowCommand(CLI::App& App, int& ExitCode);
// devpath load-option: a load option's fields, its device paths as text.
void AddLoadOptionCommand(CLI::App& App, int& ExitCode);
// devpath make-load-option: a load option's bytes from its fields.
void AddMakeLoadOptionCommand(CLI::App& App, int& ExitCode);
// devpath boot-entries: the boot entries of a directory of variables, in boot order.
void AddBootEntriesCommand(CLI::App& App, int& ExitCode);
// What boot-entries --json prints for the variables in Directory, without
// the command line (its warnings still go to stderr); a directory it refuses
// is a ToolFailure with the reason.
nlohmann::ordered_json BootEntriesJson(const std::string& Directory);

// A Boot#### entry as boot-entries lists it: its variable's file (empty for
// a BootOrder number without one), and whether its option was read or the
// fault that kept it from being read has an offset in the file.
struct ListedBootEntry {
  std::string File;
  bool OptionRead = false;
  bool FaultAtOffset = false;
};
// The entries of that listing, in its order, read as boot-entries reads them
// but without building its document; a directory it refuses is a
// ToolFailure with the reason.
std::vector<ListedBootEntry> ReadBootEntries(const std::string& Directory);

}  // namespace devpath_tool
