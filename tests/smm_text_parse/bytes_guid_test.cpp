// Hex byte strings and registry-form GUIDs: values, byte order, and that a
// refused conversion leaves the caller's output as it was.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "smm/text_parse/text_parse.h"

namespace {

constexpr UINT8 Fill = 0xEE;

struct HexBytesCase {
  const char16_t* Text;
  UINTN DigitCount;
  UINTN OutputSize;
  EFI_STATUS Status;
  std::array<UINT8, 4> Output;  // the whole 4-byte area afterwards
};

void PrintTo(const HexBytesCase& c, std::ostream* os) {
  *os << '"';
  for (const char16_t* p = c.Text; *p; p++) *os << static_cast<char>(*p);
  *os << "\" count " << c.DigitCount << " size " << c.OutputSize;
}

class HexBytesTest : public ::testing::TestWithParam<HexBytesCase> {};

TEST_P(HexBytesTest, StatusAndBytes) {
  const HexBytesCase& c = GetParam();
  std::array<UINT8, 4> out;
  out.fill(Fill);
  EXPECT_EQ(ParseHexBytes(c.Text, c.DigitCount, out.data(), c.OutputSize), c.Status);
  EXPECT_EQ(out, c.Output);
}

INSTANTIATE_TEST_SUITE_P(Cases, HexBytesTest, ::testing::Values(
    HexBytesCase{u"0a1B", 4, 2, EFI_SUCCESS, {0x0A, 0x1B, Fill, Fill}},
    HexBytesCase{u"ffFF00", 4, 4, EFI_SUCCESS, {0xFF, 0xFF, Fill, Fill}},
    HexBytesCase{u"", 0, 0, EFI_SUCCESS, {Fill, Fill, Fill, Fill}},
    HexBytesCase{u"0a1B", 4, 1, EFI_BUFFER_TOO_SMALL, {Fill, Fill, Fill, Fill}},
    HexBytesCase{u"0a1B", 3, 2, EFI_INVALID_PARAMETER, {Fill, Fill, Fill, Fill}},
    HexBytesCase{u"0a1B", MaxTextLength + 2, 4, EFI_INVALID_PARAMETER, {Fill, Fill, Fill, Fill}},
    // The largest count passes the count check and fails on the output size.
    HexBytesCase{u"0a1B", MaxTextLength, 4, EFI_BUFFER_TOO_SMALL, {Fill, Fill, Fill, Fill}},
    HexBytesCase{u"0a", 4, 2, EFI_UNSUPPORTED, {Fill, Fill, Fill, Fill}},
    // The bad digit is checked before the first byte is written.
    HexBytesCase{u"0a1g", 4, 2, EFI_UNSUPPORTED, {Fill, Fill, Fill, Fill}}));

TEST(HexBytes, AbsentPointers) {
  UINT8 out[2];
  EXPECT_EQ(ParseHexBytes(nullptr, 2, out, 2), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseHexBytes(u"00", 2, nullptr, 2), EFI_INVALID_PARAMETER);
}

TEST(HexBytes, ShortTextIsNotReadPastItsTerminator) {
  // Exactly sized heap text: ASan reports any read beyond the terminator.
  std::vector<CHAR16> text = {u'1', u'2', u'\0'};
  UINT8 out[8] = {};
  EXPECT_EQ(ParseHexBytes(text.data(), 16, out, sizeof(out)), EFI_UNSUPPORTED);
}

TEST(GuidText, FieldsAndMemoryOrder) {
  EFI_GUID guid{};
  ASSERT_EQ(ParseGuidText(u"12345678-9ABC-DEF0-1122-334455667788)", &guid), EFI_SUCCESS);
  EXPECT_EQ(guid.Data1, 0x12345678u);
  EXPECT_EQ(guid.Data2, 0x9ABCu);
  EXPECT_EQ(guid.Data3, 0xDEF0u);
  const UINT8 data4[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  EXPECT_EQ(std::memcmp(guid.Data4, data4, 8), 0);

  const UINT8 bytes[16] = {0x61, 0xDF, 0xE4, 0x8B, 0xCA, 0x93, 0xD2, 0x11,
                           0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C};
  ASSERT_EQ(ParseGuidText(u"8be4df61-93ca-11d2-aa0d-00e098032b8c", &guid), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(&guid, bytes, 16), 0);
}

TEST(GuidText, MalformedTextLeavesOutputUntouched) {
  const char16_t* bad[] = {
      u"{12345678-9ABC-DEF0-1122-334455667788}",  // braces
      u"12345678-9ABC-DEF0-1122-33445566778",     // one digit short
      u"12345678 9ABC-DEF0-1122-334455667788",    // each of the four dashes
      u"12345678-9ABC DEF0-1122-334455667788",
      u"12345678-9ABC-DEF0 1122-334455667788",
      u"12345678-9ABC-DEF0-1122 334455667788",
      u"1234567-89ABC-DEF0-1122-334455667788",    // dash one early
      u"12345678-9ABC-DEF0-1122-33445566778G",    // bad digit in the last group
      u"",
  };
  for (const char16_t* text : bad) {
    EFI_GUID guid;
    std::memset(&guid, Fill, sizeof(guid));
    EXPECT_EQ(ParseGuidText(text, &guid), EFI_UNSUPPORTED);
    for (size_t i = 0; i < sizeof(guid); i++) {
      ASSERT_EQ(reinterpret_cast<const UINT8*>(&guid)[i], Fill);
    }
  }
  EFI_GUID guid;
  EXPECT_EQ(ParseGuidText(nullptr, &guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseGuidText(u"12345678-9ABC-DEF0-1122-334455667788", nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
