// devpath boot-entries [--strict] [--display-only] [--no-shortcuts] [--exact]
//                      [-o FILE] [--json] [DIR]
#include <filesystem>
#include <map>

#include "tools/devpath/commands/command_support.h"
#include "tools/devpath/commands/devpath_commands.h"
#include "tools/devpath/load_options/efivarfs.h"
#include "tools/devpath/load_options/load_option_report.h"
#include "tools/devpath/input/path_input.h"
#include "tools/devpath/output/path_output.h"
#include "tools/devpath/input/text_encoding.h"

namespace devpath_tool {

namespace {

const std::string Command = "boot-entries";

struct BootEntriesOptions {
  std::string Directory = EfivarfsMount;
  OutputOptions Output{.What = "boot entries"};
  PathTextFlags Text;
  bool Strict = false;
};

// What went wrong with the variables, in the order found: each is warned
// about on stderr and listed in the JSON.
struct Warnings {
  std::vector<Failure> Faults;  // malformed or unreadable variables (--strict fails on them)
  nlohmann::ordered_json Json = nlohmann::ordered_json::array();

  void AddFault(const Failure& Fault) {
    Warn(Command, DescribeFailure(Fault));
    Faults.push_back(Fault);
    Json.push_back(FailureJson(Fault));
  }
};

// A Boot#### entry in the order it is listed: by BootOrder, then the
// entries missing from it by number.
struct BootEntry {
  uint16_t Number = 0;
  std::optional<size_t> Position;  // in BootOrder, from 1
  bool Repeated = false;           // an earlier position of BootOrder names it too
  std::string File;                // its variable's file; empty when it has none
  std::optional<OptionReport> Report;
  std::optional<Failure> Fault;  // the variable is malformed or unreadable
};

struct BootVariables {
  std::optional<std::vector<uint16_t>> Order;
  std::optional<uint16_t> Current;
  std::optional<uint16_t> Next;
  std::optional<uint16_t> Timeout;
  std::vector<BootEntry> Entries;
};

std::string FilePath(const std::string& Directory, const std::string& Name) {
  return (std::filesystem::path(Directory) / Name).string();
}

// The files of the Boot#### variables in Directory, by number; a directory
// that cannot be listed is a failure.
std::map<uint16_t, std::string> ListBootOptionFiles(const std::string& Directory) {
  std::error_code error;
  std::filesystem::directory_iterator files(Directory, error);
  std::map<uint16_t, std::string> found;
  for (; !error && files != std::filesystem::directory_iterator(); files.increment(error)) {
    const std::string name = files->path().filename().string();
    if (const std::optional<uint16_t> number = BootOptionFileNumber(name)) {
      found[*number] = FilePath(Directory, name);
    }
  }
  if (error) {
    std::string why = "cannot read it: " + error.message();
    if (Directory == EfivarfsMount) {
      why += " (where a system booted with UEFI mounts efivarfs; give the directory of the variables as DIR)";
    }
    throw ToolFailure(Failure::Plain(Directory, why));
  }
  return found;
}

// The data of the global variable Name in Directory, after its attributes;
// nothing when it has no file, or with a fault when it cannot be read.
std::optional<std::vector<uint8_t>> ReadGlobalVariable(const std::string& Directory, const std::string& Name,
                                                       Warnings* Found) {
  const std::string path = FilePath(Directory, GlobalVariableFileName(Name));
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return std::nullopt;
  }
  try {
    const std::string content = ReadFileContent(path);
    PathFault fault;
    const std::optional<VariableFile> variable =
        SplitVariableFile({reinterpret_cast<const uint8_t*>(content.data()), content.size()}, &fault);
    if (!variable) {
      Found->AddFault(Failure::AtOffset(path, fault.Offset, fault.Message));
      return std::nullopt;
    }
    return std::vector<uint8_t>(variable->Data.begin(), variable->Data.end());
  } catch (const ToolFailure& failure) {
    Found->AddFault(failure.Detail);
    return std::nullopt;
  }
}

// A UINT16 variable (BootCurrent, BootNext, Timeout), or nothing.
std::optional<uint16_t> ReadUint16Variable(const std::string& Directory, const std::string& Name, Warnings* Found) {
  const std::optional<std::vector<uint8_t>> data = ReadGlobalVariable(Directory, Name, Found);
  if (!data) {
    return std::nullopt;
  }
  PathFault fault;
  const std::optional<uint16_t> value = Uint16Value(*data, &fault);
  if (!value) {
    const std::string path = FilePath(Directory, GlobalVariableFileName(Name));
    Found->AddFault(Failure::AtOffset(path, VariableAttributesSize + fault.Offset, fault.Message));
  }
  return value;
}

std::optional<std::vector<uint16_t>> ReadBootOrder(const std::string& Directory, Warnings* Found) {
  const std::optional<std::vector<uint8_t>> data = ReadGlobalVariable(Directory, "BootOrder", Found);
  if (!data) {
    return std::nullopt;
  }
  PathFault fault;
  std::optional<std::vector<uint16_t>> order = Uint16Values(*data, &fault);
  if (!order) {
    const std::string path = FilePath(Directory, GlobalVariableFileName("BootOrder"));
    Found->AddFault(Failure::AtOffset(path, VariableAttributesSize + fault.Offset, fault.Message));
  }
  return order;
}

// The entry's option, or its fault (also a warning).
void ReadEntry(BootEntry* Entry, ToTextOptions Text, Warnings* Found) {
  try {
    const std::string content = ReadFileContent(Entry->File);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    Entry->Report = ReportLoadOption(ReadLoadOption(bytes, OptionLayout::Efivarfs, Entry->File), Text, Entry->File);
  } catch (const ToolFailure& failure) {
    Entry->Fault = failure.Detail;
    Found->AddFault(failure.Detail);
  }
}

BootVariables ReadBootVariables(const std::string& Directory, ToTextOptions Text, Warnings* Found) {
  std::map<uint16_t, std::string> files = ListBootOptionFiles(Directory);
  BootVariables vars;
  vars.Order = ReadBootOrder(Directory, Found);
  vars.Current = ReadUint16Variable(Directory, "BootCurrent", Found);
  vars.Next = ReadUint16Variable(Directory, "BootNext", Found);
  vars.Timeout = ReadUint16Variable(Directory, "Timeout", Found);
  std::map<uint16_t, size_t> listed;  // number -> index in Entries
  for (size_t i = 0; vars.Order && i < vars.Order->size(); i++) {
    const uint16_t number = (*vars.Order)[i];
    BootEntry entry{number, i + 1, listed.count(number) != 0, {}, {}, {}};
    if (!entry.Repeated && files.count(number) != 0) {
      entry.File = files[number];
      listed[number] = vars.Entries.size();
    }
    vars.Entries.push_back(entry);
  }
  for (const auto& [number, file] : files) {
    if (listed.count(number) == 0) {
      vars.Entries.push_back({number, std::nullopt, false, file, {}, {}});
    }
  }
  for (BootEntry& entry : vars.Entries) {
    if (!entry.File.empty()) {
      ReadEntry(&entry, Text, Found);
    }
  }
  return vars;
}

std::vector<std::string> EntryMarks(const BootEntry& Entry, const BootVariables& Vars) {
  std::vector<std::string> marks;
  if (Vars.Current == Entry.Number && !Entry.Repeated) marks.push_back("current");
  if (Vars.Next == Entry.Number && !Entry.Repeated) marks.push_back("next");
  if (!Entry.Position) marks.push_back("not in BootOrder");
  if (Entry.Repeated) marks.push_back("repeated in BootOrder");
  if (Entry.File.empty() && !Entry.Repeated) marks.push_back("no variable");
  if (Entry.Fault) marks.push_back(Entry.Fault->HasOffset ? "malformed" : "unreadable");
  return marks;
}

// "Boot0003", with "(no such entry)" when no variable has the number.
std::string EntryReference(uint16_t Number, const BootVariables& Vars) {
  for (const BootEntry& entry : Vars.Entries) {
    if (entry.Number == Number && !entry.File.empty()) {
      return BootOptionName(Number);
    }
  }
  return BootOptionName(Number) + " (no such entry)";
}

std::string DescribeTimeout(uint16_t Seconds) {
  if (Seconds == 0xFFFF) {
    return "waits for a key (0xFFFF)";
  }
  return std::to_string(Seconds) + (Seconds == 1 ? " second" : " seconds");
}

std::string FormatBootVariables(const BootVariables& Vars) {
  std::string order = Vars.Order ? "" : "none";
  for (const uint16_t number : Vars.Order.value_or(std::vector<uint16_t>{})) {
    order += (order.empty() ? "" : ", ") + BootOptionName(number).substr(4);
  }
  std::vector<std::vector<std::string>> rows = {
      {"BootCurrent", Vars.Current ? EntryReference(*Vars.Current, Vars) : "none"},
      {"BootNext", Vars.Next ? EntryReference(*Vars.Next, Vars) : "none"},
      {"Timeout", Vars.Timeout ? DescribeTimeout(*Vars.Timeout) : "none"},
      {"BootOrder", Vars.Order && Vars.Order->empty() ? "empty" : order},
  };
  std::string text = FormatColumns(rows) + "\n";
  if (Vars.Entries.empty()) {
    return text + "no boot entries\n";
  }
  rows = {{"order", "entry", "marks", "attributes", "description", "path"}};
  for (const BootEntry& entry : Vars.Entries) {
    std::vector<std::string> row = {entry.Position ? std::to_string(*entry.Position) : "-",
                                    BootOptionName(entry.Number), JoinedWords(EntryMarks(entry, Vars))};
    if (entry.Fault) {
      Failure inFile = *entry.Fault;  // the row names the entry already
      inFile.Source.clear();
      row.insert(row.end(), {"", "", "error: " + DescribeFailure(inFile)});
    }
    if (!entry.Report) {
      rows.push_back(row);
      continue;
    }
    const LoadOption& option = entry.Report->Read.Option;
    const std::vector<PathReport>& paths = entry.Report->Paths;
    row.insert(row.end(), {DescribeOptionAttributes(option.Attributes), Ucs2ToUtf8(EscapeControls(option.Description)),
                           Ucs2ToUtf8(EscapeControls(paths[0].Text))});
    rows.push_back(row);
    for (size_t i = 1; i < paths.size(); i++) {
      rows.push_back({"", "", "", "", "", Ucs2ToUtf8(EscapeControls(paths[i].Text))});
    }
  }
  return text + FormatColumns(rows);
}

nlohmann::ordered_json OptionalNumber(const std::optional<uint16_t>& Value) {
  return Value ? nlohmann::ordered_json(*Value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json BootVariablesJson(const std::string& Directory, const BootVariables& Vars,
                                         const Warnings& Found) {
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const BootEntry& entry : Vars.Entries) {
    nlohmann::ordered_json json = {
        {"number", entry.Number},
        {"name", BootOptionName(entry.Number)},
        {"order", entry.Position ? nlohmann::ordered_json(*entry.Position) : nlohmann::ordered_json(nullptr)},
        {"marks", EntryMarks(entry, Vars)},
        {"file", entry.File.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(entry.File)}};
    if (entry.Report) {
      json["option"] = OptionReportJson(*entry.Report);
    }
    if (entry.Fault) {
      json["error"] = FailureJson(*entry.Fault);
    }
    entries.push_back(json);
  }
  return {{"directory", Directory},
          {"boot_current", OptionalNumber(Vars.Current)},
          {"boot_next", OptionalNumber(Vars.Next)},
          {"timeout", OptionalNumber(Vars.Timeout)},
          {"boot_order", Vars.Order ? nlohmann::ordered_json(*Vars.Order) : nlohmann::ordered_json(nullptr)},
          {"entries", entries},
          {"warnings", Found.Json}};
}

int RunBootEntries(const BootEntriesOptions& Options) {
  return RunCommand(Command, Options.Output, [&] {
    Warnings found;
    const BootVariables vars = ReadBootVariables(Options.Directory, Options.Text.Conversion(false), &found);
    for (const BootEntry& entry : vars.Entries) {
      if (entry.Report) {
        for (nlohmann::ordered_json& warning :
             ReportOptionLosses(Command, entry.File, *entry.Report, Options.Text.Exact)) {
          warning["file"] = entry.File;
          found.Json.push_back(warning);
        }
      }
    }
    const int exit = Options.Strict && !found.Faults.empty() ? 1 : 0;
    if (Options.Output.Json) {
      return CommandOutput{JsonLine(BootVariablesJson(Options.Directory, vars, found)), exit};
    }
    return CommandOutput{FormatBootVariables(vars), exit};
  });
}

}  // namespace

void AddBootEntriesCommand(CLI::App& App, int& ExitCode) {
  auto options = std::make_shared<BootEntriesOptions>();
  CLI::App* command = App.add_subcommand(
      "boot-entries",
      "Lists the boot entries of a directory of UEFI variables as efivarfs shows them (by default the system's "
      "efivarfs mount): BootCurrent, BootNext, Timeout, BootOrder, then each Boot#### entry in boot order with "
      "its attributes, description and device path as text. A malformed entry is listed with its fault, with a "
      "warning.");
  command
      ->add_option("dir", options->Directory,
                   std::string("the directory of the variables (default ") + EfivarfsMount + ")")
      ->type_name("DIR");
  command->add_flag("--strict", options->Strict, "exit with status 1 when a variable is malformed or unreadable");
  AddPathTextFlags(command, &options->Text);
  AddOutputOptions(command, &options->Output,
                   "print a JSON document: BootCurrent, BootNext, Timeout, BootOrder and each entry with its option as "
                   "load-option --json describes it");
  command->callback([options, &ExitCode]() { ExitCode = RunBootEntries(*options); });
}

}  // namespace devpath_tool
