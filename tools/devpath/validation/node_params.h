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
  Keyword,      // one of Keywords; with Max above 0 also a number up to Max
  Guid,         // 8-4-4-4-12 hex digits
  EisaId,       // three letters and one to four hex digits ("PNP0A03")
  AcpiHid,      // an EISA id, or a number with "0x" up to Max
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
};

// A fault inside a parameter list: which parameter, where in it, and why.
struct ParamFault {
  size_t Param;
  size_t Offset;
  std::string Message;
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

// "Pci(Device,Function)", optional parameters in brackets.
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

}  // namespace devpath_tool
