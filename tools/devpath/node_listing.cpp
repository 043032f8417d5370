/*
 * Splits a device path into its nodes, with each node's text, and shows them as a padded table or
 * as JSON. ListPathNodes walks the bytes and converts each node, keeping the walk's fault and
 * count of trailing bytes. FormatNodeTable and NodesJson then render that listing without reading
 * the path again.
 */
#include "tools/devpath/node_listing.h"

#include <cstdio>

#include "tools/devpath/node_kinds.h"
#include "tools/devpath/path_output.h"
#include "tools/devpath/pool_scope.h"
#include "tools/devpath/text_encoding.h"

namespace devpath_tool {

namespace {

std::string HexByte(uint8_t Value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", Value);
  return text;
}

// A table column whose Width is its longest cell so far, header included, so that every row lines
// up.
struct Column {
  std::vector<std::string> Cells;
  size_t Width = 0;
  void Add(std::string Cell) {
    Width = std::max(Width, Cell.size());
    Cells.push_back(std::move(Cell));
  }
};

}  // namespace

PathListing ListPathNodes(const std::vector<uint8_t>& Bytes, bool OneNode, TextOptions Options) {
  const PathWalk walk = WalkPath(Bytes, OneNode);
  // The PoolScope is held through the loop, so every NodeText call runs inside it.
  const PoolScope pools;
  PathListing listing;
  for (const NodeSpan& span : walk.Nodes) {
    const uint8_t* node = Bytes.data() + span.Offset;
    // In a path the end-of-entire node has no text: the text just ends.
    const bool pathEnd = !OneNode && node[0] == EndNodeType && node[1] == EndEntireNodeSubType;
    listing.Nodes.push_back(
        {span.Offset, {node, node + span.Length}, pathEnd ? std::u16string() : NodeText(node, span.Length, Options)});
  }
  listing.Fault = walk.Fault;
  listing.IgnoredBytes = walk.IgnoredBytes;
  return listing;
}

std::string FormatNodeTable(const PathListing& Listing) {
  // Columns up to the text, which goes last and unpadded.
  Column offsets, types, subTypes, lengths, bytes;
  offsets.Add("offset");
  types.Add("type");
  subTypes.Add("subtype");
  lengths.Add("length");
  bytes.Add("bytes");
  std::vector<std::string> texts = {"text"};
  for (const ListedNode& node : Listing.Nodes) {
    const uint8_t* raw = node.Bytes.data();
    offsets.Add(std::to_string(node.Offset));
    types.Add(HexByte(raw[0]) + " " + NodeTypeName(raw[0]));
    subTypes.Add(HexByte(raw[1]) + " " + NodeKindName(raw, node.Bytes.size()));
    lengths.Add(std::to_string(node.Bytes.size()));
    bytes.Add(FormatHex(node.Bytes, HexStyle::Spaced));
    texts.push_back(Ucs2ToUtf8(EscapeControls(node.Text)));
  }
  const auto pad = [](const std::string& Cell, size_t Width) {
    // Each cell gets two spaces beyond its column's width, so pad("type", 4) gives "type  ".
    return Cell + std::string(Width - Cell.size() + 2, ' ');
  };
  std::string table;
  // Row 0 is the header row, since each column and texts begin with their titles.
  for (size_t row = 0; row < texts.size(); row++) {
    std::string line = pad(offsets.Cells[row], offsets.Width) + pad(types.Cells[row], types.Width) +
                       pad(subTypes.Cells[row], subTypes.Width) + pad(lengths.Cells[row], lengths.Width) +
                       pad(bytes.Cells[row], bytes.Width) + texts[row];
    line.erase(line.find_last_not_of(' ') + 1);  // a node without text ends at its bytes
    table += line + "\n";
  }
  // A walk fault is printed after the rows, its offset in the offset column. Trailing bytes are
  // noted only when there is no fault and at least one node, at the offset just past the last
  // node.
  if (Listing.Fault) {
    table += pad(std::to_string(Listing.Fault->Offset), offsets.Width) + "error: " + Listing.Fault->Message + "\n";
  } else if (Listing.IgnoredBytes > 0 && !Listing.Nodes.empty()) {
    const ListedNode& end = Listing.Nodes.back();
    table += pad(std::to_string(end.Offset + end.Bytes.size()), offsets.Width) +
             "note: " + std::to_string(Listing.IgnoredBytes) + " bytes after the end node are not part of the path\n";
  }
  return table;
}

nlohmann::ordered_json NodesJson(const PathListing& Listing) {
  nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
  for (size_t i = 0; i < Listing.Nodes.size(); i++) {
    const ListedNode& node = Listing.Nodes[i];
    const uint8_t* raw = node.Bytes.data();
    // Indexes count from 1, and the texts here are left unescaped, unlike the table's.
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
