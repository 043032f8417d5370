// devpath boot-entries on a generated directory of variables, as efivarfs
// shows them: files of arbitrary names and content, most of them named as
// the boot manager's variables are (Boot####, BootOrder, BootCurrent,
// BootNext, Timeout under the global GUID), some in the wrong letter case or
// under another GUID. The content of a Boot#### file is either arbitrary
// bytes or attributes and a load option whose fields come from the input.
//
// The variables are written to a scratch folder in memory (/dev/shm when
// there is one) and read by the command's own code. Building the JSON
// document of the listing and running the whole command line
// (`boot-entries --json -o FILE DIR`, its output read back from the file)
// cost several times what reading the variables does, so every input is
// checked on the command's reading (ReadBootEntries); one input in
// DocumentEveryNth, chosen by its bytes, also on the document the command
// prints (BootEntriesJson); and one in CommandLineEveryNth (a part of
// those) runs the whole command line, which must print that document.
// Warnings on std::cerr are swallowed, so that millions of them do not
// flood the fuzzer's log (sanitizer reports go to the stderr file itself,
// and stay).
//
// Property: a directory that holds a variable file (Name-GUID) is listed
// (status 0: a malformed variable is a warning, not a failure), and every
// Boot#### variable file of it is an entry of the list, with its option or
// with its fault at an offset in the file; a directory without one is
// refused (status 1, with the reason).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/fuzz_byte_source.h"
#include "tests/fuzz_check.h"
#include "tests/fuzz_smm_pool.h"
#include "tools/devpath/commands/devpath_commands.h"
#include "tools/devpath/input/tool_failure.h"
#include "tools/devpath/load_options/efivarfs.h"
#include "tools/devpath/load_options/load_option.h"

