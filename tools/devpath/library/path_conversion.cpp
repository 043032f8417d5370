/*
 * Converts device paths between text and bytes. PathFromText runs an optional strict check and
 * then the library's parser. PathToText walks the bytes, converts each node through a
 * NodeTextCache when one is given, records the nodes whose text cannot rebuild their bytes, and
 * joins the node texts the way the library does. NodeTextCache is an open-addressing hash table
 * keyed on node bytes and text options, with bytes, texts and losses kept in flat buffers that are
 * all cleared together once a limit is reached.
 */
#include "tools/devpath/library/path_conversion.h"

#include <algorithm>
#include <string_view>

#include "tools/devpath/output/node_kinds.h"

namespace devpath_tool {

namespace {

// Byte 0 of a node is its type and byte 1 its subtype.
bool IsEndInstance(const uint8_t* Node) { return Node[0] == EndNodeType && Node[1] == EndInstanceNodeSubType; }

// The path's text joined from its nodes' texts, node by node, the way the
// library joins them: "/" between nodes, "," for an end-of-instance node
// (the library's text of it), nothing for the end-of-entire node. A node
// printed in the generic form is a node like any other, an end-of-instance
// node too.
class JoinedText {
 public:
  // About as many characters as the path has bytes, mostly.
  explicit JoinedText(size_t PathBytes) { text_.reserve(PathBytes + PathBytes / 2); }

  // For nodes A, end-of-instance, B, this gives "A,B": the comma clears afterNode_, so B gets no
  // "/". A generic end-of-instance node is joined with "/" like any node.
  void Add(const uint8_t* Node, std::u16string_view Text, bool Generic) {
    if (IsEndInstance(Node) && !Generic) {
      text_ += u',';
      afterNode_ = false;
      return;
    }
    if (afterNode_) {
      text_ += u'/';
    }
    text_ += Text;
    afterNode_ = true;
  }
  std::u16string Take() { return std::move(text_); }

 private:
  std::u16string text_;
  bool afterNode_ = false;
};

// A text ends its path without writing the end node, and reading it back
// builds the four-byte node: the data of a longer end node has no text.
std::optional<TextLoss> EndNodeLoss(size_t Length) {
  // A 6-byte end node gives a loss that names its 2 data bytes.
  if (Length == 4) {
    return std::nullopt;
  }
  return TextLoss{{"data"},
                  "the end node is " + std::to_string(Length) + " bytes long, and no text keeps its " +
                      std::to_string(Length - 4) + " data bytes (a text read back ends in the 4-byte end node)"};
}

}  // namespace

FromTextResult PathFromText(const std::u16string& Text, FromTextOptions Options) {
  FromTextResult result;
  // Lenient skips CheckPathText, so no warnings come back; a check fault returns before the
  // library runs.
  if (!Options.Lenient) {
    TextCheck check = CheckPathText(Text, Options.OneNode);
    result.Warnings = std::move(check.Warnings);
    if (check.Fault) {
      result.Fault = check.Fault;
      return result;
    }
  }
  LibraryParse parse = LibraryPathFromText(Text, Options.OneNode);
  // The library's position and the description of its fault become the note.
  if (parse.Error.Fault != PathTextFault::None) {
    result.Fault = TextNote{parse.Error.Position, DescribeTextFault(parse.Error.Fault)};
    return result;
  }
  result.Bytes = std::move(parse.Bytes);
  return result;
}

NodeTextCache::NodeTextCache(size_t MaxNodes, size_t MaxBytes) : maxNodes_(MaxNodes), maxBytes_(MaxBytes) {
  // The slot count is the first power of two at or above 2 * MaxNodes (256 for 100). Since nodes_
  // never passes maxNodes_, the table stays at most half full, and hash & mask can replace a
  // modulo.
  size_t slots = 2;
  while (slots < 2 * MaxNodes) slots *= 2;
  slots_.resize(slots);
}

void NodeTextCache::Clear() {
  // A Slot{} has Length 0, which the probe loops treat as empty.
  std::fill(slots_.begin(), slots_.end(), Slot{});
  bytes_.clear();
  texts_.clear();
  losses_.clear();
  nodes_ = 0;
}

NodeTextCache::Node NodeTextCache::Find(const uint8_t* Bytes, size_t Length, TextOptions Options) {
  // A node this long is converted on every call and kept only in longText_ and longLoss_, so what
  // is returned stays valid only until the next long node.
  if (Length > MaxNodeBytes) {
    longText_ = NodeText(Bytes, Length, Options);
    longLoss_ = ReadBackLoss(longText_, Bytes, Length);
    return {longText_, longLoss_ ? &*longLoss_ : nullptr};
  }
  const std::string_view wanted(reinterpret_cast<const char*>(Bytes), Length);
  // Both flags are packed into two bits; they are added to the hash and compared, so the same
  // bytes under other options make a separate entry.
  const auto options = static_cast<uint8_t>(Options.DisplayOnly | Options.Shortcuts << 1);
  const uint64_t hash = std::hash<std::string_view>{}(wanted) + options;
  const size_t mask = slots_.size() - 1;
  const auto found = [&](const Slot& S) {
    return Node{std::u16string_view(texts_).substr(S.TextAt, S.TextLength),
                S.Loss == NoLoss ? nullptr : &losses_[S.Loss]};
  };
  size_t at = hash & mask;
  // Linear probing: steps one slot at a time, wrapping through the mask, until a match or an empty
  // slot.
  for (; slots_[at].Length != 0; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.Hash == hash && slot.Options == options &&
        std::string_view(bytes_).substr(slot.BytesAt, slot.Length) == wanted) {
      return found(slot);
    }
  }
  const std::u16string text = NodeText(Bytes, Length, Options);
  std::optional<TextLoss> loss = ReadBackLoss(text, Bytes, Length);
  // Texts count 2 bytes per code unit against maxBytes_. When any budget would be exceeded,
  // everything is dropped, and the probe restarts because the slot found before belonged to the
  // old table.
  if (nodes_ == maxNodes_ || bytes_.size() + Length > maxBytes_ || 2 * (texts_.size() + text.size()) > maxBytes_) {
    Clear();
    for (at = hash & mask; slots_[at].Length != 0; at = (at + 1) & mask) {
    }
  }
  // Positions and lengths are stored as 32-bit indexes into bytes_ and texts_.
  slots_[at] = {hash,
                static_cast<uint32_t>(bytes_.size()),
                static_cast<uint32_t>(Length),
                static_cast<uint32_t>(texts_.size()),
                static_cast<uint32_t>(text.size()),
                loss ? static_cast<uint32_t>(losses_.size()) : NoLoss,
                options};
  bytes_.append(wanted);
  texts_.append(text);
  if (loss) losses_.push_back(std::move(*loss));
  nodes_++;
  // The view points into texts_, so it stays valid only until a later Find appends to texts_ or
  // clears it.
  return found(slots_[at]);
}

