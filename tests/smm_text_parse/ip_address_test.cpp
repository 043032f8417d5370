// IPv4 and IPv6 address text: accepted forms, prefix lengths, trailing text,
// "::" compression, and the length limit on the numbers read.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

#include "smm/text_parse/text_parse.h"

namespace {

// Every output byte starts as this value, so a refused parse can be checked for having written
// nothing.
constexpr UINT8 Fill = 0xEE;

// Each char16_t is narrowed to char, so only ASCII test text prints readably; the PrintTo
// overloads below use it so that gtest names a failing case by its text.
void PrintText(const char16_t* text, std::ostream* os) {
  *os << '"';
  for (const char16_t* p = text; *p; p++) *os << static_cast<char>(*p);
  *os << '"';
}

// Address is compared only when Status is EFI_SUCCESS; failing cases give {} and instead expect
// all four bytes still equal to Fill.
struct Ipv4Case {
  const char16_t* Text;
  EFI_STATUS Status;
  std::array<UINT8, 4> Address;  // expected on success
};

void PrintTo(const Ipv4Case& c, std::ostream* os) { PrintText(c.Text, os); }

class Ipv4Test : public ::testing::TestWithParam<Ipv4Case> {};

TEST_P(Ipv4Test, StatusAndAddress) {
  const Ipv4Case& c = GetParam();
  std::array<UINT8, 4> out;
  out.fill(Fill);
  EXPECT_EQ(ParseIpv4Text(c.Text, out.data()), c.Status);
  if (c.Status == EFI_SUCCESS) {
    EXPECT_EQ(out, c.Address);
  } else {
    EXPECT_EQ(out, (std::array<UINT8, 4>{Fill, Fill, Fill, Fill}));
  }
}

// Shorthand for the status that both address tables expect for malformed text.
constexpr EFI_STATUS Bad = EFI_UNSUPPORTED;

INSTANTIATE_TEST_SUITE_P(Cases, Ipv4Test, ::testing::Values(
    Ipv4Case{u"192.168.0.1", EFI_SUCCESS, {192, 168, 0, 1}},
    Ipv4Case{u"010.1.1.1", EFI_SUCCESS, {10, 1, 1, 1}},
    Ipv4Case{u"255.255.255.255", EFI_SUCCESS, {255, 255, 255, 255}},
    Ipv4Case{u"1.2.3.4/24", EFI_SUCCESS, {1, 2, 3, 4}},
    Ipv4Case{u"1.2.3.4/32", EFI_SUCCESS, {1, 2, 3, 4}},
    Ipv4Case{u"1.2.3.4/8/16", EFI_SUCCESS, {1, 2, 3, 4}},
    Ipv4Case{u"1.2.3.4/", EFI_SUCCESS, {1, 2, 3, 4}},
    Ipv4Case{u"1.2.3.4:80", EFI_SUCCESS, {1, 2, 3, 4}},
    Ipv4Case{u"1.2.3.4.5", EFI_SUCCESS, {1, 2, 3, 4}},
    Ipv4Case{u"1.2.3", Bad, {}},
    Ipv4Case{u"1.2.3.", Bad, {}},
    Ipv4Case{u"1.2.3.256", Bad, {}},
    Ipv4Case{u"1.2.3.4/33", Bad, {}},
    Ipv4Case{u"1.2.3.4/24/33", Bad, {}},
    Ipv4Case{u"1.2.3.99999999999999999999", Bad, {}},
    Ipv4Case{u" 1.2.3.4", Bad, {}},
    Ipv4Case{u"1. 2.3.4", Bad, {}},
    Ipv4Case{u"1..2.3", Bad, {}},
    Ipv4Case{u"1,2.3.4", Bad, {}},
    Ipv4Case{u"", Bad, {}}));

// Brace initialisation zero-fills the remaining bytes, so {0, 1} is the address 1:: with its last
// fourteen bytes zero.
struct Ipv6Case {
  const char16_t* Text;
  EFI_STATUS Status;
  std::array<UINT8, 16> Address;  // expected on success
};

void PrintTo(const Ipv6Case& c, std::ostream* os) { PrintText(c.Text, os); }

class Ipv6Test : public ::testing::TestWithParam<Ipv6Case> {};

TEST_P(Ipv6Test, StatusAndAddress) {
  const Ipv6Case& c = GetParam();
  std::array<UINT8, 16> out;
  out.fill(Fill);
  EXPECT_EQ(ParseIpv6Text(c.Text, out.data()), c.Status);
  if (c.Status == EFI_SUCCESS) {
    EXPECT_EQ(out, c.Address);
  } else {
    // A refused IPv6 text must leave all sixteen bytes as preset.
    std::array<UINT8, 16> untouched;
    untouched.fill(Fill);
    EXPECT_EQ(out, untouched);
  }
}

using A16 = std::array<UINT8, 16>;
// Each 16-bit group is stored high byte first: group 1 becomes bytes 0x00, 0x01.
constexpr A16 OneToEight = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8};
constexpr A16 Fe80One = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// A group may carry a "0x" prefix but never more than four hex digits, even with leading zeros
// ("00001::"). Text after eight groups is ignored. A prefix must be 0 to 128 digits long in value,
// so "/", "/a" and "/129" are refused, unlike IPv4's bare "/".
INSTANTIATE_TEST_SUITE_P(Cases, Ipv6Test, ::testing::Values(
    Ipv6Case{u"::", EFI_SUCCESS, {}},
    Ipv6Case{u"::1", EFI_SUCCESS, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    Ipv6Case{u"1::", EFI_SUCCESS, {0, 1}},
    Ipv6Case{u"1:2:3:4:5:6:7:8", EFI_SUCCESS, OneToEight},
    Ipv6Case{u"1:2:3:4:5:6:7:8:", EFI_SUCCESS, OneToEight},
    Ipv6Case{u"1:2:3:4:5:6:7:8:9", EFI_SUCCESS, OneToEight},
    Ipv6Case{u"1:2:3::6:7:8", EFI_SUCCESS, {0, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 6, 0, 7, 0, 8}},
    Ipv6Case{u"1:2:3:4:5:6::8", EFI_SUCCESS, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0, 0, 8}},
    Ipv6Case{u"FFFF:abcd::", EFI_SUCCESS, {0xFF, 0xFF, 0xAB, 0xCD}},
    Ipv6Case{u"0x1f::", EFI_SUCCESS, {0x00, 0x1F}},
    Ipv6Case{u"fe80::1/64", EFI_SUCCESS, Fe80One},
    Ipv6Case{u"fe80::1/128", EFI_SUCCESS, Fe80One},
    Ipv6Case{u"fe80::1/0", EFI_SUCCESS, Fe80One},
    Ipv6Case{u"fe80::1 tail", EFI_SUCCESS, Fe80One},
    Ipv6Case{u"::/64", EFI_SUCCESS, {}},
    Ipv6Case{u"1:2:3:4:5:6:7:8/64", EFI_SUCCESS, OneToEight},
    Ipv6Case{u":1", Bad, {}},
    Ipv6Case{u":", Bad, {}},
    Ipv6Case{u"1:2", Bad, {}},
    Ipv6Case{u"1:2:3:4:5:6:7", Bad, {}},
    Ipv6Case{u"1::2::3", Bad, {}},
    Ipv6Case{u"1:2:3:4:5:6:7::8", Bad, {}},
    Ipv6Case{u"fe80::1/129", Bad, {}},
    Ipv6Case{u"fe80::1/", Bad, {}},
    Ipv6Case{u"fe80::1/a", Bad, {}},
    Ipv6Case{u"fe80::1/99999999999999999999", Bad, {}},
    Ipv6Case{u"12345::1", Bad, {}},
    Ipv6Case{u"00001::", Bad, {}},
    Ipv6Case{u"1:/64", Bad, {}},
    Ipv6Case{u"/64", Bad, {}},
    Ipv6Case{u"", Bad, {}}));

