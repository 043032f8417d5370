#include "smm/base/pool_memory.h"
#include "smm/text_parse/number_scan.h"

namespace {

constexpr UINTN Ipv6Bytes = 16;
constexpr UINTN NoCompression = Ipv6Bytes;  // compressAt before any "::"
constexpr UINTN MaxGroupChars = 4;
constexpr UINT64 Ipv6MaxPrefix = 128;

// The length limit applies to the text from the first number on; it is
// checked once there, since every later number lies further along the text.
bool NumberTextAllowed(const CHAR16* At, bool* Checked) {
  if (!*Checked) {
    if (!TextWithinLimit(At)) {
      return false;
    }
    *Checked = true;
  }
  return true;
}

}  // namespace

EFI_STATUS ParseIpv6Text(const CHAR16* Text, UINT8 Address[16]) {
  if (Text == nullptr || Address == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 scratch[Ipv6Bytes];
  UINTN filled = 0;
  UINTN compressAt = NoCompression;
  bool prefixExpected = false;
  bool lengthChecked = false;
  const CHAR16* p = Text;

  for (;;) {
    if (!IsHexDigit(*p)) {
      // Only "::" may stand where a group is due; a leading single ":" is
      // refused by asking for the second one when nothing is stored yet.
      if (*p != u':' || prefixExpected || compressAt != NoCompression || filled >= Ipv6Bytes) {
        return EFI_UNSUPPORTED;
      }
      compressAt = filled;
      p++;
      if (filled == 0) {
        if (*p != u':') {
          return EFI_UNSUPPORTED;
        }
        p++;
      }
    }

    if (!IsHexDigit(*p)) {
      if (*p != u'/') {
        break;
      }
    } else if (prefixExpected) {
      const CHAR16* end;
      UINT64 prefix;
      if (!NumberTextAllowed(p, &lengthChecked) || ScanDecimal64(p, &end, &prefix) != EFI_SUCCESS ||
          end == p || prefix > Ipv6MaxPrefix) {
        return EFI_UNSUPPORTED;
      }
      break;
    } else {
      const CHAR16* end;
      UINT64 group;
      if (!NumberTextAllowed(p, &lengthChecked) || ScanHex64(p, &end, &group) != EFI_SUCCESS ||
          static_cast<UINTN>(end - p) > MaxGroupChars || filled + 2 > Ipv6Bytes) {
        return EFI_UNSUPPORTED;
      }
      scratch[filled++] = static_cast<UINT8>(group >> 8);
      scratch[filled++] = static_cast<UINT8>(group);
      p = end;
    }

    // Separator after a group, or the "/" of a prefix length.
    if (*p == u'/') {
      prefixExpected = true;
      p++;
    } else if (*p == u':' && filled < Ipv6Bytes) {
      p++;
    } else {
      break;
    }
  }

  if ((filled == Ipv6Bytes) != (compressAt == NoCompression)) {
    return EFI_UNSUPPORTED;
  }
  UINT8 address[Ipv6Bytes];
  const UINTN tail = filled - compressAt;
  const UINTN zeros = Ipv6Bytes - filled;
  MemCopy(address, scratch, compressAt);
  MemZero(address + compressAt, zeros);
  MemCopy(address + compressAt + zeros, scratch + compressAt, tail);
  MemCopy(Address, address, Ipv6Bytes);
  return EFI_SUCCESS;
}
