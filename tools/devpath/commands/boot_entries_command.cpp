// devpath boot-entries [--strict] [--display-only] [--no-shortcuts] [--exact]
//                      [-o FILE] [--json] [DIR]
#include <filesystem>
#include <map>
#include <set>
#include <span>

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

// The malformed or unreadable variables, in the order found: each is warned
// about on stderr as it is found, listed in the JSON, and fails --strict.
struct Warnings {
  std::vector<Failure> Faults;

  void AddFault(const Failure& Fault) {
    Warn(Command, DescribeFailure(Fault));
    Faults.push_back(Fault);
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

// A boot manager variable (BootOrder, BootCurrent, ...): its value, or the
// fault that kept it from being read (also a warning), or neither when it
// has no file.
template <typename T>
struct GlobalVariable {
  std::optional<T> Value;
  std::optional<Failure> Fault;
};

struct BootVariables {
  GlobalVariable<std::vector<uint16_t>> Order;
  GlobalVariable<uint16_t> Current;
  GlobalVariable<uint16_t> Next;
  GlobalVariable<uint16_t> Timeout;
  std::vector<BootEntry> Entries;
};

std::string FilePath(const std::string& Directory, const std::string& Name) {
  return (std::filesystem::path(Directory) / Name).string();
}

// Whether an entry of a directory, named Name, is a variable file.
bool IsVariableFile(const std::filesystem::directory_entry& Entry, const std::string& Name) {
  std::error_code typeError;
  return !Entry.is_directory(typeError) && IsVariableFileName(Name);
}

// Whether the directory at Path holds a variable file; one that cannot be
// listed holds none that could be read.
bool HoldsVariables(const std::filesystem::path& Path) {
  std::error_code error;
  std::filesystem::directory_iterator files(Path, error);
  for (; !error && files != std::filesystem::directory_iterator(); files.increment(error)) {
    if (IsVariableFile(*files, files->path().filename().string())) {
      return true;
    }
  }
  return false;
}

// A directory without a variable file: what was expected, and the
// directory below it that holds variables, if one does (as the efivarfs
// mount does below /sys/firmware/efi).
Failure NoVariablesFailure(const std::string& Directory) {
  std::string why = "no UEFI variables here (files named Name-GUID, such as " +
                    GlobalVariableFileName("BootOrder") + ")";
  std::error_code error;
  std::filesystem::directory_iterator entries(Directory, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    std::error_code typeError;
    if (entries->is_directory(typeError) && HoldsVariables(entries->path())) {
      why += "; " + entries->path().string() + " holds some: give it as DIR";
      break;
    }
  }
  return Failure::Plain(Directory, why);
}

// What one listing of a directory of variables found: the files of the
// Boot#### variables, by number, and the name of every entry.
struct VariableFiles {
  std::map<uint16_t, std::string> BootOptions;
  std::set<std::string> Names;
};

// The files in Directory. Refused: a directory that cannot be listed, or
// one without any variable file.
VariableFiles ListVariableFiles(const std::string& Directory) {
  std::error_code error;
  std::filesystem::directory_iterator files(Directory, error);
  VariableFiles found;
  bool variables = false;
  for (; !error && files != std::filesystem::directory_iterator(); files.increment(error)) {
    std::string name = files->path().filename().string();
    if (const std::optional<uint16_t> number = BootOptionFileNumber(name)) {
      found.BootOptions[*number] = files->path().string();
    }
    variables = variables || IsVariableFile(*files, name);
    found.Names.insert(std::move(name));
  }
  if (error) {
    std::string why = error == std::errc::not_a_directory
                          ? "is not a directory; give the directory that holds the UEFI variables"
                          : "cannot list the directory: " + error.message();
    if (Directory == EfivarfsMount) {
      why += " (where a system booted with UEFI mounts efivarfs; give the directory of the variables as DIR)";
    }
    throw ToolFailure(Failure::Plain(Directory, why));
  }
  if (!variables) {
    throw ToolFailure(NoVariablesFailure(Directory));
  }
  return found;
}

// The data of the global variable Name in Directory, after its attributes;
// nothing when it has no file, or with *Fault when it cannot be read.
std::optional<std::vector<uint8_t>> ReadGlobalVariable(const std::string& Directory, const VariableFiles& Files,
                                                       const std::string& Name, std::optional<Failure>* Fault) {
  const std::string fileName = GlobalVariableFileName(Name);
  if (!Files.Names.contains(fileName)) {
    return std::nullopt;
  }
  const std::string path = FilePath(Directory, fileName);
  try {
    const std::string content = ReadFileContent(path);
    PathFault fault;
    const std::optional<VariableFile> variable =
        SplitVariableFile({reinterpret_cast<const uint8_t*>(content.data()), content.size()}, &fault);
    if (!variable) {
      *Fault = Failure::AtOffset(path, fault.Offset, fault.Message);
      return std::nullopt;
    }
    return std::vector<uint8_t>(variable->Data.begin(), variable->Data.end());
  } catch (const ToolFailure& failure) {
    *Fault = failure.Detail;
    return std::nullopt;
  }
}

// The variable Name decoded by Decode (Uint16Value, Uint16Values); its
// fault is warned about.
template <typename T>
GlobalVariable<T> ReadGlobal(const std::string& Directory, const VariableFiles& Files, const std::string& Name,
                             std::optional<T> (*Decode)(std::span<const uint8_t>, PathFault*), Warnings* Found) {
  GlobalVariable<T> variable;
  const std::optional<std::vector<uint8_t>> data = ReadGlobalVariable(Directory, Files, Name, &variable.Fault);
  if (data) {
    PathFault fault;
    variable.Value = Decode(*data, &fault);
    if (!variable.Value) {
      const std::string path = FilePath(Directory, GlobalVariableFileName(Name));
      variable.Fault = Failure::AtOffset(path, VariableAttributesSize + fault.Offset, fault.Message);
    }
  }
  if (variable.Fault) {
    Found->AddFault(*variable.Fault);
  }
  return variable;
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
  const VariableFiles found = ListVariableFiles(Directory);
  const std::map<uint16_t, std::string>& files = found.BootOptions;
  BootVariables vars;
  vars.Order = ReadGlobal(Directory, found, "BootOrder", Uint16Values, Found);
  vars.Current = ReadGlobal(Directory, found, "BootCurrent", Uint16Value, Found);
  vars.Next = ReadGlobal(Directory, found, "BootNext", Uint16Value, Found);
  vars.Timeout = ReadGlobal(Directory, found, "Timeout", Uint16Value, Found);
  const std::vector<uint16_t> order = vars.Order.Value.value_or(std::vector<uint16_t>{});
  std::map<uint16_t, size_t> listed;  // number -> index in Entries
  for (size_t i = 0; i < order.size(); i++) {
    const uint16_t number = order[i];
    BootEntry entry{number, i + 1, listed.count(number) != 0, {}, {}, {}};
    if (!entry.Repeated && files.count(number) != 0) {
      entry.File = files.at(number);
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
  if (Vars.Current.Value == Entry.Number && !Entry.Repeated) marks.push_back("current");
  if (Vars.Next.Value == Entry.Number && !Entry.Repeated) marks.push_back("next");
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

std::string DescribeOrder(const std::vector<uint16_t>& Order) {
  std::string order;
  for (const uint16_t number : Order) {
    order += (order.empty() ? "" : ", ") + BootOptionName(number).substr(4);
  }
  return order.empty() ? "empty" : order;
}

// The value as Describe gives it; "malformed: ..." or "unreadable: ..."
// with the fault; "none" without a file.
template <typename T, typename Describer>
std::string DescribeGlobal(const GlobalVariable<T>& Variable, Describer Describe) {
  if (Variable.Value) {
    return Describe(*Variable.Value);
  }
  if (!Variable.Fault) {
    return "none";
  }
  Failure inFile = *Variable.Fault;  // the row names the variable already
  inFile.Source.clear();
  return (inFile.HasOffset ? "malformed: " : "unreadable: ") + DescribeFailure(inFile);
}

std::string FormatBootVariables(const BootVariables& Vars) {
  const auto reference = [&Vars](uint16_t Number) { return EntryReference(Number, Vars); };
  std::vector<std::vector<std::string>> rows = {
      {"BootCurrent", DescribeGlobal(Vars.Current, reference)},
      {"BootNext", DescribeGlobal(Vars.Next, reference)},
      {"Timeout", DescribeGlobal(Vars.Timeout, DescribeTimeout)},
      {"BootOrder", DescribeGlobal(Vars.Order, DescribeOrder)},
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

// The value, {"error": ...} when it could not be read, null without a file.
template <typename T>
nlohmann::ordered_json GlobalJson(const GlobalVariable<T>& Variable) {
  if (Variable.Value) {
    return nlohmann::ordered_json(*Variable.Value);
  }
  return Variable.Fault ? nlohmann::ordered_json{{"error", FailureJson(*Variable.Fault)}}
                        : nlohmann::ordered_json(nullptr);
}

// The variables of Options.Directory read, and what was wrong with them;
// the nodes of the entries whose text loses something are warned about.
struct BootListing {
  BootVariables Vars;
  Warnings Found;
};
BootListing ReadBootListing(const BootEntriesOptions& Options) {
  BootListing listing;
  listing.Vars = ReadBootVariables(Options.Directory, Options.Text.Conversion(false), &listing.Found);
  for (const BootEntry& entry : listing.Vars.Entries) {
    if (entry.Report) {
      WarnOptionLosses(Command, entry.File, *entry.Report, Options.Text.Exact);
    }
  }
  return listing;
}

// The warnings of the listing as the JSON lists them: the faults of the
// variables, then the losses of the entries' text.
nlohmann::ordered_json WarningsJson(const BootListing& Listing, bool Exact) {
  nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
  for (const Failure& fault : Listing.Found.Faults) {
    warnings.push_back(FailureJson(fault));
  }
  for (const BootEntry& entry : Listing.Vars.Entries) {
    if (entry.Report) {
      for (nlohmann::ordered_json& warning : OptionLossesJson(*entry.Report, Exact)) {
        warning["file"] = entry.File;
        warnings.push_back(std::move(warning));
      }
    }
  }
  return warnings;
}

// The document of the listing.
nlohmann::ordered_json BootListingJson(const std::string& Directory, const BootListing& Listing, bool Exact) {
  const BootVariables& vars = Listing.Vars;
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const BootEntry& entry : vars.Entries) {
    nlohmann::ordered_json json = {
        {"number", entry.Number},
        {"name", BootOptionName(entry.Number)},
        {"order", entry.Position ? nlohmann::ordered_json(*entry.Position) : nlohmann::ordered_json(nullptr)},
        {"marks", EntryMarks(entry, vars)},
        {"file", entry.File.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(entry.File)}};
    if (entry.Report) {
      json["option"] = OptionReportJson(*entry.Report);
    }
    if (entry.Fault) {
      json["error"] = FailureJson(*entry.Fault);
    }
    entries.push_back(std::move(json));
  }
  return {{"directory", Directory},
          {"boot_current", GlobalJson(vars.Current)},
          {"boot_next", GlobalJson(vars.Next)},
          {"timeout", GlobalJson(vars.Timeout)},
          {"boot_order", GlobalJson(vars.Order)},
          {"entries", std::move(entries)},
          {"warnings", WarningsJson(Listing, Exact)}};
}

int RunBootEntries(const BootEntriesOptions& Options) {
  return RunCommand(Command, Options.Output, [&] {
    const BootListing listing = ReadBootListing(Options);
    const int exit = Options.Strict && !listing.Found.Faults.empty() ? 1 : 0;
    if (Options.Output.Json) {
      return CommandOutput{JsonLine(BootListingJson(Options.Directory, listing, Options.Text.Exact)), exit};
    }
    return CommandOutput{FormatBootVariables(listing.Vars), exit};
  });
}

}  // namespace

nlohmann::ordered_json BootEntriesJson(const std::string& Directory) {
  const BootEntriesOptions options{.Directory = Directory};
  return BootListingJson(Directory, ReadBootListing(options), options.Text.Exact);
}

std::vector<ListedBootEntry> ReadBootEntries(const std::string& Directory) {
  const BootListing listing = ReadBootListing({.Directory = Directory});
  std::vector<ListedBootEntry> entries;
  for (const BootEntry& entry : listing.Vars.Entries) {
    entries.push_back({entry.File, entry.Report.has_value(), entry.Fault && entry.Fault->HasOffset});
  }
  return entries;
}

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
