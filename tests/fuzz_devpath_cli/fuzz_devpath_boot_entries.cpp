// devpath boot-entries on a generated directory of variables, as efivarfs
// shows them: files of arbitrary names and content, most of them named as
// the boot manager's variables are (Boot####, BootOrder, BootCurrent,
// BootNext, Timeout under the global GUID), some in the wrong letter case or
// under another GUID. The content of a Boot#### file is either arbitrary
// bytes or attributes and a load option whose fields come from the input.
//
// The variables are written to a scratch folder in memory (/dev/shm when
// there is one) and read by the command's own code. The whole command line
// (`boot-entries --json -o FILE DIR`, its output read back from the file)
// costs several times what reading the variables does, so every input takes
// the document the command prints straight from the command's reading
// (BootEntriesJson), and one input in CommandEveryNth, chosen by its bytes,
// runs the whole command too, whose output must be that document. Warnings
// on std::cerr are swallowed, so that millions of them do not flood the
// fuzzer's log (sanitizer reports go to the stderr file itself, and stay).
//
// Property: a directory that holds a variable file (Name-GUID) is listed
// (status 0: a malformed variable is a warning, not a failure), and every
// Boot#### variable file of it is an entry of the list, with its option or
// with its fault at an offset in the file; a directory without one is
// refused (status 1, with the reason).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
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

constexpr unsigned CommandEveryNth = 16;

// What the command made of a directory: its exit status and its JSON document.
struct Listing {
  int Exit;
  nlohmann::ordered_json Document;
};

// `devpath boot-entries --json -o OUTPUT DIR`, as the tool's main runs it.
Listing RunCommandLine(const std::string& Dir) {
  const std::string output = Scratch() + "/output";
  std::remove(output.c_str());
  const char* argv[] = {"devpath", "boot-entries", "--json", "-o", output.c_str(), Dir.c_str()};
  const int exit = devpath_tool::RunDevpathTool(6, argv, devpath_tool::AddBootEntriesCommand);
  std::ifstream in(output, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return {exit, nlohmann::ordered_json::parse(text.str())};
}

// The same document without the command line; a refusal as --json writes it.
Listing ReadDocument(const std::string& Dir) {
  try {
    return {0, devpath_tool::BootEntriesJson(Dir)};
  } catch (const devpath_tool::ToolFailure& failure) {
    return {1, {{"error", devpath_tool::FailureJson(failure.Detail)}}};
  }
}

// The listing, through the command line when WholeCommand; then the
// document without it must be the one the command printed.
Listing ListBootEntries(const std::string& Dir, bool WholeCommand) {
  static std::ostringstream swallowed;
  const FuzzPoolRun pool;  // every pool block given back, no pool fault
  std::streambuf* messages = std::cerr.rdbuf(swallowed.rdbuf());
  Listing listing = ReadDocument(Dir);
  if (WholeCommand) {
    const Listing printed = RunCommandLine(Dir);
    FUZZ_CHECK(printed.Exit == listing.Exit && printed.Document == listing.Document);
  }
  std::cerr.rdbuf(messages);
  swallowed.str({});
  return listing;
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
  const std::string dir = Scratch() + "/vars";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  ByteSource source{Data, Size};
  std::set<std::string> bootFiles;
  bool variables = false;
  for (unsigned n = source.Next() % 8; n > 0 && source.At < Size; n--) {
    const std::string name = VariableName(&source);
    const std::string content = source.Next() % 2 ? StructuredOption(&source) : source.Bytes(source.Next() % 64);
    std::ofstream(dir + "/" + name, std::ios::binary).write(content.data(), content.size());
    if (devpath_tool::BootOptionFileNumber(name)) bootFiles.insert(dir + "/" + name);
    variables = variables || devpath_tool::IsVariableFileName(name);
  }
  const Listing result = ListBootEntries(dir, OneInputIn(CommandEveryNth, Data, Size));
  const nlohmann::ordered_json& document = result.Document;
  if (!variables) {
    FUZZ_CHECK(result.Exit == 1 && !document["error"]["message"].get<std::string>().empty());
    return 0;
  }
  FUZZ_CHECK(result.Exit == 0);
  std::set<std::string> listed;
  for (const nlohmann::ordered_json& entry : document["entries"]) {
    if (entry["file"].is_null()) continue;
    listed.insert(entry["file"].get<std::string>());
    FUZZ_CHECK(entry.contains("option") || (entry.contains("error") && entry["error"].contains("offset")));
  }
  FUZZ_CHECK(listed == bootFiles);
  return 0;
}
