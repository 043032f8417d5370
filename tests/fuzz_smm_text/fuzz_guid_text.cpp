// ParseGuidText: a refused text leaves the output untouched; an accepted one
// prints back (%g) as its first 36 characters in upper case.
#include <cstring>

#include "fuzz_text_input.h"
#include "smm/print/format_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) {
    return 0;
  }
  // With the first byte odd, the dashes are put in place, so that the
  // digit groups themselves get exercised.
  FuzzText text = MakeFuzzText(Data + 1, Size - 1);
  if (Data[0] & 1) {
    for (size_t dash : {8, 13, 18, 23}) {
      if (dash < text.Length) text.Chars[dash] = u'-';
    }
  }
  EFI_GUID guid;
  std::memset(&guid, 0xA5, sizeof(guid));
  const EFI_STATUS status = ParseGuidText(text.Chars.get(), &guid);
  if (status != EFI_SUCCESS) {
    FUZZ_CHECK(status == EFI_UNSUPPORTED);
    for (size_t i = 0; i < sizeof(guid); i++) {
      FUZZ_CHECK(reinterpret_cast<const UINT8*>(&guid)[i] == 0xA5);
    }
    return 0;
  }
  FUZZ_CHECK(text.Length >= 36);
  CHAR16 printed[40];
  FUZZ_CHECK(FormatToWideBuffer(printed, sizeof(printed), u"%g", &guid) == 36);
  for (size_t i = 0; i < 36; i++) {
    CHAR16 c = text.Chars[i];
    if (c >= u'a' && c <= u'f') c = static_cast<CHAR16>(c - u'a' + u'A');
    FUZZ_CHECK(printed[i] == c);
  }
  return 0;
}
