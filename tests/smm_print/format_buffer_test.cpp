// Buffer handling: truncation at every small size, the refusals, count-only
// use, huge widths, FillChars, and how FormatArgs fills the slots.
#include <chrono>
#include <cstring>

#include "format_harness.h"
#include "smm/text_parse/text_parse.h"

namespace {

// Passed by address as the 8-bit text for the %a directives in the tests below.
const char Hello[] = "hello";

// Writes into a buffer of Size characters followed by guard bytes and checks
// that the output is the expected text cut to Size - 1 characters, that it is
// terminated, and that nothing beyond the buffer changed.
void ExpectCutAt(UINT32 Flags, const void* Format, FormatArgList Args, const std::u16string& Full, UINTN Size) {
  // Size counts characters, not bytes, so the byte size of each character comes from WideOutput:
  // two bytes for UCS-2 output, one for 8-bit output.
  const UINTN charSize = (Flags & WideOutput) ? 2 : 1;
  constexpr UINTN Guard = 16;
  // Guard extra characters past Size, all bytes set to 0xCC, so any write past the buffer shows up
  // as a changed byte.
  std::vector<UINT8> buffer((Size + Guard) * charSize, 0xCC);
  const UINTN written = FormatEngine(buffer.data(), Size, Flags, Format, Args);
  // Size includes the terminator, so at most Size - 1 characters fit; for example, Size 1 leaves
  // room for the terminator alone and an empty text.
  const UINTN expectedLength = std::min<UINTN>(Full.size(), Size - 1);
  ASSERT_EQ(written, expectedLength) << "size " << Size;
  // The loop runs to i == written so the terminator is checked as well as the text.
  for (UINTN i = 0; i <= written; i++) {
    const char16_t expected = i < written ? Full[i] : 0;
    // UCS-2 output is read back little-endian, low byte first.
    const char16_t got = charSize == 2 ? static_cast<char16_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8)) : buffer[i];
    // In 8-bit output only the low byte of each expected character can appear.
    ASSERT_EQ(got, charSize == 2 ? expected : static_cast<char16_t>(expected & 0xFF)) << "size " << Size << " at " << i;
  }
  // Every byte after the terminator, including unused ones still inside Size, must keep its 0xCC,
  // so the engine writes nothing past the terminator.
  for (UINTN b = (written + 1) * charSize; b < buffer.size(); b++) {
    ASSERT_EQ(buffer[b], 0xCC) << "size " << Size << " byte " << b;
  }
}

TEST(FormatBuffer, TruncatesAtEverySmallSize) {
  // %,d groups 1234567, %-7a left-aligns the text in seven columns, and the top-bit status 2
  // prints as its name; the format's "\n" comes out as "\r\n".
  const UINT64 slots[] = {1234567, Addr(Hello), 0x8000000000000002ull};
  const FormatArgList args{slots, 3};
  const char* format = "n=%,d\n%-7a|%r";
  const std::u16string full = u"n=1,234,567\r\nhello  |Invalid Parameter";
  const std::u16string wideFormat = Widen(format);
  for (UINT32 flags : {0u, WideOutput, WideFormat, WideFormat | WideOutput}) {
    const void* f = (flags & WideFormat) ? static_cast<const void*>(wideFormat.c_str()) : format;
    EXPECT_EQ(FormatEngine(nullptr, 0, flags | CountOnly, f, args), full.size());
    // Sizes from 1 up to two past the full length cover a cut at every character and an output
    // with room to spare.
    for (UINTN size = 1; size <= full.size() + 2; size++) {
      ExpectCutAt(flags, f, args, full, size);
    }
  }
}

TEST(FormatBuffer, SmallBuffersFromTheExamples) {
  CHAR16 buffer[8];
  std::memset(buffer, 0xCC, sizeof(buffer));
  // Size 1 holds only the terminator, so nothing is written and the next character keeps its 0xCC.
  EXPECT_EQ(FormatWithFlags(buffer, 1, WideFormat | WideOutput, u"abcdef"), 0u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 0xCCCC);
  EXPECT_EQ(FormatWithFlags(buffer, 4, WideFormat | WideOutput, u"abcdef"), 3u);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  // FormatToWideBuffer takes its size in bytes.
  EXPECT_EQ(FormatToWideBuffer(buffer, 6, u"abcdef"), 2u);
  EXPECT_EQ(std::u16string(buffer), u"ab");
}

