// The device-path library's conversions as the tool calls them: each opens
// its own pool scope, takes and gives host strings and byte vectors, and
// hands back the library's result unchanged, faults included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "smm/devpath_parse/devpath_from_text.h"

namespace devpath_tool {

struct TextOptions {
  bool DisplayOnly = false;
  bool Shortcuts = true;  // names of the known messaging vendor nodes
};

// Text of one well-formed node (Length = its size, at least 4) as the
// library prints it.
std::u16string NodeText(const uint8_t* Node, size_t Length, TextOptions Options);
// The generic form of the node ("Msg(0x7,0A0B)", "Path(0x20,0x1,)"), which
// holds all of its bytes.
std::u16string GenericNodeText(const uint8_t* Node, size_t Length);

// Text of a well-formed path (or of one node), as the library prints it;
// nullopt only when the pool ran out.
std::optional<std::u16string> LibraryPathText(const std::vector<uint8_t>& Path, bool OneNode, TextOptions Options);

// Bytes of a text path (the end node included) or of one node, exactly as
// the library builds them, or the library's fault with its position.
struct LibraryParse {
  std::vector<uint8_t> Bytes;
  PathTextError Error{PathTextFault::None, 0};
};
LibraryParse LibraryPathFromText(const std::u16string& Text, bool OneNode);

// What a fault of LibraryPathFromText means.
std::string DescribeTextFault(PathTextFault Fault);

}  // namespace devpath_tool
