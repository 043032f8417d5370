// A device path node by node, as show prints it and as the JSON output of
// every subcommand lists it: offset, type and subtype (numbers and names),
// Length, raw bytes and text.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/devpath/library/library_calls.h"
#include "tools/devpath/library/path_walk.h"

namespace devpath_tool {

struct ListedNode {
  size_t Offset;
  std::vector<uint8_t> Bytes;  // the whole node, header included
  std::u16string Text;         // as to-text --node prints it
};

struct PathListing {
  std::vector<ListedNode> Nodes;  // up to the fault, the end nodes included
  std::optional<PathFault> Fault;
  size_t IgnoredBytes = 0;
};

// The nodes of a path (or the one node), up to its end node or its first
// fault.
PathListing ListPathNodes(const std::vector<uint8_t>& Bytes, bool OneNode, TextOptions Options);

// show: a header line, then one line per node; the fault (or the bytes
// after the end node) last, with its offset. Control characters in the
// texts are escaped (\xNN).
std::string FormatNodeTable(const PathListing& Listing);

// [{"index", "offset", "type", "type_name", "subtype", "kind", "length",
//   "bytes", "text"}, ...], with the texts exact.
nlohmann::ordered_json NodesJson(const PathListing& Listing);

}  // namespace devpath_tool
