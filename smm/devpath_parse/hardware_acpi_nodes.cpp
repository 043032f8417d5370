// Hardware (type 1) and ACPI (type 2) nodes.
#include "smm/devpath_parse/node_build.h"
#include "smm/text_parse/text_parse.h"

namespace {

constexpr NumberNodeLayout PciLayout = {1, 1, 6, {{5, 1}, {4, 1}}};  // device, function: stored function first
constexpr NumberNodeLayout PcCardLayout = {1, 2, 5, {{4, 1}}};
constexpr NumberNodeLayout MemoryMappedLayout = {1, 3, 24, {{4, 4}, {8, 8}, {16, 8}}};
constexpr NumberNodeLayout CtrlLayout = {1, 5, 8, {{4, 4}}};
constexpr NumberNodeLayout BmcLayout = {1, 6, 13, {{4, 1}}};  // interface type; the base address is hex
// ACPI node with its _UID; the caller stores the _HID.
constexpr NumberNodeLayout AcpiUidLayout = {2, 1, 12, {{8, 4}}};

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* ParsePciNode(CHAR16* Params) { return ParseNumberNode(&Params, PciLayout); }
EFI_DEVICE_PATH_PROTOCOL* ParsePcCardNode(CHAR16* Params) { return ParseNumberNode(&Params, PcCardLayout); }
EFI_DEVICE_PATH_PROTOCOL* ParseMemoryMappedNode(CHAR16* Params) {
  return ParseNumberNode(&Params, MemoryMappedLayout);
}
EFI_DEVICE_PATH_PROTOCOL* ParseCtrlNode(CHAR16* Params) { return ParseNumberNode(&Params, CtrlLayout); }

EFI_DEVICE_PATH_PROTOCOL* ParseBmcNode(CHAR16* Params) {
  EFI_DEVICE_PATH_PROTOCOL* node = ParseNumberNode(&Params, BmcLayout);
  if (node != nullptr) {
    // The base address is always hexadecimal, with or without "0x".
    StoreLe(node, 5, HexTextValue(TakeNextParam(&Params)), 8);
  }
  return node;
}

UINT32 ParseEisaId(const CHAR16* Text) {
  // "0" stands for no id at all (a virtual machine's bus node has none), not
  // for the letter "0" masked to five bits.
  if (Text == nullptr || (Text[0] == u'0' && Text[1] == 0)) {
    return 0;
  }
  UINT32 letters = 0;
  UINTN taken = 0;
  while (taken < 3 && Text[taken] != 0) {
    letters = (letters << 5) | (Text[taken] & 0x1F);
    taken++;
  }
  letters <<= 5 * (3 - taken);  // missing letters count 0
  const UINT32 product = static_cast<UINT32>(HexTextValue(Text + taken));
  return letters + (product << 16);
}

EFI_DEVICE_PATH_PROTOCOL* ParseAcpiPnpNode(CHAR16* Params, UINT16 Product) {
  EFI_DEVICE_PATH_PROTOCOL* node = ParseNumberNode(&Params, AcpiUidLayout);
  if (node != nullptr) {
    StoreLe(node, 4, (static_cast<UINT32>(Product) << 16) | 0x41D0, 4);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseAcpiNode(CHAR16* Params) {
  const CHAR16* hid = TakeNextParam(&Params);
  EFI_DEVICE_PATH_PROTOCOL* node = ParseNumberNode(&Params, AcpiUidLayout);
  if (node != nullptr) {
    // An _HID that is not an EISA id is written as its number ("0x12345678").
    const bool number = hid[0] == u'0' && (hid[1] == u'x' || hid[1] == u'X');
    StoreLe(node, 4, number ? HexTextValue(hid) : ParseEisaId(hid), 4);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParsePciRootNode(CHAR16* Params) { return ParseAcpiPnpNode(Params, 0x0A03); }
EFI_DEVICE_PATH_PROTOCOL* ParsePcieRootNode(CHAR16* Params) { return ParseAcpiPnpNode(Params, 0x0A08); }
EFI_DEVICE_PATH_PROTOCOL* ParseFloppyNode(CHAR16* Params) { return ParseAcpiPnpNode(Params, 0x0604); }
EFI_DEVICE_PATH_PROTOCOL* ParseKeyboardNode(CHAR16* Params) { return ParseAcpiPnpNode(Params, 0x0301); }
EFI_DEVICE_PATH_PROTOCOL* ParseSerialNode(CHAR16* Params) { return ParseAcpiPnpNode(Params, 0x0501); }
EFI_DEVICE_PATH_PROTOCOL* ParseParallelPortNode(CHAR16* Params) { return ParseAcpiPnpNode(Params, 0x0401); }

namespace {

// Appends Text and its NUL at *Offset; the node was sized for it.
VOID AppendNarrowString(EFI_DEVICE_PATH_PROTOCOL* Node, UINTN* Offset, const CHAR16* Text, UINTN Count) {
  StoreNarrowText(Node, *Offset, Text, Count);
  *Offset += Count + 1;  // the zero fill is the terminator
}

// Expanded ACPI node of Length bytes (0: its strings do not fit a node) with
// its _HID stored; NULL when it cannot be built.
EFI_DEVICE_PATH_PROTOCOL* NewExpandedAcpiNode(UINT16 Length, const CHAR16* Hid) {
  if (Length == 0) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(2, 2, Length);
  if (node != nullptr) {
    StoreLe(node, 4, ParseEisaId(Hid), 4);
  }
  return node;
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* hid = TakeNextParam(&cursor);
  const CHAR16* cid = TakeNextParam(&cursor);
  const CHAR16* uid = TakeNextParam(&cursor);
  const CHAR16* hidStr = TakeNextParam(&cursor);
  const CHAR16* cidStr = TakeNextParam(&cursor);
  const CHAR16* uidStr = TakeNextParam(&cursor);
  const UINTN hidLength = NodeTextLength(hidStr);
  const UINTN cidLength = NodeTextLength(cidStr);
  const UINTN uidLength = NodeTextLength(uidStr);
  EFI_DEVICE_PATH_PROTOCOL* node = NewExpandedAcpiNode(FitNodeLength(19, hidLength + cidLength + uidLength), hid);
  if (node == nullptr) {
    return nullptr;
  }
  StoreLe(node, 8, ParamValue(uid), 4);
  StoreLe(node, 12, ParseEisaId(cid), 4);
  // The node keeps the UID string before the CID string.
  UINTN offset = 16;
  AppendNarrowString(node, &offset, hidStr, hidLength);
  AppendNarrowString(node, &offset, uidStr, uidLength);
  AppendNarrowString(node, &offset, cidStr, cidLength);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseAcpiExpNode(CHAR16* Params) {
  CHAR16* cursor = Params;
  const CHAR16* hid = TakeNextParam(&cursor);
  const CHAR16* cid = TakeNextParam(&cursor);
  const CHAR16* uidStr = TakeNextParam(&cursor);
  const UINTN uidLength = NodeTextLength(uidStr);
  EFI_DEVICE_PATH_PROTOCOL* node = NewExpandedAcpiNode(FitNodeLength(19, uidLength), hid);
  if (node == nullptr) {
    return nullptr;
  }
  // "0" or nothing stands for "no compatible id".
  if (cid[0] != 0 && cid[0] != u'0') {
    StoreLe(node, 12, ParseEisaId(cid), 4);
  }
  // Empty HID string at 16, the UID string at 17, empty CID string after it.
  StoreNarrowText(node, 17, uidStr, uidLength);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseAcpiAdrNode(CHAR16* Params) {
  // The values are counted first and the node is allocated once, so the
  // work stays linear in the number of values.
  UINTN count = 0;
  for (const CHAR16* p = Params;;) {
    if (*p == 0 || *p == u',') {
      break;  // an empty parameter ends the list
    }
    count++;
    while (*p != 0 && *p != u',') {
      p++;
    }
    if (*p == u',') {
      p++;
    }
  }
  const UINT16 length = FitNodeLength(4, 4 * (count == 0 ? 1 : count));
  if (length == 0) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(2, 3, length);
  if (node == nullptr) {
    return nullptr;
  }
  CHAR16* cursor = Params;
  for (UINTN i = 0; i < count; i++) {
    StoreLe(node, 4 + 4 * i, ParamValue(TakeNextParam(&cursor)), 4);
  }
  return node;
}
