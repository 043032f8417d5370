/*
 * Decodes and encodes load options, checking their path list by running WalkPath once per device
 * path along FilePathList. Building from text converts each path text through PathFromText, joins
 * the bytes and hands the fields to EncodeLoadOption, whose checks mirror the decoder's. The rest
 * turns attribute words into bits and back, and tries optional data as ASCII and then as UCS-2
 * text.
 */
#include "tools/devpath/load_options/load_option.h"

#include <algorithm>
#include <cctype>

#include "tools/devpath/library/path_conversion.h"

namespace devpath_tool {

namespace {

constexpr size_t FilePathListLengthOffset = 4;
constexpr size_t MaxFilePathListLength = 0xFFFF;

uint16_t ReadLe16(std::span<const uint8_t> Bytes, size_t Offset) {
  return static_cast<uint16_t>(Bytes[Offset] | Bytes[Offset + 1] << 8);
}

void AppendLe(std::vector<uint8_t>* Bytes, uint32_t Value, int Width) {
  for (int i = 0; i < Width; i++) {
    Bytes->push_back(static_cast<uint8_t>(Value >> (8 * i)));
  }
}

// Walks the device paths of a path list, each up to its end-of-entire
// node, and gives the first fault (offset in the list), if any. The spans
// of the paths before the fault go to *Paths.
std::optional<PathFault> WalkFilePathList(std::span<const uint8_t> List, std::vector<NodeSpan>* Paths) {
  // Each walk starts where the last path ended, and the bytes WalkPath leaves over are the
  // following paths. An empty list gives no paths and no fault, so callers refuse it themselves.
  size_t offset = 0;
  while (offset < List.size()) {
    const std::span<const uint8_t> rest = List.subspan(offset);
    const PathWalk walk = WalkPath(rest, false, "FilePathList");
    // WalkPath puts only its no-end-node fault at the end of its input, so this offset singles out
    // a last path that stops short of an end node.
    if (walk.Fault && walk.Fault->Offset == rest.size()) {
      return PathFault{offset + walk.Fault->Offset,
                       "the nodes end at FilePathListLength without an end-of-entire-path node (7F FF 04 00)"};
    }
    if (walk.Fault) {
      return PathFault{offset + walk.Fault->Offset, walk.Fault->Message};
    }
    // In a 40-byte list whose first path ends after 24 bytes, WalkPath ignores 16, so this path is
    // 24 bytes and the next walk starts at 24. Each accepted path has at least its 4-byte end
    // node, so offset always moves on.
    const size_t size = rest.size() - walk.IgnoredBytes;
    Paths->push_back({offset, size});
    offset += size;
  }
  return std::nullopt;
}

struct NamedAttribute {
  uint32_t Bit;
  const char* Name;
};
constexpr NamedAttribute AttributeBits[] = {
    {LoadOptionActive, "ACTIVE"}, {LoadOptionForceReconnect, "FORCE_RECONNECT"}, {LoadOptionHidden, "HIDDEN"}};
constexpr NamedAttribute Categories[] = {{LoadOptionCategoryBoot, "BOOT"}, {LoadOptionCategoryApp, "APP"}};

std::string Upper(std::string_view Word) {
  std::string upper(Word);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper;
}

std::string_view WithoutPrefix(std::string_view Word, std::string_view Prefix) {
  return Word.substr(0, Prefix.size()) == Prefix ? Word.substr(Prefix.size()) : Word;
}

// A number "0x..." of at most 32 bits, or nothing.
std::optional<uint32_t> HexNumber(std::string_view Word) {
  if (Word.size() < 3 || Word.substr(0, 2) != "0X") {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (const char c : Word.substr(2)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    // The word is already upper case, hence 0X. The check comes before the shift, so a ninth
    // significant digit is refused, while leading zeros pass: 0X000000001 gives 1.
    if (digit < 0 || (value << 4 | static_cast<uint64_t>(digit)) > 0xFFFFFFFF) {
      return std::nullopt;
    }
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return static_cast<uint32_t>(value);
}

// Characters that a terminal shows as themselves.
bool IsPrintable(uint32_t C) {
  return C >= 0x20 && C != 0x7F && !(C >= 0x80 && C < 0xA0) && !(C >= 0xD800 && C < 0xE000) && C < 0xFFFE;
}

std::optional<OptionalDataText> AsciiText(std::span<const uint8_t> Data) {
  // Data is non-empty here. One trailing NUL is dropped; a lone NUL leaves length 0 and is
  // refused.
  const size_t length = Data.back() == 0 ? Data.size() - 1 : Data.size();
  if (length == 0 || !std::all_of(Data.begin(), Data.begin() + static_cast<ptrdiff_t>(length),
                                  [](uint8_t c) { return c >= 0x20 && c < 0x7F; })) {
    return std::nullopt;
  }
  return OptionalDataText{"ASCII", std::u16string(Data.begin(), Data.begin() + static_cast<ptrdiff_t>(length))};
}

// UCS-2 text ending with a NUL, or of Latin-1 characters only: without one
// of the two, binary data (a GUID, a counter) would too often pass for text
// in some script.
std::optional<OptionalDataText> Ucs2Text(std::span<const uint8_t> Data) {
  if (Data.size() % 2 != 0) {
    return std::nullopt;
  }
  std::u16string text;
  for (size_t at = 0; at < Data.size(); at += 2) {
    text.push_back(static_cast<char16_t>(ReadLe16(Data, at)));
  }
  // Even and non-empty, so there is a last character. Only one NUL is dropped; a second stays and
  // fails IsPrintable.
  const bool terminated = text.back() == 0;
  if (terminated) {
    text.pop_back();
  }
  const bool latin1 = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
  // A counter 41 42 43 44 reads as U+4241 U+4443: printable, but neither NUL-ended nor Latin-1, so
  // refused.
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsPrintable) || !(terminated || latin1)) {
    return std::nullopt;
  }
  return OptionalDataText{"UCS-2", std::move(text)};
}

}  // namespace

LoadOptionDecode DecodeLoadOption(std::span<const uint8_t> Bytes) {
  LoadOptionDecode result;
  // Each refusal records the fault and returns a copy of result, whose Description may then be
  // partly read.
  const auto refuse = [&result](size_t Offset, std::string Why) {
    result.Fault = PathFault{Offset, std::move(Why)};
    return result;
  };
  if (Bytes.size() < LoadOptionHeaderSize) {
    return refuse(0, "a load option starts with 6 bytes (Attributes, FilePathListLength), only " +
                         std::to_string(Bytes.size()) + " given");
  }
  const size_t listLength = ReadLe16(Bytes, FilePathListLengthOffset);
  if (listLength == 0) {
    return refuse(FilePathListLengthOffset, "FilePathListLength is 0: the option names no device path");
  }
  LoadOption& option = result.Option;
  size_t at = LoadOptionHeaderSize;
  for (;;) {
    // at never passes Bytes.size(), so this cannot wrap; the fault points at the Description's
    // start, not where the input ran out.
    if (Bytes.size() - at < 2) {
      return refuse(LoadOptionHeaderSize, "the Description runs to the end of the option without its NUL character");
    }
    const char16_t c = static_cast<char16_t>(ReadLe16(Bytes, at));
    at += 2;
    if (c == 0) {
      break;
    }
    option.Description.push_back(c);
  }
  // With Description "A", at is now 6 + 2 + 2 = 10.
  if (listLength > Bytes.size() - at) {
    return refuse(FilePathListLengthOffset, "FilePathListLength " + std::to_string(listLength) +
                                                " runs past the end of the option: only " +
                                                std::to_string(Bytes.size() - at) + " bytes follow the Description");
  }
  const std::span<const uint8_t> list = Bytes.subspan(at, listLength);
  std::vector<NodeSpan> paths;
  if (const std::optional<PathFault> fault = WalkFilePathList(list, &paths)) {
    // Walk offsets count from the list's start; adding at makes them offsets in the option.
    return refuse(at + fault->Offset, fault->Message);
  }
  // Attributes are two little-endian halves; everything after the list is OptionalData, however
  // long.
  option.Attributes = static_cast<uint32_t>(ReadLe16(Bytes, 0) | ReadLe16(Bytes, 2) << 16);
  option.FilePathList.assign(list.begin(), list.end());
  option.OptionalData.assign(list.end(), Bytes.end());
  return result;
}

size_t FilePathListOffset(const LoadOption& Option) {
  // Two bytes per character plus two for the NUL: "Linux" puts the list at 6 + 12 = 18, where
  // DecodeLoadOption finds it.
  return LoadOptionHeaderSize + 2 * (Option.Description.size() + 1);
}

std::optional<std::vector<uint8_t>> EncodeLoadOption(const LoadOption& Option, PathFault* Fault) {
  const size_t listAt = FilePathListOffset(Option);
  const size_t nul = Option.Description.find(u'\0');
  // A NUL at index 2 of the Description reports offset 6 + 4 = 10, the byte it would fill.
  if (nul != std::u16string::npos) {
    *Fault = {LoadOptionHeaderSize + 2 * nul, "a NUL character inside the Description would end it there"};
    return std::nullopt;
  }
  if (Option.FilePathList.empty()) {
    *Fault = {listAt, "FilePathList is empty: a load option names at least one device path"};
    return std::nullopt;
  }
  if (Option.FilePathList.size() > MaxFilePathListLength) {
    *Fault = {FilePathListLengthOffset, "the device paths take " + std::to_string(Option.FilePathList.size()) +
                                            " bytes; FilePathListLength holds at most 65535"};
    return std::nullopt;
  }
  std::vector<NodeSpan> paths;
  if (const std::optional<PathFault> fault = WalkFilePathList(Option.FilePathList, &paths)) {
    *Fault = {listAt + fault->Offset, fault->Message};
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(listAt + Option.FilePathList.size() + Option.OptionalData.size());
  AppendLe(&bytes, Option.Attributes, 4);
  AppendLe(&bytes, static_cast<uint32_t>(Option.FilePathList.size()), 2);
  for (const char16_t c : Option.Description) {
    AppendLe(&bytes, c, 2);
  }
  AppendLe(&bytes, 0, 2);
  bytes.insert(bytes.end(), Option.FilePathList.begin(), Option.FilePathList.end());
  bytes.insert(bytes.end(), Option.OptionalData.begin(), Option.OptionalData.end());
  return bytes;
}

LoadOptionFromText EncodeLoadOptionFromText(uint32_t Attributes, const std::u16string& Description,
                                            const std::vector<std::u16string>& PathTexts,
                                            const std::vector<uint8_t>& OptionalData) {
  LoadOptionFromText result;
  LoadOption option{Attributes, Description, {}, OptionalData};
  for (size_t i = 0; i < PathTexts.size(); i++) {
    // Default options validate the text and expect a whole path with its end node, so the joined
    // bytes split again at each end-of-entire node.
    FromTextResult path = PathFromText(PathTexts[i], {});
    // Warnings are kept even for a text then refused; texts after the first refused one are not
    // converted.
    for (TextNote& warning : path.Warnings) {
      result.Warnings.push_back({i, std::move(warning)});
    }
    if (path.Fault) {
      result.TextFault = PathTextNote{i, std::move(*path.Fault)};
      return result;
    }
    option.FilePathList.insert(option.FilePathList.end(), path.Bytes.begin(), path.Bytes.end());
  }
  PathFault fault;
  // No texts at all leave the list empty, which comes back as an OptionFault.
  if (std::optional<std::vector<uint8_t>> bytes = EncodeLoadOption(option, &fault)) {
    result.Bytes = std::move(*bytes);
  } else {
    result.OptionFault = fault;
  }
  return result;
}

std::vector<NodeSpan> SplitFilePathList(std::span<const uint8_t> List) {
  std::vector<NodeSpan> paths;
  // The fault is dropped: a list DecodeLoadOption accepted has none, and otherwise only the paths
  // before it are returned.
  WalkFilePathList(List, &paths);
  return paths;
}

std::vector<std::string> LoadOptionAttributeNames(uint32_t Attributes, uint32_t* Unknown) {
  std::vector<std::string> names;
  uint32_t named = 0;
  for (const NamedAttribute& bit : AttributeBits) {
    if ((Attributes & bit.Bit) != 0) {
      names.push_back(bit.Name);
      named |= bit.Bit;
    }
  }
  for (const NamedAttribute& category : Categories) {
    // The category is a value in the mask, not a bit: a field of 0 names BOOT, and a reserved
    // value such as 0x200 matches neither and stays in Unknown. 0x109 gives ACTIVE, HIDDEN, APP
    // with nothing unknown.
    if ((Attributes & LoadOptionCategoryMask) == category.Bit) {
      names.push_back(category.Name);
      named |= LoadOptionCategoryMask;
    }
  }
  *Unknown = Attributes & ~named;
  return names;
}

std::optional<uint32_t> ParseLoadOptionAttributes(std::string_view Text, TextNote* Fault) {
  uint32_t attributes = 0;
  const char* category = nullptr;
  size_t start = 0;
  for (;;) {
    const size_t comma = std::min(Text.find(',', start), Text.size());
    std::string_view word = Text.substr(start, comma - start);
    const size_t lead = std::min(word.find_first_not_of(" \t"), word.size());
    size_t at = start + lead;
    word = word.substr(lead);
    // For an all-blank word find_last_not_of gives npos, and npos + 1 wraps to 0, leaving the word
    // empty.
    word = word.substr(0, word.find_last_not_of(" \t") + 1);
    const std::string upper = Upper(word);
    // LOAD_OPTION_CATEGORY_APP loses both prefixes in turn and becomes APP.
    const std::string_view name = WithoutPrefix(WithoutPrefix(upper, "LOAD_OPTION_"), "CATEGORY_");
    const auto fail = [&](std::string Why) {
      *Fault = {at, std::move(Why)};
      return std::nullopt;
    };
    if (word.empty()) {
      return fail("an empty attribute (BOOT alone gives an inactive boot option, attributes 0)");
    }
    bool known = false;
    for (const NamedAttribute& bit : AttributeBits) {
      if (name == bit.Name) {
        attributes |= bit.Bit;
        known = true;
      }
    }
    for (const NamedAttribute& each : Categories) {
      if (name == each.Name) {
        // BOOT sets no bit, so the category is remembered by its name; the same category twice
        // passes, as both point at one table string.
        if (category != nullptr && category != each.Name) {
          return fail(std::string(category) + " and " + each.Name + " are both categories; an option has one");
        }
        category = each.Name;
        attributes |= each.Bit;
        known = true;
      }
    }
    if (!known) {
      // Numbers are read from the upper-case word, so 0x8 works: " active , 0x8" gives 1 | 8 = 9.
      const std::optional<uint32_t> number = HexNumber(upper);
      if (!number) {
        return fail("\"" + std::string(word) +
                    "\" is not a load option attribute: give ACTIVE, FORCE_RECONNECT, HIDDEN, BOOT, APP or a "
                    "32-bit number with 0x");
      }
      attributes |= *number;
    }
    if (comma == Text.size()) {
      return attributes;
    }
    start = comma + 1;
  }
}

std::optional<OptionalDataText> ReadOptionalDataText(std::span<const uint8_t> Data) {
  if (Data.empty()) {
    return std::nullopt;
  }
  // ASCII is tried first, so bytes 61 62 read as "ab", not as one UCS-2 character.
  if (std::optional<OptionalDataText> ascii = AsciiText(Data)) {
    return ascii;
  }
  return Ucs2Text(Data);
}

std::vector<uint8_t> Ucs2OptionalData(const std::u16string& Text) {
  std::vector<uint8_t> bytes;
  for (const char16_t c : Text) {
    AppendLe(&bytes, c, 2);
  }
  // "a" gives 61 00 00 00, which fails as ASCII and reads back as UCS-2 "a"; an empty Text gives
  // only 00 00, which does not read as text.
  AppendLe(&bytes, 0, 2);
  return bytes;
}

}  // namespace devpath_tool
