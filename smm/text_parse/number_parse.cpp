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
// value * Radix + d > 2^64 - 1 rearranged so that it cannot overflow itself.
EFI_STATUS AccumulateDigits(const CHAR16* Digits, UINT64 Radix, const CHAR16** End, UINT64* Value) {
  UINT64 value = 0;
  const CHAR16* p = Digits;
  *Value = 0;
  for (;; p++) {
    UINT64 digit;
    if (IsDecimalDigit(*p)) {
      digit = *p - u'0';
    } else if (Radix == 16 && IsHexDigit(*p)) {
      digit = HexDigitValue(*p);
    } else {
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
  return AccumulateDigits(SkipBlanksAndZeros(Text), 10, End, Value);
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
  return AccumulateDigits(p, 16, End, Value);
}

EFI_STATUS ParseDecimal64(const CHAR16* Text, const CHAR16** End, UINT64* Value) {
  if (Text == nullptr || Value == nullptr || !TextWithinLimit(Text)) {
    return EFI_INVALID_PARAMETER;
  }
  const CHAR16* stop;
  EFI_STATUS status = ScanDecimal64(Text, &stop, Value);
  if (End != nullptr) {
    *End = stop;
  }
  return status;
}

EFI_STATUS ParseHex64(const CHAR16* Text, const CHAR16** End, UINT64* Value) {
  if (Text == nullptr || Value == nullptr || !TextWithinLimit(Text)) {
    return EFI_INVALID_PARAMETER;
  }
  const CHAR16* stop;
  EFI_STATUS status = ScanHex64(Text, &stop, Value);
  if (End != nullptr) {
    *End = stop;
  }
  return status;
}

UINT64 HexTextValue(const CHAR16* Text) {
  UINT64 value = 0;
  ParseHex64(Text, nullptr, &value);  // value stays 0 when the text is refused
  return value;
}
