// Fuzzer bytes as device path text, and the SMM pool the parsers allocate
// from (tests/fuzz_smm_pool.h). Most bytes become the characters that matter
// to the parsers; the high ones become whole node names and keywords, so
// that inputs reach the parsers' keyword branches quickly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "smm/devpath_parse/devpath_from_text.h"
#include "tests/fuzz_check.h"
#include "tests/fuzz_smm_pool.h"

inline constexpr char16_t DevpathAlphabet[] = u"0123456789abcdefABCDEFxX,()/.:-\" \\gZ";
inline constexpr size_t DevpathAlphabetSize = sizeof(DevpathAlphabet) / sizeof(DevpathAlphabet[0]) - 1;

inline constexpr const char16_t* DevpathKeywords[] = {
    u"Primary", u"Secondary", u"Master", u"Slave", u"DEFAULT", u"N", u"E", u"1.5", u"XonXoff", u"Hardware",
    u"SAS", u"SATA", u"NoTopology", u"External", u"Internal", u"Expanded", u"Direct", u"UDP", u"TCP", u"Static",
    u"DHCP", u"StatelessAutoConfigure", u"CRC32C", u"None", u"CHAP_UNI", u"CHAP_BI", u"MBR", u"GPT", u"Floppy",
    u"HD", u"CDROM", u"USB", u"Network", u"PNP0A03", u"12345678-9ABC-DEF0-1122-334455667788", u"fe80::1",
    u"192.168.0.1", u"0x", u"\u00E9", u"\u4E2D"};
inline constexpr size_t DevpathKeywordCount = sizeof(DevpathKeywords) / sizeof(DevpathKeywords[0]);

inline std::u16string MakeDevpathText(const uint8_t* Data, size_t Size) {
  std::u16string text;
  for (size_t i = 0; i < Size; i++) {
    const uint8_t b = Data[i];
    if (b < 0xA0) {
      text += DevpathAlphabet[b % DevpathAlphabetSize];
    } else if (b < 0xC0) {
      text += DevpathKeywords[(b - 0xA0) % DevpathKeywordCount];
    } else {
      // A node name with its opening parenthesis.
      text += NodeParserTable[(b - 0xC0) % NodeParserCount].Name;
      text += u'(';
    }
  }
  return text;
}

// Exactly sized heap copy, so that AddressSanitizer sees any read past the
// terminator.
inline std::unique_ptr<CHAR16[]> ExactCopy(const std::u16string& Text) {
  auto copy = std::make_unique<CHAR16[]>(Text.size() + 1);
  std::copy(Text.begin(), Text.end(), copy.get());
  copy[Text.size()] = 0;
  return copy;
}
