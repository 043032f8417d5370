// Runs the format engine the way its callers do: measure with CountOnly,
// then write into a buffer, from the same argument list.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "smm/print/format_engine.h"

struct SlotCase {
  const char* Format;  // ASCII; run as 8-bit and as UCS-2 format text
  std::vector<UINT64> Slots;
  std::string Expected;
};

// Case names show control characters escaped, so CTest names stay on one line.
inline void PrintTo(const SlotCase& c, std::ostream* os) {
  *os << '"';
  for (const char* p = c.Format; *p; p++) {
    if (*p == '\n') *os << "\\n";
    else if (*p == '\r') *os << "\\r";
    else *os << *p;
  }
  *os << '"';
}

inline UINT64 Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

inline std::u16string Widen(const std::string& s) {
  std::u16string w;
  for (unsigned char c : s) w.push_back(c);
  return w;
}

// The output of one FormatEngine run, read back as 16-bit characters.
struct Rendered {
  std::u16string Text;
  UINTN Written;
  UINTN Counted;  // the CountOnly result for the same call
};

inline Rendered Render(UINT32 Flags, const void* Format, FormatArgList Args, UINTN BufferChars = 512) {
  const UINTN charSize = (Flags & WideOutput) ? 2 : 1;
  std::vector<UINT8> buffer(BufferChars * charSize, 0xCC);
  Rendered r;
  r.Counted = FormatEngine(nullptr, 0, Flags | CountOnly, Format, Args);
  r.Written = FormatEngine(buffer.data(), BufferChars, Flags, Format, Args);
  for (UINTN i = 0;; i++) {
    char16_t c = charSize == 2 ? static_cast<char16_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8)) : buffer[i];
    if (c == 0) break;
    r.Text.push_back(c);
  }
  return r;
}

// Runs an ASCII case with 8-bit and UCS-2 format text into 8-bit and UCS-2
// output: all four must give the expected text, and the count-only length
// must equal the written length.
inline void ExpectAllWidths(const char* Format, FormatArgList Args, const std::string& Expected) {
  const std::u16string wideFormat = Widen(Format);
  const std::u16string expected = Widen(Expected);
  for (UINT32 formatFlag : {0u, WideFormat}) {
    for (UINT32 outputFlag : {0u, WideOutput}) {
      const void* format = formatFlag ? static_cast<const void*>(wideFormat.c_str()) : Format;
      const Rendered r = Render(formatFlag | outputFlag, format, Args);
      SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << (formatFlag | outputFlag));
      EXPECT_EQ(r.Text, expected);
      EXPECT_EQ(r.Written, expected.size());
      EXPECT_EQ(r.Counted, r.Written);
      // Sized exactly from the count, the buffer takes the whole text.
      const Rendered exact = Render(formatFlag | outputFlag, format, Args, r.Counted + 1);
      EXPECT_EQ(exact.Text, expected);
    }
  }
}

inline void ExpectAllWidths(const SlotCase& c) {
  ExpectAllWidths(c.Format, FormatArgList{c.Slots.data(), c.Slots.size()}, c.Expected);
}
