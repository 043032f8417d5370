// Output of the subcommands: hex in the style asked for, JSON documents, and
// the destination (-o FILE, or stdout).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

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

// True for "" and "-", the names of stdout as an output.
bool IsStdoutName(const std::string& Path);
bool StdoutIsTerminal();

// Writes Data to the file at Path (replacing it) or to stdout; a file that
// cannot be written is a ToolFailure with the system's reason.
void WriteOutput(const std::string& Path, std::string_view Data);

}  // namespace devpath_tool
