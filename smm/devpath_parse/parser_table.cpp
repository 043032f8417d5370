/*
 * Maps a node's name, as text, to the function that parses its parameter list into a device node.
 * The table pairs each name with its parser and ends in a null pair. At compile time
 * BuildNameIndex hashes every name into a 256-slot open-addressed index, and static assertions
 * check that entry numbers fit the byte slots and that no insertion steps past more than four
 * occupied slots. FindNodeParser hashes the length-counted name it is given, walks the probe chain
 * from that slot to the first empty one, and compares each candidate's whole name, so a prefix
 * such as "Acpi" never matches "AcpiEx".
 */
#include "smm/devpath_parse/node_build.h"

// Constant data built by the compiler, as is the name index below it.
constexpr NodeParserEntry NodeParserTable[NodeParserCount + 1] = {
    {u"Path", ParsePathNode},
    {u"HardwarePath", ParseHardwarePathNode},
    {u"Pci", ParsePciNode},
    {u"PcCard", ParsePcCardNode},
    {u"MemoryMapped", ParseMemoryMappedNode},
    {u"VenHw", ParseVenHwNode},
    {u"Ctrl", ParseCtrlNode},
    {u"BMC", ParseBmcNode},
    {u"AcpiPath", ParseAcpiPathNode},
    {u"Acpi", ParseAcpiNode},
    {u"PciRoot", ParsePciRootNode},
    {u"PcieRoot", ParsePcieRootNode},
    {u"Floppy", ParseFloppyNode},
    {u"Keyboard", ParseKeyboardNode},
    {u"Serial", ParseSerialNode},
    {u"ParallelPort", ParseParallelPortNode},
    {u"AcpiEx", ParseAcpiExNode},
    {u"AcpiExp", ParseAcpiExpNode},
    {u"AcpiAdr", ParseAcpiAdrNode},
    {u"Msg", ParseMsgNode},
    {u"Ata", ParseAtaNode},
    {u"Scsi", ParseScsiNode},
    {u"Fibre", ParseFibreNode},
    {u"FibreEx", ParseFibreExNode},
    {u"I1394", ParseI1394Node},
    {u"USB", ParseUsbNode},
    {u"I2O", ParseI2oNode},
    {u"Infiniband", ParseInfinibandNode},
    {u"VenMsg", ParseVenMsgNode},
    {u"VenPcAnsi", ParseVenPcAnsiNode},
    {u"VenVt100", ParseVenVt100Node},
    {u"VenVt100Plus", ParseVenVt100PlusNode},
    {u"VenUtf8", ParseVenUtf8Node},
    {u"UartFlowCtrl", ParseUartFlowCtrlNode},
    {u"SAS", ParseSasNode},
    {u"SasEx", ParseSasExNode},
    {u"NVMe", ParseNvmeNode},
    {u"UFS", ParseUfsNode},
    {u"SD", ParseSdNode},
    {u"eMMC", ParseEmmcNode},
    {u"DebugPort", ParseDebugPortNode},
    {u"MAC", ParseMacNode},
    {u"IPv4", ParseIpv4Node},
    {u"IPv6", ParseIpv6Node},
    {u"Uart", ParseUartNode},
    {u"UsbClass", ParseUsbClassEntry},
    {u"UsbAudio", ParseUsbAudioNode},
    {u"UsbCDCControl", ParseUsbCdcControlNode},
    {u"UsbHID", ParseUsbHidNode},
    {u"UsbImage", ParseUsbImageNode},
    {u"UsbPrinter", ParseUsbPrinterNode},
    {u"UsbMassStorage", ParseUsbMassStorageNode},
    {u"UsbHub", ParseUsbHubNode},
    {u"UsbCDCData", ParseUsbCdcDataNode},
    {u"UsbSmartCard", ParseUsbSmartCardNode},
    {u"UsbVideo", ParseUsbVideoNode},
    {u"UsbDiagnostic", ParseUsbDiagnosticNode},
    {u"UsbWireless", ParseUsbWirelessNode},
    {u"UsbDeviceFirmwareUpdate", ParseUsbDeviceFirmwareUpdateNode},
    {u"UsbIrdaBridge", ParseUsbIrdaBridgeNode},
    {u"UsbTestAndMeasurement", ParseUsbTestAndMeasurementNode},
    {u"UsbWwid", ParseUsbWwidNode},
    {u"Unit", ParseUnitNode},
    {u"iSCSI", ParseIscsiNode},
    {u"Vlan", ParseVlanNode},
    {u"Dns", ParseDnsNode},
    {u"Uri", ParseUriNode},
    {u"Bluetooth", ParseBluetoothNode},
    {u"Wi-Fi", ParseWiFiNode},
    {u"BluetoothLE", ParseBluetoothLeNode},
    {u"MediaPath", ParseMediaPathNode},
    {u"HD", ParseHdNode},
    {u"CDROM", ParseCdromNode},
    {u"VenMedia", ParseVenMediaNode},
    {u"Media", ParseMediaNode},
    {u"Fv", ParseFvNode},
    {u"FvFile", ParseFvFileNode},
    {u"Offset", ParseOffsetNode},
    {u"RamDisk", ParseRamDiskNode},
    {u"VirtualDisk", ParseVirtualDiskNode},
    {u"VirtualCD", ParseVirtualCdNode},
    {u"PersistentVirtualDisk", ParsePersistentVirtualDiskNode},
    {u"PersistentVirtualCD", ParsePersistentVirtualCdNode},
    {u"BbsPath", ParseBbsPathNode},
    {u"BBS", ParseBbsNode},
    {u"Sata", ParseSataNode},
    {nullptr, nullptr},
};