// A missing buffer when writing, a missing format even when counting, size 0, and a size above
// MaxTextLength even when counting all return 0, and the buffer stays "xxxx".
TEST(FormatBuffer, Refusals) {
  CHAR16 buffer[4] = {u'x', u'x', u'x', u'x'};
  const UINT64 slot = 5;
  const FormatArgList args{&slot, 1};
  const UINT32 wide = WideFormat | WideOutput;
  EXPECT_EQ(FormatEngine(nullptr, 4, wide, u"%d", args), 0u);
  EXPECT_EQ(FormatEngine(buffer, 4, wide, nullptr, args), 0u);
  EXPECT_EQ(FormatEngine(buffer, 4, wide | CountOnly, nullptr, args), 0u);
  EXPECT_EQ(FormatEngine(buffer, 0, wide, u"%d", args), 0u);
  EXPECT_EQ(FormatEngine(buffer, MaxTextLength + 1, wide, u"%d", args), 0u);
  EXPECT_EQ(FormatEngine(nullptr, MaxTextLength + 1, wide | CountOnly, u"%d", args), 0u);
  EXPECT_EQ(std::u16string(buffer, 4), u"xxxx");
  // An absent buffer of non-zero size is refused only when writing.
  EXPECT_EQ(FormatEngine(nullptr, 4, wide | CountOnly, u"%d", args), 1u);
}

