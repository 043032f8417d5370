// Whole text device paths: splitting, dispatch, file path fallback, end
// nodes and the refusals with their reasons.
#include "parse_fixture.h"

namespace {

const std::string End = "7FFF0400";
const std::string EndInstance = "7F010400";
const std::string PciRoot0 = "02010C00 D041030A 00000000 ";

// File path node holding Text (ASCII) and its terminator.
std::string FilePath(const std::string& Text) {
  std::string hex = "0404";
  const size_t length = 4 + 2 * (Text.size() + 1);
  char buf[8];
  snprintf(buf, sizeof(buf), "%02zX%02zX", length & 0xFF, length >> 8);
  hex += buf;
  for (char c : Text) {
    snprintf(buf, sizeof(buf), "%02X00", static_cast<unsigned char>(c));
    hex += buf;
  }
  return hex + "0000";
}

class WholePathTest : public DevpathParseTest {
 protected:
  std::optional<Bytes> Path(const std::u16string& Text) {
    UINTN size = 0;
    error = {PathTextFault::None, 0};
    EFI_DEVICE_PATH_PROTOCOL* path = DevicePathFromText(Text.c_str(), &size, &error);
    if (path == nullptr) return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(path);
    Bytes bytes(p, p + size);
    PoolFree(path);
    return bytes;
  }

