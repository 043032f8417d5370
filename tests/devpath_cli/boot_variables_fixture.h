// Load options and an efivarfs-shaped directory of boot variables, built
// here from device path texts: the entries a machine typically has (a disk,
// PXE over IPv4, HTTP boot over IPv6, a USB stick, an NVMe disk, a hidden
// application with optional data, a driver) and malformed options, one for
// each refusal of the decoder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/devpath_corpus/devpath_corpus.h"
#include "tools/devpath/load_options/efivarfs.h"
#include "tools/devpath/load_options/load_option.h"
#include "tools/devpath/library/path_conversion.h"

namespace boot_fixture {

using Bytes = std::vector<uint8_t>;

inline Bytes Le(uint64_t Value, int Width) {
  Bytes bytes;
  for (int i = 0; i < Width; i++) bytes.push_back(static_cast<uint8_t>(Value >> (8 * i)));
  return bytes;
}

inline Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes all;
  for (const Bytes& part : Parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// UCS-2 bytes of Text, without a NUL.
inline Bytes Ucs2(const std::u16string& Text) {
  Bytes bytes;
  for (const char16_t c : Text) {
    const Bytes unit = Le(c, 2);
    bytes.insert(bytes.end(), unit.begin(), unit.end());
  }
  return bytes;
}

inline Bytes PathBytes(const std::string& Text) {
  const devpath_tool::FromTextResult path = devpath_tool::PathFromText(std::u16string(Text.begin(), Text.end()), {});
  EXPECT_FALSE(path.Fault.has_value()) << Text << ": " << path.Fault->Message;
  return path.Bytes;
}

// A well-formed option; its paths given as text.
inline Bytes Option(uint32_t Attributes, const std::u16string& Description, const std::vector<std::string>& Paths,
                    const Bytes& OptionalData = {}) {
  devpath_tool::LoadOption option{Attributes, Description, {}, OptionalData};
  for (const std::string& path : Paths) {
    const Bytes bytes = PathBytes(path);
    option.FilePathList.insert(option.FilePathList.end(), bytes.begin(), bytes.end());
  }
  devpath_tool::PathFault fault;
  return devpath_tool::EncodeLoadOption(option, &fault).value();
}

// The option's fields laid out as given, whatever FilePathListLength says.
inline Bytes RawOption(uint32_t Attributes, uint16_t ListLength, const Bytes& Rest) {
  return Cat({Le(Attributes, 4), Le(ListLength, 2), Rest});
}

// A variable file as efivarfs holds it.
inline Bytes VariableFile(const Bytes& Data, uint32_t Attributes = devpath_tool::BootVariableAttributes) {
  return Cat({Le(Attributes, 4), Data});
}

inline std::string AsString(const Bytes& Data) { return std::string(Data.begin(), Data.end()); }

const std::string DiskPath = R"(HD(1,GPT,8E2C3F0A-5B1D-4C7E-9A6B-1F2E3D4C5B6A,0x800,0x100000)/\EFI\fedora\shimx64.efi)";
const Bytes PciPath = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F, 0x7F, 0xFF, 0x04, 0x00};
const Bytes EndPath = {0x7F, 0xFF, 0x04, 0x00};

inline std::string CorpusText(const std::string& Name) {
  for (const devpath_corpus::CorpusPath& path : devpath_corpus::Paths()) {
    if (Name == path.Name) return path.Text;
  }
  ADD_FAILURE() << "no corpus path " << Name;
  return "";
}

struct MalformedOption {
  const char* Name;
  Bytes Option;
  size_t Offset;
  std::string Reason;
};

// One for each refusal of DecodeLoadOption. Description "A" (4 bytes with
// its NUL) puts FilePathList at byte offset 10.
inline std::vector<MalformedOption> MalformedOptions() {
  const Bytes a = Cat({Ucs2(u"A"), {0, 0}});
  return {
      {"shorter than the header",
       {0x01, 0x00, 0x00, 0x00, 0x0A},
       0,
       "a load option starts with 6 bytes (Attributes, FilePathListLength), only 5 given"},
      {"FilePathListLength 0", RawOption(1, 0, Cat({a, PciPath})), 4,
       "FilePathListLength is 0: the option names no device path"},
      {"description without its NUL", RawOption(1, 10, Ucs2(u"Fedora")), 6,
       "the Description runs to the end of the option without its NUL character"},
      {"description cut inside a character", RawOption(1, 10, Cat({Ucs2(u"AB"), {0x43}})), 6,
       "the Description runs to the end of the option without its NUL character"},
      {"FilePathListLength past the end", RawOption(1, 12, Cat({a, PciPath})), 4,
       "FilePathListLength 12 runs past the end of the option: only 10 bytes follow the Description"},
      {"nodes end before FilePathListLength", RawOption(1, 8, Cat({a, PciPath})), 16,
       "a node header needs 4 bytes, only 2 left"},
      {"a node runs past FilePathListLength", RawOption(1, 10, Cat({a, {0x01, 0x01, 0x0C, 0x00, 0x02, 0x1F}, EndPath})),
       10, "node Length 12 runs past the end of FilePathList (10 bytes left)"},
      {"a node Length below its header", RawOption(1, 10, Cat({a, {0x01, 0x01, 0x02, 0x00, 0x02, 0x1F}, EndPath})), 10,
       "node Length 2 is below the 4-byte header"},
      {"no end-of-entire node", RawOption(1, 6, Cat({a, {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F}})), 16,
       "the nodes end at FilePathListLength without an end-of-entire-path node (7F FF 04 00)"},
      {"the last path without its end node", RawOption(1, 10, Cat({a, EndPath, {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F}})),
       20, "the nodes end at FilePathListLength without an end-of-entire-path node (7F FF 04 00)"},
  };
}

// The file of the global variable or option Name in Directory.
inline std::string VariablePath(const std::string& Directory, const std::string& Name) {
  return Directory + "/" + devpath_tool::GlobalVariableFileName(Name);
}

inline void WriteBytes(const std::string& Path, const Bytes& Data) {
  std::ofstream(Path, std::ios::binary) << AsString(Data);
}

inline Bytes Uint16s(std::initializer_list<uint16_t> Values) {
  Bytes bytes;
  for (const uint16_t value : Values) {
    const Bytes le = Le(value, 2);
    bytes.insert(bytes.end(), le.begin(), le.end());
  }
  return bytes;
}

constexpr uint32_t Active = devpath_tool::LoadOptionActive;
constexpr uint32_t Hidden = devpath_tool::LoadOptionHidden;
constexpr uint32_t App = devpath_tool::LoadOptionCategoryApp;
constexpr uint32_t ForceReconnect = devpath_tool::LoadOptionForceReconnect;

// A machine's boot variables in the new directory Dir (the test's own):
// BootOrder 0001, 0004, 0000, 0002, 0003, 0006, 000B (which has no entry);
// BootCurrent 0001, BootNext 0002, Timeout 5; Boot0005 (a hidden application) is
// not in the order, Boot0006 is malformed (its description has no NUL).
// Beside them, variables that are not boot entries: a driver, an option
// under another vendor's GUID, a name in lower case, Secure Boot state.
inline std::string MakeBootDirectory(const std::string& Dir) {
  std::filesystem::create_directories(Dir);
  const auto option = [&Dir](const std::string& Variable, const Bytes& Data) {
    WriteBytes(VariablePath(Dir, Variable), VariableFile(Data));
  };
  option("Boot0000", Option(Active, u"UEFI PXEv4 (MAC:001122AABBCC)", {CorpusText("pxe_ipv4")}));
  option("Boot0001", Option(Active, u"Fedora", {DiskPath}));
  option("Boot0002", Option(Active, u"UEFI HTTPv6 (MAC:525400123456)", {CorpusText("http_ipv6")}));
  option("Boot0003", Option(Active, u"USB stick", {CorpusText("usb_mbr_stick")}));
  option("Boot0004", Option(Active, u"NVMe disk", {CorpusText("nvme_gpt_boot")}));
  option("Boot0005", Option(Active | Hidden | App, u"Diagnostics", {CorpusText("fv_application")},
                            devpath_tool::Ucs2OptionalData(u"-quick")));
  option("Boot0006", RawOption(Active, 10, Ucs2(u"Broken")));
  option("Driver0000", Option(Active | ForceReconnect, u"RAID driver", {R"(PciRoot(0x0)/Pci(0x1F,0x2)/\raid.efi)"}));
  option("BootOrder", Uint16s({0x0001, 0x0004, 0x0000, 0x0002, 0x0003, 0x0006, 0x000B}));
  WriteBytes(VariablePath(Dir, "BootCurrent"), VariableFile(Uint16s({0x0001}), 0x6));  // volatile
  WriteBytes(VariablePath(Dir, "BootNext"), VariableFile(Uint16s({0x0002})));
  option("Timeout", Uint16s({5}));
  option("SecureBoot", {0x01});
  option("Boot000a", Option(Active, u"lower case", {DiskPath}));
  WriteBytes(Dir + "/Boot0009-3a2b1c0d-0000-4000-8000-123456789abc",
             VariableFile(Option(Active, u"vendor", {DiskPath})));
  return Dir;
}

}  // namespace boot_fixture
