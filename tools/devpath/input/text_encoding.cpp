/*
 * Converts between the library's UCS-2 strings and UTF-8, and escapes control characters for
 * display. Both conversions copy the leading run of ASCII in one step, then decode the rest one
 * character at a time. Utf8ToUcs2 refuses bad input by throwing ToolFailure with the position of
 * the bad byte.
 */
#include "tools/devpath/input/text_encoding.h"

#include <algorithm>
#include <cstdint>

namespace devpath_tool {

namespace {

// Picks 1 to 4 bytes by the size of the code point; U+00E9 gives 0xC0|0x03 and 0x80|0x29, that is
// C3 A9. The 4-byte branch is reached only through a surrogate pair joined in Ucs2ToUtf8.
void PutUtf8(std::string* Out, uint32_t C) {
  if (C < 0x80) {
    Out->push_back(static_cast<char>(C));
  } else if (C < 0x800) {
    Out->push_back(static_cast<char>(0xC0 | (C >> 6)));
    Out->push_back(static_cast<char>(0x80 | (C & 0x3F)));
  } else if (C < 0x10000) {
    Out->push_back(static_cast<char>(0xE0 | (C >> 12)));
    Out->push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
    Out->push_back(static_cast<char>(0x80 | (C & 0x3F)));
  } else {
    Out->push_back(static_cast<char>(0xF0 | (C >> 18)));
    Out->push_back(static_cast<char>(0x80 | ((C >> 12) & 0x3F)));
    Out->push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
    Out->push_back(static_cast<char>(0x80 | (C & 0x3F)));
  }
}

bool IsHighSurrogate(uint32_t C) { return C >= 0xD800 && C < 0xDC00; }
bool IsLowSurrogate(uint32_t C) { return C >= 0xDC00 && C < 0xE000; }

}  // namespace

std::string Ucs2ToUtf8(std::u16string_view Text) {
  std::string out;
  out.reserve(Text.size());
  size_t ascii = 0;  // device path text is nearly all ASCII: copied as it is
  while (ascii < Text.size() && Text[ascii] < 0x80) ascii++;
  // Each code unit below 0x80 narrows to the same char, so the run is copied without encoding.
  out.resize(ascii);
  std::copy(Text.begin(), Text.begin() + static_cast<ptrdiff_t>(ascii), out.begin());
  for (size_t i = ascii; i < Text.size(); i++) {
    const uint32_t c = Text[i];
    if (IsHighSurrogate(c) && i + 1 < Text.size() && IsLowSurrogate(Text[i + 1])) {
      // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes; i++ skips
      // the low half.
      PutUtf8(&out, 0x10000 + ((c - 0xD800) << 10) + (Text[i + 1] - 0xDC00));
      i++;
    } else {
      // A lone surrogate, or a high surrogate in the last position, is written as a 3-byte
      // sequence of its own value.
      PutUtf8(&out, c);
    }
  }
  return out;
}

std::u16string Utf8ToUcs2(std::string_view Text, const std::string& Source) {
  std::u16string out;
  out.reserve(Text.size());
  size_t ascii = 0;  // device path text is nearly all ASCII: widened as it is
  while (ascii < Text.size() && static_cast<uint8_t>(Text[ascii]) < 0x80) ascii++;
  out.resize(ascii);
  std::copy(Text.begin(), Text.begin() + static_cast<ptrdiff_t>(ascii), out.begin());
  for (size_t i = ascii; i < Text.size();) {
    const auto lead = static_cast<uint8_t>(Text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      i++;
      continue;
    }
    // i is the 0-based position of the lead byte, and AtByte reports it from 1; refuse throws, so
    // no code after a call to it runs.
    const auto refuse = [&](const std::string& Why) { throw ToolFailure(Failure::AtByte(Source, i, Why)); };
    size_t extra = 0;
    uint32_t c = 0;
    // 110xxxxx starts a 2-byte sequence and 1110xxxx a 3-byte one; the lead's own payload bits
    // seed c.
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      refuse("a character beyond U+FFFF, which device path text (UCS-2) cannot hold");
    } else {
      // A continuation byte (10xxxxxx) in lead position, or a byte of 0xF8 and above, lands here.
      refuse("not valid UTF-8");
    }
    // Text.size() - i counts the lead byte too, so with "\xE2\x82" at the end (2 left, extra 2)
    // the sequence is refused.
    if (extra >= Text.size() - i) {
      refuse("a UTF-8 sequence cut short");
    }
    for (size_t k = 1; k <= extra; k++) {
      const auto next = static_cast<uint8_t>(Text[i + k]);
      if ((next & 0xC0) != 0x80) {
        refuse("not valid UTF-8");
      }
      c = (c << 6) | (next & 0x3F);
    }
    // C0 80 decodes to 0 with extra 1, so it is refused, since 0 has a 1-byte form.
    if ((extra == 1 && c < 0x80) || (extra == 2 && c < 0x800)) {
      refuse("an overlong UTF-8 sequence");
    }
    out.push_back(static_cast<char16_t>(c));
    i += extra + 1;
  }
  return out;
}

std::u16string EscapeControls(std::u16string_view Text) {
  static const char Digits[] = "0123456789ABCDEF";
  std::u16string out;
  out.reserve(Text.size());
  for (const char16_t c : Text) {
    // Because c stays below 0xA0 here, c >> 4 is at most 9, so Digits is indexed within range;
    // U+001B becomes "\x1B".
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      out += u"\\x";
      out.push_back(static_cast<char16_t>(Digits[c >> 4]));
      out.push_back(static_cast<char16_t>(Digits[c & 0xF]));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace devpath_tool