// A format of exactly MaxTextLength characters is accepted and one more is refused, both for UCS-2
// and for 8-bit format text.
TEST(FormatBuffer, FormatLengthLimit) {
  const FormatArgList none{nullptr, 0};
  const std::u16string longest16(MaxTextLength, u'a');
  const std::u16string tooLong16(MaxTextLength + 1, u'a');
  const std::string longest8(MaxTextLength, 'a');
  const std::string tooLong8(MaxTextLength + 1, 'a');
  EXPECT_EQ(FormatEngine(nullptr, 0, WideFormat | CountOnly, longest16.c_str(), none), MaxTextLength);
  EXPECT_EQ(FormatEngine(nullptr, 0, WideFormat | CountOnly, tooLong16.c_str(), none), 0u);
  EXPECT_EQ(FormatEngine(nullptr, 0, CountOnly, longest8.c_str(), none), MaxTextLength);
  EXPECT_EQ(FormatEngine(nullptr, 0, CountOnly, tooLong8.c_str(), none), 0u);
  // A refused format writes nothing, not even a terminator.
  CHAR16 untouched[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(FormatEngine(untouched, 4, WideFormat | WideOutput, tooLong16.c_str(), none), 0u);
  EXPECT_EQ(std::u16string(untouched, 4), u"xxxx");
  // The largest buffer accepted.
  std::vector<CHAR16> buffer(MaxTextLength);
  // One of the MaxTextLength characters goes to the terminator, leaving MaxTextLength - 1 written.
  EXPECT_EQ(FormatEngine(buffer.data(), MaxTextLength, WideFormat | WideOutput, longest16.c_str(), none),
            MaxTextLength - 1);
}

TEST(FormatBuffer, CountOnlyIgnoresAPresentBuffer) {
  CHAR16 buffer[4] = {u'x', u'x', u'x', u'x'};
  // Five characters of Hello plus "!" give 6, and the buffer is left as it was.
  EXPECT_EQ(FormatWithFlags(buffer, 4, WideFormat | WideOutput | CountOnly, u"%a!", Hello), 6u);
  EXPECT_EQ(std::u16string(buffer, 4), u"xxxx");
}

TEST(FormatBuffer, HugeWidthIsCountedNotWalked) {
  const UINT64 huge = ~0ull;
  const auto start = std::chrono::steady_clock::now();
  // One field of 2^64 - 1 characters; two of them saturate the count.
  EXPECT_EQ(FormatWithFlags(nullptr, 0, CountOnly, "%*d", huge, 1), huge);
  EXPECT_EQ(FormatWithFlags(nullptr, 0, CountOnly, "%*d%*d", huge, 1, huge, 1), huge);
  EXPECT_EQ(FormatWithFlags(nullptr, 0, CountOnly, "%.*d", huge, 1), huge);
  char buffer[16];
  // The field is right-aligned, so its 15 fill spaces fill the 16-character buffer and the digit
  // falls past the cut.
  EXPECT_EQ(FormatWithFlags(buffer, sizeof(buffer), 0, "%*d", huge, 1), 15u);
  EXPECT_EQ(std::string(buffer), std::string(15, ' '));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(FormatBuffer, ArgumentListReplaysAndMissingArgumentsReadZero) {
  // Two slots are given but the format reads four, so the third reads 0 for %d and the fourth, a
  // missing pointer, prints "<null string>".
  const FormatArgs args(42, Hello);
  const FormatArgList list = args;
  char first[32];
  char second[32];
  FormatEngine(first, sizeof(first), 0, "%d %a %d %a", list);
  // Running the same list a second time gives the same text, so the engine reads arguments without
  // using up the list.
  FormatEngine(second, sizeof(second), 0, "%d %a %d %a", list);
  EXPECT_STREQ(first, "42 hello 0 <null string>");
  EXPECT_STREQ(second, first);
}

// The underlying INT8 value -1 must be sign-extended like any other signed 8-bit argument.
enum class SmallEnum : INT8 { Minus = -1 };

TEST(FormatArgSlots, PromotedAsCWould) {
  const int local = 0;
  const FormatArgs args(static_cast<INT8>(-1), static_cast<UINT8>(0xFF), static_cast<INT16>(-2),
                        static_cast<UINT16>(0xFFFF), -3, 0xFFFFFFFFu, static_cast<INT64>(-4),
                        0xFFFFFFFFFFFFFFFFull, u'\xFFFF', true, &local, nullptr, SmallEnum::Minus, 'A');
  // Signed values are sign-extended to 64 bits (INT16 -2 becomes ~1), unsigned values and char16_t
  // are zero-extended, true gives 1, a pointer gives its address, and nullptr gives 0.
  const UINT64 expected[] = {~0ull, 0xFF, ~1ull, 0xFFFF, ~2ull, 0xFFFFFFFF, ~3ull, ~0ull,
                             0xFFFF, 1, Addr(&local), 0, ~0ull, 0x41};
  const FormatArgList list = args;
  ASSERT_EQ(list.Count, std::size(expected));
  for (size_t i = 0; i < std::size(expected); i++) {
    EXPECT_EQ(list.Slots[i], expected[i]) << "argument " << i;
  }
  // A UINT32 with its top bit set reads back as the same 32-bit pattern.
  char buffer[32];
  // The 32-bit value is zero-extended into its slot, so %u prints it as unsigned rather than as
  // -2147483648.
  FormatWithFlags(buffer, sizeof(buffer), 0, "%u %x", 0x80000000u, 0x80000000u);
  EXPECT_STREQ(buffer, "2147483648 80000000");
}

TEST(FillChars, WritesWithinEndOnly) {
  UINT8 bytes[8];
  std::memset(bytes, 0xCC, sizeof(bytes));
  // Two 16-bit characters, written low byte first, move the position four bytes on.
  UINT8* p = FillChars(bytes, bytes + 6, 2, 0x1234, 2);
  EXPECT_EQ(p, bytes + 4);
  p = FillChars(p, bytes + 6, 5, 0x5678, 2);  // room for one more
  EXPECT_EQ(p, bytes + 6);
  p = FillChars(p, bytes + 8, 0, 'x', 1);
  // A count of zero or below writes nothing and leaves the position where it was.
  p = FillChars(p, bytes + 8, -3, 'x', 1);
  EXPECT_EQ(p, bytes + 6);
  // With one-byte characters only 0x42 lands in bytes[6], and bytes[7] keeps its 0xCC.
  p = FillChars(p, bytes + 8, 1, 0x4142, 1);  // 8-bit: low byte only
  const UINT8 expected[] = {0x34, 0x12, 0x34, 0x12, 0x78, 0x56, 0x42, 0xCC};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
}

}  // namespace
