// Decimal and hexadecimal conversion, the text-length functions and the
// 1,000,000-character limit.
#include <gtest/gtest.h>

#include <string>

#include "smm/text_parse/text_parse.h"

namespace {

// The largest UINT64; every overflow case expects the value to be set to this.
constexpr UINT64 AllOnes = 0xFFFFFFFFFFFFFFFFull;
// Preset pattern that shows whether a call wrote the value at all.
constexpr UINT64 Untouched = 0x5A5A5A5A5A5A5A5Aull;

// EndOffset is the count of characters from Text to where the end pointer is left.
struct NumberCase {
  const char16_t* Text;
  EFI_STATUS Status;
  UINT64 Value;
  size_t EndOffset;
};

// A tab is escaped so the case with leading tab and space prints legibly.
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << '"';
  for (const char16_t* p = c.Text; *p; p++) {
    if (*p == u'\t') *os << "\\t";
    else *os << static_cast<char>(*p);
  }
  *os << '"';
}

class DecimalTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DecimalTest, ValueStatusAndEnd) {
  const NumberCase& c = GetParam();
  // end starts null and is subtracted from Text afterwards, so every case, failing ones included,
  // requires the parser to set it.
  const CHAR16* end = nullptr;
  UINT64 value = Untouched;
  EXPECT_EQ(ParseDecimal64(c.Text, &end, &value), c.Status);
  EXPECT_EQ(value, c.Value);
  EXPECT_EQ(static_cast<size_t>(end - c.Text), c.EndOffset);
}

// Leading spaces and tabs are skipped and counted in the end offset ("   " ends at 3), but text
// with no digit after them ("abc", "-5") leaves the end at 0. On overflow the end stops at the
// digit that would overflow: 1844674407370955161 * 10 + 6 exceeds the maximum, so the end is at 19
// and the value is AllOnes. Leading zeros do not count toward overflow.
INSTANTIATE_TEST_SUITE_P(Cases, DecimalTest, ::testing::Values(
    NumberCase{u"", EFI_SUCCESS, 0, 0},
    NumberCase{u"   ", EFI_SUCCESS, 0, 3},
    NumberCase{u"abc", EFI_SUCCESS, 0, 0},
    NumberCase{u"0", EFI_SUCCESS, 0, 1},
    NumberCase{u"  007x", EFI_SUCCESS, 7, 5},
    NumberCase{u"\t 12ab", EFI_SUCCESS, 12, 4},
    NumberCase{u"-5", EFI_SUCCESS, 0, 0},
    NumberCase{u"0x10", EFI_SUCCESS, 0, 1},
    NumberCase{u"18446744073709551615", EFI_SUCCESS, AllOnes, 20},
    NumberCase{u"000018446744073709551615", EFI_SUCCESS, AllOnes, 24},
    NumberCase{u"18446744073709551616", EFI_UNSUPPORTED, AllOnes, 19},
    NumberCase{u"99999999999999999999", EFI_UNSUPPORTED, AllOnes, 19},
    NumberCase{u"184467440737095516150", EFI_UNSUPPORTED, AllOnes, 20}));

class HexTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(HexTest, ValueStatusAndEnd) {
  const NumberCase& c = GetParam();
  const CHAR16* end = nullptr;
  UINT64 value = Untouched;
  EXPECT_EQ(ParseHex64(c.Text, &end, &value), c.Status);
  EXPECT_EQ(value, c.Value);
  EXPECT_EQ(static_cast<size_t>(end - c.Text), c.EndOffset);
  // The status-less form yields the same value.
  EXPECT_EQ(HexTextValue(c.Text), c.Value);
}

// "0x" or "0X" is taken after leading zeros ("00x5" gives 5), even with no digits following ("0x"
// ends at 2); text starting with "x" ends at 0 even after a space. Seventeen hex digits overflow
// on the last, ending at 16.
INSTANTIATE_TEST_SUITE_P(Cases, HexTest, ::testing::Values(
    NumberCase{u"0x1F", EFI_SUCCESS, 31, 4},
    NumberCase{u"1F", EFI_SUCCESS, 31, 2},
    NumberCase{u"  001f", EFI_SUCCESS, 31, 6},
    NumberCase{u"0X1f", EFI_SUCCESS, 31, 4},
    NumberCase{u"00x5", EFI_SUCCESS, 5, 4},
    NumberCase{u"aBcDeF", EFI_SUCCESS, 0xABCDEF, 6},
    NumberCase{u"x1F", EFI_SUCCESS, 0, 0},
    NumberCase{u" x1F", EFI_SUCCESS, 0, 0},
    NumberCase{u"0x", EFI_SUCCESS, 0, 2},
    NumberCase{u"0xx1", EFI_SUCCESS, 0, 2},
    NumberCase{u"0 x5", EFI_SUCCESS, 0, 1},
    NumberCase{u"12g", EFI_SUCCESS, 0x12, 2},
    NumberCase{u"", EFI_SUCCESS, 0, 0},
    NumberCase{u"FFFFFFFFFFFFFFFF", EFI_SUCCESS, AllOnes, 16},
    NumberCase{u"0x0000FFFFFFFFFFFFFFFF", EFI_SUCCESS, AllOnes, 22},
    NumberCase{u"10000000000000000", EFI_UNSUPPORTED, AllOnes, 16}));

