/*
 * Shared formatting and output helpers for the subcommands: hex in three styles, comma-joined
 * words, aligned columns, one-line JSON, and recognising stdout. Every write goes through one
 * replaceable write() function object, which is handed to the common checked writer. Output can
 * therefore be counted or intercepted in one place.
 */
#include "tools/devpath/output/path_output.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace devpath_tool {

// Built once on first use and returned by reference for option parsing.
const std::map<std::string, HexStyle>& HexStyleNames() {
  static const std::map<std::string, HexStyle> names = {
      {"plain", HexStyle::Plain}, {"spaced", HexStyle::Spaced}, {"c", HexStyle::C}};
  return names;
}

// Sizes the string exactly before filling it: the brackets, prefix plus two digits per byte, and
// one separator between each pair of bytes. For C style and 3 bytes that is 2 + 3*4 + 2*2 = 18
// characters, as in "{0x02, 0x01, 0x0c}"; no bytes in C style give "{}".
std::string FormatHex(const std::vector<uint8_t>& Bytes, HexStyle Style) {
  static const char Digits[] = "0123456789abcdef";
  const std::string_view separator = Style == HexStyle::Plain ? "" : Style == HexStyle::Spaced ? " " : ", ";
  const std::string_view prefix = Style == HexStyle::C ? "0x" : "";
  const std::string_view brackets = Style == HexStyle::C ? "{}" : "";
  const size_t each = prefix.size() + 2;
  std::string hex(brackets.size() + Bytes.size() * each + (Bytes.empty() ? 0 : (Bytes.size() - 1) * separator.size()),
                  '\0');
  // Filled in place: a batch formats every byte it converts.
  char* out = hex.data();
  if (!brackets.empty()) *out++ = brackets[0];
  for (size_t i = 0; i < Bytes.size(); i++) {
    if (i > 0) out = std::copy(separator.begin(), separator.end(), out);
    out = std::copy(prefix.begin(), prefix.end(), out);
    *out++ = Digits[Bytes[i] >> 4];
    *out++ = Digits[Bytes[i] & 0xF];
  }
  // The closing bracket goes into the last reserved slot; out is not advanced because the string
  // already has its final size.
  if (!brackets.empty()) *out = brackets[1];
  return hex;
}

std::string JoinedWords(const std::vector<std::string>& Words) {
  std::string joined;
  for (const std::string& word : Words) {
    joined += (joined.empty() ? "" : ", ") + word;
  }
  return joined;
}

// Widths are taken only over cells that are not last in their row, because the last cell is never
// padded; a short row contributes only its own columns.
std::string FormatColumns(const std::vector<std::vector<std::string>>& Rows) {
  std::vector<size_t> widths;
  for (const std::vector<std::string>& row : Rows) {
    for (size_t i = 0; i + 1 < row.size(); i++) {
      // widths grows to cover the longest row seen so far.
      widths.resize(std::max(widths.size(), i + 1));
      widths[i] = std::max(widths[i], row[i].size());
    }
  }
  std::string table;
  for (const std::vector<std::string>& row : Rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); i++) {
      line += row[i];
      if (i + 1 < row.size()) {
        // Pads to the column width plus the two-space gap; e.g. width 6 and the cell "type" give 4
        // spaces.
        line += std::string(widths[i] - row[i].size() + 2, ' ');
      }
    }
    // Also trims padding left by empty trailing cells. An all-space line becomes empty, because
    // npos + 1 wraps to 0.
    line.erase(line.find_last_not_of(' ') + 1);
    table += line + "\n";
  }
  return table;
}

// Indent -1 gives a compact single line; ensure_ascii false keeps UTF-8 as it is, and the replace
// handler substitutes invalid UTF-8 instead of throwing.
std::string JsonLine(const nlohmann::ordered_json& Document) {
  return Document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

bool IsStdoutName(const std::string& Path) { return Path.empty() || Path == "-"; }

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

// A function-local static, so tests can assign through the returned reference, and every later
// WriteOutput uses that value.
tool_common::WriteCall& OutputWriteCall() {
  static tool_common::WriteCall write = ::write;
  return write;
}

// Output.What names the output in the checked writer's error messages.
void WriteOutput(const OutputOptions& Output, std::string_view Data) {
  tool_common::WriteOutput(Output.Path, Data, Output.What, OutputWriteCall());
}

}  // namespace devpath_tool
