// Node kinds by name and by field: what show calls a node, and which field
// of a node a difference in its bytes falls in (text_loss.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devpath_tool {

// A field of a node's layout; Size 0 runs to the end of the node.
struct NodeField {
  uint16_t Offset;
  uint16_t Size;
  const char* Name;
};

struct NodeKind {
  uint8_t Type;
  uint8_t SubType;
  const uint8_t* VendorGuid;  // vendor nodes told apart by their GUID (stored order); null for the rest
  const char* Name;
  std::vector<NodeField> Fields;
};

// "Hardware", "ACPI", "Messaging", "Media", "BIOS boot", "End", or
// "unknown" for other types.
std::string NodeTypeName(uint8_t Type);

// The kind of the node at Node (Length bytes, at least 4); null for a type
// and subtype without one.
const NodeKind* FindNodeKind(const uint8_t* Node, size_t Length);

// The kind's name ("PCI", "IPv4", "Vendor: UART flow control"), or
// "unknown" for a node without a kind.
std::string NodeKindName(const uint8_t* Node, size_t Length);

// Bytes up to the end of the kind's last fixed field, or 0 when a field runs
// to the node's end.
size_t FixedLayoutSize(const NodeKind& Kind);

}  // namespace devpath_tool
