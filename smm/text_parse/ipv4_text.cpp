/*
 * Reads four dotted decimal numbers into a scratch array, then any slash-led prefix lengths, and
 * copies the address out only after all four were stored.
 */
#include "smm/base/pool_memory.h"
#include "smm/text_parse/number_scan.h"

namespace {
constexpr UINT64 Ipv4MaxPrefix = 32;
}

EFI_STATUS ParseIpv4Text(const CHAR16* Text, UINT8 Address[4]) {
  if (Text == nullptr || Address == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Every number below is read from a tail of this text, so one length check
  // covers them all.
  if (!TextWithinLimit(Text)) {
    return EFI_UNSUPPORTED;
  }
  UINT8 scratch[4];
  UINTN stored = 0;
  const CHAR16* p = Text;
  while (IsDecimalDigit(*p)) {
    UINT64 number;
    if (ScanDecimal64(p, &p, &number) != EFI_SUCCESS) {
      return EFI_UNSUPPORTED;
    }
    // After four numbers are stored, each further number is a prefix length that followed a '/';
    // it is range-checked and dropped.
    if (stored == 4) {
      if (number > Ipv4MaxPrefix) {
        return EFI_UNSUPPORTED;
      }
    } else {
      if (number > 255) {
        return EFI_UNSUPPORTED;
      }
      scratch[stored++] = static_cast<UINT8>(number);
    }
    if (stored == 4) {
      if (*p != u'/') {
        break;
      }
      p++;
    } else {
      if (*p != u'.') {
        return EFI_UNSUPPORTED;
      }
      p++;
    }
  }
  if (stored < 4) {
    return EFI_UNSUPPORTED;
  }
  MemCopy(Address, scratch, 4);
  return EFI_SUCCESS;
}
