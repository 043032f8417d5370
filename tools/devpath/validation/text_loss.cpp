/*
 * Decides whether a node's printed text reads back to the node's exact bytes, in the same steps
 * from-text uses. ReadBackLoss first runs the tool's text validation, then the library parse. A
 * parse that equals the node followed by the end node means nothing is lost. Otherwise the single
 * node read back is compared with the original, field by field, using the layout of the node's
 * kind, and the differing fields are named.
 */
#include "tools/devpath/validation/text_loss.h"

#include <algorithm>

#include "tools/devpath/output/node_kinds.h"
#include "tools/devpath/output/path_output.h"
#include "tools/devpath/library/path_walk.h"
#include "tools/devpath/input/text_encoding.h"
#include "tools/devpath/validation/text_validation.h"

namespace devpath_tool {

namespace {

using Bytes = std::vector<uint8_t>;

// A range past the end of either buffer counts as different, so a shorter read-back never compares
// beyond its size.
bool SameRange(const Bytes& A, const Bytes& B, size_t From, size_t To) {
  if (A.size() < To || B.size() < To) {
    return false;
  }
  return std::equal(A.begin() + From, A.begin() + To, B.begin() + From);
}

// The fields of Original's kind that Back does not give back as they were.
std::vector<std::string> DifferingFields(const Bytes& Original, const Bytes& Back) {
  // Changed type or subtype bytes mean a different kind of node, so there is no shared layout to
  // compare field by field.
  if (Back.size() < 2 || Back[0] != Original[0] || Back[1] != Original[1]) {
    return {"node type and subtype"};
  }
  const NodeKind* kind = FindNodeKind(Original.data(), Original.size());
  if (kind == nullptr) {
    return {"node data"};
  }
  std::vector<std::string> fields;
  for (const NodeField& field : kind->Fields) {
    if (field.Offset >= Original.size()) {
      continue;  // not in this node
    }
    // A Size of 0 means the field runs to the node's end, so the lengths must also match.
    const bool toEnd = field.Size == 0;
    const size_t end = toEnd ? Original.size() : std::min<size_t>(field.Offset + field.Size, Original.size());
    const bool same = toEnd ? Back.size() == Original.size() && SameRange(Original, Back, field.Offset, end)
                            : SameRange(Original, Back, field.Offset, end);
    if (!same) {
      fields.push_back(field.Name);
    }
  }
  const size_t layout = FixedLayoutSize(*kind);
  // For example, with a layout of 8 bytes and a 12-byte original that reads back as 8, this names
  // "the 4 bytes after its fields".
  if (layout != 0 && Original.size() > layout && Back.size() < Original.size()) {
    fields.push_back("the " + std::to_string(Original.size() - layout) + " bytes after its fields");
  } else if (layout != 0 && Original.size() != Back.size()) {
    fields.push_back("its Length " + std::to_string(Original.size()) + " (it comes back as " +
                     std::to_string(Back.size()) + ")");
  }
  // The bytes differ but no named field does, so the loss is reported as the node's data as a
  // whole.
  if (fields.empty()) {
    fields.push_back("node data");
  }
  return fields;
}

}  // namespace

std::optional<TextLoss> ReadBackLoss(const std::u16string& Text, const uint8_t* Node, size_t Length) {
  const TextCheck check = CheckPathText(Text, false);
  if (check.Fault) {
    constexpr size_t Shown = 60;  // a long text field would drown the reason
    const std::u16string shown = Text.size() > Shown ? Text.substr(0, Shown - 3) + u"..." : Text;
    return TextLoss{
        {}, "its text \"" + Ucs2ToUtf8(EscapeControls(shown)) + "\" does not read back: " + check.Fault->Message};
  }
  const LibraryParse parse = LibraryPathFromText(Text, false);
  if (parse.Error.Fault != PathTextFault::None) {
    return TextLoss{{}, "its text does not read back: " + DescribeTextFault(parse.Error.Fault)};
  }
  // The node, then the end node that ends every path read.
  static constexpr uint8_t PathEnd[] = {0x7F, 0xFF, 0x04, 0x00};
  if (parse.Bytes.size() == Length + 4 && std::equal(Node, Node + Length, parse.Bytes.begin()) &&
      std::equal(std::begin(PathEnd), std::end(PathEnd), parse.Bytes.begin() + static_cast<ptrdiff_t>(Length))) {
    return std::nullopt;
  }
  const Bytes original(Node, Node + Length);
  const PathWalk back = WalkPath(parse.Bytes, false);
  // The walk counts the end node too, so 2 means exactly one node; 3 reports "2 nodes".
  if (back.Nodes.size() != 2) {
    return TextLoss{{}, "its text reads back as " + std::to_string(back.Nodes.size() - 1) + " nodes"};
  }
  const Bytes first(parse.Bytes.begin(), parse.Bytes.begin() + back.Nodes[0].Length);
  TextLoss loss;
  loss.Fields = DifferingFields(original, first);
  loss.What = "the text loses " + JoinedWords(loss.Fields);
  return loss;
}

}  // namespace devpath_tool
