// What each node name of the text form takes: one row per name of the
// library's parser table, listing its parameters in text order with the kind
// of value each one is (a number of a width, a GUID, a keyword, an address,
// hex data, text) and, for the few names whose parameters depend on each
// other, a rule over the whole list. The validation of device path text
// (text_validation.h) is driven by this table alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devpath_tool {

enum class ParamKind {
  Number,       // decimal, or hex with "0x"; at most Max
  HexNumber,    // hex digits, "0x" optional; at most Max
  PrefixedHex,  // read as hex with or without "0x", but written with it (a lone digit may go without); at most Max
  ShownInHex,   // a Number whose value is written in hex: "0x" needed unless it is a lone digit; at most Max
  Keyword,      // one of Keywords; with Max above 0 also a number up to Max
  Guid,         // 8-4-4-4-12 hex digits
  EisaId,       // three letters and one to four hex digits ("PNP0A03"), or "0" for none
  AcpiHid,      // an EISA id ("0" included), or a number with "0x" up to Max
  ExpCid,       // "0" or nothing (no compatible id), or an EISA id
  Ipv4Address,  // D.D.D.D, each 0-255
  Ipv6Address,  // up to eight hex groups, "::" once
  DnsAddress,   // an IPv4 or an IPv6 address
  HexData,      // hex digit pairs, possibly none
  HexBytes,     // exactly Max bytes as hex digit pairs, no separators
  Eui64,        // eight hex bytes separated by "-"
  Text8,        // characters U+0001-U+00FF, stored one byte each; at most Max (0: no limit of its own)
  Text16,       // any characters but NUL
  ByRule,       // checked by the row's rule only
};

struct ParamSpec {
  const char* Name;
  ParamKind Kind;
  uint64_t Max = 0;
  std::vector<std::u16string_view> Keywords = {};
  bool Optional = false;  // may be left out or empty (the kinds whose empty value means something always may)
  // For a parameter that the text forms let one leave out, but whose absence
  // the library reads as another value than their default: what it would
  // be and what to write instead. The parameter is then required.
  const char* WhenMissing = nullptr;
};

// A fault inside a parameter list: which parameter, where in it, and why;
// Missing: the parameter is left out, and Message says when it is needed.
struct ParamFault {
  size_t Param;
  size_t Offset;
  std::string Message;
  bool Missing = false;
};

using ParamList = std::vector<std::u16string_view>;
// Rule over the whole list of a name whose parameters depend on each other.
using ParamRule = std::optional<ParamFault> (*)(const ParamList& Params);

enum class ParamShape {
  Fixed,      // the parameters listed, no more
  Repeated,   // the one parameter listed, once or more
  WholeList,  // one parameter that is the whole list, commas included
};

struct NodeParamRow {
  std::u16string_view Name;
  std::vector<ParamSpec> Params;
  ParamShape Shape = ParamShape::Fixed;
  ParamRule Rule = nullptr;
};

// Every name of the parser table, once.
const std::vector<NodeParamRow>& NodeParamTable();
// The row of Name (compared exactly); NULL when there is none.
const NodeParamRow* FindNodeParams(std::u16string_view Name);

// The row of the node name Name written in another letter case; NULL when
// there is none.
const NodeParamRow* FindNodeParamsIgnoringCase(std::u16string_view Name);

// "Pci(Device,Function)", optional parameters in brackets:
// "HD([Partition],Type,Signature[,Start,Size])".
std::string NodeSignature(const NodeParamRow& Row);

// Whether Kind accepts an empty parameter as a value of its own (empty
// text, no data, no compatible id).
bool KindTakesEmpty(ParamKind Kind);

// The fault of Value as a parameter of Spec, if any: Offset counts from the
// start of Value.
struct ValueFault {
  size_t Offset;
  std::string Message;
};
std::optional<ValueFault> CheckParamValue(const ParamSpec& Spec, std::u16string_view Value);

// "'c'" for a printable ASCII character, else its code point ("U+00E9").
std::string CharName(char16_t C);

// Whether an address parameter is meant as IPv6: it has a ":" before any
// "." (an IPv4 address with a port has its "." first).
bool IsIpv6Text(std::u16string_view Value);

// The number of a parameter that passed its Number check.
uint64_t NumberOf(std::u16string_view Value);

}  // namespace devpath_tool
