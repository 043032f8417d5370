// The parser table, node creation, parameter splitting, numeric parameters,
// and the generic and vendor node forms.
#include <set>

#include "parse_fixture.h"

namespace {

TEST(NodeParserTable, HoldsEachNameOnceInItsFixedOrderAndEndsWithANullEntry) {
  std::set<std::u16string> names;
  for (UINTN i = 0; i < NodeParserCount; i++) {
    ASSERT_NE(NodeParserTable[i].Name, nullptr) << i;
    ASSERT_NE(NodeParserTable[i].Parser, nullptr) << i;
    EXPECT_TRUE(names.insert(NodeParserTable[i].Name).second) << Narrow(NodeParserTable[i].Name);
  }
  EXPECT_EQ(NodeParserTable[NodeParserCount].Name, nullptr);
  EXPECT_EQ(NodeParserTable[NodeParserCount].Parser, nullptr);
  // Spot checks of the order: first, type boundaries, last.
  EXPECT_EQ(std::u16string(NodeParserTable[0].Name), u"Path");
  EXPECT_EQ(std::u16string(NodeParserTable[8].Name), u"AcpiPath");
  EXPECT_EQ(std::u16string(NodeParserTable[19].Name), u"Msg");
  EXPECT_EQ(std::u16string(NodeParserTable[70].Name), u"MediaPath");
  EXPECT_EQ(std::u16string(NodeParserTable[83].Name), u"BbsPath");
  EXPECT_EQ(std::u16string(NodeParserTable[85].Name), u"Sata");
}

TEST(NodeParserTable, LookupIsExactAndCaseSensitive) {
  EXPECT_EQ(FindNodeParser(u"AcpiEx", 6), NodeParserTable[16].Parser);
  EXPECT_EQ(FindNodeParser(u"AcpiExp", 7), NodeParserTable[17].Parser);
  EXPECT_EQ(FindNodeParser(u"AcpiExp", 4), NodeParserTable[9].Parser);  // "Acpi"
  EXPECT_EQ(FindNodeParser(u"pci", 3), nullptr);
  EXPECT_EQ(FindNodeParser(u"Pc", 2), nullptr);
  EXPECT_EQ(FindNodeParser(u"", 0), nullptr);
}

using NodeHelpers = DevpathParseTest;

TEST_F(NodeHelpers, NewDeviceNodeRefusesLengthsBelowTheHeader) {
  EXPECT_EQ(NewDeviceNode(1, 1, 3), nullptr);
  EXPECT_EQ(Take(NewDeviceNode(0x7F, 0xFF, 4)), HexBytes("7FFF0400"));
  EXPECT_EQ(Take(NewDeviceNode(3, 24, 0x1234)).value().size(), 0x1234u);
}

TEST_F(NodeHelpers, NewDeviceNodeReturnsNullWhenThePoolRefuses) {
  env.FailSmmAllocationsAfter(0);
  EXPECT_EQ(NewDeviceNode(1, 1, 6), nullptr);
  EXPECT_EQ(Node(u"Pci(0,0)"), std::nullopt);
}

std::vector<std::u16string> SplitAll(std::u16string Text, int Takes) {
  std::vector<std::u16string> out;
  CHAR16* cursor = Text.data();
  for (int i = 0; i < Takes; i++) out.push_back(TakeNextParam(&cursor));
  return out;
}

TEST(TakeNextParam, SplitsAtCommasOnlyAndReadsEmptyPastTheEnd) {
  using V = std::vector<std::u16string>;
  EXPECT_EQ(SplitAll(u"a,b", 4), (V{u"a", u"b", u"", u""}));
  EXPECT_EQ(SplitAll(u",b", 2), (V{u"", u"b"}));
  EXPECT_EQ(SplitAll(u"a,,c", 3), (V{u"a", u"", u"c"}));
  EXPECT_EQ(SplitAll(u" a ;\tb,c", 2), (V{u" a ;\tb", u"c"}));  // no trimming, no other separator
  EXPECT_EQ(SplitAll(u"", 2), (V{u"", u""}));
}

struct ValueCase {
  const char16_t* Text;
  UINT64 Value;
};

TEST(ParamValue, DecimalUnlessAnXFollowsTheLeadingSpacesAndZeros) {
  const ValueCase cases[] = {
      {u"0x1F", 31}, {u" 0X1f", 31}, {u"0x10", 16}, {u"010", 10}, {u"1F", 1},
      {u"FF", 0},  // hex without its prefix is not a number
      {u"", 0}, {u"\t0x10", 0},  // a tab makes the text decimal
      {u"x10", 0}, {u"000x20", 0x20},
      {u"18446744073709551616", 0xFFFFFFFFFFFFFFFFull},  // overflow: all ones
      {u"0x1FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull},
  };
  for (const ValueCase& c : cases) {
    EXPECT_EQ(ParamValue(c.Text), c.Value) << Narrow(c.Text);
    UINT64 value = 0xA5A5;
    ParamValue64(c.Text, &value);
    EXPECT_EQ(value, c.Value) << Narrow(c.Text);
  }
  EXPECT_EQ(ParamValue(nullptr), 0u);
}

TEST(ParamValue, TextBeyondTheLengthLimitGivesZero) {
  std::u16string text(MaxTextLength + 1, u'1');
  EXPECT_EQ(ParamValue(text.c_str()), 0u);
  text[0] = u'x';
  text.insert(0, u"0");
  EXPECT_EQ(ParamValue(text.c_str()), 0u);
}

NODE_CASES(GenericNodes,
    N(u"Path(1,1,0002)", "01 01 0600 0002"),
    N(u"Path(0x7F,0x1,)", "7F 01 0400"),
    N(u"HardwarePath(1,123)", "01 01 0500 12"),  // odd final digit ignored
    N(u"AcpiPath(0x4,01020304)", "02 04 0800 01020304"),
    N(u"Msg(10,zz)", "03 0A 0500 00"),  // non-hex data stays zero
    N(u"MediaPath(0x109,aB)", "04 09 0500 AB"),  // subtype truncated to 8 bits
    N(u"BbsPath(1)", "05 01 0400"));

NODE_CASES(VendorNodes,
    N(u"VenHw(12345678-9ABC-DEF0-1122-334455667788,0A0B)",
      "01 04 1600 78563412 BC9A F0DE 1122334455667788 0A0B"),
    N(u"VenMsg(12345678-9ABC-DEF0-1122-334455667788)",
      "03 0A 1400 78563412 BC9A F0DE 1122334455667788"),
    // Odd digit count: the last digit is the high nibble of an extra byte.
    N(u"VenMedia(12345678-9ABC-DEF0-1122-334455667788,ABC)",
      "04 03 1600 78563412 BC9A F0DE 1122334455667788 ABC0"),
    N(u"VenHw(12345678-9ABC-DEF0-1122-334455667788,1)",
      "01 04 1500 78563412 BC9A F0DE 1122334455667788 10"),
    N(u"VenHw(12345678-9ABC-DEF0-1122-334455667788,ABz)",
      "01 04 1600 78563412 BC9A F0DE 1122334455667788 0000"),
    N(u"VenHw(12345678-9ABC-DEF0-1122-334455667788,zBC)",
      "01 04 1600 78563412 BC9A F0DE 1122334455667788 0000"),
    // A malformed GUID leaves the field zero; the data still converts.
    N(u"VenHw({12345678-9ABC-DEF0-1122-334455667788},01)",
      "01 04 1500 00000000 0000 0000 0000000000000000 01"));

TEST_F(NodeHelpers, DataNodesAtTheLengthLimitAreBuiltAndOneByteMoreIsRefused) {
  // Generic: 65,531 data bytes fill a Length of 65,535.
  std::u16string data(2 * 65531, u'a');
  auto node = Node(u"Msg(1," + data + u")");
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->size(), 65535u);
  EXPECT_EQ(Node(u"Msg(1," + data + u"aa)"), std::nullopt);
  // The odd extra digit is ignored, so the node still fits.
  EXPECT_TRUE(Node(u"Msg(1," + data + u"a)").has_value());
  // Vendor: 65,515 data bytes; an odd extra digit needs one byte more.
  std::u16string vendor(2 * 65515, u'b');
  const std::u16string guid = u"12345678-9ABC-DEF0-1122-334455667788,";
  EXPECT_TRUE(Node(u"VenHw(" + guid + vendor + u")").has_value());
  EXPECT_EQ(Node(u"VenHw(" + guid + vendor + u"b)"), std::nullopt);
  // Far longer text is refused too, not wrapped to a short Length.
  EXPECT_EQ(Node(u"Msg(1," + std::u16string(300000, u'c') + u")"), std::nullopt);
}

}  // namespace
