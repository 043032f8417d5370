// The kinds of parameter value of node_params.h: what text each kind takes,
// and what is wrong with text it does not take. Each check accepts exactly
// the text that the library's conversion reads completely and as written.
#include <algorithm>
#include <cstdio>

#include "tools/devpath/validation/node_params.h"
#include "tools/devpath/input/text_encoding.h"

namespace devpath_tool {

namespace {

using Text = std::u16string_view;

bool IsDecimal(char16_t C) { return C >= u'0' && C <= u'9'; }
bool IsHex(char16_t C) { return IsDecimal(C) || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F'); }
unsigned HexDigit(char16_t C) { return IsDecimal(C) ? C - u'0' : (C | 0x20) - u'a' + 10; }
bool IsWhiteSpace(char16_t C) { return C == u' ' || C == u'\t' || C == u'\v' || C == u'\f'; }
bool HasHexPrefix(Text Value) {
  return Value.size() >= 2 && Value[0] == u'0' && (Value[1] == u'x' || Value[1] == u'X');
}

// 'c' for a printable character, else its code point.
std::string CharName(char16_t C) {
  char name[16];
  if (C >= 0x21 && C < 0x7F) {
    std::snprintf(name, sizeof(name), "'%c'", static_cast<char>(C));
  } else {
    std::snprintf(name, sizeof(name), "U+%04X", static_cast<unsigned>(C));
  }
  return name;
}

std::string HexText(uint64_t Value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(Value));
  return text;
}

std::optional<ValueFault> Fault(size_t Offset, std::string Message) { return ValueFault{Offset, std::move(Message)}; }

// Digits of Radix from Value[From] on, into *Number; all of them must be digits.
std::optional<ValueFault> AccumulateDigits(Text Value, size_t From, unsigned Radix, uint64_t* Number) {
  uint64_t number = 0;
  for (size_t i = From; i < Value.size(); i++) {
    const char16_t c = Value[i];
    if (Radix == 16 ? !IsHex(c) : !IsDecimal(c)) {
      return Fault(i, CharName(c) + (Radix == 16 ? " is not a hex digit" : " is not a decimal digit"));
    }
    const unsigned digit = HexDigit(c);
    if (number > (UINT64_MAX - digit) / Radix) {
      return Fault(0, "larger than 64 bits");
    }
    number = number * Radix + digit;
  }
  *Number = number;
  return std::nullopt;
}

std::optional<ValueFault> CheckMax(uint64_t Number, uint64_t Max) {
  if (Number > Max) {
    return Fault(0, "too large (at most " + HexText(Max) + ")");
  }
  return std::nullopt;
}

// Decimal, or hex after "0x"; hex letters without the prefix are a common
// slip ("1F" reads as 1), so they get their own message.
std::optional<ValueFault> CheckNumber(Text Value, uint64_t Max) {
  uint64_t number = 0;
  if (HasHexPrefix(Value)) {
    if (Value.size() == 2) {
      return Fault(0, "\"0x\" needs hex digits after it");
    }
    if (auto fault = AccumulateDigits(Value, 2, 16, &number)) {
      return fault;
    }
    return CheckMax(number, Max);
  }
  if (Value.empty() || !IsDecimal(Value[0])) {
    return Fault(0, "expected a number (decimal, or hex with 0x)");
  }
  bool allHex = true;
  for (const char16_t c : Value) {
    allHex = allHex && IsHex(c);
  }
  if (allHex && !std::all_of(Value.begin(), Value.end(), IsDecimal)) {
    return Fault(0, "hex digits need the 0x prefix: write 0x" + Ucs2ToUtf8(Value));
  }
  if (auto fault = AccumulateDigits(Value, 0, 10, &number)) {
    return fault;
  }
  return CheckMax(number, Max);
}

// Hex digits with an optional "0x", as the fields that are always hex read them.
std::optional<ValueFault> CheckHexNumber(Text Value, uint64_t Max) {
  const size_t from = HasHexPrefix(Value) ? 2 : 0;
  if (Value.size() == from) {
    return Fault(0, "expected a hex number");
  }
  uint64_t number = 0;
  if (auto fault = AccumulateDigits(Value, from, 16, &number)) {
    return fault;
  }
  return CheckMax(number, Max);
}

bool EqualsIgnoringCase(Text A, Text B) {
  if (A.size() != B.size()) {
    return false;
  }
  for (size_t i = 0; i < A.size(); i++) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c | 0x20) : c; };
    if (lower(A[i]) != lower(B[i])) {
      return false;
    }
  }
  return true;
}

