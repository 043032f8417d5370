/*
 * Converters for the media node kinds and the BBS node, plus the end-of-instance separator. Each
 * checks the node's length with NodeHasLayout before reading fields at fixed offsets.
 * Variable-length text fields are bounded by the node's Length, so a name without a terminator
 * stops at the node's end. Two small tables map a stored code to its printed name: the ram disk
 * type GUIDs and the BBS device types.
 */
#include "smm/devpath_text/node_fields.h"

namespace {

constexpr UINT8 MbrSignatureType = 1;
constexpr UINT8 GuidSignatureType = 2;

struct RamDiskKind {
  UINT8 Guid[16];  // stored byte order
  FormatPlan Format;
};

// Each entry is compared byte for byte against the node's type GUID. Each format takes start, end
// and instance, in that order.
constexpr RamDiskKind RamDiskKinds[] = {
    {{0x5A, 0x53, 0xAB, 0x77, 0xFC, 0x45, 0x4B, 0x62, 0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E},
     u"VirtualDisk(0x%lx,0x%lx,%d)"},
    {{0x30, 0xBD, 0x5A, 0x3D, 0x75, 0x41, 0xCE, 0x87, 0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB},
     u"VirtualCD(0x%lx,0x%lx,%d)"},
    {{0xC9, 0x02, 0xEA, 0x5C, 0x07, 0x4D, 0xD3, 0x69, 0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9},
     u"PersistentVirtualDisk(0x%lx,0x%lx,%d)"},
    {{0x88, 0x81, 0x01, 0x08, 0xCD, 0x42, 0x48, 0xBB, 0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D},
     u"PersistentVirtualCD(0x%lx,0x%lx,%d)"},
};

bool SameBytes(const UINT8* A, const UINT8* B, UINTN Count) {
  for (UINTN i = 0; i < Count; i++) {
    if (A[i] != B[i]) {
      return false;
    }
  }
  return true;
}

// Indexed by the BBS device type minus 1, so only types 1 to 6 have names.
constexpr const CHAR16* BbsDeviceNames[] = {u"Floppy", u"HD", u"CDROM", u"PCMCIA", u"USB", u"Network"};

}  // namespace

// Partition number 4, start 8, size 16, signature 24, format 40, signature
// type 41.
VOID HardDriveNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 42)) {
    return;
  }
  // Partition numbers are unsigned: one of 2^31 or more prints as itself.
  const UINT32 partition = ReadU32(Node, 4);
  // The signature type picks the form. Type 1 prints the 32-bit value at 24, type 2 prints the 16
  // bytes at 24 as a GUID, and any other type prints its own number followed by 0.
  const UINT8 signatureType = ReadU8(Node, 41);
  if (signatureType == MbrSignatureType) {
    AppendText(Text, u"HD(%u,%s,0x%08x,", partition, u"MBR", ReadU32(Node, 24));
  } else if (signatureType == GuidSignatureType) {
    AppendText(Text, u"HD(%u,%s,%g,", partition, u"GPT", NodeBytes(Node) + 24);
  } else {
    AppendText(Text, u"HD(%u,%d,0,", partition, signatureType);
  }
  AppendText(Text, u"0x%lx,0x%lx)", ReadU64(Node, 8), ReadU64(Node, 16));
}

VOID CdromNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 24)) {
    return;
  }
  if (DisplayOnly) {
    AppendText(Text, u"CDROM(0x%x)", ReadU32(Node, 4));
  } else {
    AppendText(Text, u"CDROM(0x%x,0x%lx,0x%lx)", ReadU32(Node, 4), ReadU64(Node, 8), ReadU64(Node, 16));
  }
}

VOID MediaProtocolNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 20)) {
    AppendText(Text, u"Media(%g)", NodeBytes(Node) + 4);
  }
}

// The path name prints as it is, up to its terminator or the node's end. An
// empty name prints in the generic form: no text at all would drop the node
// from a path.
VOID FilePathNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 4)) {
    return;
  }
  const UINT8* name = NodeBytes(Node) + 4;
  // Counts whole UCS-2 characters. For example, a Length of 13 leaves 9 bytes, which is 4
  // characters, and the odd byte is never read.
  const UINTN nameChars = BoundedWideLength(name, (NodeLength(Node) - 4) / 2);
  if (nameChars == 0) {
    AppendGenericNode(Text, Node);
  } else {
    AppendText(Text, u"%.*s", nameChars, name);
  }
}

VOID FvNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 20)) {
    AppendText(Text, u"Fv(%g)", NodeBytes(Node) + 4);
  }
}

VOID FvFileNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 20)) {
    AppendText(Text, u"FvFile(%g)", NodeBytes(Node) + 4);
  }
}

VOID OffsetNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 24)) {
    AppendText(Text, u"Offset(0x%lx,0x%lx)", ReadU64(Node, 8), ReadU64(Node, 16));
  }
}

// Start 4 and end 12 (each two 32-bit halves, low first), type GUID 20,
// instance 36.
VOID RamDiskNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 38)) {
    return;
  }
  const UINT64 start = ReadU64(Node, 4);
  const UINT64 end = ReadU64(Node, 12);
  const UINT8* type = NodeBytes(Node) + 20;
  const UINT16 instance = ReadU16(Node, 36);
  // The first kind whose GUID matches names the node. An unknown type falls through to the RamDisk
  // form, which prints the GUID itself.
  for (const RamDiskKind& kind : RamDiskKinds) {
    if (SameBytes(type, kind.Guid, 16)) {
      AppendText(Text, kind.Format, start, end, instance);
      return;
    }
  }
  AppendText(Text, u"RamDisk(0x%lx,0x%lx,%d,%g)", start, end, instance, type);
}

// Device type 4, status flag 6, description from 8 to its terminator or the
// node's end.
VOID BbsNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 8)) {
    return;
  }
  const UINT16 deviceType = ReadU16(Node, 4);
  const UINT8* description = NodeBytes(Node) + 8;
  const UINTN descriptionBytes = BoundedAsciiLength(description, NodeLength(Node) - 8);
  // A device type of 0 or above 6 has no name and prints in hex.
  if (deviceType >= 1 && deviceType <= 6) {
    AppendText(Text, u"BBS(%s,%.*a", BbsDeviceNames[deviceType - 1], descriptionBytes, description);
  } else {
    AppendText(Text, u"BBS(0x%x,%.*a", deviceType, descriptionBytes, description);
  }
  // The display form leaves out the 16-bit status flag at 6.
  if (DisplayOnly) {
    AppendText(Text, u")");
  } else {
    AppendText(Text, u",0x%x)", ReadU16(Node, 6));
  }
}

VOID EndInstanceNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  // Prints only the comma. The path converter adds no "/" around an end-of-instance node, so
  // instances come out as "a,b".
  AppendText(Text, u",");
}
