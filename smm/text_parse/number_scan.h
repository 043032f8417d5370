// The digit table and the number conversions shared by the parsers of this
// folder, the conversions without the argument and length checks of their
// public forms. The address parsers check the length once and then convert
// several numbers from the same text; measuring each remaining piece again
// would make them quadratic in the length of the text.
#pragma once

#include "smm/text_parse/text_parse.h"

// Value of each 7-bit character as a digit: 0..15 for "0"-"9", "A"-"F" and
// "a"-"f" (so a value below 10 is a decimal digit), NotADigit for any other.
constexpr UINT8 NotADigit = 0xFF;
struct DigitTable {
  UINT8 Values[128];
};
extern const DigitTable DigitValues;
inline UINTN DigitValue(CHAR16 Char) { return Char < 128 ? DigitValues.Values[Char] : NotADigit; }

// True when Text holds at most MaxTextLength characters (reads at most
// MaxTextLength + 1 of them).
bool TextWithinLimit(const CHAR16* Text);

// The conversions of ParseDecimal64 and ParseHex64 after their checks:
// Text, End and Value are all present. Return EFI_SUCCESS or EFI_UNSUPPORTED.
EFI_STATUS ScanDecimal64(const CHAR16* Text, const CHAR16** End, UINT64* Value);
EFI_STATUS ScanHex64(const CHAR16* Text, const CHAR16** End, UINT64* Value);