ToTextResult PathToText(const std::vector<uint8_t>& Bytes, ToTextOptions Options, NodeTextCache* Cache) {
  ToTextResult result;
  const PathWalk walk = WalkPath(Bytes, Options.OneNode);
  result.IgnoredBytes = walk.IgnoredBytes;
  // A walk fault returns with IgnoredBytes already set, and no text.
  if (walk.Fault) {
    result.Fault = walk.Fault;
    return result;
  }
  if (Options.Text.DisplayOnly) {
    // Display forms drop fields on purpose: nothing is checked.
    const std::optional<std::u16string> text = LibraryPathText(Bytes, Options.OneNode, Options.Text);
    // The library returns nullopt only when it runs out of pool memory, and the fault is placed at
    // offset 0.
    if (!text) {
      result.Fault = PathFault{0, "out of pool memory"};
      return result;
    }
    result.Text = *text;
    return result;
  }
  JoinedText joined(Bytes.size());
  for (size_t i = 0; i < walk.Nodes.size(); i++) {
    const uint8_t* node = Bytes.data() + walk.Nodes[i].Offset;
    const size_t length = walk.Nodes[i].Length;
    // In path mode the end-of-entire node ends the text and stops the walk; in OneNode mode it is
    // converted like any node.
    if (!Options.OneNode && node[0] == EndNodeType && node[1] == EndEntireNodeSubType) {
      // Its text is the end of the text.
      if (std::optional<TextLoss> loss = EndNodeLoss(length)) {
        result.Losses.push_back({i + 1, walk.Nodes[i].Offset, NodeKindName(node, length), std::move(*loss), false});
      }
      break;
    }
    std::u16string converted;
    std::u16string_view text;
    std::optional<TextLoss> loss;
    if (Cache != nullptr) {
      const NodeTextCache::Node found = Cache->Find(node, length, Options.Text);
      text = found.Text;
      if (found.Loss != nullptr) loss = *found.Loss;
    } else {
      converted = NodeText(node, length, Options.Text);
      text = converted;
      loss = ReadBackLoss(converted, node, length);
    }
    // With Exact, a node whose text loses bytes is printed in the generic form, which holds all of
    // its bytes; the loss is still recorded.
    const bool generic = loss && Options.Exact;
    if (generic) {
      converted = GenericNodeText(node, length);
      text = converted;
    }
    if (loss) {
      result.Losses.push_back({i + 1, walk.Nodes[i].Offset, NodeKindName(node, length), std::move(*loss), true});
    }
    // In OneNode mode only the first node's text is returned.
    if (Options.OneNode) {
      result.Text = text;
      return result;
    }
    // generic is passed so that an end-of-instance node printed in the generic form gets a "/"
    // rather than a ",".
    joined.Add(node, text, generic);
  }
  result.Text = joined.Take();
  return result;
}

// The index counts from 1 and the offset from 0, as in "node 3 (kind, byte offset 24): ...".
std::string DescribeNodeLoss(const NodeLoss& Loss) {
  return "node " + std::to_string(Loss.Index) + " (" + Loss.Kind + ", byte offset " + std::to_string(Loss.Offset) +
         "): " + Loss.Loss.What;
}

}  // namespace devpath_tool
