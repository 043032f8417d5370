// Number directives: signs, radix, width/precision/zero-fill/grouping
// interplay, and 32- versus 64-bit reading of the argument slot.
#include "format_harness.h"

namespace {

// Gives the slot bit pattern of a negative value, sign-extended to 64 bits: -5 becomes
// 0xFFFFFFFFFFFFFFFB, so %u prints its low 32 bits as 4294967291 while %lu prints all 64.
constexpr UINT64 Neg(INT64 v) { return static_cast<UINT64>(v); }
// The only set bit is the top one; this is the one 64-bit value whose magnitude cannot be held as
// a positive INT64.
constexpr UINT64 Int64Min = 0x8000000000000000ull;

// Each case runs with both format widths into both output widths and is checked against its
// count-only length.
class NumberTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(NumberTest, Text) { ExpectAllWidths(GetParam()); }

// "+" wins over a space, %u keeps a space but drops "+", %x takes "+", and %p ignores both and
// pads its width with zeros.
INSTANTIATE_TEST_SUITE_P(SignsAndRadix, NumberTest, ::testing::Values(
    SlotCase{"%d", {Neg(-5)}, "-5"},
    SlotCase{"%u", {Neg(-5)}, "4294967291"},
    SlotCase{"%lu", {Neg(-5)}, "18446744073709551611"},
    SlotCase{"%x", {Neg(-1)}, "FFFFFFFF"},
    SlotCase{"%lx", {Neg(-1)}, "FFFFFFFFFFFFFFFF"},
    SlotCase{"%x", {0xabcdef}, "ABCDEF"},
    SlotCase{"%ld", {Int64Min}, "-9223372036854775808"},
    SlotCase{"%d", {0x80000000}, "-2147483648"},
    SlotCase{"%+d", {42}, "+42"},
    SlotCase{"% d", {42}, " 42"},
    SlotCase{"% +d", {42}, "+42"},
    SlotCase{"%+d", {Neg(-42)}, "-42"},
    SlotCase{"% d", {Neg(-42)}, "-42"},
    SlotCase{"%+u", {5}, "5"},
    SlotCase{"% u", {5}, " 5"},
    SlotCase{"%+x", {31}, "+1F"},
    SlotCase{"%+05x", {31}, "+001F"},
    SlotCase{"%p", {0x1000}, "1000"},
    SlotCase{"%+ p", {0x1000}, "1000"},
    SlotCase{"%8p", {0x1000}, "00001000"},
    SlotCase{"%p", {Neg(-1)}, "FFFFFFFFFFFFFFFF"},
    SlotCase{"%d", {0}, "0"}));

// Without l or L only the low 32 bits of a slot are read, so 0x100000005 prints 5 and
// 0xFFFFFFFF00000000 prints 0 for %x.
INSTANTIATE_TEST_SUITE_P(ArgumentWidth, NumberTest, ::testing::Values(
    SlotCase{"%d", {0x100000005ull}, "5"},
    SlotCase{"%ld", {0x100000005ull}, "4294967301"},
    SlotCase{"%Ld", {0x100000005ull}, "4294967301"},
    SlotCase{"%x", {0xFFFFFFFF00000000ull}, "0"},
    SlotCase{"%lx", {0xFFFFFFFF00000000ull}, "FFFFFFFF00000000"},
    SlotCase{"%u", {0x1FFFFFFFFull}, "4294967295"},
    SlotCase{"%d%d", {0x100000001ull, 0x200000002ull}, "12"}));

// Zero fill goes after the sign and "-" overrides it; a precision gives spaces even with "0"; zero
// at precision 0 prints only its sign, while "%.d" still prints it; %X with a width pads with
// zeros where %x pads with spaces.
INSTANTIATE_TEST_SUITE_P(WidthPrecisionFill, NumberTest, ::testing::Values(
    SlotCase{"%5d", {42}, "   42"},
    SlotCase{"%-5d|", {42}, "42   |"},
    SlotCase{"%05d", {Neg(-42)}, "-0042"},
    SlotCase{"%010d", {Neg(-1)}, "-000000001"},
    SlotCase{"%-05d|", {7}, "7    |"},
    SlotCase{"%.0d", {0}, ""},
    SlotCase{"%.d", {0}, "0"},
    SlotCase{"%+.0d", {0}, "+"},
    SlotCase{"%5.0d|", {0}, "     |"},
    SlotCase{"%.3d", {7}, "007"},
    SlotCase{"%5.3d", {7}, "  007"},
    SlotCase{"%05.3d", {7}, "  007"},
    SlotCase{"%.3d", {12345}, "12345"},
    SlotCase{"%1d", {12345}, "12345"},
    SlotCase{"%04X", {0x1F}, "001F"},
    SlotCase{"%4X", {0x1F}, "001F"},
    SlotCase{"%4x", {0x1F}, "  1F"},
    SlotCase{"%-4X|", {0x1F}, "1F  |"},
    SlotCase{"%*d", {6, 42}, "    42"},
    SlotCase{"%-*d|", {4, 1}, "1   |"},
    SlotCase{"%.*d", {4, 7}, "0007"},
    SlotCase{"%*.*d", {6, 3, 7}, "   007"},
    SlotCase{"%0*d", {4, 7}, "0007"}));

// Grouping marks every three digits from the right; with grouping, a "0" flag pads with spaces and
// a precision is ignored, so zero prints even at ".0", and hex ignores the comma.
INSTANTIATE_TEST_SUITE_P(Grouping, NumberTest, ::testing::Values(
    SlotCase{"%,d", {1234567}, "1,234,567"},
    SlotCase{"%,d", {Neg(-1234)}, "-1,234"},
    SlotCase{"%,08d", {1234}, "   1,234"},
    SlotCase{"%,d", {123}, "123"},
    SlotCase{"%,d", {1000}, "1,000"},
    SlotCase{"%,d", {100000}, "100,000"},
    SlotCase{"%,d", {0}, "0"},
    SlotCase{"%,.0d", {0}, "0"},
    SlotCase{"%,.6d", {12}, "12"},
    SlotCase{"%+,d", {1234}, "+1,234"},
    SlotCase{"%-,8d|", {1234}, "1,234   |"},
    SlotCase{"%,ld", {Int64Min}, "-9,223,372,036,854,775,808"},
    SlotCase{"%,lu", {Neg(-1)}, "18,446,744,073,709,551,615"},
    SlotCase{"%,x", {0x12345}, "12345"}));

}  // namespace
