#include "tools/devpath/library/path_conversion.h"

#include "tools/devpath/output/node_kinds.h"

namespace devpath_tool {

namespace {

bool IsBareEndInstance(const uint8_t* Node, size_t Length) {
  return Node[0] == EndNodeType && Node[1] == EndInstanceNodeSubType && Length == 4;
}

// The path's text joined from its nodes' texts the way the library joins
// them: "/" between nodes, "," for an end-of-instance node, nothing for the
// end-of-entire node.
std::u16string JoinNodeTexts(const std::vector<uint8_t>& Bytes, const std::vector<NodeSpan>& Nodes,
                             const std::vector<std::u16string>& Texts) {
  std::u16string text;
  bool afterNode = false;
  for (size_t i = 0; i < Nodes.size(); i++) {
    const uint8_t* node = Bytes.data() + Nodes[i].Offset;
    if (node[0] == EndNodeType && node[1] == EndEntireNodeSubType) {
      break;
    }
    if (IsBareEndInstance(node, Nodes[i].Length)) {
      text += u",";
      afterNode = false;
      continue;
    }
    if (afterNode) {
      text += u"/";
    }
    text += Texts[i];
    afterNode = true;
  }
  return text;
}

// A text ends its path without writing the end node, and reading it back
// builds the four-byte node: the data of a longer end node has no text.
std::optional<TextLoss> EndNodeLoss(size_t Length) {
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
  if (!Options.Lenient) {
    TextCheck check = CheckPathText(Text, Options.OneNode);
    result.Warnings = std::move(check.Warnings);
    if (check.Fault) {
      result.Fault = check.Fault;
      return result;
    }
  }
  LibraryParse parse = LibraryPathFromText(Text, Options.OneNode);
  if (parse.Error.Fault != PathTextFault::None) {
    result.Fault = TextNote{parse.Error.Position, DescribeTextFault(parse.Error.Fault)};
    return result;
  }
  result.Bytes = std::move(parse.Bytes);
  return result;
}

std::optional<TextLoss> TextLossCache::Find(const uint8_t* Node, size_t Length, TextOptions Options) {
  std::string key(1, static_cast<char>(Options.DisplayOnly | Options.Shortcuts << 1));
  key.append(reinterpret_cast<const char*>(Node), Length);
  if (const auto found = known_.find(key); found != known_.end()) {
    return found->second;
  }
  if (known_.size() >= MaxNodes) {
    known_.clear();
  }
  return known_.emplace(std::move(key), FindTextLoss(Node, Length, Options)).first->second;
}

ToTextResult PathToText(const std::vector<uint8_t>& Bytes, ToTextOptions Options, TextLossCache* Cache) {
  ToTextResult result;
  const PathWalk walk = WalkPath(Bytes, Options.OneNode);
  result.IgnoredBytes = walk.IgnoredBytes;
  if (walk.Fault) {
    result.Fault = walk.Fault;
    return result;
  }
  std::vector<std::u16string> texts;
  for (size_t i = 0; i < walk.Nodes.size() && !Options.Text.DisplayOnly; i++) {
    const uint8_t* node = Bytes.data() + walk.Nodes[i].Offset;
    const size_t length = walk.Nodes[i].Length;
    const bool pathEnd = !Options.OneNode && node[0] == EndNodeType && node[1] == EndEntireNodeSubType;
    std::optional<TextLoss> loss = pathEnd ? EndNodeLoss(length)
                                   : Cache     ? Cache->Find(node, length, Options.Text)
                                               : FindTextLoss(node, length, Options.Text);
    if (loss) {
      result.Losses.push_back({i + 1, walk.Nodes[i].Offset, NodeKindName(node, length), std::move(*loss), !pathEnd});
    }
    if (Options.Exact) {
      texts.push_back(loss ? GenericNodeText(node, length) : NodeText(node, length, Options.Text));
    }
  }
  if (Options.Exact && !Options.Text.DisplayOnly) {
    result.Text = Options.OneNode ? texts[0] : JoinNodeTexts(Bytes, walk.Nodes, texts);
    return result;
  }
  const std::optional<std::u16string> text = LibraryPathText(Bytes, Options.OneNode, Options.Text);
  if (!text) {
    result.Fault = PathFault{0, "out of pool memory"};
    return result;
  }
  result.Text = *text;
  return result;
}

std::string DescribeNodeLoss(const NodeLoss& Loss) {
  return "node " + std::to_string(Loss.Index) + " (" + Loss.Kind + ", byte offset " + std::to_string(Loss.Offset) +
         "): " + Loss.Loss.What;
}

}  // namespace devpath_tool
