// The kinds of parameter value of node_params.h: what text each kind takes,
// and what is wrong with text it does not take. Each check accepts exactly
// the text that the library's conversion reads completely and as written.
#include <algorithm>
#include <array>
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

size_t OffsetIn(Text Value, Text Piece) { return static_cast<size_t>(Piece.data() - Value.data()); }

}  // namespace

std::string CharName(char16_t C) {
  char name[16];
  if (C >= 0x21 && C < 0x7F) {
    std::snprintf(name, sizeof(name), "'%c'", static_cast<char>(C));
  } else {
    std::snprintf(name, sizeof(name), "U+%04X", static_cast<unsigned>(C));
  }
  return name;
}

namespace {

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
    if (__builtin_mul_overflow(number, Radix, &number) || __builtin_add_overflow(number, HexDigit(c), &number)) {
      return Fault(0, "larger than 64 bits");
    }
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

// More than one digit once the leading zeros are dropped: the digits then
// mean one value in decimal and another in hex.
bool HasSeveralDigits(Text Value) {
  const size_t first = Value.find_first_not_of(u'0');
  return first != Text::npos && Value.size() - first > 1;
}
bool HasAmbiguousDigits(Text Value) {
  return HasSeveralDigits(Value) && std::all_of(Value.begin(), Value.end(), IsDecimal);
}

// A value written in hex (an 8-byte array, a namespace id) that the library
// reads as Number does: without "0x" its digits would be decimal.
std::optional<ValueFault> CheckShownInHex(Text Value, uint64_t Max) {
  if (HasAmbiguousDigits(Value)) {
    return Fault(0, "this value is written in hex, but digits without 0x are read as a decimal number: write 0x" +
                        Ucs2ToUtf8(Value));
  }
  return CheckNumber(Value, Max);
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

// A field the library reads as hex with or without "0x", where a number
// without it is decimal everywhere else: more than one digit needs the "0x".
std::optional<ValueFault> CheckPrefixedHex(Text Value, uint64_t Max) {
  if (!HasHexPrefix(Value) && HasSeveralDigits(Value) && std::all_of(Value.begin(), Value.end(), IsHex)) {
    const std::string fix = "write 0x" + Ucs2ToUtf8(Value);
    uint64_t decimal = 0;
    if (HasAmbiguousDigits(Value) && !AccumulateDigits(Value, 0, 10, &decimal)) {
      return Fault(0, "read as hex with or without 0x, while a number without 0x is decimal: " + fix + ", or " +
                          HexText(decimal) + " for decimal " + Ucs2ToUtf8(Value));
    }
    return Fault(0, "hex digits need the 0x prefix: " + fix);
  }
  return CheckHexNumber(Value, Max);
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
  for (const Text keyword : Spec.Keywords) {
    if (Value == keyword) {
      return std::nullopt;
    }
    if (EqualsIgnoringCase(Value, keyword)) {
      return Fault(0, "keywords are case-sensitive: write " + Ucs2ToUtf8(keyword));
    }
  }
  if (Spec.Max > 0 && !Value.empty() && IsDecimal(Value[0])) {
    return CheckNumber(Value, Spec.Max);
  }
  std::vector<std::string> expected;
  for (const Text keyword : Spec.Keywords) {
    expected.push_back(Ucs2ToUtf8(keyword));
  }
  if (Spec.Max > 0) {
    expected.push_back("a number");
  }
  std::string list;
  for (size_t i = 0; i < expected.size(); i++) {
    list += (i == 0 ? "" : i + 1 == expected.size() ? " or " : ", ") + expected[i];
  }
  return Fault(0, "expected " + list);
}

// 8-4-4-4-12 hex digits and nothing else; a group of the wrong size or a
// character that is no hex digit is named.
std::optional<ValueFault> CheckGuidGroups(Text Value) {
  // The form nearly every GUID has, in one pass.
  const auto dashAt = [](size_t I) { return I == 8 || I == 13 || I == 18 || I == 23; };
  bool wellFormed = Value.size() == 36;
  for (size_t i = 0; wellFormed && i < Value.size(); i++) {
    wellFormed = dashAt(i) ? Value[i] == u'-' : IsHex(Value[i]);
  }
  if (wellFormed) {
    return std::nullopt;
  }
  constexpr const char* expected = "expected a GUID of 8-4-4-4-12 hex digits, such as 8E2C3F0A-5B1D-4C7E-9A6B-1F2E3D4C5B6A";
  constexpr size_t GroupDigits[] = {8, 4, 4, 4, 12};
  std::array<Text, 5> groups;
  size_t count = 0;
  for (size_t start = 0;; count++) {
    const size_t dash = Value.find(u'-', start);
    if (count == groups.size()) {
      return Fault(0, expected);
    }
    groups[count] = Value.substr(start, dash == Text::npos ? Text::npos : dash - start);
    if (dash == Text::npos) break;
    start = dash + 1;
  }
  if (count + 1 != groups.size()) {
    return Fault(0, expected);
  }
  for (size_t g = 0; g < groups.size(); g++) {
    const auto bad = std::find_if_not(groups[g].begin(), groups[g].end(), IsHex);
    if (bad != groups[g].end()) {
      return Fault(OffsetIn(Value, groups[g]) + static_cast<size_t>(bad - groups[g].begin()),
                   CharName(*bad) + " is not a hex digit");
    }
    if (groups[g].size() != GroupDigits[g]) {
      return Fault(OffsetIn(Value, groups[g]), "group " + std::to_string(g + 1) + " has " +
                                                   std::to_string(groups[g].size()) + " hex digits, not " +
                                                   std::to_string(GroupDigits[g]) + " (8-4-4-4-12)");
    }
  }
  return std::nullopt;
}

// A GUID, which is also refused pasted with the braces of its C form.
std::optional<ValueFault> CheckGuid(Text Value) {
  if (Value.size() >= 2 && Value.front() == u'{' && Value.back() == u'}') {
    const Text inner = Value.substr(1, Value.size() - 2);
    if (auto fault = CheckGuidGroups(inner)) {
      return Fault(fault->Offset + 1, fault->Message);
    }
    return Fault(0, "a GUID is written without braces: " + Ucs2ToUtf8(inner));
  }
  return CheckGuidGroups(Value);
}

// The letters of a compressed EISA id are five bits each: '@' (0) to '_'
// (31), or a lower-case letter for its upper-case one.
bool IsEisaLetter(char16_t C) { return (C >= 0x40 && C <= 0x5F) || (C >= u'a' && C <= u'z'); }

std::optional<ValueFault> CheckEisaId(Text Value) {
  const std::string expected =
      "expected an EISA id of three letters and one to four hex digits, such as PNP0A03, or 0 for none";
  if (Value == u"0") {
    return std::nullopt;
  }
  if (HasHexPrefix(Value)) {
    return Fault(0, "a number is read as letters here: write an EISA id such as PNP0A03, or 0 for none");
  }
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

std::optional<ValueFault> CheckPlainIpv4(Text Value) {
  constexpr const char* expected = "expected an IPv4 address such as 192.168.0.1";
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

// The library reads the address and stops: a port or a prefix length after
// it would be dropped without a word.
std::optional<ValueFault> CheckIpv4(Text Value) {
  const size_t extra = Value.find_first_of(u":/");
  if (extra == Text::npos || CheckPlainIpv4(Value.substr(0, extra))) {
    return CheckPlainIpv4(Value);
  }
  const std::string address = Ucs2ToUtf8(Value.substr(0, extra));
  const std::string suffix = Ucs2ToUtf8(Value.substr(extra));
  if (Value[extra] == u':') {
    return Fault(extra, "a port (" + suffix + ") is not read here, and the node would keep port 0: write the address "
                        "alone, " + address);
  }
  return Fault(extra, "a prefix length (" + suffix + ") is not kept in the node: write the address alone, " + address);
}

// Groups of one to four hex digits between ":", eight of them, or fewer with
// one "::" standing for the zero groups left out.
std::optional<ValueFault> CheckPlainIpv6(Text Value) {
  constexpr const char* expected = "expected an IPv6 address such as fe80::1";
  const size_t gap = Value.find(u"::");
  if (gap != Text::npos && Value.find(u"::", gap + 1) != Text::npos) {
    return Fault(Value.find(u"::", gap + 1), std::string(expected) + " (\"::\" stands once)");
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
    return groups == 8 ? std::nullopt : Fault(0, std::string(expected) + " (eight groups, or \"::\" for zero groups)");
  }
  if (auto fault = countGroups(Value.substr(0, gap))) return fault;
  if (auto fault = countGroups(Value.substr(gap + 2))) return fault;
  return groups <= 7 ? std::nullopt : Fault(0, std::string(expected) + " (\"::\" with eight groups)");
}

// "::ffff:c000:201" for "::ffff:192.0.2.1": the dotted last 32 bits as two
// hex groups; nothing when they are no IPv4 address.
std::optional<std::string> WithHexTail(Text Value, size_t TailStart) {
  const Text tail = Value.substr(TailStart);
  if (CheckPlainIpv4(tail)) {
    return std::nullopt;
  }
  unsigned bytes[4] = {};
  size_t at = 0;
  for (unsigned& byte : bytes) {
    for (; at < tail.size() && IsDecimal(tail[at]); at++) byte = byte * 10 + (tail[at] - u'0');
    at++;  // the "."
  }
  char groups[16];
  std::snprintf(groups, sizeof(groups), "%x:%x", bytes[0] << 8 | bytes[1], bytes[2] << 8 | bytes[3]);
  return Ucs2ToUtf8(Value.substr(0, TailStart)) + groups;
}

// IPv6 addresses as other programs write them, each with what to write
// instead: in brackets (perhaps with a port), with a zone, with a prefix
// length, or with its last 32 bits in dotted form.
std::optional<ValueFault> CheckIpv6(Text Value) {
  if (!Value.empty() && Value[0] == u'[') {
    const size_t close = Value.find(u']');
    const std::string address = Ucs2ToUtf8(Value.substr(1, close == Text::npos ? Text::npos : close - 1));
    const Text after = close == Text::npos ? Text() : Value.substr(close + 1);
    if (after.size() > 1 && after[0] == u':') {
      return Fault(0, "an address in brackets with a port (" + Ucs2ToUtf8(after) +
                          ") is not read here, and the node would keep port 0: write the address alone, " + address);
    }
    return Fault(0, "brackets are not read here: write the address alone, " + address);
  }
  const size_t zone = Value.find(u'%');
  if (zone != Text::npos) {
    return Fault(zone, "a zone (" + Ucs2ToUtf8(Value.substr(zone)) +
                           ") names an interface of one host and has no place in the node: write " +
                           Ucs2ToUtf8(Value.substr(0, zone)));
  }
  const size_t prefix = Value.find(u'/');
  if (prefix != Text::npos) {
    return Fault(prefix, "a prefix length (" + Ucs2ToUtf8(Value.substr(prefix)) +
                             ") is not kept in the node: write the address alone, " +
                             Ucs2ToUtf8(Value.substr(0, prefix)));
  }
  const size_t dot = Value.find(u'.');
  const size_t tail = dot == Text::npos ? Text::npos : Value.rfind(u':', dot);
  if (tail != Text::npos) {
    if (const std::optional<std::string> hex = WithHexTail(Value, tail + 1)) {
      return Fault(tail + 1, "the last 32 bits written as an IPv4 address (" + Ucs2ToUtf8(Value.substr(tail + 1)) +
                                 ") are not read here: write them as two hex groups, " + *hex);
    }
  }
  return CheckPlainIpv6(Value);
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
  constexpr const char* expected = "expected eight hex bytes separated by \"-\", such as 00-25-38-B1-71-B2-5E-9A";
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

bool IsIpv6Text(std::u16string_view Value) {
  const size_t colon = Value.find(u':');
  return colon != Text::npos && Value.substr(0, colon).find(u'.') == Text::npos;
}

uint64_t NumberOf(std::u16string_view Value) {
  uint64_t number = 0;
  if (HasHexPrefix(Value)) {
    AccumulateDigits(Value, 2, 16, &number);
  } else {
    AccumulateDigits(Value, 0, 10, &number);
  }
  return number;
}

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
    case ParamKind::PrefixedHex:
      return CheckPrefixedHex(Value, Spec.Max);
    case ParamKind::ShownInHex:
      return CheckShownInHex(Value, Spec.Max);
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
      return IsIpv6Text(Value) ? CheckIpv6(Value) : CheckIpv4(Value);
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
