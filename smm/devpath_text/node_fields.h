// Field access shared by the converters. Nodes sit at any byte address inside
// a packed path, so every field is assembled from bytes. The generic form
// and the hex byte runs are in node_fields.cpp; this header and that file
// depend on nothing else of the folder but devpath_to_text.h.
#pragma once

#include "smm/devpath_text/devpath_to_text.h"

inline const UINT8* NodeBytes(const VOID* Node) { return static_cast<const UINT8*>(Node); }

inline UINT8 ReadU8(const VOID* Node, UINTN Offset) { return NodeBytes(Node)[Offset]; }

inline UINT16 ReadU16(const VOID* Node, UINTN Offset) {
  const UINT8* p = NodeBytes(Node) + Offset;
  return static_cast<UINT16>(p[0] | (p[1] << 8));
}

inline UINT32 ReadU32(const VOID* Node, UINTN Offset) {
  const UINT8* p = NodeBytes(Node) + Offset;
  return static_cast<UINT32>(p[0]) | (static_cast<UINT32>(p[1]) << 8) | (static_cast<UINT32>(p[2]) << 16) |
         (static_cast<UINT32>(p[3]) << 24);
}

inline UINT64 ReadU64(const VOID* Node, UINTN Offset) {
  return ReadU32(Node, Offset) | (static_cast<UINT64>(ReadU32(Node, Offset + 4)) << 32);
}

inline UINT16 NodeLength(const VOID* Node) { return ReadU16(Node, 2); }

// True when the node holds its MinLength bytes of fixed fields; otherwise the
// node is printed in the generic form instead and the converter must stop.
inline bool NodeHasLayout(TextBuffer* Text, const VOID* Node, UINTN MinLength) {
  if (NodeLength(Node) >= MinLength) {
    return true;
  }
  AppendGenericNode(Text, Node);
  return false;
}

// "%02x" for each of Count bytes, in order.
VOID AppendHexBytes(TextBuffer* Text, const UINT8* Bytes, UINTN Count);

// The four topology fields of a SAS device from its 16-bit device topology
// word ("NoTopology,0,0,0", "0x%x,0,0,0", or bus, location, connection and
// drive bay), without a trailing comma. Shared by SasEx and the SAS vendor
// node; defined with SasEx in messaging_storage_nodes.cpp.
VOID AppendSasTopology(TextBuffer* Text, UINT16 Info);

// Characters of the 8-bit text at Text before its terminator, at most Max.
// Text fields are printed with this count as the precision, which the format
// engine treats as the exact field width, so the count must be exact.
inline UINTN BoundedAsciiLength(const UINT8* Text, UINTN Max) {
  UINTN count = 0;
  while (count < Max && Text[count] != 0) {
    count++;
  }
  return count;
}

// The same for UCS-2 text at any byte address, at most Max characters.
inline UINTN BoundedWideLength(const UINT8* Text, UINTN Max) {
  UINTN count = 0;
  while (count < Max && (Text[2 * count] | Text[2 * count + 1]) != 0) {
    count++;
  }
  return count;
}
