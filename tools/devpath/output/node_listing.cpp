/*
 * Turns the raw bytes of a device path into a node-by-node listing, then renders that listing as
 * an aligned text table or as a JSON array. ListPathNodes walks the bytes once. It copies each
 * node's offset, bytes and text into a PathListing, along with any fault and the count of bytes
 * left after the end node. FormatNodeTable and NodesJson only read that listing, so one listing
 * can feed both outputs.
 */
#include "tools/devpath/output/node_listing.h"

#include <cstdio>

#include "tools/devpath/output/node_kinds.h"
#include "tools/devpath/output/path_output.h"
#include "tools/devpath/library/pool_scope.h"
#include "tools/devpath/input/text_encoding.h"

namespace devpath_tool {

namespace {

// Fixed two-digit uppercase form with a prefix, e.g. 12 gives "0x0C": four characters and the
// terminator, well within the 8-byte buffer.
std::string HexByte(uint8_t Value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", Value);
  return text;
}

}  // namespace

// Holds a PoolScope for the whole walk so each node's text is built with the simulated pools
// loaded; a scope already open elsewhere keeps the same environment.
PathListing ListPathNodes(const std::vector<uint8_t>& Bytes, bool OneNode, TextOptions Options) {
  const PathWalk walk = WalkPath(Bytes, OneNode);
  const PoolScope pools;
  PathListing listing;
  for (const NodeSpan& span : walk.Nodes) {
    // span.Offset and span.Length come from the walk, which places each node inside Bytes.
    const uint8_t* node = Bytes.data() + span.Offset;
    // In a path the end-of-entire node has no text: the text just ends.
    const bool pathEnd = !OneNode && node[0] == EndNodeType && node[1] == EndEntireNodeSubType;
    // Each entry copies the node's bytes, so the listing does not depend on Bytes staying alive.
    listing.Nodes.push_back(
        {span.Offset, {node, node + span.Length}, pathEnd ? std::u16string() : NodeText(node, span.Length, Options)});
  }
  // Fault and IgnoredBytes pass through unchanged; the formatters report them after the nodes.
  listing.Fault = walk.Fault;
  listing.IgnoredBytes = walk.IgnoredBytes;
  return listing;
}

// Collects every row first, header included, so FormatColumns can size each column from its widest
// cell.
std::string FormatNodeTable(const PathListing& Listing) {
  std::vector<std::vector<std::string>> rows = {{"offset", "type", "subtype", "length", "bytes", "text"}};
  for (const ListedNode& node : Listing.Nodes) {
    const uint8_t* raw = node.Bytes.data();
    // The type and subtype cells pair the hex byte with its name; e.g. type byte 2 gives "0x02 "
    // followed by NodeTypeName(2).
    rows.push_back({std::to_string(node.Offset), HexByte(raw[0]) + " " + NodeTypeName(raw[0]),
                    HexByte(raw[1]) + " " + NodeKindName(raw, node.Bytes.size()), std::to_string(node.Bytes.size()),
                    FormatHex(node.Bytes, HexStyle::Spaced), Ucs2ToUtf8(EscapeControls(node.Text))});
  }
  // A fault row has only two cells: the offset, then the message in the type column as the row's
  // unpadded last cell.
  if (Listing.Fault) {
    rows.push_back({std::to_string(Listing.Fault->Offset), "error: " + Listing.Fault->Message});
  } else if (Listing.IgnoredBytes > 0 && !Listing.Nodes.empty()) {
    const ListedNode& end = Listing.Nodes.back();
    rows.push_back({std::to_string(end.Offset + end.Bytes.size()),
                    "note: " + std::to_string(Listing.IgnoredBytes) + " bytes after the end node are not part of the path"});
  }
  return FormatColumns(rows);
}

// Unlike the table, texts are left unescaped and bytes use plain hex; index counts from 1.
nlohmann::ordered_json NodesJson(const PathListing& Listing) {
  nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
  for (size_t i = 0; i < Listing.Nodes.size(); i++) {
    const ListedNode& node = Listing.Nodes[i];
    const uint8_t* raw = node.Bytes.data();
    nodes.push_back({{"index", i + 1},
                     {"offset", node.Offset},
                     {"type", raw[0]},
                     {"type_name", NodeTypeName(raw[0])},
                     {"subtype", raw[1]},
                     {"kind", NodeKindName(raw, node.Bytes.size())},
                     {"length", node.Bytes.size()},
                     {"bytes", FormatHex(node.Bytes)},
                     {"text", Ucs2ToUtf8(node.Text)}});
  }
  return nodes;
}

}  // namespace devpath_tool
