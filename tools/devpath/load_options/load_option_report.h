// A load option as the subcommands show it: read from the bytes of a file
// or a variable (with or without the efivarfs attributes in front), its
// device paths converted to text, and printed as lines for a reader or as
// JSON. load-option, make-load-option and boot-entries all show options
// this way.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/devpath/load_options/load_option.h"
#include "tools/devpath/library/path_conversion.h"

namespace devpath_tool {

// How the bytes of an option are laid out.
enum class OptionLayout {
  Plain,     // the option alone
  Efivarfs,  // 4 bytes of variable attributes, then the option
  Detect,    // the option alone, unless it does not decode and the bytes read as Efivarfs
};

struct ReadOption {
  std::optional<uint32_t> VariableAttributes;  // read as an efivarfs variable
  bool Detected = false;                       // Detect chose Efivarfs
  size_t Base = 0;                             // byte offset of the option in the bytes
  LoadOption Option;
};

// The option in Bytes. A refusal is a ToolFailure naming Source and the
// byte offset of the fault in Bytes (so that it matches a dump of the
// file); with Detect, a refused option whose first 4 bytes look like
// efivarfs attributes gets the hint to give --efivarfs.
ReadOption ReadLoadOption(std::span<const uint8_t> Bytes, OptionLayout Layout, const std::string& Source);

// One device path of the option's FilePathList.
struct PathReport {
  size_t Offset;  // byte offset in the bytes the option was read from
  std::vector<uint8_t> Bytes;
  std::u16string Text;
  std::vector<NodeLoss> Losses;  // node offsets in the bytes the option was read from
};

struct OptionReport {
  ReadOption Read;
  TextOptions Text;  // as the paths were printed, and their nodes are
  std::vector<PathReport> Paths;
};

// The option with its paths' texts as to-text prints them with Options.
// A pool that runs out is a ToolFailure naming Source.
OptionReport ReportLoadOption(const ReadOption& Read, ToTextOptions Options, const std::string& Source);

// Each node of the option's paths whose text does not read back, warned
// about as to-text warns ("<Source>, path 2, node 5 (...)") unless Exact
// printed it whole.
void WarnOptionLosses(const std::string& Command, const std::string& Source, const OptionReport& Report, bool Exact);
// Their JSON for "warnings", each with its path (from 1).
nlohmann::ordered_json OptionLossesJson(const OptionReport& Report, bool Exact);

// "ACTIVE, HIDDEN, APP": the names of the attributes, then any bits without
// a name as one hex number ("ACTIVE, 0x00000200").
std::string DescribeOptionAttributes(uint32_t Attributes);

// The lines of load-option: variable attributes (if read as a variable),
// attributes, description, each path as text (with Nodes, followed by its
// nodes as show prints them, offsets in the bytes read), the optional data
// as hex and, when it reads as text, as text. Control characters of the
// texts are escaped (\xNN).
std::string FormatOptionReport(const OptionReport& Report, bool Nodes);

// {"variable_attributes"?, "attributes", "description", "file_path_list_length",
//  "paths": [{"offset", "text", "bytes", "nodes"}], "optional_data": {"size",
//  "bytes", "encoding"?, "text"?}}; an attribute set is {"value", "names",
// "unknown"}. The texts are exact.
nlohmann::ordered_json OptionReportJson(const OptionReport& Report);

// The JSON of a set of attributes with its names (LoadOptionAttributeNames
// or VariableAttributeNames).
nlohmann::ordered_json AttributesJson(uint32_t Value, const std::vector<std::string>& Names, uint32_t Unknown);

}  // namespace devpath_tool
