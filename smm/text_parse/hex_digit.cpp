/*
 * Builds the shared 128-entry digit table at compile time from a range-test classifier, and
 * provides HexDigitValue, which reads that table and turns NotADigit into 0.
 */
#include "smm/text_parse/number_scan.h"

namespace {

constexpr UINT8 DigitValueOf(UINTN Char) {
  if (Char >= u'0' && Char <= u'9') {
    return static_cast<UINT8>(Char - u'0');
  }
  if (Char >= u'a' && Char <= u'f') {
    return static_cast<UINT8>(Char - u'a' + 10);
  }
  if (Char >= u'A' && Char <= u'F') {
    return static_cast<UINT8>(Char - u'A' + 10);
  }
  return NotADigit;
}

constexpr DigitTable BuildDigitTable() {
  DigitTable table = {};
  for (UINTN c = 0; c < 128; c++) {
    table.Values[c] = DigitValueOf(c);
  }
  return table;
}

}  // namespace

// Built by the compiler: one load per character instead of three range tests.
constexpr DigitTable DigitValues = BuildDigitTable();

UINTN HexDigitValue(CHAR16 Char) {
  const UINTN value = DigitValue(Char);
  // A non-digit and '0' both give 0 here, so callers cannot tell them apart.
  return value == NotADigit ? 0 : value;
}
