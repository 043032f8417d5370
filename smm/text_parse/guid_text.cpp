#include "smm/base/pool_memory.h"
#include "smm/text_parse/text_parse.h"

namespace {

// One hex group of the registry form: where its digits start in the text,
// how many there are, and where its bytes go in the 16-byte scratch GUID.
struct GuidGroup {
  UINT8 TextOffset;
  UINT8 DigitCount;
  UINT8 ByteOffset;
};

constexpr GuidGroup GuidGroups[] = {
    {0, 8, 0}, {9, 4, 4}, {14, 4, 6}, {19, 4, 8}, {24, 12, 10},
};
constexpr UINTN GuidGroupCount = sizeof(GuidGroups) / sizeof(GuidGroups[0]);

}  // namespace

EFI_STATUS ParseGuidText(const CHAR16* Text, EFI_GUID* Guid) {
  if (Text == nullptr || Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 bytes[16];
  for (UINTN g = 0; g < GuidGroupCount; g++) {
    const GuidGroup& group = GuidGroups[g];
    if (ParseHexBytes(Text + group.TextOffset, group.DigitCount, bytes + group.ByteOffset,
                      group.DigitCount / 2) != EFI_SUCCESS) {
      return EFI_UNSUPPORTED;
    }
    // The group converted, so every character up to the dash position is a
    // digit and the dash position itself is still inside the text.
    if (g + 1 < GuidGroupCount && Text[group.TextOffset + group.DigitCount] != u'-') {
      return EFI_UNSUPPORTED;
    }
  }
  // Data1..Data3 hold the numbers written, in the machine's little-endian
  // order; Data4 keeps the text order.
  EFI_GUID guid;
  guid.Data1 = (static_cast<UINT32>(bytes[0]) << 24) | (static_cast<UINT32>(bytes[1]) << 16) |
               (static_cast<UINT32>(bytes[2]) << 8) | bytes[3];
  guid.Data2 = static_cast<UINT16>((bytes[4] << 8) | bytes[5]);
  guid.Data3 = static_cast<UINT16>((bytes[6] << 8) | bytes[7]);
  MemCopy(guid.Data4, bytes + 8, 8);
  MemCopy(Guid, &guid, sizeof(guid));
  return EFI_SUCCESS;
}