// A null text or a null output is refused before any parsing.
TEST(IpAddress, AbsentPointers) {
  UINT8 out[16];
  EXPECT_EQ(ParseIpv4Text(nullptr, out), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseIpv4Text(u"1.2.3.4", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseIpv6Text(nullptr, out), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseIpv6Text(u"::", nullptr), EFI_INVALID_PARAMETER);
}

// The numbers are read with the 1,000,000-character limit measured from
// where the first number starts; later numbers lie inside the same text.
TEST(IpAddress, LengthLimitAppliesFromTheFirstNumber) {
  UINT8 out[16];
  const std::u16string v4 = u"1.2.3.4";
  EXPECT_EQ(ParseIpv4Text((v4 + std::u16string(MaxTextLength - v4.size(), u'z')).c_str(), out), EFI_SUCCESS);
  EXPECT_EQ(ParseIpv4Text((v4 + std::u16string(MaxTextLength + 1 - v4.size(), u'z')).c_str(), out), Bad);

  // "::" is two characters ahead of the first group.
  const std::u16string tail(MaxTextLength - 1, u'z');
  // The first number starts at offset 2, so the measured length is 1 + (MaxTextLength - 1) =
  // MaxTextLength and passes; "1::" starts at 0 and measures MaxTextLength + 2.
  EXPECT_EQ(ParseIpv6Text((u"::1" + tail).c_str(), out), EFI_SUCCESS);
  EXPECT_EQ(ParseIpv6Text((u"1::" + tail).c_str(), out), Bad);
  // No number at all: nothing is measured.
  EXPECT_EQ(ParseIpv6Text((u"::" + tail).c_str(), out), EFI_SUCCESS);
}

// A long run of prefix lengths is read in one pass over the text; measuring
// each remaining piece afresh would take minutes here.
TEST(IpAddress, ManyPrefixLengthsTakeLinearTime) {
  // Appending "/8" while it still fits gives about half a million valid prefix lengths after the
  // address.
  std::u16string text = u"1.2.3.4";
  while (text.size() + 2 <= MaxTextLength) text += u"/8";
  UINT8 out[4] = {};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ParseIpv4Text(text.c_str(), out), EFI_SUCCESS);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The address is still correct after the whole chain of prefixes.
  EXPECT_EQ(out[3], 4);
}

}  // namespace