namespace {

// The folder of the run, made once; its content is replaced for each input.
const std::string& Scratch() {
  static const std::string folder = [] {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/devpath-fuzz-XXXXXX");
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  return folder;
}

constexpr unsigned DocumentEveryNth = 16;
constexpr unsigned CommandLineEveryNth = 64;

// What the command made of a directory: its exit status and its entries,
// or the reason it refused the directory.
struct Listing {
  int Exit = 0;
  std::vector<devpath_tool::ListedBootEntry> Entries;
  std::string Refusal;
};

Listing ReadListing(const std::string& Dir) {
  try {
    return {0, devpath_tool::ReadBootEntries(Dir), {}};
  } catch (const devpath_tool::ToolFailure& failure) {
    return {1, {}, failure.Detail.Message};
  }
}

// `devpath boot-entries --json -o OUTPUT DIR`, as the tool's main runs it:
// its exit status and the document it wrote.
std::pair<int, nlohmann::ordered_json> RunCommandLine(const std::string& Dir) {
  const std::string output = Scratch() + "/output";
  std::remove(output.c_str());
  const char* argv[] = {"devpath", "boot-entries", "--json", "-o", output.c_str(), Dir.c_str()};
  const int exit = devpath_tool::RunDevpathTool(6, argv, devpath_tool::AddBootEntriesCommand);
  std::ifstream in(output, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return {exit, nlohmann::ordered_json::parse(text.str())};
}

// The document boot-entries --json prints for Dir lists what the reading
// found; with WithCommandLine, the whole command line prints that document.
void CheckDocument(const std::string& Dir, const Listing& Read, bool WithCommandLine) {
  nlohmann::ordered_json document;
  try {
    document = devpath_tool::BootEntriesJson(Dir);
  } catch (const devpath_tool::ToolFailure& failure) {
    document = {{"error", devpath_tool::FailureJson(failure.Detail)}};
  }
  if (WithCommandLine) {
    const auto [exit, printed] = RunCommandLine(Dir);
    FUZZ_CHECK(exit == Read.Exit && printed == document);
  }
  if (Read.Exit != 0) {
    FUZZ_CHECK(document["error"]["message"] == Read.Refusal);
    return;
  }
  const nlohmann::ordered_json& entries = document["entries"];
  FUZZ_CHECK(entries.size() == Read.Entries.size());
  for (size_t i = 0; i < entries.size(); i++) {
    const devpath_tool::ListedBootEntry& entry = Read.Entries[i];
    const nlohmann::ordered_json file = entry.File.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(entry.File);
    FUZZ_CHECK(entries[i]["file"] == file);
    FUZZ_CHECK(entries[i].contains("option") == entry.OptionRead);
    FUZZ_CHECK((entries[i].contains("error") && entries[i]["error"].contains("offset")) == entry.FaultAtOffset);
  }
}

// The listing of Dir; its document and the command line on the inputs
// chosen for them.
Listing ListDirectory(const std::string& Dir, const uint8_t* Data, size_t Size) {
  static std::ostringstream swallowed;
  const FuzzPoolRun pool;  // every pool block given back, no pool fault
  std::streambuf* messages = std::cerr.rdbuf(swallowed.rdbuf());
  Listing listing = ReadListing(Dir);
  if (OneInputIn(DocumentEveryNth, Data, Size)) {
    CheckDocument(Dir, listing, OneInputIn(CommandLineEveryNth, Data, Size));
  }
  std::cerr.rdbuf(messages);
  swallowed.str({});
  return listing;
}

// The file at Path holding Content, written without a stream's buffer.
void WriteFile(const std::string& Path, const std::string& Content) {
  const int fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, Content.data(), Content.size()) == static_cast<ssize_t>(Content.size()));
  close(fd);
}

const char* const OtherGuid = "00000000-0000-0000-0000-000000000000";

// A variable's file name: mostly a boot manager name under the global GUID.
std::string VariableName(ByteSource* Source) {
  const uint8_t kind = Source->Next();
  char number[8];
  std::snprintf(number, sizeof number, kind & 0x10 ? "%04x" : "%04X", Source->Next() % 6);
  const char* const names[] = {"BootOrder", "BootCurrent", "BootNext", "Timeout"};
  const std::string guid = kind & 0x20 ? OtherGuid : devpath_tool::GlobalVariableGuid;
  switch (kind % 4) {
    case 0:
    case 1: return "Boot" + std::string(number) + "-" + guid;
    case 2: return names[Source->Next() % 4] + std::string("-") + guid;
    default: {
      // Any name a file can have.
      std::string name = Source->Bytes(Source->Next() % 12);
      for (char& c : name) c = c == '/' || c == '\0' ? '_' : c;
      return name.empty() || name == "." || name == ".." ? "x" : name;
    }
  }
}

// Attributes and a load option built from the input's fields.
std::string StructuredOption(ByteSource* Source) {
  devpath_tool::LoadOption option;
  option.Attributes = Source->Next() & 0x0F;
  for (unsigned n = Source->Next() % 8; n > 0; n--) option.Description.push_back(static_cast<char16_t>(Source->Next()));
  const std::string path = Source->Bytes(Source->Next() % 48);
  option.FilePathList.assign(path.begin(), path.end());
  option.FilePathList.insert(option.FilePathList.end(), {0x7F, 0xFF, 0x04, 0x00});
  const std::string optional = Source->Bytes(Source->Next() % 8);
  option.OptionalData.assign(optional.begin(), optional.end());
  devpath_tool::PathFault fault;
  const std::optional<std::vector<uint8_t>> bytes = devpath_tool::EncodeLoadOption(option, &fault);
  std::string file("\x07\x00\x00\x00", 4);  // non-volatile, boot-service and runtime access
  if (bytes) file.append(bytes->begin(), bytes->end());
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const std::string dir = [] {
    const std::string vars = Scratch() + "/vars";
    std::filesystem::create_directory(vars);
    return vars;
  }();
  ByteSource source{Data, Size};
  std::set<std::string> files;
  std::set<std::string> bootFiles;
  bool variables = false;
  for (unsigned n = source.Next() % 8; n > 0 && source.At < Size; n--) {
    const std::string name = VariableName(&source);
    const std::string content = source.Next() % 2 ? StructuredOption(&source) : source.Bytes(source.Next() % 64);
    const std::string file = dir + "/" + name;
    WriteFile(file, content);
    files.insert(file);
    if (devpath_tool::BootOptionFileNumber(name)) bootFiles.insert(file);
    variables = variables || devpath_tool::IsVariableFileName(name);
  }
  const Listing listing = ListDirectory(dir, Data, Size);
  if (!variables) {
    FUZZ_CHECK(listing.Exit == 1 && !listing.Refusal.empty());
  } else {
    FUZZ_CHECK(listing.Exit == 0);
    std::set<std::string> listed;
    for (const devpath_tool::ListedBootEntry& entry : listing.Entries) {
      if (entry.File.empty()) continue;
      listed.insert(entry.File);
      FUZZ_CHECK(entry.OptionRead || entry.FaultAtOffset);
    }
    FUZZ_CHECK(listed == bootFiles);
  }
  for (const std::string& file : files) std::remove(file.c_str());
  return 0;
}
