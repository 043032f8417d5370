/*
 * Reads a load option from raw bytes, either alone or behind the 4 attribute bytes of an efivarfs
 * variable, turns each device path of its FilePathList into text, and renders the result as
 * aligned lines or as JSON. ReadLoadOption runs first and fixes Base, the option's offset in the
 * bytes. ReportLoadOption then adds Base to every path and loss offset. As a result, the lines,
 * the node tables, the warnings and the JSON all count from the start of the bytes the user gave.
 */
#include "tools/devpath/load_options/load_option_report.h"

#include <algorithm>
#include <cstdio>

#include "tools/devpath/commands/command_support.h"
#include "tools/devpath/load_options/efivarfs.h"
#include "tools/devpath/output/node_listing.h"
#include "tools/devpath/output/path_output.h"
#include "tools/devpath/library/pool_scope.h"
#include "tools/devpath/input/text_encoding.h"
#include "tools/devpath/input/tool_failure.h"

namespace devpath_tool {

namespace {

// Always eight hex digits after "0x", so 1 prints as "0x00000001"; these 11 bytes, with the
// terminator, fit the 16-byte buffer.
std::string Hex32(uint32_t Value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", Value);
  return text;
}

// The names, then the bits without a name as one number.
std::string JoinNames(std::vector<std::string> Names, uint32_t Unknown) {
  if (Unknown != 0) {
    Names.push_back(Hex32(Unknown));
  }
  // For example, names {"ACTIVE"} with Unknown 0x200 give "ACTIVE, 0x00000200"; with Unknown 0 no
  // number is appended.
  return JoinedWords(Names);
}

std::string DescribeVariableAttributes(uint32_t Attributes) {
  uint32_t unknown = 0;
  const std::vector<std::string> names = VariableAttributeNames(Attributes, &unknown);
  return JoinNames(names, unknown);
}

// A label and its value; the values start in one column.
std::string Line(const std::string& Label, const std::string& Value) {
  constexpr size_t ValueColumn = 15;
  // Pads the label up to column 15, so "attributes" (10 characters) gets 5 spaces; a label must be
  // at most 15 characters, and "optional data" (13) is the longest used here.
  return Label + std::string(ValueColumn - Label.size(), ' ') + Value + "\n";
}

// Control characters are escaped in the UCS-2 text first, then the result is converted to UTF-8
// for printing.
std::string Escaped(const std::u16string& Text) { return Ucs2ToUtf8(EscapeControls(Text)); }

// Prefixes every line and keeps its newline: "a\nb\n" with "  " gives "  a\n  b\n". A last line
// without a newline is still indented, and empty input gives an empty result.
std::string Indented(const std::string& Lines, const std::string& Indent) {
  std::string out;
  size_t start = 0;
  while (start < Lines.size()) {
    // When no newline remains, find returns npos and min picks the last character, so the tail is
    // copied whole.
    const size_t end = std::min(Lines.find('\n', start), Lines.size() - 1);
    out += Indent + Lines.substr(start, end - start + 1);
    start = end + 1;
  }
  return out;
}

// The option after the 4 attribute bytes of a variable file, which go to
// *Attributes; fault offsets count them.
LoadOptionDecode DecodeVariableOption(std::span<const uint8_t> Bytes, uint32_t* Attributes) {
  PathFault fault;
  const std::optional<VariableFile> variable = SplitVariableFile(Bytes, &fault);
  // If the attribute bytes cannot be split off, *Attributes is left as the caller set it and only
  // the split's fault comes back.
  if (!variable) {
    return {{}, fault};
  }
  *Attributes = variable->Attributes;
  LoadOptionDecode decoded = DecodeLoadOption(variable->Data);
  if (decoded.Fault) {
    // The option was decoded from the data after the attributes, so its fault offset counted from
    // there; adding VariableAttributesSize makes it count from the start of the file.
    decoded.Fault->Offset += VariableAttributesSize;
  }
  return decoded;
}

PathListing ShiftedListing(const PathReport& Path, TextOptions Options) {
  // Listed as a whole path (OneNode false), so node offsets start at 0 within the path; the loop
  // moves them to the path's offset in the bytes the option was read from.
  PathListing listing = ListPathNodes(Path.Bytes, false, Options);
  for (ListedNode& node : listing.Nodes) {
    node.Offset += Path.Offset;
  }
  return listing;
}

}  // namespace

// With Efivarfs, the option must follow the attributes. With Plain or Detect, the bytes are first
// decoded as the option alone. Detect falls back to the variable reading only when that decode
// fails and the first 4 bytes look like variable attributes.
ReadOption ReadLoadOption(std::span<const uint8_t> Bytes, OptionLayout Layout, const std::string& Source) {
  uint32_t attributes = 0;
  if (Layout == OptionLayout::Efivarfs) {
    LoadOptionDecode decoded = DecodeVariableOption(Bytes, &attributes);
    if (decoded.Fault) {
      std::string message = decoded.Fault->Message;
      // The plain decode of the same bytes only chooses the message: if it succeeds, the error
      // adds that the bytes read as an option without attributes.
      if (!DecodeLoadOption(Bytes).Fault) {
        message += " (the bytes read as a load option without the 4 attribute bytes that an efivarfs variable "
                   "starts with, as load-option reads them without --efivarfs)";
      }
      throw ToolFailure(Failure::AtOffset(Source, decoded.Fault->Offset, message));
    }
    // Base is VariableAttributesSize because the option starts after the attribute bytes; Detected
    // stays false since the caller asked for this layout.
    return {attributes, false, VariableAttributesSize, std::move(decoded.Option)};
  }
  LoadOptionDecode plain = DecodeLoadOption(Bytes);
  if (!plain.Fault) {
    // A plain option starts at byte 0 and carries no variable attributes.
    return {std::nullopt, false, 0, std::move(plain.Option)};
  }
  std::string message = plain.Fault->Message;
  if (Layout == OptionLayout::Detect) {
    LoadOptionDecode inVariable = DecodeVariableOption(Bytes, &attributes);
    // Bytes whose first 4 do not look like efivarfs attributes keep the plain fault's message,
    // with no hint.
    if (LooksLikeEfivarfsAttributes(attributes)) {
      if (!inVariable.Fault) {
        // Detected is true only here, recording that Detect, not the caller, chose the variable
        // layout.
        return {attributes, true, VariableAttributesSize, std::move(inVariable.Option)};
      }
      message += " (if this is an efivarfs variable, with its attributes in front, give --efivarfs)";
    }
  }
  // The error always names the plain decode's fault and offset, even when Detect also tried the
  // variable reading.
  throw ToolFailure(Failure::AtOffset(Source, plain.Fault->Offset, message));
}

OptionReport ReportLoadOption(const ReadOption& Read, ToTextOptions Options, const std::string& Source) {
  OptionReport report{Read, Options.Text, {}};
  const std::vector<uint8_t>& list = Read.Option.FilePathList;
  // FilePathListOffset places the list within the option; adding Base counts it from the start of
  // the bytes read, e.g. 4 more for an efivarfs variable.
  const size_t listOffset = Read.Base + FilePathListOffset(Read.Option);
  // The PoolScope lives across every PathToText call of the loop.
  const PoolScope pools;
  for (const NodeSpan& span : SplitFilePathList(list)) {
    // Each path's bytes are copied out of the list, and span.Offset is moved to count from the
    // start of the bytes read.
    PathReport path{listOffset + span.Offset,
                    {list.begin() + static_cast<ptrdiff_t>(span.Offset),
                     list.begin() + static_cast<ptrdiff_t>(span.Offset + span.Length)},
                    {},
                    {}};
    ToTextResult text = PathToText(path.Bytes, Options);
    if (text.Fault) {
      // A conversion fault is reported at its offset in the path plus the path's offset, so it too
      // counts from the start of the bytes read.
      throw ToolFailure(Failure::AtOffset(Source, path.Offset + text.Fault->Offset, text.Fault->Message));
    }
    for (NodeLoss& loss : text.Losses) {
      loss.Offset += path.Offset;
    }
    path.Text = std::move(text.Text);
    path.Losses = std::move(text.Losses);
    report.Paths.push_back(std::move(path));
  }
  return report;
}

void WarnOptionLosses(const std::string& Command, const std::string& Source, const OptionReport& Report, bool Exact) {
  for (size_t i = 0; i < Report.Paths.size(); i++) {
    for (const NodeLoss& loss : Report.Paths[i].Losses) {
      WarnNodeLoss(Command, Source + ", path " + std::to_string(i + 1), loss, Exact);
    }
  }
}

nlohmann::ordered_json OptionLossesJson(const OptionReport& Report, bool Exact) {
  nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
  for (size_t i = 0; i < Report.Paths.size(); i++) {
    for (const NodeLoss& loss : Report.Paths[i].Losses) {
      nlohmann::ordered_json warning = NodeLossJson(loss, Exact);
      // The path number counts from 1, like the "path N" labels of the lines and the warnings.
      warning["path"] = i + 1;
      warnings.push_back(std::move(warning));
    }
  }
  return warnings;
}

std::string DescribeOptionAttributes(uint32_t Attributes) {
  uint32_t unknown = 0;
  const std::vector<std::string> names = LoadOptionAttributeNames(Attributes, &unknown);
  return JoinNames(names, unknown);
}

std::string FormatOptionReport(const OptionReport& Report, bool Nodes) {
  const ReadOption& read = Report.Read;
  const LoadOption& option = read.Option;
  std::string out;
  // The variable line appears only when the option was read as an efivarfs variable, whether by
  // Efivarfs or by Detect.
  if (read.VariableAttributes) {
    out +=
        Line("variable", Hex32(*read.VariableAttributes) + "  " + DescribeVariableAttributes(*read.VariableAttributes));
  }
  out += Line("attributes", Hex32(option.Attributes) + "  " + DescribeOptionAttributes(option.Attributes));
  out += Line("description", Escaped(option.Description));
  for (size_t i = 0; i < Report.Paths.size(); i++) {
    const PathReport& path = Report.Paths[i];
    // A lone path is labelled "path"; with several, they are "path 1", "path 2" and so on.
    out += Line(Report.Paths.size() == 1 ? "path" : "path " + std::to_string(i + 1), Escaped(path.Text));
    if (Nodes) {
      // The node table goes two spaces in under its path line, its offsets shifted to the bytes
      // read.
      out += Indented(FormatNodeTable(ShiftedListing(path, Report.Text)), "  ");
    }
  }
  // Empty optional data prints "none" and ends the report there.
  if (option.OptionalData.empty()) {
    return out + Line("optional data", "none");
  }
  out +=
      Line("optional data", std::to_string(option.OptionalData.size()) + " bytes: " + FormatHex(option.OptionalData));
  if (const std::optional<OptionalDataText> text = ReadOptionalDataText(option.OptionalData)) {
    // The empty label puts the text reading under the hex value of the line above.
    out += Line("", std::string("as ") + text->Encoding + " text: \"" + Escaped(text->Text) + "\"");
  }
  return out;
}

nlohmann::ordered_json AttributesJson(uint32_t Value, const std::vector<std::string>& Names, uint32_t Unknown) {
  return {{"value", Value}, {"names", Names}, {"unknown", Unknown}};
}

nlohmann::ordered_json OptionReportJson(const OptionReport& Report) {
  const ReadOption& read = Report.Read;
  const LoadOption& option = read.Option;
  nlohmann::ordered_json json;
  uint32_t unknown = 0;
  if (read.VariableAttributes) {
    const std::vector<std::string> names = VariableAttributeNames(*read.VariableAttributes, &unknown);
    json["variable_attributes"] = AttributesJson(*read.VariableAttributes, names, unknown);
  }
  const std::vector<std::string> names = LoadOptionAttributeNames(option.Attributes, &unknown);
  json["attributes"] = AttributesJson(option.Attributes, names, unknown);
  // Unlike the lines of FormatOptionReport, the JSON texts are converted without escaping control
  // characters.
  json["description"] = Ucs2ToUtf8(option.Description);
  json["file_path_list_length"] = option.FilePathList.size();
  nlohmann::ordered_json paths = nlohmann::ordered_json::array();
  for (const PathReport& path : Report.Paths) {
    // Every path carries its node list here, while the lines list nodes only when Nodes is set.
    paths.push_back({{"offset", path.Offset},
                     {"text", Ucs2ToUtf8(path.Text)},
                     {"bytes", FormatHex(path.Bytes)},
                     {"nodes", NodesJson(ShiftedListing(path, Report.Text))}});
  }
  json["paths"] = paths;
  nlohmann::ordered_json data = {{"size", option.OptionalData.size()}, {"bytes", FormatHex(option.OptionalData)}};
  // "encoding" and "text" are added only when the optional data reads as text.
  if (const std::optional<OptionalDataText> text = ReadOptionalDataText(option.OptionalData)) {
    data["encoding"] = text->Encoding;
    data["text"] = Ucs2ToUtf8(text->Text);
  }
  json["optional_data"] = data;
  return json;
}

}  // namespace devpath_tool
