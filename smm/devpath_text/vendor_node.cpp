#include "smm/devpath_text/node_fields.h"

namespace {

constexpr UINTN VendorDataOffset = 20;

enum class VendorForm { Shortcut, FlowControl, Sas };

// GUIDs in their stored byte order, so a node's GUID is compared in place.
struct KnownVendor {
  UINT8 Guid[16];
  VendorForm Form;
  const CHAR16* Shortcut;  // the whole text of a Shortcut form
};

constexpr KnownVendor KnownVendors[] = {
    {{0x53, 0x47, 0xC1, 0xE0, 0xBE, 0xF9, 0xD2, 0x11, 0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D},
     VendorForm::Shortcut, u"VenPcAnsi()"},
    {{0x65, 0x60, 0xA6, 0xDF, 0x19, 0xB4, 0xD3, 0x11, 0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D},
     VendorForm::Shortcut, u"VenVt100()"},
    {{0x0B, 0xC7, 0xAE, 0x7B, 0xE0, 0x57, 0x76, 0x4C, 0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43},
     VendorForm::Shortcut, u"VenVt100Plus()"},
    {{0xD6, 0xA0, 0x15, 0xAD, 0xEC, 0x8B, 0xCF, 0x4A, 0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88},
     VendorForm::Shortcut, u"VenUtf8()"},
    {{0x9D, 0x9A, 0x49, 0x37, 0x2F, 0x54, 0x89, 0x4C, 0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4},
     VendorForm::FlowControl, nullptr},
    {{0xB4, 0xDD, 0x87, 0xD4, 0x8B, 0x00, 0xD9, 0x11, 0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D},
     VendorForm::Sas, nullptr},
    {{0xD2, 0xE8, 0xA4, 0xEB, 0x58, 0x38, 0xEC, 0x41, 0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0},
     VendorForm::Shortcut, u"DebugPort()"},
};

// Data the two data-carrying forms read: the flow control word, and the SAS
// fields up to the relative target port.
constexpr UINTN FlowControlNodeLength = 24;
constexpr UINTN SasNodeLength = 44;

bool GuidBytesEqual(const UINT8* A, const UINT8* B) {
  for (UINTN i = 0; i < 16; i++) {
    if (A[i] != B[i]) {
      return false;
    }
  }
  return true;
}

constexpr const CHAR16* FlowControlNames[] = {u"None", u"Hardware", u"XonXoff"};
// Both kinds at once (map 3) have no keyword.
constexpr UINT32 BothFlowControls = 3;

UINT32 FlowControlMap(const VOID* Node) { return ReadU32(Node, VendorDataOffset) & BothFlowControls; }

// Flow control map in the first data word, by the keyword of its two low bits.
VOID AppendUartFlowControl(TextBuffer* Text, const VOID* Node) {
  AppendText(Text, u"UartFlowCtrl(%s)", FlowControlNames[FlowControlMap(Node)]);
}

// SAS vendor node: Reserved (32), address (64), LUN (64), topology (16),
// relative target port (16) after the GUID.
VOID AppendSasVendor(TextBuffer* Text, const VOID* Node) {
  const UINT32 reserved = ReadU32(Node, 20);
  const UINT16 info = ReadU16(Node, 40);
  AppendText(Text, u"SAS(0x%lx,0x%lx,0x%x,", ReadU64(Node, 24), ReadU64(Node, 32), ReadU16(Node, 42));
  AppendSasTopology(Text, info);
  AppendText(Text, u",0x%x)", reserved);
}

// Messaging vendor nodes that have a name of their own. False when the node
// is none of them, or too short for its data, and prints as plain vendor data.
bool AppendVendorShortcut(TextBuffer* Text, const VOID* Node) {
  const UINT8* guid = NodeBytes(Node) + 4;
  const UINTN length = NodeLength(Node);
  for (const KnownVendor& known : KnownVendors) {
    if (!GuidBytesEqual(guid, known.Guid)) {
      continue;
    }
    switch (known.Form) {
      case VendorForm::Shortcut:
        AppendText(Text, known.Shortcut);
        return true;
      case VendorForm::FlowControl:
        // Without a keyword the node keeps its data in the vendor form; an
        // empty text would drop it from the path.
        if (length < FlowControlNodeLength || FlowControlMap(Node) == BothFlowControls) {
          return false;
        }
        AppendUartFlowControl(Text, Node);
        return true;
      case VendorForm::Sas:
        if (length < SasNodeLength) {
          return false;
        }
        AppendSasVendor(Text, Node);
        return true;
    }
  }
  return false;
}

}  // namespace

VOID VendorNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, VendorDataOffset)) {
    return;
  }
  const UINT8 type = ReadU8(Node, 0);
  if (type == MessagingDevicePathType && AllowShortcuts && AppendVendorShortcut(Text, Node)) {
    return;
  }
  const CHAR16* kind = type == HardwareDevicePathType ? u"Hw" : type == MessagingDevicePathType ? u"Msg" : u"Media";
  AppendText(Text, u"Ven%s(%g", kind, NodeBytes(Node) + 4);
  const UINTN dataCount = NodeLength(Node) - VendorDataOffset;
  if (dataCount > 0) {
    AppendText(Text, u",");
    AppendHexBytes(Text, NodeBytes(Node) + VendorDataOffset, dataCount);
  }
  AppendText(Text, u")");
}
