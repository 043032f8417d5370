// Turns fuzzer bytes into UCS-2 text in an exactly sized heap block, so that
// AddressSanitizer reports any read past the terminator. Most bytes map onto
// the characters the parsers care about; the rest become arbitrary UCS-2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "smm/text_parse/text_parse.h"
#include "tests/fuzz_check.h"

inline constexpr char16_t FuzzAlphabet[] = u"0123456789abcdefABCDEFxX:./- \t,{}g";
inline constexpr size_t FuzzAlphabetSize = sizeof(FuzzAlphabet) / sizeof(FuzzAlphabet[0]) - 1;

struct FuzzText {
  std::unique_ptr<CHAR16[]> Chars;
  size_t Length;  // characters before the terminator
};

inline FuzzText MakeFuzzText(const uint8_t* Data, size_t Size) {
  FuzzText text{std::make_unique<CHAR16[]>(Size + 1), 0};
  for (size_t i = 0; i < Size; i++) {
    const uint8_t b = Data[i];
    text.Chars[text.Length++] = b < 0xF0 ? FuzzAlphabet[b % FuzzAlphabetSize] : static_cast<CHAR16>(0x100 * b + b);
  }
  text.Chars[text.Length] = 0;
  return text;
}