// A null text or value is refused without writing either the end pointer or the value;
// HexTextValue of null is 0.
TEST(NumberParse, AbsentPointersWriteNothing) {
  const CHAR16* end = u"sentinel";
  const CHAR16* const before = end;
  UINT64 value = Untouched;
  EXPECT_EQ(ParseDecimal64(nullptr, &end, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseHex64(nullptr, &end, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseDecimal64(u"12", &end, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseHex64(u"12", &end, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(end, before);
  EXPECT_EQ(value, Untouched);
  EXPECT_EQ(HexTextValue(nullptr), 0u);
}

// With no end pointer the value is still written, including AllOnes on overflow.
TEST(NumberParse, EndPointerIsOptional) {
  UINT64 value = 0;
  EXPECT_EQ(ParseDecimal64(u"42", nullptr, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 42u);
  EXPECT_EQ(ParseHex64(u"10000000000000000", nullptr, &value), EFI_UNSUPPORTED);
  EXPECT_EQ(value, AllOnes);
}

// Digits padded with leading zeros to an exact length.
std::u16string PaddedNumber(size_t length, char16_t last) {
  // For length 3 and '7' this gives "007": the value stays small while the text length is exact.
  std::u16string text(length - 1, u'0');
  text.push_back(last);
  return text;
}

// MaxTextLength characters are accepted with the end at the terminator; one more is refused with
// EFI_INVALID_PARAMETER, leaving end and value unwritten, and HexTextValue gives 0.
TEST(NumberParse, LengthLimitIsOneMillionCharacters) {
  const std::u16string longest = PaddedNumber(MaxTextLength, u'7');
  const std::u16string tooLong = PaddedNumber(MaxTextLength + 1, u'7');
  const CHAR16* end = nullptr;
  UINT64 value = Untouched;

  EXPECT_EQ(ParseDecimal64(longest.c_str(), &end, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(end, longest.c_str() + MaxTextLength);
  EXPECT_EQ(ParseHex64(longest.c_str(), &end, &value), EFI_SUCCESS);
  EXPECT_EQ(HexTextValue(longest.c_str()), 7u);

  end = nullptr;
  value = Untouched;
  EXPECT_EQ(ParseDecimal64(tooLong.c_str(), &end, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseHex64(tooLong.c_str(), &end, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(end, nullptr);
  EXPECT_EQ(value, Untouched);
  EXPECT_EQ(HexTextValue(tooLong.c_str()), 0u);
}

// The count stops at the terminator or the given maximum, whichever comes first; null counts as 0.
TEST(TextLength, WideStopsAtTerminatorOrMaximum) {
  EXPECT_EQ(WideStrLength(u"abc", 3), 3u);
  EXPECT_EQ(WideStrLength(u"abc", 2), 2u);
  EXPECT_EQ(WideStrLength(u"abc", 100), 3u);
  EXPECT_EQ(WideStrLength(u"", 1), 0u);
  EXPECT_EQ(WideStrLength(u"", 100), 0u);
  EXPECT_EQ(WideStrLength(nullptr, 100), 0u);
  // An unterminated array is read no further than the maximum (ASan checks).
  const CHAR16 unterminated[2] = {u'a', u'b'};
  EXPECT_EQ(WideStrLength(unterminated, 2), 2u);
}

// With no maximum argument, any text longer than MaxTextLength reports MaxTextLength + 1, so
// callers can detect overlong text without a full count.
TEST(TextLength, AsciiCapsAtLimitPlusOne) {
  EXPECT_EQ(AsciiStrLength("abc"), 3u);
  EXPECT_EQ(AsciiStrLength(""), 0u);
  EXPECT_EQ(AsciiStrLength(nullptr), 0u);
  const std::string longest(MaxTextLength, 'a');
  const std::string longer(MaxTextLength + 10, 'a');
  EXPECT_EQ(AsciiStrLength(longest.c_str()), MaxTextLength);
  EXPECT_EQ(AsciiStrLength(longer.c_str()), MaxTextLength + 1);
}

TEST(HexDigit, ValuesOfBothCases) {
  const struct { CHAR16 Char; UINTN Value; } cases[] = {
      {u'0', 0}, {u'9', 9}, {u'a', 10}, {u'A', 10}, {u'f', 15}, {u'F', 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(HexDigitValue(c.Char), c.Value) << static_cast<char>(c.Char);
    EXPECT_TRUE(IsHexDigit(c.Char));
  }
  // Each of these sits just outside a digit or letter range ('/' before '0', ':' after '9', '@'
  // before 'A', '`' before 'a').
  for (CHAR16 c : {u'g', u'G', u'/', u':', u'@', u'`', u' ', u'\0'}) {
    EXPECT_FALSE(IsHexDigit(c)) << static_cast<int>(c);
  }
}

}  // namespace
