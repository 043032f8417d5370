// What the readers of pasted hex share: hex digits, the lines of a text,
// and refusals placed by line and character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devpath_tool {

// 0-15 for a hex digit, -1 for any other character.
constexpr int HexDigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

inline bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\v' || C == '\f'; }
inline bool IsWhiteSpace(char C) { return IsBlank(C) || C == '\n'; }

// A line of a text: [Begin, End) without its line end ("\n" or "\r\n").
struct TextLine {
  size_t Begin;
  size_t End;
};
std::vector<TextLine> LinesOf(std::string_view Text);

// The number that Digits spell in Radix (2-16); nothing when a character
// is not a digit of it or the value passes 2^64.
std::optional<uint64_t> NumberInRadix(std::string_view Digits, unsigned Radix);

// Refuses the input Source at character At (from 0) of Text. Text of
// several lines (a pasted C array or dump, a file) is placed by line and
// character; the line end after the last line does not count.
[[noreturn]] void FailInText(std::string_view Text, const std::string& Source, size_t At, const std::string& Why);

// Text in double quotes for a message, cut after its first 24 characters
// ("0x0102030405060708090A0B0C..."): a refusal points at its place, it does
// not repeat a long run of the input.
std::string QuotedExcerpt(std::string_view Text);

// "'g'" for a printable character, "byte 0x00" for any other.
std::string DescribeCharacter(char C);

}  // namespace devpath_tool
