// The two conversions as the subcommands offer them, for any subcommand to
// reuse: text to bytes with the validation in front of the library, and
// bytes to text with the nodes whose text would not read back named (or,
// with Exact, printed in their generic form).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/devpath/library/library_calls.h"
#include "tools/devpath/library/path_walk.h"
#include "tools/devpath/validation/text_loss.h"
#include "tools/devpath/validation/text_validation.h"

namespace devpath_tool {

struct FromTextOptions {
  bool OneNode = false;  // the text is one node, and no end node is added
  bool Lenient = false;  // no validation: the library's own reading, as firmware would build it
};

struct FromTextResult {
  std::vector<uint8_t> Bytes;     // empty on a fault
  std::optional<TextNote> Fault;  // where in the text (from 0) and why
  std::vector<TextNote> Warnings;
};

// Bytes of a device path text: refused where the validation finds a fault
// (text_validation.h), else the library's bytes, or its fault.
FromTextResult PathFromText(const std::u16string& Text, FromTextOptions Options);

struct ToTextOptions {
  TextOptions Text;
  bool Exact = false;    // nodes whose text would not read back print in the generic form
  bool OneNode = false;  // the bytes are one node, without an end node
};

// A node whose text does not read back to its bytes.
struct NodeLoss {
  size_t Index;   // from 1, the end nodes counted
  size_t Offset;  // byte offset of the node
  std::string Kind;
  TextLoss Loss;
  bool ExactKeeps = true;  // false where no text keeps the bytes, not even the generic form
};

struct ToTextResult {
  std::u16string Text;
  std::optional<PathFault> Fault;
  std::vector<NodeLoss> Losses;  // none looked for with DisplayOnly, whose forms drop fields on purpose
  size_t IgnoredBytes = 0;
};

// Text of a binary device path (or of one node). Without Exact the text is
// the library's own; with it, the same text except that each node listed in
// Losses prints in its generic form, so that the text reads back (through
// PathFromText) as exactly the bytes of the path.
// What the read-back check found for each node seen so far, by the node's
// bytes and the options: a batch of boot paths repeats most of its nodes
// (root bridges, PCI bridges, controllers), and the check's answer depends on
// nothing else. Bounded: it starts afresh after MaxNodes distinct nodes.
class TextLossCache {
 public:
  std::optional<TextLoss> Find(const uint8_t* Node, size_t Length, TextOptions Options);

 private:
  static constexpr size_t MaxNodes = 1u << 16;
  std::unordered_map<std::string, std::optional<TextLoss>> known_;
};

// Cache: where a batch keeps what the check found (none: every node is checked).
ToTextResult PathToText(const std::vector<uint8_t>& Bytes, ToTextOptions Options, TextLossCache* Cache = nullptr);

// "node 5 (IPv4, byte offset 62): the text loses local port, remote port"
std::string DescribeNodeLoss(const NodeLoss& Loss);

}  // namespace devpath_tool
