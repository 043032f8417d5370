// Messaging node parsers of storage buses, serial lines, terminals and USB.
#include "parse_fixture.h"

namespace {

// Each case goes through DeviceNodeFromText and is compared with the whole node, a type, subtype
// and little-endian Length header included. Numbers too wide for a field keep only their low
// bytes: the LUN 0x10000 of Ata becomes 0000, and the 0x102 of UFS becomes 02. NVMe pieces fill
// the identifier from its last byte backwards, so one piece "AB" lands in byte 7.
NODE_CASES(StorageNodes,
    N(u"Ata(Primary,Master,0)", "03 01 0800 00 00 0000"),
    N(u"Ata(Secondary,Slave,3)", "03 01 0800 01 01 0300"),
    // Keywords are case-sensitive; "primary" is no number either.
    N(u"Ata(primary,1,0)", "03 01 0800 00 01 0000"),
    N(u"Ata(0x1,Master,0x10000)", "03 01 0800 01 00 0000"),
    N(u"Scsi(0x2,0x3)", "03 02 0800 0200 0300"),
    // Fibre holds numbers; FibreEx holds arrays, most significant byte first.
    N(u"Fibre(0x0102030405060708,0x1)", "03 03 1800 00000000 0807060504030201 0100000000000000"),
    N(u"FibreEx(0x0102030405060708,0)", "03 15 1800 00000000 0102030405060708 0000000000000000"),
    N(u"I1394(1234)", "03 04 1000 00000000 3412000000000000"),  // always hex
    N(u"I2O(0x12345)", "03 06 0800 45230100"),
    N(u"Infiniband(0x1,12345678-9ABC-DEF0-1122-334455667788,0x2,0x3,0x4)",
      "03 09 3000 01000000 78563412BC9AF0DE1122334455667788 0200000000000000 0300000000000000 0400000000000000"),
    N(u"NVMe(1,00-11-22-33-44-55-66-77)", "03 17 1000 01000000 7766554433221100"),
    N(u"NVMe(1,AB)", "03 17 1000 01000000 00000000000000AB"),
    N(u"NVMe(0x2,1-2-3-4-5-6-7-8-9)", "03 17 1000 02000000 0807060504030201"),  // ninth piece ignored
    N(u"NVMe(1,100-FF)", "03 17 1000 01000000 000000000000FF00"),  // low 8 bits of each piece
    N(u"UFS(0x1,0x102)", "03 19 0600 01 02"),
    N(u"SD(0x3)", "03 1A 0500 03"),
    N(u"eMMC(0x1)", "03 1D 0500 01"),
    N(u"Unit(0x5)", "03 11 0500 05"),
    N(u"Sata(0,,0)", "03 12 0A00 0000 FFFF 0000"),  // no multiplier port
    N(u"Sata(0,0,0)", "03 12 0A00 0000 0000 0000"),
    N(u"Sata(0x1,0x2,0x3)", "03 12 0A00 0100 0200 0300"));

// Uart's DEFAULT gives 115200 baud (00C201 little-endian) and 8 data bits. Parity N, E, Mark and
// Space give 1, 2, 4 and 5, and stop bits 1, 1.5, 2 and D give 1, 2, 3 and 0. Empty fields give 0.
// The terminal nodes are fixed 0x14-byte vendor nodes that ignore their parameters. UartFlowCtrl
// stores 2 for XonXoff, 1 for Hardware and 0 for anything else, the text "1" included.
NODE_CASES(SerialNodes,
    N(u"Uart(DEFAULT,DEFAULT,N,1)", "03 0E 1300 00000000 00C2010000000000 08 01 01"),
    N(u"Uart(9600,7,E,1.5)", "03 0E 1300 00000000 8025000000000000 07 02 02"),
    N(u"Uart(9600,8,2,2)", "03 0E 1300 00000000 8025000000000000 08 02 03"),  // stop "2" means two
    N(u"Uart(115200,8,Even,D)", "03 0E 1300 00000000 00C2010000000000 08 02 00"),
    N(u"Uart(0,0,Space,3)", "03 0E 1300 00000000 0000000000000000 00 05 03"),
    N(u"Uart(1,5,Mark,1.50)", "03 0E 1300 00000000 0100000000000000 05 04 01"),  // "1.50" is no keyword
    N(u"Uart(,,,)", "03 0E 1300 00000000 0000000000000000 00 00 00"),
    N(u"VenPcAnsi()", "03 0A 1400 5347C1E0 BEF9 D211 9A0C0090273FC14D"),
    N(u"VenVt100()", "03 0A 1400 6560A6DF 19B4 D311 9A2D0090273FC14D"),
    N(u"VenVt100Plus()", "03 0A 1400 0BC7AE7B E057 764C 8E872F9E28088343"),
    N(u"VenUtf8(ignored)", "03 0A 1400 D6A015AD EC8B CF4A A073D01DE77E2D88"),
    N(u"DebugPort()", "03 0A 1400 D2E8A4EB 5838 EC41 A2812647BA9660D0"),
    N(u"UartFlowCtrl(XonXoff)", "03 0A 1800 9D9A4937 2F54 894C A02635DA142094E4 02000000"),
    N(u"UartFlowCtrl(Hardware)", "03 0A 1800 9D9A4937 2F54 894C A02635DA142094E4 01000000"),
    N(u"UartFlowCtrl(1)", "03 0A 1800 9D9A4937 2F54 894C A02635DA142094E4 00000000"));

// The SAS node is a 0x2C-byte vendor node: GUID, 4-byte reserved, 8-byte address, 8-byte LUN,
// 2-byte topology, 2-byte target port. The reserved field is taken from its last parameter. SasEx
// stores the address and LUN most significant byte first, so the LUN 0x1 ends in 01.
NODE_CASES(SasNodes,
    N(u"SAS(0x1,0,0,SATA,External,Expanded,0,0)",
      "03 0A 2C00 B4DD87D4 8B00 D911 AFDC001083FFCA4D 00000000 0100000000000000 0000000000000000 7100 0000"),
    // Reserved and the relative target port land in their own fields.
    N(u"SAS(0x5000C500,0x1,0x2,NoTopology,,,,0x7)",
      "03 0A 2C00 B4DD87D4 8B00 D911 AFDC001083FFCA4D 07000000 00C5005000000000 0100000000000000 0000 0200"),
    N(u"SasEx(0x0102030405060708,0x1,0x2,SATA,External,Expanded,0)",
      "03 16 1800 0102030405060708 0000000000000001 7100 0200"));

// The four topology parameters as text, and the 16-bit topology word they should encode.
struct TopologyCase {
  const char16_t* Fields;  // SASSATA, Location, Connect, DriveBay
  UINT16 Info;
};

// The same four fields are put into both node kinds. The word sits at byte 40 of SAS (4 header +
// 16 GUID + 4 reserved + 8 address + 8 LUN) and at byte 20 of SasEx (4 + 8 + 8).
TEST_F(DevpathParseTest, SasTopologyEncodingsAgreeBetweenSasAndSasEx) {
  // The drive bay goes into the high byte as bay minus one, so a bay of 256 gives FF. Lowercase
  // "sas" is no keyword, so it is read as a whole value, which is 0.
  const TopologyCase cases[] = {
      {u"SATA,External,Expanded,0", 0x0071},
      {u"SAS,Internal,Direct,3", 0x0202},  // bay 3 is stored as 2
      {u"NoTopology,External,Expanded,5", 0x0000},
      {u"0x1234,,,", 0x1234},  // any other word is the whole value
      {u"SAS,1,2,0", 0x00A1},  // numbers: bit 0 of the location, 2 bits of the connection
      {u"SAS,3,7,0", 0x00E1},
      {u"SATA,Internal,Direct,256", 0xFF12},
      {u"SAS,Internal,Direct,0x10000", 0x0001},  // low 16 bits are 0: byte 40 only
      {u"sas,Internal,Direct,0", 0x0000},
  };
  for (const TopologyCase& c : cases) {
    const std::u16string fields = c.Fields;
    // The trailing 0 fills the reserved parameter that only SAS has.
    auto sas = Node(u"SAS(0x1,0,0," + fields + u",0)");
    auto sasEx = Node(u"SasEx(0x1,0,0," + fields + u")");
    ASSERT_TRUE(sas && sasEx);
    // Both bytes are combined little-endian before the comparison.
    EXPECT_EQ((*sas)[40] | (*sas)[41] << 8, c.Info) << Narrow(fields);
    EXPECT_EQ((*sasEx)[20] | (*sasEx)[21] << 8, c.Info) << Narrow(fields);
  }
}

// Empty UsbClass fields mean "any": FFFF for the IDs and FF for the one-byte fields. UsbWwid's
// text order is vendor, product, interface, serial, but the bytes store the interface first. Only
// a matched pair of surrounding quotes is removed; lone or inner quotes stay as characters.
// Non-ASCII characters are stored as their UTF-16 code units.
NODE_CASES(UsbNodes,
    N(u"USB(0x3,0x1)", "03 05 0600 03 01"),
    N(u"UsbClass(,,,,)", "03 0F 0B00 FFFF FFFF FF FF FF"),
    N(u"UsbClass(0x1,0x2,0x3,0x4,0x5)", "03 0F 0B00 0100 0200 03 04 05"),
    N(u"UsbClass(0,0,0,0,0)", "03 0F 0B00 0000 0000 00 00 00"),  // 0 is not "any"
    N(u"UsbHID(0x1234,0x5678,1,2)", "03 0F 0B00 3412 7856 03 01 02"),
    N(u"UsbMassStorage(0x1234,0x5678,0x6,0x50)", "03 0F 0B00 3412 7856 08 06 50"),
    N(u"UsbAudio(,,,)", "03 0F 0B00 FFFF FFFF 01 FF FF"),
    N(u"UsbIrdaBridge(1,2,3)", "03 0F 0B00 0100 0200 FE 02 03"),
    N(u"UsbDeviceFirmwareUpdate(1,2,)", "03 0F 0B00 0100 0200 FE 01 FF"),
    N(u"UsbWwid(0x1,0x2,0,\"ABC\")", "03 10 1000 0000 0100 0200 4100 4200 4300"),
    N(u"UsbWwid(0x1,0x2,0,ABC)", "03 10 1000 0000 0100 0200 4100 4200 4300"),
    N(u"UsbWwid(1,2,3,\")", "03 10 0C00 0300 0100 0200 2200"),  // a lone quote stays
    N(u"UsbWwid(1,2,3,\"\")", "03 10 0A00 0300 0100 0200"),
    N(u"UsbWwid(1,2,3,\"A)", "03 10 0E00 0300 0100 0200 2200 4100"),
    N(u"UsbWwid(1,2,3,A\"B\")", "03 10 1200 0300 0100 0200 4100 2200 4200 2200"),
    N(u"UsbWwid(1,2,3,\u00E9\u4E2D)", "03 10 0E00 0300 0100 0200 E900 2D4E"));

// Class-named USB nodes store bytes in this order: vendor, product, the fixed class, then the
// parameters that follow.
TEST_F(DevpathParseTest, EachUsbClassNameFixesItsClassAndTakesTheRestFromTheText) {
  struct Named {
    const char16_t* Name;
    UINT8 Class;
  };
  const Named withSubClass[] = {
      {u"UsbAudio", 0x01}, {u"UsbCDCControl", 0x02}, {u"UsbHID", 0x03}, {u"UsbImage", 0x06},
      {u"UsbPrinter", 0x07}, {u"UsbMassStorage", 0x08}, {u"UsbHub", 0x09}, {u"UsbCDCData", 0x0A},
      {u"UsbSmartCard", 0x0B}, {u"UsbVideo", 0x0E}, {u"UsbDiagnostic", 0xDC}, {u"UsbWireless", 0xE0}};
  for (const Named& n : withSubClass) {
    auto node = Node(std::u16string(n.Name) + u"(0x10,0x20,0x30,0x40)");
    ASSERT_TRUE(node);
    // Four parameters fill vendor, product, subclass and protocol, with the class coming from the
    // name.
    EXPECT_EQ(*node, (Bytes{3, 15, 11, 0, 0x10, 0, 0x20, 0, n.Class, 0x30, 0x40}))
        << Narrow(n.Name);
  }
  const Named application[] = {
      {u"UsbDeviceFirmwareUpdate", 0x01}, {u"UsbIrdaBridge", 0x02}, {u"UsbTestAndMeasurement", 0x03}};
  // These names fix the class at 0xFE and the subclass as well, so only three parameters are used
  // and the fourth, 0x40, is dropped.
  for (const Named& n : application) {
    auto node = Node(std::u16string(n.Name) + u"(0x10,0x20,0x30,0x40)");
    ASSERT_TRUE(node);
    EXPECT_EQ(*node, (Bytes{3, 15, 11, 0, 0x10, 0, 0x20, 0, 0xFE, n.Class, 0x30}))
        << Narrow(n.Name);
  }
}

// 32762 UCS-2 characters are 65524 bytes; with the 10 header and field bytes the node is 65534
// bytes. One more character would need 65536, which a 16-bit Length cannot hold, so that text is
// refused. The quoted form has the same size because its quotes are stripped.
TEST_F(DevpathParseTest, UsbWwidSerialAtTheLengthLimit) {
  const std::u16string serial(32762, u'S');
  EXPECT_EQ(Node(u"UsbWwid(1,2,3," + serial + u")").value().size(), 65534u);
  EXPECT_EQ(Node(u"UsbWwid(1,2,3,\"" + serial + u"\")").value().size(), 65534u);
  EXPECT_EQ(Node(u"UsbWwid(1,2,3," + serial + u"S)"), std::nullopt);
}

}  // namespace