std::optional<ValueFault> CheckKeyword(const ParamSpec& Spec, Text Value) {
  std::vector<std::string> expected;
  for (const Text keyword : Spec.Keywords) {
    if (Value == keyword) {
      return std::nullopt;
    }
    if (EqualsIgnoringCase(Value, keyword)) {
      return Fault(0, "keywords are case-sensitive: write " + Ucs2ToUtf8(keyword));
    }
    expected.push_back(Ucs2ToUtf8(keyword));
  }
  if (Spec.Max > 0) {
    if (!Value.empty() && IsDecimal(Value[0])) {
      return CheckNumber(Value, Spec.Max);
    }
    expected.push_back("a number");
  }
  std::string list;
  for (size_t i = 0; i < expected.size(); i++) {
    list += (i == 0 ? "" : i + 1 == expected.size() ? " or " : ", ") + expected[i];
  }
  return Fault(0, "expected " + list);
}

// 8-4-4-4-12 hex digits and nothing else.
std::optional<ValueFault> CheckGuid(Text Value) {
  const std::string expected = "expected a GUID of 8-4-4-4-12 hex digits, such as 8E2C3F0A-5B1D-4C7E-9A6B-1F2E3D4C5B6A";
  if (Value.size() != 36) {
    return Fault(0, expected);
  }
  for (size_t i = 0; i < Value.size(); i++) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? Value[i] != u'-' : !IsHex(Value[i])) {
      return Fault(i, expected);
    }
  }
  return std::nullopt;
}

// The letters of a compressed EISA id are five bits each: '@' (0) to '_'
// (31), or a lower-case letter for its upper-case one.
bool IsEisaLetter(char16_t C) { return (C >= 0x40 && C <= 0x5F) || (C >= u'a' && C <= u'z'); }

std::optional<ValueFault> CheckEisaId(Text Value) {
  const std::string expected = "expected an EISA id of three letters and one to four hex digits, such as PNP0A03";
  if (Value.size() < 4 || Value.size() > 7) {
    return Fault(0, expected);
  }
  for (size_t i = 0; i < Value.size(); i++) {
    if (i < 3 ? !IsEisaLetter(Value[i]) : !IsHex(Value[i])) {
      return Fault(i, expected);
    }
  }
  return std::nullopt;
}

// Value cut at each Separator into pieces of Digit characters; nullopt, with
// *BadAt the offset of the fault, when a character is neither or a piece is
// empty.
std::optional<std::vector<Text>> SplitPieces(Text Value, char16_t Separator, bool (*Digit)(char16_t), size_t* BadAt) {
  std::vector<Text> pieces;
  size_t start = 0;
  for (size_t i = 0; i <= Value.size(); i++) {
    if (i < Value.size() && Digit(Value[i])) {
      continue;
    }
    if ((i < Value.size() && Value[i] != Separator) || i == start) {
      *BadAt = i < Value.size() && Value[i] != Separator ? i : start;
      return std::nullopt;
    }
    pieces.push_back(Value.substr(start, i - start));
    start = i + 1;
  }
  return pieces;
}

size_t OffsetIn(Text Value, Text Piece) { return static_cast<size_t>(Piece.data() - Value.data()); }

std::optional<ValueFault> CheckIpv4(Text Value) {
  const std::string expected = "expected an IPv4 address such as 192.168.0.1";
  size_t bad = 0;
  const auto parts = SplitPieces(Value, u'.', IsDecimal, &bad);
  if (!parts || parts->size() != 4) {
    return Fault(parts ? 0 : bad, expected);
  }
  for (const Text part : *parts) {
    uint64_t number = 0;
    if (AccumulateDigits(part, 0, 10, &number) || number > 255) {
      return Fault(OffsetIn(Value, part), Ucs2ToUtf8(part) + " is above 255");
    }
  }
  return std::nullopt;
}

// Groups of one to four hex digits between ":", eight of them, or fewer with
// one "::" standing for the zero groups left out.
std::optional<ValueFault> CheckIpv6(Text Value) {
  const std::string expected = "expected an IPv6 address such as fe80::1";
  const size_t gap = Value.find(u"::");
  if (gap != Text::npos && Value.find(u"::", gap + 1) != Text::npos) {
    return Fault(Value.find(u"::", gap + 1), expected + " (\"::\" stands once)");
  }
  size_t groups = 0;
  // The groups of one side of "::" (which may be empty), or of the whole.
  const auto countGroups = [&](Text Side) -> std::optional<ValueFault> {
    if (Side.empty() && gap != Text::npos) {
      return std::nullopt;
    }
    size_t bad = 0;
    const auto pieces = SplitPieces(Side, u':', IsHex, &bad);
    if (!pieces) {
      return Fault(OffsetIn(Value, Side) + bad, expected);
    }
    for (const Text piece : *pieces) {
      if (piece.size() > 4) {
        return Fault(OffsetIn(Value, piece), expected);
      }
    }
    groups += pieces->size();
    return std::nullopt;
  };
  if (gap == Text::npos) {
    if (auto fault = countGroups(Value)) return fault;
    return groups == 8 ? std::nullopt : Fault(0, expected + " (eight groups, or \"::\" for zero groups)");
  }
  if (auto fault = countGroups(Value.substr(0, gap))) return fault;
  if (auto fault = countGroups(Value.substr(gap + 2))) return fault;
  return groups <= 7 ? std::nullopt : Fault(0, expected + " (\"::\" with eight groups)");
}

