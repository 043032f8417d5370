// Messaging nodes: every form, the display-only variants, the address and
// topology selections, and texts that are not terminated inside the node.
#include "tests/smm_devpath_text/devpath_text_fixture.h"

namespace {

const std::u16string Guid = SampleGuidText;
// IPv6 addresses are expected as eight groups of four hex digits: all zeros here, and ::1 on the
// next line.
const std::u16string Zero6 = u"0000:0000:0000:0000:0000:0000:0000:0000";
const std::u16string Loopback6 = u"0000:0000:0000:0000:0000:0000:0000:0001";

Bytes Ipv4(uint16_t Protocol, uint8_t Static) {
  return Cat({{10, 0, 0, 2}, {192, 168, 0, 1}, U16(68), U16(67), U16(Protocol), {Static}});
}

// Remote ::1, local 0, the given origin; 60 bytes with prefix 64 and gateway
// 0, or the 43-byte form.
Bytes Ipv6(uint8_t Origin, bool Long) {
  // Protocol 6 prints TCP. Origin 0 prints Static, 1 StatelessAutoConfigure and 7
  // StatefulAutoConfigure. The long form's prefix length 64 prints as 0x40.
  Bytes data = Cat({Zeros(16), Zeros(15), {1}, U16(0), U16(0), U16(6), {Origin}});
  return Long ? Cat({data, {64}, Zeros(16)}) : data;
}

// Uart data: a reserved field, a 64-bit baud rate, data bits, parity and stop bits. A zero baud
// rate or zero data bits print DEFAULT. Parity 0 to 5 prints D, N, E, O, M and S, and 6 prints x.
// Stop bits 0 to 3 print D, 1, 1.5 and 2, and 4 prints x. The baud rate prints in unsigned
// decimal, so 0x8000000000000000 gives 9223372036854775808.
Bytes Uart(uint64_t Baud, uint8_t DataBits, uint8_t Parity, uint8_t StopBits) {
  return Node(3, 14, Cat({U32(0), U64(Baud), {DataBits, Parity, StopBits}}));
}

// iSCSI data: protocol, login options, an 8-byte LUN, target portal group 1 and the target name,
// which may lack its NUL. Worked options: 0x0800 prints None,None,None, 0x000A prints
// CRC32C,CRC32C,CHAP_BI, and 0x1000 gives CHAP_UNI. Protocol 0 prints TCP and 1 prints reserved.
Bytes Iscsi(uint16_t Protocol, uint16_t Options, const Bytes& Name) {
  return Node(3, 19, Cat({U16(Protocol), U16(Options), {0, 1, 0, 0, 0, 0, 0, 0}, U16(1), Name}));
}
// The LUN bytes 00 01 00 ... print in node order as 0x0001000000000000.
const std::u16string IscsiHead = u"iSCSI(iqn.x,0x1,0x0001000000000000";

// USB class node with vendor 0x1234 and product 0x5678. Classes 0x01, 0x08, 0x09 and 0xE0 get
// named forms with subclass and protocol. Class 0xFE names subclasses 1, 2 and 3 and prints only
// the protocol. Class 0xFE subclass 4 and class 0xFF fall back to UsbClass with all three values.
Bytes UsbClass(uint8_t Class, uint8_t SubClass, uint8_t Protocol) {
  return Node(3, 15, Cat({U16(0x1234), U16(0x5678), {Class, SubClass, Protocol}}));
}

// SasEx data: address and LUN as byte arrays printed in node order, then topology Info and target
// port 1. Bit 4 of Info picks SATA, bit 5 External and bit 6 Expanded, so 0x0071 prints
// SATA,External,Expanded. A low nibble of 2 adds the bay as the high byte plus one.
Bytes SasEx(uint16_t Info) {
  return Node(3, 22, Cat({{0x50, 0x00, 0xC5, 0x00, 0xA1, 0xB2, 0xC3, 0xD4}, {0, 1, 0, 0, 0, 0, 0, 0}, U16(Info), U16(1)}));
}
const std::u16string SasExHead = u"SasEx(0x5000C500A1B2C3D4,0x0001000000000000,0x1,";

// FibreEx and SasEx print their byte arrays in node order, Fibre prints its 64-bit fields as
// numbers, NVMe prints its EUI last byte first, and I1394 prints sixteen hex digits. UsbWwid
// prints vendor, product, then interface, with a serial that may lack its terminator; an odd
// trailing byte is dropped. MAC prints six bytes for interface type 1 and all 32 for type 6.
std::vector<NodeCase> Cases() {
  // Dns starts with an IPv6 flag byte, and addresses sit in 16-byte slots: with the flag at 0 each
  // slot prints its first four bytes, and with the flag at 1 a trailing 4-byte slot is skipped.
  // Wi-Fi prints the SSID up to its first zero, or all 32 bytes. Uri prints its ASCII bytes, and
  // nothing for an empty node. BluetoothLE adds its address type as two hex digits.
  return {
      {"AtaPrimaryMaster", Node(3, 1, Cat({{0, 0}, U16(0)})), u"Ata(Primary,Master,0x0)"},
      {"AtaDisplay", Node(3, 1, Cat({{0, 0}, U16(0)})), u"Ata(0x0)", true},
      {"AtaSecondarySlave", Node(3, 1, Cat({{1, 1}, U16(3)})), u"Ata(Secondary,Slave,0x3)"},
      {"Scsi", Node(3, 2, Cat({U16(2), U16(5)})), u"Scsi(0x2,0x5)"},
      {"Fibre", Node(3, 3, Cat({U32(0), U64(0x50060B0000C26204), U64(1)})), u"Fibre(0x50060B0000C26204,0x1)"},
      {"FibreExBytesInNodeOrder",
       Node(3, 21, Cat({U32(0), {0x50, 0x06, 0x0B, 0, 0, 0xC2, 0x62, 0x04}, {0, 1, 0, 0, 0, 0, 0, 0}})),
       u"FibreEx(0x50060B0000C26204,0x0001000000000000)"},
      {"SasExNoTopology", SasEx(0x0000), SasExHead + u"NoTopology,0,0,0)"},
      {"SasExSataBay", SasEx(0x0012), SasExHead + u"SATA,Internal,Direct,0x1)"},
      {"SasExOneByte", SasEx(0x0071), SasExHead + u"SATA,External,Expanded,0)"},
      {"SasExReserved", SasEx(0x0083), SasExHead + u"0x83,0,0,0)"},
      {"NvmeEuiLastByteFirst", Node(3, 23, Cat({U32(1), {1, 2, 3, 4, 5, 6, 7, 8}})),
       u"NVMe(0x1,08-07-06-05-04-03-02-01)"},
      {"Ufs", Node(3, 25, {0, 3}), u"UFS(0x0,0x3)"},
      {"Sd", Node(3, 26, {1}), u"SD(0x1)"},
      {"Emmc", Node(3, 29, {0}), u"eMMC(0x0)"},
      {"I1394SixteenDigits", Node(3, 4, Cat({U32(0), U64(0x1234)})), u"I1394(0000000000001234)"},
      {"Usb", Node(3, 5, {2, 1}), u"USB(0x2,0x1)"},
      {"UsbWwidUnterminated", Node(3, 16, Cat({U16(0), U16(0x0781), U16(0x5581), Wide(u"4C53")})),
       u"UsbWwid(0x781,0x5581,0x0,\"4C53\")"},
      {"UsbWwidTerminated", Node(3, 16, Cat({U16(2), U16(0x0781), U16(0x5581), Wide(u"AB"), {0, 0}})),
       u"UsbWwid(0x781,0x5581,0x2,\"AB\")"},
      {"UsbWwidNoSerial", Node(3, 16, Cat({U16(0), U16(1), U16(2)})), u"UsbWwid(0x1,0x2,0x0,\"\")"},
      {"UsbWwidOddByteIgnored", Node(3, 16, Cat({U16(0), U16(1), U16(2), Wide(u"Z"), {0x41}})),
       u"UsbWwid(0x1,0x2,0x0,\"Z\")"},
      {"Unit", Node(3, 17, {5}), u"Unit(0x5)"},
      {"UsbMassStorage", UsbClass(0x08, 6, 0x50), u"UsbMassStorage(0x1234,0x5678,0x6,0x50)"},
      {"UsbAudio", UsbClass(0x01, 1, 0), u"UsbAudio(0x1234,0x5678,0x1,0x0)"},
      {"UsbHub", UsbClass(0x09, 0, 0), u"UsbHub(0x1234,0x5678,0x0,0x0)"},
      {"UsbWireless", UsbClass(0xE0, 1, 1), u"UsbWireless(0x1234,0x5678,0x1,0x1)"},
      {"UsbDfu", UsbClass(0xFE, 1, 2), u"UsbDeviceFirmwareUpdate(0x1234,0x5678,0x2)"},
      {"UsbIrda", UsbClass(0xFE, 2, 0), u"UsbIrdaBridge(0x1234,0x5678,0x0)"},
      {"UsbTestAndMeasurement", UsbClass(0xFE, 3, 1), u"UsbTestAndMeasurement(0x1234,0x5678,0x1)"},
      {"UsbApplicationOtherSubclass", UsbClass(0xFE, 4, 0), u"UsbClass(0x1234,0x5678,0xFE,0x4,0x0)"},
      {"UsbClassUnnamed", UsbClass(0xFF, 0xFF, 0xFF), u"UsbClass(0x1234,0x5678,0xFF,0xFF,0xFF)"},
      {"Sata", Node(3, 18, Cat({U16(0), U16(0xFFFF), U16(0)})), u"Sata(0x0,0xFFFF,0x0)"},
      {"I2o", Node(3, 6, U32(0x10)), u"I2O(0x10)"},

      {"MacEthernetSixBytes", Node(3, 11, Cat({{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, Zeros(26), {1}})),
       u"MAC(001122334455,0x1)"},
      {"MacOtherTypeAllBytes", Node(3, 11, Cat({{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, Zeros(26), {6}})),
       u"MAC(001122334455" + std::u16string(52, u'0') + u",0x6)"},
      {"Ipv4Short", Node(3, 12, Ipv4(6, 0)), u"IPv4(192.168.0.1,TCP,DHCP,10.0.0.2)"},
      {"Ipv4WithGatewayAndMask", Node(3, 12, Cat({Ipv4(6, 0), {10, 0, 0, 1}, {255, 0, 0, 0}})),
       u"IPv4(192.168.0.1,TCP,DHCP,10.0.0.2,10.0.0.1,255.0.0.0)"},
      {"Ipv4Display", Node(3, 12, Cat({Ipv4(6, 0), {10, 0, 0, 1}, {255, 0, 0, 0}})), u"IPv4(192.168.0.1)", true},
      {"Ipv4UdpStatic", Node(3, 12, Ipv4(17, 1)), u"IPv4(192.168.0.1,UDP,Static,10.0.0.2)"},
      {"Ipv4OtherProtocol", Node(3, 12, Ipv4(1, 0)), u"IPv4(192.168.0.1,0x1,DHCP,10.0.0.2)"},
      {"Ipv6Display", Node(3, 13, Ipv6(0, true)), u"IPv6(" + Loopback6 + u")", true},
      {"Ipv6Static", Node(3, 13, Ipv6(0, true)), u"IPv6(" + Loopback6 + u",TCP,Static," + Zero6 + u",0x40," + Zero6 + u")"},
      {"Ipv6Stateless43", Node(3, 13, Ipv6(1, false)), u"IPv6(" + Loopback6 + u",TCP,StatelessAutoConfigure," + Zero6 + u")"},
      {"Ipv6Stateful43", Node(3, 13, Ipv6(7, false)), u"IPv6(" + Loopback6 + u",TCP,StatefulAutoConfigure," + Zero6 + u")"},
      {"Infiniband", Node(3, 9, Cat({U32(1), SampleGuid, U64(2), U64(3), U64(4)})),
       u"Infiniband(0x1," + Guid + u",0x2,0x3,0x4)"},

      {"Uart115200", Uart(115200, 8, 1, 1), u"Uart(115200,8,N,1)"},
      {"UartDefaults", Uart(0, 0, 0, 0), u"Uart(DEFAULT,DEFAULT,D,D)"},
      {"UartEvenOneAndHalf", Uart(9600, 7, 2, 2), u"Uart(9600,7,E,1.5)"},
      {"UartOddTwo", Uart(9600, 8, 3, 3), u"Uart(9600,8,O,2)"},
      {"UartMark", Uart(1, 5, 4, 1), u"Uart(1,5,M,1)"},
      {"UartTopBaudRateUnsigned", Uart(0x8000000000000000ull, 8, 1, 1), u"Uart(9223372036854775808,8,N,1)"},
      {"UartSpace", Uart(1, 5, 5, 1), u"Uart(1,5,S,1)"},
      {"UartUnknownParityAndStop", Uart(1, 5, 6, 4), u"Uart(1,5,x,x)"},

      {"IscsiNoAuth", Iscsi(0, 0x0800, Cat({Ascii("iqn.x"), {0}})), IscsiHead + u",None,None,None,TCP)"},
      {"IscsiDigests", Iscsi(0, 0x000A, Cat({Ascii("iqn.x"), {0}})), IscsiHead + u",CRC32C,CRC32C,CHAP_BI,TCP)"},
      {"IscsiChapUni", Iscsi(1, 0x1000, Cat({Ascii("iqn.x"), {0}})), IscsiHead + u",None,None,CHAP_UNI,reserved)"},
      {"IscsiUnterminatedName", Iscsi(0, 0x0800, Ascii("iqn.x")), IscsiHead + u",None,None,None,TCP)"},

      {"Vlan", Node(3, 20, U16(100)), u"Vlan(100)"},
      {"DnsEmpty", Node(3, 31, {0}), u"Dns()"},
      {"DnsIpv4", Node(3, 31, Cat({{0}, {8, 8, 8, 8}, Zeros(12), {1, 1, 1, 1}, Zeros(12)})), u"Dns(8.8.8.8,1.1.1.1)"},
      {"DnsIpv6PartialSlotIgnored", Node(3, 31, Cat({{1}, Zeros(15), {1}, {0xFE, 0x80, 0, 0}})),
       u"Dns(" + Loopback6 + u")"},
      {"Uri", Node(3, 24, Ascii("http://a/b")), u"Uri(http://a/b)"},
      {"UriEmpty", Node(3, 24, {}), u"Uri()"},
      {"Bluetooth", Node(3, 27, {0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13}), u"Bluetooth(001A7DDA7113)"},
      {"BluetoothLe", Node(3, 30, {0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13, 0x01}), u"BluetoothLE(001A7DDA7113,0x01)"},
      {"WiFi", Node(3, 28, Cat({Ascii("home"), Zeros(28)})), u"Wi-Fi(home)"},
      {"WiFiFull32", Node(3, 28, Bytes(32, 'A')), u"Wi-Fi(" + std::u16string(32, u'A') + u")"},
  };
}

class MessagingNodes : public DevpathTextTest, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(MessagingNodes, PrintsItsForm) {
  const NodeCase& c = GetParam();
  EXPECT_EQ(Narrow(ConvertNode(c.NodeBytes, c.DisplayOnly, c.AllowShortcuts)), Narrow(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Table, MessagingNodes, ::testing::ValuesIn(Cases()), PrintCase);

}  // namespace
