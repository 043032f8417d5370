/*
 * Turns messaging device path nodes for storage and bus devices into their text keywords and
 * fields. Each node converter first calls NodeHasLayout with the byte count of its fixed fields; a
 * shorter node is printed in the generic form instead, and the converter returns. Fields are read
 * byte by byte at fixed offsets through the ReadU helpers. AppendSasTopology, defined here, prints
 * the four topology fields for both SasEx and the SAS vendor node.
 */
#include "smm/devpath_text/node_fields.h"

VOID AtapiNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 8)) {
    return;
  }
  // The display form drops the channel and drive names and keeps only the 16-bit value at offset
  // 6.
  if (DisplayOnly) {
    AppendText(Text, u"Ata(0x%x)", ReadU16(Node, 6));
    return;
  }
  // Only the value 1 selects Secondary or Slave; any other byte, 2 included, prints Primary or
  // Master.
  AppendText(Text, u"Ata(%s,%s,0x%x)", ReadU8(Node, 4) == 1 ? u"Secondary" : u"Primary",
             ReadU8(Node, 5) == 1 ? u"Slave" : u"Master", ReadU16(Node, 6));
}

VOID ScsiNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 8)) {
    AppendText(Text, u"Scsi(0x%x,0x%x)", ReadU16(Node, 4), ReadU16(Node, 6));
  }
}

VOID FibreNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 24)) {
    // The two 64-bit fields are printed as little-endian numbers, unlike FibreEx; bytes 4 to 7 are
    // not printed.
    AppendText(Text, u"Fibre(0x%lx,0x%lx)", ReadU64(Node, 8), ReadU64(Node, 16));
  }
}

// World wide name and LUN are byte arrays here, printed first byte first.
VOID FibreExNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 24)) {
    return;
  }
  AppendText(Text, u"FibreEx(0x");
  AppendHexBytes(Text, NodeBytes(Node) + 8, 8);
  AppendText(Text, u",0x");
  AppendHexBytes(Text, NodeBytes(Node) + 16, 8);
  AppendText(Text, u")");
}

// Packed layout: address 4, LUN 12, device and topology info 20, relative
// target port 22.
VOID SasExNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 24)) {
    return;
  }
  const UINT16 info = ReadU16(Node, 20);
  AppendText(Text, u"SasEx(0x");
  AppendHexBytes(Text, NodeBytes(Node) + 4, 8);
  AppendText(Text, u",0x");
  AppendHexBytes(Text, NodeBytes(Node) + 12, 8);
  // The relative target port ends with a comma because AppendSasTopology writes no leading one.
  AppendText(Text, u",0x%x,", ReadU16(Node, 22));
  AppendSasTopology(Text, info);
  AppendText(Text, u")");
}

VOID AppendSasTopology(TextBuffer* Text, UINT16 Info) {
  // Both the low nibble and bit 7 clear, as in 0x0070, means no topology, whatever the other bits
  // hold.
  if ((Info & 0x8F) == 0) {
    AppendText(Text, u"NoTopology,0,0,0");
  } else if ((Info & 0x0F) > 2 || (Info & 0x80) != 0) {
    AppendText(Text, u"0x%x,0,0,0", Info);
  } else {
    // Bits 4, 5 and 6 each choose one of two words, and each word is followed by a comma for the
    // drive bay field.
    AppendText(Text, u"%s,%s,%s,", (Info & 0x10) != 0 ? u"SATA" : u"SAS",
               (Info & 0x20) != 0 ? u"External" : u"Internal", (Info & 0x40) != 0 ? u"Expanded" : u"Direct");
    if ((Info & 0x0F) == 1) {
      AppendText(Text, u"0");
    } else {
      // The high byte plus one, so Info 0x0302 prints "SAS,Internal,Direct,0x4".
      AppendText(Text, u"0x%x", (Info >> 8) + 1);
    }
  }
}

// The EUI-64 prints from its last stored byte to its first.
VOID NvmeNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 16)) {
    return;
  }
  const UINT8* eui = NodeBytes(Node) + 8;
  // With stored bytes 01 to 08 this prints "08-07-06-05-04-03-02-01" after the 32-bit value at
  // offset 4.
  AppendText(Text, u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)", ReadU32(Node, 4), eui[7], eui[6], eui[5],
             eui[4], eui[3], eui[2], eui[1], eui[0]);
}

VOID UfsNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 6)) {
    AppendText(Text, u"UFS(0x%x,0x%x)", ReadU8(Node, 4), ReadU8(Node, 5));
  }
}

