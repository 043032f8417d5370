// Output of the subcommands: hex in the style asked for, JSON documents, and
// the destination (-o FILE, or stdout).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/checked_output.h"

namespace devpath_tool {

enum class HexStyle {
  Plain,   // 02010c00
  Spaced,  // 02 01 0c 00
  C,       // {0x02, 0x01, 0x0c, 0x00}
};

// The --hex-style names: "plain", "spaced", "c".
const std::map<std::string, HexStyle>& HexStyleNames();

// Bytes as lowercase hex in Style; every style reads back as hex input.
std::string FormatHex(const std::vector<uint8_t>& Bytes, HexStyle Style = HexStyle::Plain);

// "a, b, c".
std::string JoinedWords(const std::vector<std::string>& Words);

// Rows of cells as aligned columns, two spaces apart; the last column is
// not padded, and no line ends in spaces. A row may have fewer cells.
std::string FormatColumns(const std::vector<std::vector<std::string>>& Rows);

// One JSON document on one line. Text that is not valid UTF-8 (a lone
// surrogate of a UCS-2 field) becomes U+FFFD there.
std::string JsonLine(const nlohmann::ordered_json& Document);

// Where a subcommand's output goes and how it is written.
struct OutputOptions {
  std::string Path;  // -o/--output; "" or "-" for stdout
  bool Json = false;
  std::string What = "output";  // what messages call it ("text", "load option")
};

// The write() call that every output goes through (tests count its calls).
tool_common::WriteCall& OutputWriteCall();

// True for "" and "-", the names of stdout as an output.
bool IsStdoutName(const std::string& Path);
bool StdoutIsTerminal();

// Writes Data whole to the output, checked (tools/common/checked_output.h):
// a regular file is replaced whole or not at all; a device, a pipe or a
// variable in efivarfs takes Data in one write() call. Throws
// tool_common::OutputError naming the output and the reason.
void WriteOutput(const OutputOptions& Output, std::string_view Data);

}  // namespace devpath_tool
