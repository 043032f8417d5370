/*
 * Turns text into lines, reads numbers in a radix with an overflow check, and builds the messages
 * of a refusal. FailInText converts a character offset into a ToolFailure that it throws, placed
 * by line and column when the text spans more than one line.
 */
#include "tools/devpath/input/hex_reading.h"

#include <algorithm>
#include <cstdio>

#include "tools/devpath/input/tool_failure.h"

namespace devpath_tool {

std::vector<TextLine> LinesOf(std::string_view Text) {
  std::vector<TextLine> lines;
  size_t begin = 0;
  while (begin < Text.size()) {
    // For a last line without '\n', find gives npos and min clamps it to the size, so begin passes
    // the end and the loop stops. A trailing "\n" adds no empty line: "a\n\nb" gives {0,1}, {2,2},
    // {3,4}.
    const size_t lineEnd = std::min(Text.find('\n', begin), Text.size());
    size_t end = lineEnd;
    // Only one '\r' directly before the line end is dropped.
    if (end > begin && Text[end - 1] == '\r') {
      end--;
    }
    lines.push_back({begin, end});
    begin = lineEnd + 1;
  }
  return lines;
}

std::optional<uint64_t> NumberInRadix(std::string_view Digits, unsigned Radix) {
  if (Digits.empty()) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (const char c : Digits) {
    const int digit = HexDigitValue(c);
    // This tests for overflow before multiplying, since value*Radix+digit passes UINT64_MAX
    // exactly when value > (UINT64_MAX-digit)/Radix. A digit at or above Radix, such as '8' in
    // radix 8, is refused.
    if (digit < 0 || static_cast<unsigned>(digit) >= Radix || value > (UINT64_MAX - digit) / Radix) {
      return std::nullopt;
    }
    value = value * Radix + static_cast<unsigned>(digit);
  }
  return value;
}

void FailInText(std::string_view Text, const std::string& Source, size_t At, const std::string& Why) {
  Failure failure = Failure::AtCharacter(Source, At, Why);
  std::string_view body = Text;
  // One final line end is ignored, so a single line followed by "\n" is still placed by character
  // alone.
  if (!body.empty() && body.back() == '\n') {
    body.remove_suffix(1);
  }
  if (body.find('\n') != std::string_view::npos) {
    const std::string_view before = Text.substr(0, std::min(At, Text.size()));
    const size_t lastBreak = before.rfind('\n');
    // Both are 1-based. In "ab\ncdef" with At 5, before is "ab\ncd", so Line is 2 and Character is
    // 5-3+1 = 3, the 'e'.
    failure.Line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    failure.Character = before.size() - (lastBreak == std::string_view::npos ? 0 : lastBreak + 1) + 1;
  }
  throw ToolFailure(failure);
}

std::string QuotedExcerpt(std::string_view Text) {
  constexpr size_t Shown = 24;
  if (Text.size() <= Shown) {
    return "\"" + std::string(Text) + "\"";
  }
  return "\"" + std::string(Text.substr(0, Shown)) + "...\"";
}

std::string DescribeCharacter(char C) {
  const auto c = static_cast<unsigned char>(C);
  if (c >= 0x20 && c < 0x7F) {
    return std::string("'") + C + "'";
  }
  char byte[16];
  // "byte 0xFF" plus its terminator fits the 16 bytes.
  std::snprintf(byte, sizeof(byte), "byte 0x%02X", c);
  return byte;
}

}  // namespace devpath_tool