std::optional<ValueFault> CheckHexData(Text Value) {
  std::u16string digits;
  for (const char16_t c : Value) {
    if (IsHex(c)) digits.push_back(c);
  }
  for (size_t i = 0; i < Value.size(); i++) {
    if (IsHex(Value[i])) {
      continue;
    }
    // Bytes pasted with separators ("00:11:22") are a common slip.
    const bool separators = std::all_of(Value.begin(), Value.end(),
                                        [](char16_t c) { return IsHex(c) || c == u':' || c == u'-' || c == u' '; });
    if (separators && digits.size() % 2 == 0) {
      return Fault(i, "hex digits are written here without separators: " + Ucs2ToUtf8(digits));
    }
    return Fault(i, CharName(Value[i]) + " is not a hex digit");
  }
  if (Value.size() % 2 != 0) {
    return Fault(0, "an odd number of hex digits (a byte is two digits)");
  }
  return std::nullopt;
}

std::optional<ValueFault> CheckHexBytes(Text Value, uint64_t Count) {
  if (Value.size() != 2 * Count || !std::all_of(Value.begin(), Value.end(), IsHex)) {
    return Fault(0, "expected " + std::to_string(2 * Count) + " hex digits (" + std::to_string(Count) +
                        " bytes) without separators");
  }
  return std::nullopt;
}

std::optional<ValueFault> CheckEui64(Text Value) {
  const std::string expected = "expected eight hex bytes separated by \"-\", such as 00-25-38-B1-71-B2-5E-9A";
  size_t bad = 0;
  const auto pieces = SplitPieces(Value, u'-', IsHex, &bad);
  if (!pieces || pieces->size() != 8) {
    return Fault(pieces ? 0 : bad, expected);
  }
  for (const Text piece : *pieces) {
    if (piece.size() > 2) {
      return Fault(OffsetIn(Value, piece), expected);
    }
  }
  return std::nullopt;
}

std::optional<ValueFault> CheckText8(Text Value, uint64_t Max) {
  for (size_t i = 0; i < Value.size(); i++) {
    if (Value[i] > 0xFF) {
      return Fault(i, CharName(Value[i]) + " does not fit: the field holds 8-bit characters");
    }
  }
  if (Max > 0 && Value.size() > Max) {
    return Fault(Max, "longer than the " + std::to_string(Max) + " characters the field holds");
  }
  return std::nullopt;
}

}  // namespace

bool KindTakesEmpty(ParamKind Kind) {
  return Kind == ParamKind::HexData || Kind == ParamKind::Text8 || Kind == ParamKind::Text16 ||
         Kind == ParamKind::ExpCid || Kind == ParamKind::ByRule;
}

std::optional<ValueFault> CheckParamValue(const ParamSpec& Spec, std::u16string_view Value) {
  // Only text fields hold white space; anywhere else the library stops at it
  // or takes the whole parameter for something else.
  const bool text = Spec.Kind == ParamKind::Text8 || Spec.Kind == ParamKind::Text16 || Spec.Kind == ParamKind::ByRule;
  const auto space = std::find_if(Value.begin(), Value.end(), IsWhiteSpace);
  if (!text && space != Value.end()) {
    return Fault(static_cast<size_t>(space - Value.begin()), "white space inside the parameter");
  }
  switch (Spec.Kind) {
    case ParamKind::Number:
      return CheckNumber(Value, Spec.Max);
    case ParamKind::HexNumber:
      return CheckHexNumber(Value, Spec.Max);
    case ParamKind::Keyword:
      return CheckKeyword(Spec, Value);
    case ParamKind::Guid:
      return CheckGuid(Value);
    case ParamKind::EisaId:
      return CheckEisaId(Value);
    case ParamKind::AcpiHid:
      return HasHexPrefix(Value) ? CheckNumber(Value, Spec.Max) : CheckEisaId(Value);
    case ParamKind::ExpCid:
      return Value.empty() || Value == u"0" ? std::nullopt : CheckEisaId(Value);
    case ParamKind::Ipv4Address:
      return CheckIpv4(Value);
    case ParamKind::Ipv6Address:
      return CheckIpv6(Value);
    case ParamKind::DnsAddress:
      return Value.find(u':') != Text::npos ? CheckIpv6(Value) : CheckIpv4(Value);
    case ParamKind::HexData:
      return CheckHexData(Value);
    case ParamKind::HexBytes:
      return CheckHexBytes(Value, Spec.Max);
    case ParamKind::Eui64:
      return CheckEui64(Value);
    case ParamKind::Text8:
      return CheckText8(Value, Spec.Max);
    case ParamKind::Text16:
    case ParamKind::ByRule:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace devpath_tool
