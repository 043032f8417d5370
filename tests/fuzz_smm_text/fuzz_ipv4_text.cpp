// ParseIpv4Text: a refused text leaves the output untouched; an accepted
// address prints as dotted decimal and parses back to the same bytes.
#include <cstring>

#include "fuzz_text_input.h"
#include "smm/print/format_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const FuzzText text = MakeFuzzText(Data, Size);
  UINT8 address[4];
  std::memset(address, 0xA5, sizeof(address));
  const EFI_STATUS status = ParseIpv4Text(text.Chars.get(), address);
  if (status != EFI_SUCCESS) {
    FUZZ_CHECK(status == EFI_UNSUPPORTED);
    for (UINT8 b : address) FUZZ_CHECK(b == 0xA5);
    return 0;
  }
  CHAR16 printed[20];
  FormatToWideBuffer(printed, sizeof(printed), u"%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
  UINT8 again[4] = {};
  FUZZ_CHECK(ParseIpv4Text(printed, again) == EFI_SUCCESS);
  FUZZ_CHECK(std::memcmp(address, again, 4) == 0);
  return 0;
}
