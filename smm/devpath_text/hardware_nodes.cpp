/*
 * Converters for the hardware node kinds. Each asks NodeHasLayout whether the node holds the bytes
 * its fields need, and only then appends its text, reading each field at a fixed byte offset from
 * the node start.
 */
#include "smm/devpath_text/node_fields.h"

VOID PciNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 6)) {
    // Stored function first, printed device first.
    AppendText(Text, u"Pci(0x%x,0x%x)", ReadU8(Node, 5), ReadU8(Node, 4));
  }
}

VOID PcCardNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 5)) {
    AppendText(Text, u"PcCard(0x%x)", ReadU8(Node, 4));
  }
}

// The memory type is at 4, followed by two 64-bit fields at 8 and 16, all printed in hex.
VOID MemoryMappedNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 24)) {
    AppendText(Text, u"MemoryMapped(0x%x,0x%lx,0x%lx)", ReadU32(Node, 4), ReadU64(Node, 8), ReadU64(Node, 16));
  }
}

VOID ControllerNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 8)) {
    AppendText(Text, u"Ctrl(0x%x)", ReadU32(Node, 4));
  }
}

VOID BmcNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 13)) {
    // The base address sits at the odd offset 5, right after the interface type.
    AppendText(Text, u"BMC(0x%x,0x%lx)", ReadU8(Node, 4), ReadU64(Node, 5));
  }
}