namespace {

// Open-addressed hash index of the table's names: each slot holds an entry
// number + 1, or 0 when empty. Names go in in table order and a lookup
// probes in the same order, so the first entry of a name is the one found,
// as a walk of the table would find it.
constexpr UINTN NameSlots = 256;  // a power of two, about three times the names

// Reads exactly Length characters, so the name need not be terminated there; the UINT32 wraps on
// overflow and the mask keeps the low eight bits, which works only because NameSlots is a power of
// two. Example: "SD" gives 83 * 31 + 68 = 2641, and 2641 & 255 = 81.
constexpr UINTN NameHash(const CHAR16* Name, UINTN Length) {
  UINT32 hash = 0;
  for (UINTN i = 0; i < Length; i++) {
    hash = hash * 31 + Name[i];
  }
  return hash & (NameSlots - 1);
}

// Counts up to the terminator; the table names it runs on at compile time are all terminated.
constexpr UINTN NameLength(const CHAR16* Name) {
  UINTN length = 0;
  while (Name[length] != 0) {
    length++;
  }
  return length;
}

// A slot holds 0 for empty, else entry + 1, so entry 0 ("Path") is stored as 1; a byte holds at
// most 255, hence the limit asserted below.
struct NameIndex {
  UINT8 Slots[NameSlots];
  UINTN LongestProbe;  // slots stepped over beyond the first, at most
};

// Linear probing, wrapping from slot 255 back to 0. There are fewer than 255 names in 256 slots,
// so an empty slot always exists and the inner loop ends. LongestProbe records the most occupied
// slots any insertion stepped past.
constexpr NameIndex BuildNameIndex() {
  NameIndex index = {};
  // Stops before NodeParserCount, so the closing null pair never enters the index.
  for (UINTN entry = 0; entry < NodeParserCount; entry++) {
    const CHAR16* name = NodeParserTable[entry].Name;
    UINTN slot = NameHash(name, NameLength(name));
    UINTN probe = 0;
    while (index.Slots[slot] != 0) {
      slot = (slot + 1) & (NameSlots - 1);
      probe++;
    }
    index.Slots[slot] = static_cast<UINT8>(entry + 1);
    index.LongestProbe = probe > index.LongestProbe ? probe : index.LongestProbe;
  }
  return index;
}

constexpr NameIndex NodeNameIndex = BuildNameIndex();
static_assert(NodeParserCount < 255, "entry numbers + 1 fit a byte");
// A new name whose insertion steps past more than four occupied slots stops the build here.
static_assert(NodeNameIndex.LongestProbe <= 4, "names crowd the index: probe chains grew long");

// Matches only when the first Length characters agree and the entry ends right there. Example:
// looking up "Acpi" (Length 4) against "AcpiEx" reaches i == 4, but Entry[4] is 'E', so the result
// is false.
bool NameIs(const CHAR16* Entry, const CHAR16* Name, UINTN Length) {
  UINTN i = 0;
  while (i < Length && Entry[i] == Name[i]) {
    i++;
  }
  return i == Length && Entry[i] == 0;
}

}  // namespace

// Probes in the same order as insertion, so a name in the table is met before the first empty
// slot. That empty slot always exists, so the loop ends. An unknown name gives nullptr, which the
// path builder turns into a file path node.
NodeParser FindNodeParser(const CHAR16* Name, UINTN NameLength) {
  for (UINTN slot = NameHash(Name, NameLength); NodeNameIndex.Slots[slot] != 0; slot = (slot + 1) & (NameSlots - 1)) {
    const NodeParserEntry& entry = NodeParserTable[NodeNameIndex.Slots[slot] - 1];
    if (NameIs(entry.Name, Name, NameLength)) {
      return entry.Parser;
    }
  }
  return nullptr;
}
