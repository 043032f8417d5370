// The two conversions as the subcommands offer them, for any subcommand to
// reuse: text to bytes with the validation in front of the library, and
// bytes to text with the nodes whose text would not read back named (or,
// with Exact, printed in their generic form).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// What the read-back check found for each node seen so far, and the node's
// text, by the node's bytes and the options: a batch of boot paths repeats
// most of its nodes (root bridges, PCI bridges, controllers), and neither
// depends on anything else. The nodes' bytes and texts are kept one after
// another in two buffers, found through an open-addressed table of their
// hashes, so that a lookup allocates nothing and starting afresh frees
// nothing node by node. Bounded: it starts afresh after MaxNodes distinct
// nodes or MaxBytes of bytes and text; a node longer than MaxNodeBytes is
// converted and checked each time.
class NodeTextCache {
 public:
  struct Node {
    std::u16string_view Text;  // valid until the next Find
    const TextLoss* Loss;      // none when the text reads back; valid until the next Find
  };

  explicit NodeTextCache(size_t MaxNodes = size_t{1} << 12, size_t MaxBytes = size_t{1} << 18);
  Node Find(const uint8_t* Bytes, size_t Length, TextOptions Options);

 private:
  static constexpr size_t MaxNodeBytes = 4096;
  static constexpr uint32_t NoLoss = UINT32_MAX;
  struct Slot {
    uint64_t Hash = 0;
    uint32_t BytesAt = 0;  // in bytes_
    uint32_t Length = 0;   // of the node; 0 for an empty slot (a node is at least 4 bytes)
    uint32_t TextAt = 0;   // in texts_
    uint32_t TextLength = 0;
    uint32_t Loss = NoLoss;  // index in losses_
    uint8_t Options = 0;
  };
  void Clear();

  size_t maxNodes_;
  size_t maxBytes_;
  size_t nodes_ = 0;
  std::vector<Slot> slots_;  // at least twice MaxNodes, a power of two
  std::string bytes_;
  std::u16string texts_;
  std::vector<TextLoss> losses_;
  // A node too long to keep.
  std::u16string longText_;
  std::optional<TextLoss> longLoss_;
};

// Text of a binary device path (or of one node): the library's text of each
// node, joined as the library joins them. Without Exact the text is the
// library's own; with it, the same text except that each node listed in
// Losses prints in its generic form, so that the text reads back (through
// PathFromText) as exactly the bytes of the path. Cache: where a batch keeps
// the nodes' texts and what the check found (none: every node is converted
// and checked).
ToTextResult PathToText(const std::vector<uint8_t>& Bytes, ToTextOptions Options, NodeTextCache* Cache = nullptr);

// "node 5 (IPv4, byte offset 62): the text loses local port, remote port"
std::string DescribeNodeLoss(const NodeLoss& Loss);

}  // namespace devpath_tool
