// Text directives, status names, GUID and time printing, line ends, a format
// that ends inside a directive, and character widths on either side.
#include <cstring>
#include <iterator>

#include "format_harness.h"

namespace {

const char Hello[] = "hello";
const char Ab[] = "ab";
const char16_t Wide[] = u"wide";
const EFI_GUID SampleGuid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
// Prints as month/day/year, two spaces, then hour:minute, with no seconds.
const EFI_TIME SampleTime = {2024, 3, 7, 9, 5, 59, 0, 0, 0, 0, 0};
// Each field at its largest value shows that fields wider than two or four digits print in full.
const EFI_TIME WideFieldsTime = {65535, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0};

// Sets the top bit that %r reads as marking an error code.
constexpr UINT64 Error(UINT64 n) { return 0x8000000000000000ull | n; }

class TextTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(TextTest, Text) { ExpectAllWidths(GetParam()); }

// A width never cuts a text but a precision does, and a text shorter than its precision is padded
// on the left; a null pointer prints "<null string>", which a precision cuts too; %c drops bits
// above the character and prints 0 as a space; an unknown directive prints its own letter within
// its width, and absent arguments read as zero.
INSTANTIATE_TEST_SUITE_P(Strings, TextTest, ::testing::Values(
    SlotCase{"%a", {Addr(Hello)}, "hello"},
    SlotCase{"%3a", {Addr(Hello)}, "hello"},
    SlotCase{"%.3a", {Addr(Hello)}, "hel"},
    SlotCase{"%.5a", {Addr(Ab)}, "   ab"},
    SlotCase{"%6a", {Addr(Ab)}, "    ab"},
    SlotCase{"%-6a|", {Addr(Ab)}, "ab    |"},
    SlotCase{"%,a", {Addr(Hello)}, "hello"},
    SlotCase{"%s", {Addr(Wide)}, "wide"},
    SlotCase{"%S", {Addr(Wide)}, "wide"},
    SlotCase{"%.2s", {Addr(Wide)}, "wi"},
    SlotCase{"%5s", {Addr(Wide)}, " wide"},
    SlotCase{"%a", {0}, "<null string>"},
    SlotCase{"%s", {0}, "<null string>"},
    SlotCase{"%.4S", {0}, "<nul"},
    SlotCase{"%c", {'A'}, "A"},
    SlotCase{"%c", {0}, " "},
    SlotCase{"%3c", {'A'}, "  A"},
    SlotCase{"%-3c|", {'A'}, "A  |"},
    SlotCase{"%c", {0x10041}, "A"},
    SlotCase{"%%", {}, "%"},
    SlotCase{"%y", {}, "y"},
    SlotCase{"%5%", {}, "    %"},
    SlotCase{"%-3y|", {}, "y  |"},
    SlotCase{"%d %a %g %t", {}, "0 <null string> <null guid> <null time>"}));

// Codes past the named ones, error 0, and values with any bit other than the top one set above the
// low 32 print the low 32 bits as eight hex digits; a width pads a name and a precision cuts it.
INSTANTIATE_TEST_SUITE_P(StatusNames, TextTest, ::testing::Values(
    SlotCase{"%r", {0}, "Success"},
    SlotCase{"%r", {1}, "Warning Unknown Glyph"},
    SlotCase{"%r", {4}, "Warning Buffer Too Small"},
    SlotCase{"%r", {5}, "Warning Stale Data"},
    SlotCase{"%r", {6}, "00000006"},
    SlotCase{"%r", {Error(1)}, "Load Error"},
    SlotCase{"%r", {Error(2)}, "Invalid Parameter"},
    SlotCase{"%r", {Error(13)}, "Media changed"},
    SlotCase{"%r", {Error(29)}, "Reserved (29)"},
    SlotCase{"%r", {Error(33)}, "Compromised Data"},
    SlotCase{"%r", {Error(34)}, "00000022"},
    SlotCase{"%r", {Error(0)}, "00000000"},
    SlotCase{"%r", {0x100000001ull}, "00000001"},
    SlotCase{"%r", {0xC000000000000001ull}, "00000001"},
    SlotCase{"%r", {0xFFFFFFFFFFFFFFFFull}, "FFFFFFFF"},
    SlotCase{"%12r|", {Error(3)}, " Unsupported|"},
    SlotCase{"%-12r|", {Error(3)}, "Unsupported |"},
    SlotCase{"%.3r", {Error(2)}, "Inv"}));

INSTANTIATE_TEST_SUITE_P(GuidAndTime, TextTest, ::testing::Values(
    SlotCase{"%g", {Addr(&SampleGuid)}, "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"},
    SlotCase{"%38g|", {Addr(&SampleGuid)}, "  8BE4DF61-93CA-11D2-AA0D-00E098032B8C|"},
    SlotCase{"%.8g", {Addr(&SampleGuid)}, "8BE4DF61"},
    SlotCase{"%g", {0}, "<null guid>"},
    SlotCase{"%t", {Addr(&SampleTime)}, "03/07/2024  09:05"},
    SlotCase{"%t", {Addr(&WideFieldsTime)}, "255/255/65535  255:255"},
    SlotCase{"%t", {0}, "<null time>"}));

// A "\n", alone or followed by "\r", becomes "\r\n", while a lone "\r" passes through; after a "%"
// both act as plain characters, and "\r\n" counts as two toward a width, so "%3\n" adds one space.
INSTANTIATE_TEST_SUITE_P(LineEnds, TextTest, ::testing::Values(
    SlotCase{"a\nb", {}, "a\r\nb"},
    SlotCase{"a\n\rb", {}, "a\r\nb"},
    SlotCase{"a\r\nb", {}, "a\r\nb"},
    SlotCase{"a\rb", {}, "a\rb"},
    SlotCase{"a\n\nb", {}, "a\r\n\r\nb"},
    SlotCase{"a\r\rb", {}, "a\r\rb"},
    SlotCase{"\n", {}, "\r\n"},
    SlotCase{"%\n", {}, "\r\n"},
    SlotCase{"%\n\r|", {}, "\r\n|"},
    SlotCase{"%\r", {}, "\r"},
    SlotCase{"%\r\n|", {}, "\r\n|"},
    SlotCase{"%3\n", {}, " \r\n"}));

// Nothing of the directive is printed but its width fill, and no argument
// is read except a "*" width.
INSTANTIATE_TEST_SUITE_P(FormatEndsInDirective, TextTest, ::testing::Values(
    SlotCase{"abc%5", {}, "abc     "},
    SlotCase{"abc%-3", {}, "abc   "},
    SlotCase{"abc%", {}, "abc"},
    SlotCase{"abc%.5", {}, "abc"},
    SlotCase{"abc%l", {7}, "abc"},
    SlotCase{"%*", {3}, "   "}));

TEST(FormatText, GuidAndWideTextAtOddAddresses) {
  // Device path nodes are packed: arguments may sit at any address.
  alignas(8) UINT8 bytes[64] = {};
  // The GUID, the UCS-2 text and the time sit at offsets 1, 21 and 33, none aligned for its
  // fields, so the engine has to read them bytewise.
  std::memcpy(bytes + 1, &SampleGuid, sizeof(SampleGuid));
  std::memcpy(bytes + 21, Wide, sizeof(Wide));
  std::memcpy(bytes + 33, &SampleTime, sizeof(SampleTime));
  const UINT64 slots[] = {Addr(bytes + 1), Addr(bytes + 21), Addr(bytes + 33)};
  ExpectAllWidths("%g %s %t", FormatArgList{slots, 3}, "8BE4DF61-93CA-11D2-AA0D-00E098032B8C wide 03/07/2024  09:05");

  // The UCS-2 format text itself at an odd address: measured and read
  // bytewise (UBSan reports a misaligned 16-bit load).
  const char16_t format[] = u"%s|%d";
  // Offset 49 is odd, so the UCS-2 format text itself is misaligned.
  std::memcpy(bytes + 49, format, sizeof(format));
  const UINT64 args[] = {Addr(Wide), 7};
  EXPECT_EQ(Render(WideFormat | WideOutput, bytes + 49, FormatArgList{args, 2}).Text, u"wide|7");
}

TEST(FormatText, CharacterWidthsOnEitherSide) {
  // A UCS-2 character beyond 8 bits keeps all 16 bits in UCS-2 output and
  // its low byte in 8-bit output; an 8-bit format byte is taken as 0..255.
  const char16_t wideText[] = {0x263A, 0};
  const UINT64 slots[] = {0x263A, Addr(wideText)};
  const FormatArgList args{slots, 2};
  // The character 0x263A comes through %c, through %s and as a literal character of the format,
  // giving three characters of output.
  const char16_t format16[] = {u'%', u'c', u'%', u's', 0x263A, 0};
  EXPECT_EQ(Render(WideFormat | WideOutput, format16, args).Text, (std::u16string{0x263A, 0x263A, 0x263A}));
  EXPECT_EQ(Render(WideFormat, format16, args).Text, (std::u16string{0x3A, 0x3A, 0x3A}));

  // The byte after "%" is not a known directive, so it prints as itself; both 0xE9 bytes come out
  // as 0xE9 rather than a sign-extended value.
  const char format8[] = {'\xE9', '%', '\xE9', 0};
  EXPECT_EQ(Render(WideOutput, format8, args).Text, (std::u16string{0xE9, 0xE9}));
  EXPECT_EQ(Render(0, format8, args).Text, (std::u16string{0xE9, 0xE9}));
}

TEST(FormatText, StatusNameTableHasEveryCode) {
  // Every name, printed by %r from its status value: warnings 1..5 are the
  // values themselves, errors 1..33 carry the top bit.
  const char* const names[] = {
      "Success", "Warning Unknown Glyph", "Warning Delete Failure", "Warning Write Failure",
      "Warning Buffer Too Small", "Warning Stale Data", "Load Error", "Invalid Parameter", "Unsupported",
      "Bad Buffer Size", "Buffer Too Small", "Not Ready", "Device Error", "Write Protected",
      "Out of Resources", "Volume Corrupt", "Volume Full", "No Media", "Media changed", "Not Found",
      "Access Denied", "No Response", "No mapping", "Time out", "Not started", "Already started",
      "Aborted", "ICMP Error", "TFTP Error", "Protocol Error", "Incompatible Version",
      "Security Violation", "CRC Error", "End of Media", "Reserved (29)", "Reserved (30)",
      "End of File", "Invalid Language", "Compromised Data"};
  // Checked when compiling, so a table entry added or removed without a matching name fails the
  // build.
  static_assert(std::size(names) == StatusNameCount);
  for (UINTN i = 0; i < StatusNameCount; i++) {
    EXPECT_STREQ(StatusNameTable[i], names[i]) << i;
    // Indexes 0 to 5 are the warning values themselves; index 6 onward maps to Error(1) onward, so
    // the last index, 38, is Error(33).
    const UINT64 status = i <= 5 ? i : Error(i - 5);
    const Rendered r = Render(0, "%r", FormatArgList{&status, 1});
    EXPECT_EQ(r.Text, Widen(names[i])) << i;
    // Count-only and writing must agree on the length of every name.
    EXPECT_EQ(r.Counted, r.Written) << i;
  }
}

}  // namespace