  PathTextError error{};
};

TEST_F(WholePathTest, NodesInstancesAndEndNodes) {
  EXPECT_EQ(Path(u"PciRoot(0x0)/Pci(0x1F,0x2)"), HexBytes(PciRoot0 + "01010600 021F" + End));
  EXPECT_EQ(Path(u"PciRoot(0x0)/Pci(0x1,0x0),PciRoot(0x0)/Pci(0x2,0x0)"),
            HexBytes(PciRoot0 + "01010600 0001" + EndInstance + PciRoot0 + "01010600 0002" + End));
  EXPECT_EQ(Path(u""), HexBytes(End));
  EXPECT_EQ(Path(u","), HexBytes(EndInstance + End));
  // Empty node texts between separators are skipped.
  EXPECT_EQ(Path(u"/PciRoot(0x0)//,/"), HexBytes(PciRoot0 + EndInstance + End));
  EXPECT_EQ(error.Fault, PathTextFault::None);
}

TEST_F(WholePathTest, SeparatorsInsideParenthesesBelongToTheNode) {
  EXPECT_EQ(Path(u"Uri(http://a/b,c)/Vlan(1)"),
            HexBytes("03181000 687474703A2F2F612F622C63 03140600 0100" + End));
  EXPECT_EQ(Path(u"Uri(f(x,y)/z)"), HexBytes("03180C00 6628782C79292F7A" + End));
}

TEST_F(WholePathTest, TextThatNamesNoNodeBecomesAFilePathNode) {
  EXPECT_EQ(Path(u"PciRoot(0x0)/\\EFI\\BOOT\\BOOTX64.EFI"),
            HexBytes(PciRoot0 + FilePath("\\EFI\\BOOT\\BOOTX64.EFI") + End));
  const char* const notNodes[] = {
      "Foo(1)",          // unknown name
      "pci(0,0)",        // names are case-sensitive
      "(0,0)",           // no name
      "Pci(0,0)x",       // text after the parameter list
      "Pci(0)(1)",       // the first list closes before the end
      "Pci",             // no parameter list
  };
  for (const char* text : notNodes) {
    const std::u16string wide(text, text + strlen(text));
    EXPECT_EQ(Path(wide), HexBytes(FilePath(text) + End)) << text;
  }
}

TEST_F(WholePathTest, EachNodeTextIsParsedFromItsOwnCopy) {
  // The parser cuts its list in place; the caller's text stays as it was.
  const std::u16string text = u"Sata(1,2,3)/UsbWwid(1,2,3,\"AB\")/Wi-Fi(0123456789012345678901234567890123456789)";
  const std::u16string before = text;
  ASSERT_TRUE(Path(text).has_value());
  EXPECT_EQ(text, before);
}

struct FaultCase {
  std::u16string Text;
  PathTextFault Fault;
  UINTN Position;
};

TEST_F(WholePathTest, RefusedTextsSayWhyAndWhere) {
  const FaultCase cases[] = {
      {u"Pci(0,0", PathTextFault::UnbalancedParentheses, 3},
      {u"Pci(0,0))", PathTextFault::UnbalancedParentheses, 8},
      {u")(", PathTextFault::UnbalancedParentheses, 0},
      {u"PciRoot(0)/Uri(a(b)", PathTextFault::UnbalancedParentheses, 14},
      {u"PciRoot(0)/Dns()", PathTextFault::NodeRefused, 11},
      {u"PciRoot(0)," + std::u16string(32765, u'f'), PathTextFault::NodeTooLong, 11},
      {u"Pci(0,0)/AcpiExp(PNP0A03,0," + std::u16string(65517, u'u') + u")", PathTextFault::NodeRefused, 9},
      {std::u16string(MaxTextLength + 1, u'/'), PathTextFault::TextTooLong, 0},
      // The parser ends the path itself: an end-of-entire node from the text
      // would hide the nodes after it.
      {u"Pci(0,0)/Path(0x7F,0xFF)/Pci(1,0)", PathTextFault::EndNodeInText, 9},
      {u"Pci(0,0),Path(0x7F,0xFF,AB)", PathTextFault::EndNodeInText, 9},
  };
  for (const FaultCase& c : cases) {
    EXPECT_EQ(Path(c.Text), std::nullopt) << Narrow(c.Text.substr(0, 40));
    EXPECT_EQ(error.Fault, c.Fault) << Narrow(c.Text.substr(0, 40));
    EXPECT_EQ(error.Position, c.Position) << Narrow(c.Text.substr(0, 40));
  }
  EXPECT_EQ(DevicePathFromText(nullptr, nullptr, &error), nullptr);
  EXPECT_EQ(error.Fault, PathTextFault::AbsentText);
  // The longest file path node that a Length can hold is built.
  EXPECT_EQ(Path(std::u16string(32764, u'f')).value().size(), 65534u + 4);
  EXPECT_EQ(Path(std::u16string(MaxTextLength, u'/')), HexBytes(End));
}

TEST_F(WholePathTest, PoolFailureAtAnyStepGivesNullAndLeaksNothing) {
  const std::u16string text = u"PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-00-00-00-00-00-00-00)/"
                              u"HD(1,GPT,12345678-9ABC-DEF0-1122-334455667788,0x800,0x100000)/\\EFI\\BOOT";
  const size_t before = env.PoolCalls().size();
  ASSERT_TRUE(Path(text).has_value());
  const size_t calls = env.PoolCalls().size();
  size_t allocations = 0;
  for (size_t i = before; i < calls; i++) {
    allocations += env.PoolCalls()[i].Service == sim::PoolService::SmmAllocatePool;
  }
  size_t refused = 0;
  for (size_t allowed = 0; allowed < calls; allowed++) {
    sim::UnloadBoardSmm();
    env.FailSmmAllocationsAfter(SIZE_MAX);
    sim::LoadBoardSmm(env);
    env.FailSmmAllocationsAfter(allowed);
    auto path = Path(text);
    if (path.has_value()) continue;  // the allowance was enough
    refused++;
    EXPECT_TRUE(error.Fault == PathTextFault::OutOfResources || error.Fault == PathTextFault::NodeRefused)
        << "after " << allowed;
  }
  EXPECT_EQ(refused, allocations);  // every block of the parse had its turn
}

TEST_F(WholePathTest, OneNodeTextIncludesItsSeparators) {
  EXPECT_EQ(Node(u"Pci(0x1F,0x2)"), HexBytes("01010600 021F"));
  // Without path splitting, text with separators is one file path node.
  EXPECT_EQ(Node(u"Pci(0,0)/Pci(1,0)"), HexBytes(FilePath("Pci(0,0)/Pci(1,0)")));
  PathTextError err{};
  EXPECT_EQ(DeviceNodeFromText(u"Pci(0,0", &err), nullptr);
  EXPECT_EQ(err.Fault, PathTextFault::UnbalancedParentheses);
  EXPECT_EQ(DeviceNodeFromText(u"Dns()", &err), nullptr);
  EXPECT_EQ(err.Fault, PathTextFault::NodeRefused);
}

}  // namespace
