// Hardware, ACPI and vendor nodes: every form, the display-only and shortcut
// variants, and the SAS topology selections.
#include "tests/smm_devpath_text/devpath_text_fixture.h"

namespace {

// Text form of SampleGuid, used to build the expected strings.
const std::u16string Guid = SampleGuidText;

// ACPI node (type 2, subtype 1): a 32-bit HID followed by a 32-bit UID.
Bytes Acpi(uint32_t Hid, uint32_t Uid) { return Node(2, 1, Cat({U32(Hid), U32(Uid)})); }

// Extended ACPI node (subtype 2): the HID, UID and CID numbers, then the HID, UID and CID strings,
// each NUL-terminated. The full text puts the CID string before the UID string, as in
// AcpiEx(PNP0001,PNP0002,0x3,HID,CID,UID).
Bytes AcpiEx(uint32_t Hid, uint32_t Uid, uint32_t Cid, const std::string& HidStr, const std::string& UidStr,
             const std::string& CidStr) {
  return Node(2, 2, Cat({U32(Hid), U32(Uid), U32(Cid), Ascii(HidStr), {0}, Ascii(UidStr), {0}, Ascii(CidStr), {0}}));
}

// Messaging vendor node with a GUID given in stored byte order.
Bytes VenMsg(const Bytes& GuidBytes, const Bytes& Data = {}) { return Node(3, 10, Cat({GuidBytes, Data})); }

// These are in stored byte order. With no data, PcAnsiGuid, Vt100Guid, Vt100PlusGuid, Utf8Guid and
// DebugPortGuid turn a messaging vendor node into a keyword such as VenPcAnsi() when shortcuts are
// allowed. The flow-control and SAS GUIDs need data of their own layout first.
const Bytes PcAnsiGuid = {0x53, 0x47, 0xC1, 0xE0, 0xBE, 0xF9, 0xD2, 0x11, 0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D};
const Bytes Vt100Guid = {0x65, 0x60, 0xA6, 0xDF, 0x19, 0xB4, 0xD3, 0x11, 0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D};
const Bytes Vt100PlusGuid = {0x0B, 0xC7, 0xAE, 0x7B, 0xE0, 0x57, 0x76, 0x4C,
                             0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43};
const Bytes Utf8Guid = {0xD6, 0xA0, 0x15, 0xAD, 0xEC, 0x8B, 0xCF, 0x4A, 0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88};
// Flow-control data is a 32-bit value, and only its two low bits count. 1 prints Hardware, and
// 0xFFFFFFF6 has only bit 1 of them set, so it prints XonXoff. 3 sets both, which has no keyword,
// so the node falls back to VenMsg with its data in stored order, 03000000.
const Bytes FlowControlGuid = {0x9D, 0x9A, 0x49, 0x37, 0x2F, 0x54, 0x89, 0x4C,
                               0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4};
// The SAS GUID prints as SAS(...) only when the data has the full layout that SasNode builds; four
// data bytes leave it a plain vendor node.
const Bytes SasGuid = {0xB4, 0xDD, 0x87, 0xD4, 0x8B, 0x00, 0xD9, 0x11, 0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D};
const Bytes DebugPortGuid = {0xD2, 0xE8, 0xA4, 0xEB, 0x58, 0x38, 0xEC, 0x41,
                             0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0};

// SAS vendor data: Reserved 7, address, LUN 0, topology Info, target port 1.
Bytes SasNode(uint16_t Info) {
  return VenMsg(SasGuid, Cat({U32(7), U64(0x5000C500A1B2C3D4), U64(0), U16(Info), U16(1)}));
}
// The expected start holds the address, LUN and target port 0x1, and Reserved 0x7 prints last.
// Info worked values: a low nibble of 0 prints NoTopology; 1 prints the link fields with bay 0; 2
// also prints the bay as the high byte plus one, so 0x0302 gives 0x4. Bit 4 picks SATA over SAS,
// bit 5 External, and bit 6 Expanded, so 0x0061 is SAS,External,Expanded. Info 0x3 and 0x83 print
// only their raw hex.
const std::u16string SasHead = u"SAS(0x5000C500A1B2C3D4,0x0,0x1,";

// Each case holds node bytes, the expected text and flags. A trailing true turns display-only on,
// and a trailing false, false also turns shortcuts off. A plain ACPI HID such as 0x0A0B41D0 prints
// as PNP plus its high half in four hex digits, PNP0A0B. The PCI, PCIe, floppy, keyboard, serial
// and parallel ids get their own keywords, and a HID like 0x00001234 prints as eight hex digits
// with its leading zeros kept. AcpiAdr prints each whole 32-bit value and drops a partial one.
std::vector<NodeCase> Cases() {
  // In display-only mode AcpiEx turns into a root keyword from a PCIe HID, or from a PCI or PCIe
  // CID, and a UID string replaces the UID number. Without display-only, a node whose HID and CID
  // strings are empty but whose UID string is set prints AcpiExp. Zero ids print as 0, and
  // 0x00050000 prints @@@0005 because its letter half is zero. Vendor data prints as two hex
  // digits per byte, all 20 bytes included.
  return {
      {"Pci", Node(1, 1, {0x03, 0x1F}), u"Pci(0x1F,0x3)"},
      {"PcCard", Node(1, 2, {0x00}), u"PcCard(0x0)"},
      {"MemoryMapped", Node(1, 3, Cat({U32(0xB), U64(0xFED00000), U64(0x1FED003FF)})),
       u"MemoryMapped(0xB,0xFED00000,0x1FED003FF)"},
      {"Ctrl", Node(1, 5, U32(2)), u"Ctrl(0x2)"},
      {"BmcBaseAtOddOffset", Node(1, 6, Cat({{1}, U64(0x1122334455667788)})), u"BMC(0x1,0x1122334455667788)"},

      {"PciRoot", Acpi(0x0A0341D0, 0), u"PciRoot(0x0)"},
      {"PcieRoot", Acpi(0x0A0841D0, 1), u"PcieRoot(0x1)"},
      {"Floppy", Acpi(0x060441D0, 0), u"Floppy(0x0)"},
      {"Keyboard", Acpi(0x030141D0, 0), u"Keyboard(0x0)"},
      {"Serial", Acpi(0x050141D0, 1), u"Serial(0x1)"},
      {"ParallelPort", Acpi(0x040141D0, 0), u"ParallelPort(0x0)"},
      {"AcpiOtherPnp", Acpi(0x0A0B41D0, 0), u"Acpi(PNP0A0B,0x0)"},
      {"AcpiNotPnpKeepsLeadingZeros", Acpi(0x00001234, 2), u"Acpi(0x00001234,0x2)"},
      {"AcpiNotPnp", Acpi(0x12345678, 0), u"Acpi(0x12345678,0x0)"},

      {"AcpiExPcieRootDisplayUidText", AcpiEx(0x0A0841D0, 0, 0, "", "X", ""), u"PcieRoot(X)", true},
      {"AcpiExpWithoutDisplay", AcpiEx(0x0A0841D0, 0, 0, "", "X", ""), u"AcpiExp(PNP0A08,0,X)"},
      {"AcpiExpWithCid", AcpiEx(0x0A0841D0, 0, 0x0A0341D0, "", "X", ""), u"AcpiExp(PNP0A08,PNP0A03,X)"},
      // A PCIe HID wins over a PCI CID; a PCI CID with another HID is a PCI root.
      {"AcpiExDisplayPcieHidOverPciCid", AcpiEx(0x0A0841D0, 5, 0x0A0341D0, "", "", ""), u"PcieRoot(0x5)", true},
      {"AcpiExDisplayPciCid", AcpiEx(0x000141D0, 2, 0x0A0341D0, "", "", ""), u"PciRoot(0x2)", true},
      {"AcpiExDisplayPcieCid", AcpiEx(0x000141D0, 0, 0x0A0841D0, "", "U", ""), u"PcieRoot(U)", true},
      {"AcpiExFull", AcpiEx(0x000141D0, 3, 0x000241D0, "HID", "UID", "CID"),
       u"AcpiEx(PNP0001,PNP0002,0x3,HID,CID,UID)"},
      {"AcpiExFullDisplay", AcpiEx(0x000141D0, 3, 0x000241D0, "HID", "UID", "CID"),
       u"AcpiEx(PNP0001,PNP0002,0x3)", true},
      {"AcpiExDisplayStringsForZeroIds", AcpiEx(0, 0, 0, "ABC", "DEF", "GHI"), u"AcpiEx(ABC,GHI,DEF)", true},
      // No id at all prints as 0; an id with a product but no letters keeps its '@' letters.
      {"AcpiExZeroIds", AcpiEx(0, 0, 0, "ABC", "DEF", "GHI"), u"AcpiEx(0,0,0x0,ABC,GHI,DEF)"},
      {"AcpiExVirtualMachineBus", AcpiEx(0, 0, 0, "VMBus", "", ""), u"AcpiEx(0,0,0x0,VMBus,,)"},
      {"AcpiExpZeroHid", AcpiEx(0, 0, 0, "", "X", ""), u"AcpiExp(0,0,X)"},
      {"AcpiExProductWithoutLetters", AcpiEx(0x00050000, 0, 0x00060000, "", "", ""), u"AcpiEx(@@@0005,@@@0006,0x0,,,)"},

      {"AcpiAdrOne", Node(2, 3, U32(0x80010100)), u"AcpiAdr(0x80010100)"},
      {"AcpiAdrThree", Node(2, 3, Cat({U32(1), U32(2), U32(3)})), u"AcpiAdr(0x1,0x2,0x3)"},
      {"AcpiAdrIgnoresPartialValue", Node(2, 3, Cat({U32(1), U32(2), {0xAA, 0xBB}})), u"AcpiAdr(0x1,0x2)"},

      {"VenHwNoData", Node(1, 4, SampleGuid), u"VenHw(" + Guid + u")"},
      {"VenHwData", Node(1, 4, Cat({SampleGuid, {0x01, 0xAB}})), u"VenHw(" + Guid + u",01AB)"},
      {"VenMedia", Node(4, 3, Cat({SampleGuid, {0xFF}})), u"VenMedia(" + Guid + u",FF)"},
      {"VenMsgUnknownGuid", VenMsg(SampleGuid), u"VenMsg(" + Guid + u")"},
      {"VenMsgLongData", VenMsg(SampleGuid, Bytes(20, 0x5A)),
       u"VenMsg(" + Guid + u"," + Repeat(u"5A", 20) + u")"},

      {"VenPcAnsi", VenMsg(PcAnsiGuid), u"VenPcAnsi()"},
      {"VenPcAnsiNoShortcuts", VenMsg(PcAnsiGuid), u"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)", false, false},
      {"VenVt100", VenMsg(Vt100Guid), u"VenVt100()"},
      {"VenVt100Plus", VenMsg(Vt100PlusGuid), u"VenVt100Plus()"},
      {"VenUtf8", VenMsg(Utf8Guid), u"VenUtf8()"},
      {"DebugPort", VenMsg(DebugPortGuid), u"DebugPort()"},
      {"ShortcutsOnlyForMessagingNodes", Node(1, 4, PcAnsiGuid), u"VenHw(E0C14753-F9BE-11D2-9A0C-0090273FC14D)"},

      {"FlowNone", VenMsg(FlowControlGuid, U32(0)), u"UartFlowCtrl(None)"},
      {"FlowHardware", VenMsg(FlowControlGuid, U32(1)), u"UartFlowCtrl(Hardware)"},
      {"FlowXonXoff", VenMsg(FlowControlGuid, U32(0xFFFFFFF6)), u"UartFlowCtrl(XonXoff)"},
      // Both kinds at once have no keyword: the vendor form keeps the node.
      {"FlowBothPrintsItsVendorData", VenMsg(FlowControlGuid, U32(3)),
       u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,03000000)"},
      {"FlowNoShortcuts", VenMsg(FlowControlGuid, U32(3)),
       u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,03000000)", false, false},
      {"FlowWithoutItsWordIsPlainVendor", VenMsg(FlowControlGuid), u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4)"},

      {"SasNoTopology", SasNode(0x0000), SasHead + u"NoTopology,0,0,0,0x7)"},
      {"SasSataBayFromHighByte", SasNode(0x0012), SasHead + u"SATA,Internal,Direct,0x1,0x7)"},
      {"SasBay4", SasNode(0x0302), SasHead + u"SAS,Internal,Direct,0x4,0x7)"},
      {"SasOneByteValid", SasNode(0x0001), SasHead + u"SAS,Internal,Direct,0,0x7)"},
      {"SasExternalExpanded", SasNode(0x0061), SasHead + u"SAS,External,Expanded,0,0x7)"},
      {"SasReservedBit7", SasNode(0x0083), SasHead + u"0x83,0,0,0,0x7)"},
      {"SasReservedCount", SasNode(0x0003), SasHead + u"0x3,0,0,0,0x7)"},
      {"SasTooShortIsPlainVendor", VenMsg(SasGuid, U32(7)), u"VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,07000000)"},
  };
}

// Runs the table from Cases(); each case converts one node through the fixture.
class HardwareAcpiVendorNodes : public DevpathTextTest, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(HardwareAcpiVendorNodes, PrintsItsForm) {
  const NodeCase& c = GetParam();
  EXPECT_EQ(Narrow(ConvertNode(c.NodeBytes, c.DisplayOnly, c.AllowShortcuts)), Narrow(c.Expected));
}

// PrintCase supplies the generated test names from the cases.
INSTANTIATE_TEST_SUITE_P(Table, HardwareAcpiVendorNodes, ::testing::ValuesIn(Cases()), PrintCase);

}  // namespace
