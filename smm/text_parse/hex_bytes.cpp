#include "smm/text_parse/number_scan.h"

EFI_STATUS ParseHexBytes(const CHAR16* Text, UINTN DigitCount, UINT8* Output, UINTN OutputSize) {
  if (Text == nullptr || Output == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (DigitCount > MaxTextLength || DigitCount % 2 != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (OutputSize < DigitCount / 2) {
    return EFI_BUFFER_TOO_SMALL;
  }
  // Validate before writing anything. The terminator is not a hex digit, so
  // short text stops this scan at its end.
  for (UINTN i = 0; i < DigitCount; i++) {
    if (DigitValue(Text[i]) == NotADigit) {
      return EFI_UNSUPPORTED;
    }
  }
  for (UINTN k = 0; k < DigitCount / 2; k++) {
    Output[k] = static_cast<UINT8>((DigitValue(Text[2 * k]) << 4) | DigitValue(Text[2 * k + 1]));
  }
  return EFI_SUCCESS;
}
