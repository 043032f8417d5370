// Load options: the contents of the Boot####, Driver####, SysPrep#### and
// PlatformRecovery#### variables that tell the boot manager what to load.
// Layout, little-endian and packed:
//
//   0  UINT32  Attributes
//   4  UINT16  FilePathListLength   bytes of FilePathList
//   6  CHAR16  Description[]        UCS-2, ending with a NUL character
//   .. UINT8   FilePathList[]       one or more device paths, each ending with
//                                   an end-of-entire-path node
//   .. UINT8   OptionalData[]       the rest: handed to the loaded image
//
// Pure functions over bytes: decoding refuses a malformed option with the
// byte offset of its fault and the reason, and encoding refuses fields that
// would not decode back to themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devpath/library/path_walk.h"
#include "tools/devpath/validation/text_validation.h"

namespace devpath_tool {

// Attributes of a load option.
constexpr uint32_t LoadOptionActive = 0x00000001;
constexpr uint32_t LoadOptionForceReconnect = 0x00000002;
constexpr uint32_t LoadOptionHidden = 0x00000008;
constexpr uint32_t LoadOptionCategoryMask = 0x00001F00;
constexpr uint32_t LoadOptionCategoryBoot = 0x00000000;
constexpr uint32_t LoadOptionCategoryApp = 0x00000100;

// Bytes before the description: Attributes and FilePathListLength.
constexpr size_t LoadOptionHeaderSize = 6;

struct LoadOption {
  uint32_t Attributes = 0;
  std::u16string Description;         // without its NUL
  std::vector<uint8_t> FilePathList;  // FilePathListLength bytes
  std::vector<uint8_t> OptionalData;

  bool operator==(const LoadOption&) const = default;
};

struct LoadOptionDecode {
  LoadOption Option;               // meaningful only without a fault
  std::optional<PathFault> Fault;  // byte offset in the option, and the reason
};

// The option held in Bytes. Refuses: fewer than the 6 header bytes; a
// FilePathListLength of 0; a description without its NUL inside the
// option; a FilePathListLength running past the end; a path list whose
// nodes do not end exactly at FilePathListLength, or whose last device path
// has no end-of-entire-path node (which also refuses a list without one).
// Reads nothing outside Bytes; linear in its size.
LoadOptionDecode DecodeLoadOption(std::span<const uint8_t> Bytes);

// The option's bytes, or nothing with *Fault set when the fields would not
// decode back to themselves: a NUL inside the description, or a path list
// that DecodeLoadOption would refuse (empty, malformed, longer than the
// 65,535 bytes FilePathListLength holds). Fault offsets are those of the
// bytes the option would have.
std::optional<std::vector<uint8_t>> EncodeLoadOption(const LoadOption& Option, PathFault* Fault);

// A place in one of several texts: which one (from 0), where in it and why.
struct PathTextNote {
  size_t PathIndex;
  TextNote Note;
};

struct LoadOptionFromText {
  std::vector<uint8_t> Bytes;             // empty on a fault
  std::optional<PathTextNote> TextFault;  // a path text refused, as from-text refuses it
  std::optional<PathFault> OptionFault;   // the fields refused as an option (EncodeLoadOption)
  std::vector<PathTextNote> Warnings;     // path texts taken, but maybe not as meant
};

// The option's bytes from its fields, its FilePathList from device path
// texts (one device path each), each validated and built as from-text
// builds it.
LoadOptionFromText EncodeLoadOptionFromText(uint32_t Attributes, const std::u16string& Description,
                                            const std::vector<std::u16string>& PathTexts,
                                            const std::vector<uint8_t>& OptionalData);

// Where FilePathList starts in the option's bytes.
size_t FilePathListOffset(const LoadOption& Option);

// The device paths of a path list that DecodeLoadOption accepted: where each
// starts in the list, and its size (its end-of-entire node included).
std::vector<NodeSpan> SplitFilePathList(std::span<const uint8_t> List);

// The names of the attribute bits that have one ("ACTIVE", "FORCE_RECONNECT",
// "HIDDEN"), then the category ("BOOT", "APP"); *Unknown gets the bits with
// no name, a reserved category value included.
std::vector<std::string> LoadOptionAttributeNames(uint32_t Attributes, uint32_t* Unknown);

// Attributes from a list such as "ACTIVE,HIDDEN,APP": names as
// LoadOptionAttributeNames gives them (any letter case, "LOAD_OPTION_" and
// "CATEGORY_" in front allowed) and numbers with 0x, separated by "," with
// white space around them allowed, combined. Nothing, with *Fault (the
// character, from 0, and why), for an empty or unknown word, a number wider
// than 32 bits, or both categories.
std::optional<uint32_t> ParseLoadOptionAttributes(std::string_view Text, TextNote* Fault);

// Optional data that reads as text: all printable ASCII, or else all
// printable UCS-2 characters, either perhaps ending with one NUL.
struct OptionalDataText {
  const char* Encoding;  // "ASCII" or "UCS-2"
  std::u16string Text;   // without the NUL
};
std::optional<OptionalDataText> ReadOptionalDataText(std::span<const uint8_t> Data);

// UCS-2 bytes of Text followed by a NUL, as --optional-text gives them to
// the loaded image.
std::vector<uint8_t> Ucs2OptionalData(const std::u16string& Text);

}  // namespace devpath_tool
