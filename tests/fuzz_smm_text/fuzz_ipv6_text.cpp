// ParseIpv6Text: a refused text leaves the output untouched; an accepted
// address prints as eight groups and parses back to the same bytes.
#include <cstring>

#include "fuzz_text_input.h"
#include "smm/print/format_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const FuzzText text = MakeFuzzText(Data, Size);
  UINT8 address[16];
  std::memset(address, 0xA5, sizeof(address));
  const EFI_STATUS status = ParseIpv6Text(text.Chars.get(), address);
  if (status != EFI_SUCCESS) {
    FUZZ_CHECK(status == EFI_UNSUPPORTED);
    for (UINT8 b : address) FUZZ_CHECK(b == 0xA5);
    return 0;
  }
  UINT16 groups[8];
  for (int i = 0; i < 8; i++) groups[i] = static_cast<UINT16>((address[2 * i] << 8) | address[2 * i + 1]);
  CHAR16 printed[48];
  FormatToWideBuffer(printed, sizeof(printed), u"%x:%x:%x:%x:%x:%x:%x:%x", groups[0], groups[1], groups[2],
                     groups[3], groups[4], groups[5], groups[6], groups[7]);
  UINT8 again[16] = {};
  FUZZ_CHECK(ParseIpv6Text(printed, again) == EFI_SUCCESS);
  FUZZ_CHECK(std::memcmp(address, again, 16) == 0);
  return 0;
}
