// Hardware (type 1) and ACPI (type 2) node parsers.
#include <memory>
#include <utility>

#include "parse_fixture.h"

namespace {

NODE_CASES(HardwareNodes,
    N(u"Pci(0x1F,0x2)", "01 01 0600 02 1F"),  // function stored first
    N(u"Pci(31,2)", "01 01 0600 02 1F"),
    N(u"Pci(0x1F)", "01 01 0600 00 1F"),
    N(u"PcCard(0x100)", "01 02 0500 00"),  // truncated to 8 bits
    N(u"PcCard(0x7)", "01 02 0500 07"),
    N(u"MemoryMapped(0xB,0xFED00000,0xFED003FF)", "01 03 1800 0B000000 0000D0FE00000000 FF03D0FE00000000"),
    // Missing parameters read 0; parameters past the last field are ignored.
    N(u"MemoryMapped(0xB)", "01 03 1800 0B000000 0000000000000000 0000000000000000"),
    N(u"MemoryMapped(1,2,3,4)", "01 03 1800 01000000 0200000000000000 0300000000000000"),
    N(u"Ctrl(FF)", "01 05 0800 00000000"),  // decimal unless "0x"
    N(u"Ctrl(0x1FFFFFFFF)", "01 05 0800 FFFFFFFF"),
    N(u"BMC(1,FF)", "01 06 0D00 01 FF00000000000000"),  // always hex
    N(u"BMC(0x2,0xCA2)", "01 06 0D00 02 A20C000000000000"));

TEST(ParseEisaId, LettersAndHexProductNumber) {
  EXPECT_EQ(ParseEisaId(u"PNP0A03"), 0x0A0341D0u);
  EXPECT_EQ(ParseEisaId(u"pnp0a03"), 0x0A0341D0u);
  EXPECT_EQ(ParseEisaId(u"ABC1234"), 0x12340443u);
  EXPECT_EQ(ParseEisaId(u"PNP"), 0x41D0u);
}

TEST(ParseEisaId, ShortTextIsReadOnlyUpToItsTerminator) {
  // Exactly sized heap blocks: AddressSanitizer flags any read past them.
  // Missing letters and a missing number count 0; "0" alone is no id at all.
  const std::pair<std::u16string, UINT32> cases[] = {
      {u"", 0}, {u"0", 0}, {u"00", (0x10u << 10) | (0x10u << 5)}, {u"PN", (0x10u << 10) | (0x0Eu << 5)}};
  for (const auto& [text, id] : cases) {
    auto exact = std::make_unique<CHAR16[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), exact.get());
    EXPECT_EQ(ParseEisaId(exact.get()), id) << Narrow(text);
  }
}

NODE_CASES(AcpiNodes,
    N(u"Acpi(PNP0A03,0)", "02 01 0C00 D041030A 00000000"),
    N(u"PciRoot(0)", "02 01 0C00 D041030A 00000000"),
    N(u"PcieRoot(0x1)", "02 01 0C00 D041080A 01000000"),
    N(u"Floppy(2)", "02 01 0C00 D0410406 02000000"),
    N(u"Keyboard()", "02 01 0C00 D0410103 00000000"),
    N(u"Serial(0x1)", "02 01 0C00 D0410105 01000000"),
    N(u"ParallelPort(0)", "02 01 0C00 D0410104 00000000"),
    N(u"Acpi(HWP0002,0x1)", "02 01 0C00 F0220200 01000000"),
    // An _HID that is not an EISA id is printed, and read, as its number.
    N(u"Acpi(0x12345678,0x0)", "02 01 0C00 78563412 00000000"),
    N(u"Acpi(0X0A0341D0,0x2)", "02 01 0C00 D041030A 02000000"),
    // Strings go into the node as HIDSTR, UIDSTR, CIDSTR.
    N(u"AcpiEx(PNP0A03,PNP0A08,0,abc,def,ghi)",
      "02 02 1C00 D041030A 00000000 D041080A 61626300 67686900 64656600"),
    N(u"AcpiEx(PNP0A03,,0x5,,,)", "02 02 1300 D041030A 05000000 00000000 00 00 00"),
    N(u"AcpiExp(PNP0A03,0,abc)", "02 02 1600 D041030A 00000000 00000000 00 61626300 00"),
    N(u"AcpiExp(PNP0A03,PNP0A08,abc)", "02 02 1600 D041030A 00000000 D041080A 00 61626300 00"),
    N(u"AcpiExp(PNP0A03,,x)", "02 02 1400 D041030A 00000000 00000000 00 7800 00"),
    // A virtual machine's bus node: no EISA ids, only its HID string.
    N(u"AcpiEx(0,0,0x0,VMBus,,)", "02 02 1800 00000000 00000000 00000000 564D427573 00 00 00"),
    N(u"AcpiAdr(1,2,3)", "02 03 1000 01000000 02000000 03000000"),
    N(u"AcpiAdr(1,,3)", "02 03 0800 01000000"),  // the first empty value ends the list
    N(u"AcpiAdr()", "02 03 0800 00000000"),
    N(u"AcpiAdr(0x80010100)", "02 03 0800 00010180"));

TEST_F(DevpathParseTest, AcpiStringNodesAtTheLengthLimit) {
  // Three strings of 65,516 characters in all fill a Length of 65,535.
  const std::u16string a(30000, u'a'), b(30000, u'b'), c(5516, u'c');
  auto node = Node(u"AcpiEx(PNP0A03,0,0," + a + u"," + b + u"," + c + u")");
  ASSERT_TRUE(node.has_value());
  ASSERT_EQ(node->size(), 65535u);
  EXPECT_EQ((*node)[16 + 30000], 0);  // HIDSTR terminator, then UIDSTR
  EXPECT_EQ((*node)[16 + 30001], 'c');
  EXPECT_EQ(Node(u"AcpiEx(PNP0A03,0,0," + a + u"," + b + u"," + c + u"c)"), std::nullopt);
  EXPECT_EQ(Node(u"AcpiExp(PNP0A03,0," + std::u16string(65517, u'u') + u")"), std::nullopt);
  // 16,382 _ADR values fill the Length; one more cannot be stated.
  std::u16string adr = u"1";
  for (int i = 1; i < 16382; i++) adr += u",1";
  EXPECT_EQ(Node(u"AcpiAdr(" + adr + u")").value().size(), 4u + 4 * 16382);
  EXPECT_EQ(Node(u"AcpiAdr(" + adr + u",1)"), std::nullopt);
}

}  // namespace
