// Fixture of the device-path-to-text tests: the driver loaded in a fresh
// simulated SMM environment, so the pool services work; the test fails on any
// pool fault or block left allocated. Nodes are built from their fields with
// the helpers below, their Length filled in.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "sim/smm/smm_sim.h"
#include "smm/devpath_text/devpath_to_text.h"
#include "tests/smm_env_fixture.h"

using Bytes = std::vector<uint8_t>;

inline Bytes Le(uint64_t Value, size_t Size) {
  Bytes out;
  for (size_t i = 0; i < Size; i++) {
    out.push_back(static_cast<uint8_t>(Value >> (8 * i)));
  }
  return out;
}
inline Bytes U16(uint64_t v) { return Le(v, 2); }
inline Bytes U32(uint64_t v) { return Le(v, 4); }
inline Bytes U64(uint64_t v) { return Le(v, 8); }
inline Bytes Zeros(size_t n) { return Bytes(n, 0); }
inline Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes Wide(const std::u16string& s) {
  Bytes out;
  for (char16_t c : s) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

inline std::u16string Repeat(const std::u16string& Text, size_t Times) {
  std::u16string out;
  for (size_t i = 0; i < Times; i++) {
    out += Text;
  }
  return out;
}

// Concatenation of field byte strings.
inline Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes out;
  for (const Bytes& p : Parts) {
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// A node of Type/SubType holding Data, its Length the real size.
inline Bytes Node(uint8_t Type, uint8_t SubType, const Bytes& Data) {
  return Cat({{Type, SubType}, U16(4 + Data.size()), Data});
}

// The same with a stated Length that may differ from the data's size.
inline Bytes NodeWithLength(uint8_t Type, uint8_t SubType, uint16_t Length, const Bytes& Data) {
  return Cat({{Type, SubType}, U16(Length), Data});
}

inline const Bytes EndEntire = {0x7F, 0xFF, 0x04, 0x00};
inline const Bytes EndInstance = {0x7F, 0x01, 0x04, 0x00};

// A GUID used wherever a node carries one, in stored order and as text.
inline const Bytes SampleGuid = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                                 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
inline constexpr char16_t SampleGuidText[] = u"12345678-9ABC-DEF0-1122-334455667788";

class DevpathTextTest : public SmmEnvironmentTest {
 protected:
  void SetUp() override { sim::LoadBoardSmm(env); }

  // Text of one node through its table row, read from an exact-size copy so
  // that a read past the node is caught by the address sanitizer.
  std::u16string ConvertNode(const Bytes& NodeBytes, bool DisplayOnly = false, bool AllowShortcuts = true) {
    std::vector<uint8_t> exact(NodeBytes);
    const NodeConverter converter = FindNodeConverter(exact[0], exact[1]);
    TextBuffer text = {};
    if (converter != nullptr) {
      converter(&text, exact.data(), DisplayOnly, AllowShortcuts);
    } else {
      AppendGenericNode(&text, exact.data());
    }
    return Take(&text);
  }

  // Whole-path conversion; on failure the status and offset are recorded.
  std::u16string ConvertPath(const Bytes& Path, bool DisplayOnly = false, bool AllowShortcuts = true) {
    std::vector<uint8_t> exact(Path);
    CHAR16* text = nullptr;
    badOffset = 0xDEAD;
    status = DevicePathToText(exact.data(), exact.size(), DisplayOnly, AllowShortcuts, &text, &badOffset);
    if (text == nullptr) {
      return u"<none>";
    }
    std::u16string out(text);
    PoolFree(text);
    return out;
  }

  // The text of a TextBuffer, whose block is then released.
  static std::u16string Take(TextBuffer* Text) {
    std::u16string out = Text->Chars != nullptr ? std::u16string(Text->Chars, Text->CharCount) : u"";
    if (Text->Chars != nullptr) {
      PoolFree(Text->Chars);
    }
    *Text = {};
    return out;
  }

  EFI_STATUS status = 0;
  UINTN badOffset = 0;
};

// One row of a converter table test.
struct NodeCase {
  const char* Name;
  Bytes NodeBytes;
  std::u16string Expected;
  bool DisplayOnly = false;
  bool AllowShortcuts = true;
};

inline std::string PrintCase(const ::testing::TestParamInfo<NodeCase>& Info) { return Info.param.Name; }

// gtest prints u16string poorly; compare as UTF-8 for readable failures.
inline std::string Narrow(const std::u16string& Text) {
  std::string out;
  for (char16_t c : Text) {
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}
