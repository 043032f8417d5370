// Whole-path and single-node conversion: joining, instances, the end node,
// malformed headers with their offsets, and pool failures.
#include "tests/devpath_corpus/devpath_corpus.h"
#include "tests/smm_devpath_text/devpath_text_fixture.h"

namespace {

// The offset cases rely on these lengths: PciRoot is 12 bytes, and Pci1F2 and Usb30 are 6 each;
// EndInstance is a 4-byte node.
const Bytes PciRoot = Node(2, 1, Cat({U32(0x0A0341D0), U32(0)}));
const Bytes Pci1F2 = Node(1, 1, {0x02, 0x1F});
const Bytes Usb30 = Node(3, 5, {3, 0});

using PathToText = DevpathTextTest;

// After each ConvertPath, status holds the result code of that conversion.
TEST_F(PathToText, CorpusPathsPrintTheirText) {
  for (const devpath_corpus::CorpusPath& path : devpath_corpus::Paths()) {
    EXPECT_EQ(Narrow(ConvertPath(devpath_corpus::Bytes(path))), path.Text) << path.Name;
    EXPECT_EQ(status, EFI_SUCCESS) << path.Name;
  }
}

// An instance end prints a comma in place of the slash, including leading or repeated ones.
// Unknown types and subtypes print as generic Msg(...) or Path(...) with their data in hex, and
// bytes after the end-of-entire-path node are ignored.
TEST_F(PathToText, JoinsNodesInstancesAndUnknownNodes) {
  struct Case {
    const char* Name;
    Bytes Path;
    std::u16string Expected;
  };
  const std::vector<Case> cases = {
      {"EndOnly", EndEntire, u""},
      {"OneNode", Cat({PciRoot, EndEntire}), u"PciRoot(0x0)"},
      {"Slashes", Cat({PciRoot, Pci1F2, Usb30, EndEntire}), u"PciRoot(0x0)/Pci(0x1F,0x2)/USB(0x3,0x0)"},
      {"Instances", Cat({PciRoot, Pci1F2, EndInstance, PciRoot, EndInstance, Usb30, EndEntire}),
       u"PciRoot(0x0)/Pci(0x1F,0x2),PciRoot(0x0),USB(0x3,0x0)"},
      {"LeadingAndDoubleInstanceEnds", Cat({EndInstance, EndInstance, PciRoot, EndEntire}), u",,PciRoot(0x0)"},
      {"UnknownNodes", Cat({Node(3, 7, {0x0A, 0x0B}), Node(0x20, 1, {}), EndEntire}), u"Msg(0x7,0A0B)/Path(0x20,0x1,)"},
      {"BytesAfterTheEndIgnored", Cat({PciRoot, EndEntire, {0xFF, 0xFF, 0x00}}), u"PciRoot(0x0)"},
      // Nodes whose own form would be empty keep a segment of their own.
      {"EmptyFilePathNode", Cat({PciRoot, Node(4, 4, {0, 0}), Usb30, EndEntire}),
       u"PciRoot(0x0)/MediaPath(0x4,0000)/USB(0x3,0x0)"},
      {"FlowControlWithBothKinds",
       Cat({PciRoot, Node(3, 10, Cat({{0x9D, 0x9A, 0x49, 0x37, 0x2F, 0x54, 0x89, 0x4C, 0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20,
                                       0x94, 0xE4},
                                      U32(3)})),
            Usb30, EndEntire}),
       u"PciRoot(0x0)/VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,03000000)/USB(0x3,0x0)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(ConvertPath(c.Path)), Narrow(c.Expected)) << c.Name;
    EXPECT_EQ(status, EFI_SUCCESS) << c.Name;
  }
}

// The display-only and shortcut flags apply to nodes after an instance end as well as before it.
TEST_F(PathToText, FlagsReachEveryNode) {
  const Bytes ata = Node(3, 1, Cat({{0, 0}, U16(0)}));
  const Bytes pcAnsi = Node(3, 10, {0x53, 0x47, 0xC1, 0xE0, 0xBE, 0xF9, 0xD2, 0x11, 0x9A, 0x0C, 0x00, 0x90, 0x27,
                                    0x3F, 0xC1, 0x4D});
  const Bytes path = Cat({PciRoot, ata, EndInstance, pcAnsi, EndEntire});
  EXPECT_EQ(Narrow(ConvertPath(path, true, true)), "PciRoot(0x0)/Ata(0x0),VenPcAnsi()");
  EXPECT_EQ(Narrow(ConvertPath(path, false, false)),
            "PciRoot(0x0)/Ata(Primary,Master,0x0),VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)");
}

TEST_F(PathToText, RefusesMalformedPathsAtTheBadNode) {
  struct Case {
    const char* Name;
    Bytes Path;
    EFI_STATUS Status;
    UINTN Offset;
  };
  const std::vector<Case> cases = {
      {"Empty", {}, EFI_NOT_FOUND, 0},
      {"NoEndNode", Cat({PciRoot, Pci1F2}), EFI_NOT_FOUND, 18},
      {"InstanceEndIsNotTheEnd", Cat({PciRoot, EndInstance}), EFI_NOT_FOUND, 16},
      {"HeaderCutShort", Cat({PciRoot, {0x7F, 0xFF, 0x04}}), EFI_INVALID_PARAMETER, 12},
      {"LengthBelowHeader", Cat({PciRoot, NodeWithLength(1, 1, 3, {}), EndEntire}), EFI_INVALID_PARAMETER, 12},
      {"LengthZero", Cat({NodeWithLength(1, 1, 0, {}), EndEntire}), EFI_INVALID_PARAMETER, 0},
      {"LengthRunsPastTheBuffer", Cat({PciRoot, NodeWithLength(1, 1, 40, {2, 0x1F}), EndEntire}),
       EFI_INVALID_PARAMETER, 12},
      {"EndNodeRunsPast", Cat({PciRoot, NodeWithLength(0x7F, 0xFF, 8, {})}), EFI_INVALID_PARAMETER, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(ConvertPath(c.Path)), "<none>") << c.Name;
    EXPECT_EQ(status, c.Status) << c.Name;
    EXPECT_EQ(badOffset, c.Offset) << c.Name;
  }
}

// text and offset start out non-zero, so the test shows that a refusal clears both. A null output
// pointer is refused too, and so is a null node for DeviceNodeToText.
TEST_F(PathToText, AbsentArgumentsAreRefused) {
  CHAR16* text = reinterpret_cast<CHAR16*>(1);
  UINTN offset = 7;
  EXPECT_EQ(DevicePathToText(nullptr, 4, FALSE, TRUE, &text, &offset), EFI_INVALID_PARAMETER);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(DevicePathToText(EndEntire.data(), 4, FALSE, TRUE, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(DeviceNodeToText(nullptr, 4, FALSE, TRUE, &text, nullptr), EFI_INVALID_PARAMETER);
}

// Every allocation of a conversion fails in turn: each failure is reported,
// and whatever was allocated before it is given back (the fixture checks).
TEST_F(PathToText, PoolFailureAtAnyPointIsReportedAndLeaksNothing) {
  const Bytes path = devpath_corpus::Bytes(devpath_corpus::Paths()[5]);
  size_t allowed = 0;
  // Raises the number of allowed allocations by one each round until the conversion succeeds; the
  // ASSERT stops the loop if it never does.
  for (;; allowed++) {
    env.FailSmmAllocationsAfter(allowed);
    CHAR16* text = nullptr;
    UINTN offset = 0;
    const EFI_STATUS result = DevicePathToText(path.data(), path.size(), FALSE, TRUE, &text, &offset);
    if (result == EFI_SUCCESS) {
      PoolFree(text);
      break;
    }
    EXPECT_EQ(result, EFI_OUT_OF_RESOURCES) << allowed;
    EXPECT_EQ(text, nullptr);
    // Even after a failure, the reported offset stays inside the path.
    EXPECT_LT(offset, path.size());
    ASSERT_LT(allowed, 100u);
  }
  // At least one allocation must be needed, otherwise the loop tested nothing.
  EXPECT_GT(allowed, 0u);
}

// 5000 nodes of USB(0x3,0x0), 12 characters each, joined by 4999 slashes, give 64999 characters.
// Growing the text by a constant factor takes pool calls on the order of the logarithm of that
// length, which stays under 60; one allocation per append would take thousands.
TEST_F(PathToText, LongPathGrowsTheTextLogarithmically) {
  Bytes path;
  const size_t nodes = 5000;
  for (size_t i = 0; i < nodes; i++) {
    path.insert(path.end(), Usb30.begin(), Usb30.end());
  }
  path.insert(path.end(), EndEntire.begin(), EndEntire.end());
  const size_t before = env.PoolCalls().size();
  const std::u16string text = ConvertPath(path);
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(text.size(), nodes * 12 + (nodes - 1));
  EXPECT_LT(env.PoolCalls().size() - before, 60u);
}

// A vendor node prints its data in many appends; a single node converted on
// its own must grow its text as few times as the same node in a path does.
TEST_F(PathToText, LongSingleNodeGrowsItsTextAFewTimes) {
  // The node's 16380 data bytes are a 16-byte GUID followed by 16364 bytes, each printed as two
  // hex digits. The text is 6 for VenHw(, 36 for the GUID, a comma, 32728 digits and the closing
  // parenthesis.
  const Bytes node = Node(1, 4, Bytes(16380, 0x5A));
  const size_t before = env.PoolCalls().size();
  CHAR16* text = nullptr;
  ASSERT_EQ(DeviceNodeToText(node.data(), node.size(), FALSE, TRUE, &text, nullptr), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(text).size(), 6u + 36 + 1 + 2 * (16380 - 16) + 1);
  PoolFree(text);
  EXPECT_LT(env.PoolCalls().size() - before, 8u);
}

// A single node's Length must equal the input size, so 10 bytes holding a 6-byte node and an end
// node are refused with offset 0, and so are 3 bytes, too short for a header. An end node given on
// its own gets no special handling and prints the generic Path(0x7F,0xFF,).
TEST_F(PathToText, SingleNodeMustFillTheInput) {
  CHAR16* text = nullptr;
  UINTN offset = 99;
  EXPECT_EQ(DeviceNodeToText(Pci1F2.data(), Pci1F2.size(), FALSE, TRUE, &text, &offset), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"Pci(0x1F,0x2)");
  PoolFree(text);

  EXPECT_EQ(DeviceNodeToText(EndEntire.data(), 4, FALSE, TRUE, &text, &offset), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"Path(0x7F,0xFF,)");
  PoolFree(text);

  const Bytes twoNodes = Cat({Pci1F2, EndEntire});
  EXPECT_EQ(DeviceNodeToText(twoNodes.data(), twoNodes.size(), FALSE, TRUE, &text, &offset), EFI_INVALID_PARAMETER);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(DeviceNodeToText(Pci1F2.data(), 3, FALSE, TRUE, &text, &offset), EFI_INVALID_PARAMETER);
}

}  // namespace
