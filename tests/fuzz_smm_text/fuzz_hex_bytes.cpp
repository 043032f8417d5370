// ParseHexBytes with a digit count and output size taken from the input: it
// writes only the first count / 2 bytes of an exactly sized output, and on
// failure nothing at all.
#include <cstring>
#include <vector>

#include "fuzz_text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) {
    return 0;
  }
  const UINTN count = Data[0];
  const UINTN outSize = Data[1];
  const FuzzText text = MakeFuzzText(Data + 2, Size - 2);
  std::vector<UINT8> out(outSize + 1, 0xA5);  // one guard byte
  const EFI_STATUS status = ParseHexBytes(text.Chars.get(), count, out.data(), outSize);
  const UINTN touched = status == EFI_SUCCESS ? count / 2 : 0;
  FUZZ_CHECK(status != EFI_SUCCESS || (count % 2 == 0 && count / 2 <= outSize && count <= text.Length));
  for (UINTN i = touched; i < out.size(); i++) {
    FUZZ_CHECK(out[i] == 0xA5);
  }
  for (UINTN i = 0; i < touched; i++) {
    FUZZ_CHECK(out[i] == ((HexDigitValue(text.Chars[2 * i]) << 4) | HexDigitValue(text.Chars[2 * i + 1])));
  }
  return 0;
}
