#include "smm/text_parse/number_scan.h"

namespace {

constexpr UINT64 AllOnes = 0xFFFFFFFFFFFFFFFFull;

const CHAR16* SkipBlanksAndZeros(const CHAR16* Text) {
  while (IsBlank(*Text)) {
    Text++;
  }
  while (*Text == u'0') {
    Text++;
  }
  return Text;
}

// Accumulates digits of Radix from Digits on; the overflow test is
// value * Radix + d > 2^64 - 1 rearranged so that it cannot overflow itself
// (Radix is a constant, so the division is a multiplication).
template <UINT64 Radix>
EFI_STATUS AccumulateDigits(const CHAR16* Digits, const CHAR16** End, UINT64* Value) {
  UINT64 value = 0;
  const CHAR16* p = Digits;
  for (;; p++) {
    const UINT64 digit = DigitValue(*p);  // NotADigit is above every radix
    if (digit >= Radix) {
      break;
    }
    if (value > (AllOnes - digit) / Radix) {
      *Value = AllOnes;
      *End = p;
      return EFI_UNSUPPORTED;
    }
    value = value * Radix + digit;
  }
  *Value = value;
  *End = p;
  return EFI_SUCCESS;
}

}  // namespace

bool TextWithinLimit(const CHAR16* Text) {
  return WideStrLength(Text, MaxTextLength + 1) <= MaxTextLength;
}

EFI_STATUS ScanDecimal64(const CHAR16* Text, const CHAR16** End, UINT64* Value) {
  *End = Text;
  return AccumulateDigits<10>(SkipBlanksAndZeros(Text), End, Value);
}

EFI_STATUS ScanHex64(const CHAR16* Text, const CHAR16** End, UINT64* Value) {
  *End = Text;
  const CHAR16* p = SkipBlanksAndZeros(Text);
  if (*p == u'x' || *p == u'X') {
    // Only "0x" is a prefix; a bare "x" is text without a number.
    if (p == Text || p[-1] != u'0') {
      *Value = 0;
      return EFI_SUCCESS;
    }
    p++;
  }
  return AccumulateDigits<16>(p, End, Value);
}

namespace {

// The public conversions: refuse absent pointers and over-long text, writing
// nothing, else scan. The scan reads no further than the first character it
// cannot take; when that is the terminator within the limit, the text is
// known to be short enough without measuring it again.
template <EFI_STATUS (*Scan)(const CHAR16* Text, const CHAR16** End, UINT64* Value)>
EFI_STATUS ParseNumber(const CHAR16* Text, const CHAR16** End, UINT64* Value) {
  if (Text == nullptr || Value == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const CHAR16* stop;
  UINT64 value;
  const EFI_STATUS status = Scan(Text, &stop, &value);
  const bool endsAtStop = *stop == 0 && static_cast<UINTN>(stop - Text) <= MaxTextLength;
  if (!endsAtStop && !TextWithinLimit(Text)) {
    return EFI_INVALID_PARAMETER;
  }
  *Value = value;
  if (End != nullptr) {
    *End = stop;
  }
  return status;
}

}  // namespace

EFI_STATUS ParseDecimal64(const CHAR16* Text, const CHAR16** End, UINT64* Value) {
  return ParseNumber<ScanDecimal64>(Text, End, Value);
}

EFI_STATUS ParseHex64(const CHAR16* Text, const CHAR16** End, UINT64* Value) {
  return ParseNumber<ScanHex64>(Text, End, Value);
}

UINT64 HexTextValue(const CHAR16* Text) {
  UINT64 value = 0;
  ParseHex64(Text, nullptr, &value);  // value stays 0 when the text is refused
  return value;
}
