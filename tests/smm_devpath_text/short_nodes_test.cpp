// Nodes without a row and nodes too short for their fields print in the
// generic form, with every byte inside the node and none beyond it.
#include "tests/smm_devpath_text/devpath_text_fixture.h"

namespace {

std::vector<NodeCase> Cases() {
  return {
      {"UnknownMessagingSubtype", Node(3, 7, {0x0A, 0x0B}), u"Msg(0x7,0A0B)"},
      {"UnknownHardwareSubtypeNoData", Node(1, 0x99, {}), u"HardwarePath(0x99,)"},
      {"UnknownType", Node(0x20, 1, {0xAB}), u"Path(0x20,0x1,AB)"},
      {"OtherEndSubtype", Node(0x7F, 2, {}), u"Path(0x7F,0x2,)"},
      {"BbsOtherSubtype", Node(5, 2, {1}), u"BbsPath(0x2,01)"},
      {"GenericLongData", Node(4, 0x40, Bytes(17, 0xC3)), u"MediaPath(0x40," + Repeat(u"C3", 17) + u")"},

      // One byte short of the fields each converter reads.
      {"PciShort", Node(1, 1, {0x03}), u"HardwarePath(0x1,03)"},
      {"BmcShort", Node(1, 6, Cat({{1}, U32(0xCA2), {0, 0, 0}})), u"HardwarePath(0x6,01A20C0000000000)"},
      {"AcpiShort", Node(2, 1, U32(0x0A0341D0)), u"AcpiPath(0x1,D041030A)"},
      {"AcpiAdrShort", Node(2, 3, {1, 0, 0}), u"AcpiPath(0x3,010000)"},
      {"AcpiExShort", Node(2, 2, Zeros(11)), u"AcpiPath(0x2,0000000000000000000000)"},
      {"VendorShort", Node(1, 4, Zeros(15)), u"HardwarePath(0x4," + Repeat(u"00", 15) + u")"},
      {"NvmeShort", Node(3, 23, Zeros(11)), u"Msg(0x17," + Repeat(u"00", 11) + u")"},
      {"Ipv4Short", Node(3, 12, Zeros(14)), u"Msg(0xC," + Repeat(u"00", 14) + u")"},
      {"Ipv6Short", Node(3, 13, Zeros(38)), u"Msg(0xD," + Repeat(u"00", 38) + u")"},
      {"MacShort", Node(3, 11, Zeros(32)), u"Msg(0xB," + Repeat(u"00", 32) + u")"},
      {"UsbWwidShort", Node(3, 16, {1, 0, 2, 0, 3}), u"Msg(0x10,0100020003)"},
      {"DnsShort", Node(3, 31, {}), u"Msg(0x1F,)"},
      {"IscsiShort", Node(3, 19, Zeros(13)), u"Msg(0x13," + Repeat(u"00", 13) + u")"},
      {"WiFiShort", Node(3, 28, Bytes(31, 'A')), u"Msg(0x1C," + Repeat(u"41", 31) + u")"},
      {"HardDriveShort", Node(4, 1, Zeros(37)), u"MediaPath(0x1," + Repeat(u"00", 37) + u")"},
      {"RamDiskShort", Node(4, 9, Zeros(33)), u"MediaPath(0x9," + Repeat(u"00", 33) + u")"},
      {"BbsShort", Node(5, 1, {2, 0, 0}), u"BbsPath(0x1,020000)"},

      // Texts that fill the node to its end without a terminator.
      {"AcpiExUnterminatedHidStr", Node(2, 2, Cat({U32(0x000141D0), U32(3), U32(0x000241D0), Ascii("ABC")})),
       u"AcpiEx(PNP0001,PNP0002,0x3,ABC,,)"},
      {"AcpiExNoStrings", Node(2, 2, Cat({U32(0x000141D0), U32(3), U32(0x000241D0)})),
       u"AcpiEx(PNP0001,PNP0002,0x3,,,)"},
      {"UriStopsAtZeroByte", Node(3, 24, Cat({Ascii("ab"), {0}, Ascii("cd")})), u"Uri(ab)"},
  };
}

class ShortAndUnknownNodes : public DevpathTextTest, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(ShortAndUnknownNodes, PrintWithoutReadingPastTheNode) {
  const NodeCase& c = GetParam();
  EXPECT_EQ(Narrow(ConvertNode(c.NodeBytes, c.DisplayOnly, c.AllowShortcuts)), Narrow(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Table, ShortAndUnknownNodes, ::testing::ValuesIn(Cases()), PrintCase);

// A converter handed a header that claims fewer than 4 bytes still reads
// nothing past the bytes it claims plus the header itself.
TEST_F(DevpathTextTest, EveryConverterSurvivesAHeaderOnlyNode) {
  for (const NodeConverterRow* row = NodeConverterTable; row->Converter != nullptr; row++) {
    for (uint16_t length : {0, 3, 4}) {
      const Bytes node = NodeWithLength(row->Type, row->SubType, length, {});
      TextBuffer text = {};
      row->Converter(&text, node.data(), FALSE, TRUE);
      EXPECT_FALSE(text.AppendFailed);
      Take(&text);
    }
  }
}

}  // namespace
