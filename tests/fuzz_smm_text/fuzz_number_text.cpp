// ParseDecimal64, ParseHex64 and HexTextValue on arbitrary text: the end
// pointer stays within the text, overflow gives all ones, and the status-less
// form agrees with ParseHex64.
#include "fuzz_text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const FuzzText text = MakeFuzzText(Data, Size);
  const CHAR16* begin = text.Chars.get();
  const CHAR16* end = nullptr;
  UINT64 value = 0;

  EFI_STATUS status = ParseDecimal64(begin, &end, &value);
  FUZZ_CHECK(status == EFI_SUCCESS || status == EFI_UNSUPPORTED);
  FUZZ_CHECK(end >= begin && end <= begin + text.Length);
  FUZZ_CHECK(status == EFI_SUCCESS ? !IsDecimalDigit(*end) : value == ~0ull && IsDecimalDigit(*end));

  status = ParseHex64(begin, &end, &value);
  FUZZ_CHECK(status == EFI_SUCCESS || status == EFI_UNSUPPORTED);
  FUZZ_CHECK(end >= begin && end <= begin + text.Length);
  FUZZ_CHECK(status == EFI_SUCCESS ? !IsHexDigit(*end) : value == ~0ull && IsHexDigit(*end));
  FUZZ_CHECK(HexTextValue(begin) == value);
  return 0;
}
