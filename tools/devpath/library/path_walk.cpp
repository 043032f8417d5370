/*
 * Splits a device path into nodes by reading each 4-byte header's little-endian Length and
 * stepping from node to node until an end-of-entire-path node, stopping at the first header that
 * cannot be read or whose Length does not fit. HeaderFault does the header checks for both kinds
 * of walk, and the one-node walk reruns the whole-path walk to spot a full path given by mistake.
 */
#include "tools/devpath/library/path_walk.h"

namespace devpath_tool {

namespace {

constexpr size_t HeaderSize = 4;

// Bytes 2 and 3 of the header, low byte first: 1C 00 gives 28. The caller must have made sure four
// bytes remain at Offset.
size_t LengthAt(std::span<const uint8_t> Bytes, size_t Offset) { return Bytes[Offset + 2] | (Bytes[Offset + 3] << 8); }

// The fault of the node header at Offset, if it has one.
std::optional<PathFault> HeaderFault(std::span<const uint8_t> Bytes, size_t Offset, std::string_view EndName) {
  const size_t left = Bytes.size() - Offset;
  if (left < HeaderSize) {
    return PathFault{Offset, "a node header needs 4 bytes, only " + std::to_string(left) + " left"};
  }
  const size_t length = LengthAt(Bytes, Offset);
  // A Length below 4 would not move the walk on, so refusing it is also what makes the loop end.
  if (length < HeaderSize) {
    return PathFault{Offset, "node Length " + std::to_string(length) + " is below the 4-byte header"};
  }
  if (length > left) {
    return PathFault{Offset, "node Length " + std::to_string(length) + " runs past the end of " + std::string(EndName) +
                                 " (" + std::to_string(left) + " bytes left)"};
  }
  return std::nullopt;
}

}  // namespace

PathWalk WalkPath(std::span<const uint8_t> Bytes, bool OneNode, std::string_view EndName) {
  PathWalk walk;
  if (OneNode) {
    walk.Fault = HeaderFault(Bytes, 0, EndName);
    // This replaces HeaderFault's fault, its runs-past message included, whenever the header could
    // be read at all.
    if (Bytes.size() >= HeaderSize && LengthAt(Bytes, 0) >= HeaderSize && LengthAt(Bytes, 0) != Bytes.size()) {
      walk.Fault = PathFault{0, "node Length " + std::to_string(LengthAt(Bytes, 0)) + " is not the input size " +
                                    std::to_string(Bytes.size())};
      // A whole path given where one node was asked for.
      const PathWalk path = WalkPath(Bytes, false, EndName);
      // A 12-byte input holding an 8-byte node and then 7F FF 04 00 walks cleanly as 2 nodes, so
      // the message points at --node.
      if (!path.Fault && path.IgnoredBytes == 0) {
        walk.Fault->Message += "; the input is a whole path of " + std::to_string(path.Nodes.size()) +
                               " nodes, its end node included: leave out --node";
      }
    }
    if (!walk.Fault) {
      walk.Nodes.push_back({0, Bytes.size()});
    }
    return walk;
  }
  walk.Nodes.reserve(8);  // a boot path's nodes, mostly
  size_t offset = 0;
  for (;;) {
    if (offset == Bytes.size()) {
      walk.Fault = PathFault{offset, "the path has no end-of-entire-path node (7F FF 04 00)"};
      return walk;
    }
    if ((walk.Fault = HeaderFault(Bytes, offset, EndName))) {
      return walk;
    }
    const size_t length = LengthAt(Bytes, offset);
    walk.Nodes.push_back({offset, length});
    offset += length;
    // Only end-of-entire stops the walk, not end-of-instance (subtype 01); bytes after it are
    // counted, not read.
    if (Bytes[offset - length] == EndNodeType && Bytes[offset - length + 1] == EndEntireNodeSubType) {
      walk.IgnoredBytes = Bytes.size() - offset;
      return walk;
    }
  }
}

}  // namespace devpath_tool
