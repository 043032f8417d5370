// The nodes of a binary device path, found by their headers the way the
// library walks them, and the first fault of a malformed path with its byte
// offset and a description.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace devpath_tool {

struct NodeSpan {
  size_t Offset;
  size_t Length;
};

struct PathFault {
  size_t Offset;
  std::string Message;
};

struct PathWalk {
  std::vector<NodeSpan> Nodes;  // every node up to the fault, the end-of-entire node included
  std::optional<PathFault> Fault;
  size_t IgnoredBytes = 0;  // bytes after the end-of-entire node, which are not part of the path
};

// A whole path: nodes up to and including the end-of-entire node. OneNode:
// exactly one node, whose Length must be the input size. Offsets count from
// the start of Bytes; EndName is what a fault calls the end of Bytes ("node
// Length 8 runs past the end of the input").
PathWalk WalkPath(std::span<const uint8_t> Bytes, bool OneNode, std::string_view EndName = "the input");

constexpr uint8_t EndNodeType = 0x7F;
constexpr uint8_t EndInstanceNodeSubType = 0x01;
constexpr uint8_t EndEntireNodeSubType = 0xFF;

}  // namespace devpath_tool
