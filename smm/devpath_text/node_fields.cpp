// The generic form of a node, with the names of its per-type forms, and the
// hex byte runs it and the vendor nodes print. The generic form is what a
// converter falls back to when a node is too short for its fields, and what
// every node kind without a converter prints.
#include "smm/devpath_text/node_fields.h"

const NodeTypeNameRow NodeTypeNameTable[6] = {
    {HardwareDevicePathType, u"HardwarePath"},
    {AcpiDevicePathType, u"AcpiPath"},
    {MessagingDevicePathType, u"Msg"},
    {MediaDevicePathType, u"MediaPath"},
    {BbsDevicePathType, u"BbsPath"},
    {0, nullptr},
};

namespace {

// Sixteen "%02x" directives; the last k of them print a run of k bytes, and
// HexRunPlans[k - 1] is the plan of that run.
constexpr UINTN HexRunBytes = 16;
constexpr CHAR16 HexRunFormat[] = u"%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x";
constexpr FormatPlan HexRunPlans[HexRunBytes] = {
    {HexRunFormat, 60}, {HexRunFormat, 56}, {HexRunFormat, 52}, {HexRunFormat, 48},
    {HexRunFormat, 44}, {HexRunFormat, 40}, {HexRunFormat, 36}, {HexRunFormat, 32},
    {HexRunFormat, 28}, {HexRunFormat, 24}, {HexRunFormat, 20}, {HexRunFormat, 16},
    {HexRunFormat, 12}, {HexRunFormat, 8},  {HexRunFormat, 4},  {HexRunFormat, 0},
};

}  // namespace

VOID AppendHexBytes(TextBuffer* Text, const UINT8* Bytes, UINTN Count) {
  while (Count > 0) {
    const UINTN run = Count < HexRunBytes ? Count : HexRunBytes;
    UINT64 slots[HexRunBytes];
    for (UINTN i = 0; i < run; i++) {
      slots[i] = Bytes[i];
    }
    AppendPlannedText(Text, HexRunPlans[run - 1], {slots, run});
    Bytes += run;
    Count -= run;
  }
}

VOID AppendGenericNode(TextBuffer* Text, const VOID* Node) {
  const UINT8 type = ReadU8(Node, 0);
  const UINT8 subType = ReadU8(Node, 1);
  const UINT16 length = NodeLength(Node);
  const CHAR16* name = nullptr;
  for (const NodeTypeNameRow* row = NodeTypeNameTable; row->Name != nullptr; row++) {
    if (row->Type == type) {
      name = row->Name;
      break;
    }
  }
  if (name != nullptr) {
    AppendText(Text, u"%s(0x%x,", name, subType);
  } else {
    AppendText(Text, u"Path(0x%x,0x%x,", type, subType);
  }
  if (length > DevicePathHeaderSize) {
    AppendHexBytes(Text, NodeBytes(Node) + DevicePathHeaderSize, length - DevicePathHeaderSize);
  }
  AppendText(Text, u")");
}