VOID SdNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 5)) {
    AppendText(Text, u"SD(0x%x)", ReadU8(Node, 4));
  }
}

VOID EmmcNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 5)) {
    AppendText(Text, u"eMMC(0x%x)", ReadU8(Node, 4));
  }
}

VOID I1394NodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 16)) {
    // The value prints as 16 zero-padded hex digits with no "0x" prefix.
    AppendText(Text, u"I1394(%016lx)", ReadU64(Node, 8));
  }
}

VOID UsbNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 6)) {
    AppendText(Text, u"USB(0x%x,0x%x)", ReadU8(Node, 4), ReadU8(Node, 5));
  }
}

// The serial number fills the node after the fixed fields and need not be
// terminated: it prints up to its first 0 character or the node's end.
VOID UsbWwidNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 10)) {
    return;
  }
  // The halving rounds down, so a stray odd byte is never read as half a character: a 17-byte node
  // allows at most 3 characters.
  const UINTN serialChars = BoundedWideLength(NodeBytes(Node) + 10, (NodeLength(Node) - 10) / 2);
  // The field at offset 4 prints last, after those at offsets 6 and 8.
  AppendText(Text, u"UsbWwid(0x%x,0x%x,0x%x,\"%.*s\")", ReadU16(Node, 6), ReadU16(Node, 8), ReadU16(Node, 4),
             serialChars, NodeBytes(Node) + 10);
}

VOID LogicalUnitNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 5)) {
    AppendText(Text, u"Unit(0x%x)", ReadU8(Node, 4));
  }
}

namespace {

struct UsbClassName {
  UINT8 Class;
  const CHAR16* Name;
};

// Searched in order and the first match wins, so each class code should appear once.
constexpr UsbClassName UsbClassNames[] = {
    {0x01, u"UsbAudio"},     {0x02, u"UsbCDCControl"},  {0x03, u"UsbHID"},        {0x06, u"UsbImage"},
    {0x07, u"UsbPrinter"},   {0x08, u"UsbMassStorage"}, {0x09, u"UsbHub"},        {0x0A, u"UsbCDCData"},
    {0x0B, u"UsbSmartCard"}, {0x0E, u"UsbVideo"},       {0xDC, u"UsbDiagnostic"}, {0xE0, u"UsbWireless"},
};

// Application-specific class 0xFE, by subclass 1 to 3.
constexpr UINT8 UsbApplicationClass = 0xFE;
// Indexed by subclass minus one; the subclass is not printed because the keyword already implies
// it.
constexpr FormatPlan UsbApplicationFormats[] = {
    u"UsbDeviceFirmwareUpdate(0x%x,0x%x,0x%x)",
    u"UsbIrdaBridge(0x%x,0x%x,0x%x)",
    u"UsbTestAndMeasurement(0x%x,0x%x,0x%x)",
};

}  // namespace

VOID UsbClassNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (!NodeHasLayout(Text, Node, 11)) {
    return;
  }
  const UINT16 vendor = ReadU16(Node, 4);
  const UINT16 product = ReadU16(Node, 6);
  const UINT8 usbClass = ReadU8(Node, 8);
  const UINT8 subClass = ReadU8(Node, 9);
  const UINT8 protocol = ReadU8(Node, 10);
  // A listed class prints its keyword with vendor, product, subclass and protocol; 0xFE is not in
  // the list, so it reaches the check below.
  for (const UsbClassName& name : UsbClassNames) {
    if (name.Class == usbClass) {
      AppendText(Text, name.Name);
      AppendText(Text, u"(0x%x,0x%x,0x%x,0x%x)", vendor, product, subClass, protocol);
      return;
    }
  }
  // Class 0xFE with subclass 2, for example, prints UsbIrdaBridge with vendor, product and
  // protocol. Any other subclass of 0xFE falls through to the generic UsbClass form, which prints
  // all five fields.
  if (usbClass == UsbApplicationClass && subClass >= 1 && subClass <= 3) {
    AppendText(Text, UsbApplicationFormats[subClass - 1], vendor, product, protocol);
    return;
  }
  AppendText(Text, u"UsbClass(0x%x,0x%x,0x%x,0x%x,0x%x)", vendor, product, usbClass, subClass, protocol);
}

VOID SataNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 10)) {
    AppendText(Text, u"Sata(0x%x,0x%x,0x%x)", ReadU16(Node, 4), ReadU16(Node, 6), ReadU16(Node, 8));
  }
}

VOID I2oNodeToText(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (NodeHasLayout(Text, Node, 8)) {
    AppendText(Text, u"I2O(0x%x)", ReadU32(Node, 4));
  }
}
