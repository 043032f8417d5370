#include "smm/devpath_text/node_fields.h"

namespace {

// Compressed EISA ids keep the vendor letters in the low 16 bits; 0x41D0 is
// "PNP". The product number is the upper 16 bits.
constexpr UINT32 PnpVendorCode = 0x41D0;
constexpr UINT32 PciRootProduct = 0x0A03;
constexpr UINT32 PcieRootProduct = 0x0A08;

UINT32 EisaProduct(UINT32 Id) { return Id >> 16; }

struct PnpName {
  UINT32 Product;
  FormatPlan Format;
};

constexpr PnpName PnpNames[] = {
    {PciRootProduct, u"PciRoot(0x%x)"}, {PcieRootProduct, u"PcieRoot(0x%x)"}, {0x0604, u"Floppy(0x%x)"},
    {0x0301, u"Keyboard(0x%x)"},        {0x0501, u"Serial(0x%x)"},         {0x0401, u"ParallelPort(0x%x)"},
};

// Three letters of five bits each (1 = 'A') and the product in hex, for
// example 0x0A0341D0 gives "PNP0A03"; no id at all (0) is "0", as letters
// would give "@@@0000", which names no vendor. Text holds 11 characters.
VOID EisaIdText(CHAR16* Text, UINT32 Id) {
  if (Id == 0) {
    Text[0] = u'0';
    Text[1] = 0;
    return;
  }
  FormatToWideBuffer(Text, 22, u"%c%c%c%04X", ((Id >> 10) & 0x1F) + 0x40, ((Id >> 5) & 0x1F) + 0x40,
                     (Id & 0x1F) + 0x40, Id >> 16);
}

// One of the three strings after the fixed fields: where it starts and how
// many characters it has before its terminator or the end of the node.
struct NodeString {
  const CHAR8* Chars;
  UINTN Count;
};

NodeString TakeString(const UINT8* Node, UINTN* Offset, UINTN Length) {
  NodeString s = {reinterpret_cast<const CHAR8*>(Node + *Offset), 0};
  while (*Offset < Length && Node[*Offset] != 0) {
    (*Offset)++;
    s.Count++;
  }
  if (*Offset < Length) {
    (*Offset)++;  // the terminator
  }
  return s;
}

}  // namespace

VOID AcpiNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 12)) {
    return;
  }
  const UINT32 hid = ReadU32(Node, 4);
  const UINT32 uid = ReadU32(Node, 8);
  if ((hid & 0xFFFF) != PnpVendorCode) {
    AppendText(Text, u"Acpi(0x%08x,0x%x)", hid, uid);
    return;
  }
  for (const PnpName& name : PnpNames) {
    if (name.Product == EisaProduct(hid)) {
      AppendText(Text, name.Format, uid);
      return;
    }
  }
  AppendText(Text, u"Acpi(PNP%04x,0x%x)", EisaProduct(hid), uid);
}

VOID AcpiExNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 16)) {
    return;
  }
  const UINT32 hid = ReadU32(Node, 4);
  const UINT32 uid = ReadU32(Node, 8);
  const UINT32 cid = ReadU32(Node, 12);
  // The strings are printed with a precision, so one that is not terminated
  // inside the node ends at the node's end and the ones after it are empty.
  const UINTN length = NodeLength(Node);
  UINTN offset = 16;
  const NodeString hidStr = TakeString(NodeBytes(Node), &offset, length);
  const NodeString uidStr = TakeString(NodeBytes(Node), &offset, length);
  const NodeString cidStr = TakeString(NodeBytes(Node), &offset, length);

  if (DisplayOnly) {
    const UINT32 hidProduct = EisaProduct(hid);
    const UINT32 cidProduct = EisaProduct(cid);
    const CHAR16* root = nullptr;
    if (hidProduct == PciRootProduct || (cidProduct == PciRootProduct && hidProduct != PcieRootProduct)) {
      root = u"PciRoot";
    } else if (hidProduct == PcieRootProduct || cidProduct == PcieRootProduct) {
      root = u"PcieRoot";
    }
    if (root != nullptr) {
      if (uid == 0) {
        AppendText(Text, u"%s(%.*a)", root, uidStr.Count, uidStr.Chars);
      } else {
        AppendText(Text, u"%s(0x%x)", root, uid);
      }
      return;
    }
  }

  CHAR16 hidText[11];
  CHAR16 cidText[11];
  EisaIdText(hidText, hid);
  EisaIdText(cidText, cid);

  if (hidStr.Count == 0 && cidStr.Count == 0 && uidStr.Count != 0) {
    if (cid == 0) {
      AppendText(Text, u"AcpiExp(%s,0,%.*a)", hidText, uidStr.Count, uidStr.Chars);
    } else {
      AppendText(Text, u"AcpiExp(%s,%s,%.*a)", hidText, cidText, uidStr.Count, uidStr.Chars);
    }
    return;
  }
  if (DisplayOnly) {
    if (hid == 0) {
      AppendText(Text, u"AcpiEx(%.*a,", hidStr.Count, hidStr.Chars);
    } else {
      AppendText(Text, u"AcpiEx(%s,", hidText);
    }
    if (cid == 0) {
      AppendText(Text, u"%.*a,", cidStr.Count, cidStr.Chars);
    } else {
      AppendText(Text, u"%s,", cidText);
    }
    if (uid == 0) {
      AppendText(Text, u"%.*a)", uidStr.Count, uidStr.Chars);
    } else {
      AppendText(Text, u"0x%x)", uid);
    }
    return;
  }
  AppendText(Text, u"AcpiEx(%s,%s,0x%x,%.*a,%.*a,%.*a)", hidText, cidText, uid, hidStr.Count, hidStr.Chars,
             cidStr.Count, cidStr.Chars, uidStr.Count, uidStr.Chars);
}

VOID AcpiAdrNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 8)) {
    return;
  }
  const UINTN extra = (NodeLength(Node) - 8) / 4;
  AppendText(Text, u"AcpiAdr(0x%x", ReadU32(Node, 4));
  for (UINTN i = 0; i < extra; i++) {
    AppendText(Text, u",0x%x", ReadU32(Node, 8 + 4 * i));
  }
  AppendText(Text, u")");
}
