// Text that loses bytes: to-text names each node whose text would not read
// back and the fields it loses, and --exact prints those nodes in the
// generic form, so that from-text gives back the input bytes for paths of
// generated nodes of every kind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "smm/devpath_text/devpath_to_text.h"
#include "tests/devpath_cli/tool_run.h"
#include "tests/devpath_corpus/node_generators.h"
#include "tools/devpath/library/path_conversion.h"
#include "tools/devpath/library/pool_scope.h"

namespace {

using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;
const std::string End = "7FFF0400";

struct LossyNode {
  const char* What;
  std::string Hex;  // the path, end node included
  std::string Warning;
};

// The losses listed in docs/devpath-round-trip.md, each named by its node
// and field.
TEST(LossyText, ToTextWarnsNamingTheNodeAndTheFieldsItLoses) {
  const std::string pciRoot = "02010C00 D041030A 00000000 ";
  const std::vector<LossyNode> cases = {
      {"IPv4 ports", pciRoot + "03 0C 1B00 00000000 00000000 5000 9000 0600 00 0000000000000000" + End,
       "node 2 (IPv4, byte offset 12): the text loses local port, remote port"},
      {"19-byte IPv4", "03 0C 1300 0A000002 0A000001 0000 0000 0600 00" + End,
       "node 1 (IPv4, byte offset 0): the text loses its Length 19 (it comes back as 27)"},
      {"IPv6 origin above 2", "03 0D 3C00" + std::string(64, '0') + "00000000 0600 07 00" + std::string(32, '0') + End,
       "the text loses address origin"},
      {"UART defaults", "03 0E 1300 00000000 0000000000000000 00 01 01" + End,
       "(UART, byte offset 0): the text loses baud rate, data bits"},
      {"UART reserved field", "03 0E 1300 01000000 00C2010000000000 08 01 01" + End, "the text loses reserved field"},
      {"HD signature bytes past the MBR signature",
       "04 01 2A00 01000000 0008000000000000 0010000000000000 3D2C1B4E FF0000000000000000000000 01 01" + End,
       "(hard drive, byte offset 0): the text loses signature"},
      {"MAC bytes past the sixth", "03 0B 2500 001122334455 FF" + std::string(50, '0') + "01" + End,
       "(MAC address, byte offset 0): the text loses MAC address"},
      {"iSCSI option bits", "03 13 1400 0000 0100 0000000000000000 0000 7400" + End,
       "(iSCSI, byte offset 0): the text loses login options"},
      {"Expanded ACPI bit 15", "02 02 1300 D0C1030A 00000000 00000000 00 00 00" + End, "the text loses _HID"},
      {"bytes past a node's fields", "01 01 0800 021F AAAA" + End,
       "node 1 (PCI, byte offset 0): the text loses the 2 bytes after its fields"},
      {"end-of-instance data", "7F 01 0500 AA 01 01 0600 021F" + End,
       "node 1 (end of instance, byte offset 0): the text loses data of the end-of-instance node"},
      {"flow control map bits 2-31", "03 0A 1800 9D9A49372F54894CA02635DA142094E4 06000000" + End,
       "(vendor: UART flow control, byte offset 0): the text loses flow control map"},
      {"DNS without an address", "03 1F 0500 00" + End,
       "its text \"Dns()\" does not read back: Dns needs at least one"},
      {"file path ending in a space", "04 04 0800 6100 2000" + End,
       "its text \"a \" does not read back: white space after a node"},
      {"file path with a character file names keep out", "04 04 0C00 6100 7C00 6200 0000" + End,
       "its text \"a|b\" does not read back: '|' cannot stand in a file name"},
      {"file path that starts like a mistyped node", "04 04 0C00 5000 6300 6900 5B00" + End,
       "its text \"Pci[\" does not read back: \"Pci[\" would become a file path node"},
  };
  for (const LossyNode& c : cases) {
    const ToolRun run = RunDevpath({"to-text", c.Hex});
    EXPECT_EQ(run.Exit, 0) << c.What << ": " << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("devpath to-text: warning: hex input, node ")) << c.What;
    EXPECT_THAT(run.Err, HasSubstr(c.Warning)) << c.What;
    // --exact keeps every byte, through the validating from-text.
    const ToolRun exact = RunDevpath({"to-text", "--exact", c.Hex});
    EXPECT_EQ(exact.Err, "") << c.What;
    const ToolRun back = RunDevpath({"from-text", "-"}, exact.Out);
    EXPECT_EQ(back.Exit, 0) << c.What << ": " << exact.Out << back.Err;
    EXPECT_EQ(devpath_corpus::HexBytes(back.Out.c_str()), devpath_corpus::HexBytes(c.Hex.c_str())) << c.What;
  }
}

TEST(LossyText, ExactIsTheLibrarysTextWhenNothingIsLost) {
  for (const devpath_corpus::CorpusPath& path : devpath_corpus::Paths()) {
    const ToolRun plain = RunDevpath({"to-text", path.Hex});
    const ToolRun exact = RunDevpath({"to-text", "--exact", path.Hex});
    if (std::string(path.Name) == "iscsi_target") {  // its IPv4 node carries ports
      EXPECT_THAT(exact.Out, HasSubstr("/Msg(0xC,"));
      continue;
    }
    EXPECT_EQ(plain.Err, "") << path.Name;
    EXPECT_EQ(exact.Out, plain.Out) << path.Name;
  }
  EXPECT_THAT(RunDevpath({"to-text", "--json", "--exact", "7F 01 0500 AA" + End}).Out,
              HasSubstr(R"j("warnings":[{"node":1,"offset":0,"kind":"end of instance","fields":[)j"));
}

// No text keeps the data of an end node longer than four bytes (a text
// read back ends in the 4-byte node), so even --exact warns about it.
TEST(LossyText, ALongEndNodeIsWarnedAboutEvenWithExact) {
  const std::string path = "01 01 0600 021F 7F FF 0600 AABB";
  for (const char* flag : {"--json", "--exact"}) {
    const ToolRun run = RunDevpath({"to-text", flag, path});
    EXPECT_EQ(run.Exit, 0) << flag;
    EXPECT_EQ(run.Err,
              "devpath to-text: warning: hex input, node 2 (end of entire path, byte offset 6): the end node is 6 "
              "bytes long, and no text keeps its 2 data bytes (a text read back ends in the 4-byte end node)\n")
        << flag;
  }
  EXPECT_THAT(RunDevpath({"to-text", "--json", "--exact", path}).Out,
              HasSubstr(R"j("fields":["data"],"message":"the end node is 6 bytes long)j"));
  EXPECT_THAT(RunDevpath({"to-text", "--json", "--exact", path}).Out, HasSubstr(R"j("printed_generic":false)j"));
}

// A node of the row's kind with random bytes, Length included: values that
// the text keeps and values that it loses, nodes short of their fields and
// nodes with bytes after them.
Bytes RandomNodeOfRow(devpath_corpus::Rng& R, const NodeConverterRow& Row) {
  const size_t data = devpath_corpus::Pick(R, 3) == 0 ? devpath_corpus::Pick(R, 8) : devpath_corpus::Pick(R, 70);
  Bytes node = {Row.Type, Row.SubType, static_cast<uint8_t>(4 + data), 0};
  const Bytes random = devpath_corpus::RandomBytes(R, data);
  node.insert(node.end(), random.begin(), random.end());
  // Messaging vendor nodes often carry one of the known GUIDs.
  if (Row.Type == 3 && Row.SubType == 10 && data >= 16 && devpath_corpus::Pick(R, 2) == 0) {
    const Bytes guid = devpath_corpus::HexBytes(devpath_corpus::Pick(R, 2) ? "9D9A49372F54894CA02635DA142094E4"
                                                                           : "B4DD87D48B00D911AFDC001083FFCA4D");
    std::copy(guid.begin(), guid.end(), node.begin() + 4);
  }
  return node;
}

// Nodes of every kind the corpus generates (PerKind each) and of every
// converter row with random bytes (PerRow each), shuffled.
std::vector<Bytes> GeneratedNodes(devpath_corpus::Rng& R, int PerKind, int PerRow) {
  std::vector<Bytes> nodes;
  for (const devpath_corpus::NodeKind& kind : devpath_corpus::NodeKinds()) {
    for (int i = 0; i < PerKind; i++) nodes.push_back(kind.Make(R));
  }
  for (const NodeConverterRow* row = NodeConverterTable; row->Converter != nullptr; row++) {
    for (int i = 0; i < PerRow; i++) nodes.push_back(RandomNodeOfRow(R, *row));
  }
  std::shuffle(nodes.begin(), nodes.end(), R);
  return nodes;
}

// The next path of one to four of Nodes from *Next on, some with instance
// ends between them, and its end node.
Bytes NextPath(devpath_corpus::Rng& R, const std::vector<Bytes>& Nodes, size_t* Next) {
  Bytes path;
  for (uint64_t n = 1 + devpath_corpus::Pick(R, 4); n > 0 && *Next < Nodes.size(); n--) {
    path.insert(path.end(), Nodes[*Next].begin(), Nodes[*Next].end());
    ++*Next;
    if (devpath_corpus::Pick(R, 5) == 0) path.insert(path.end(), {0x7F, 0x01, 0x04, 0x00});
  }
  path.insert(path.end(), {0x7F, 0xFF, 0x04, 0x00});
  return path;
}

TEST(LossyText, ExactTextReadsBackAsThePathForGeneratedNodesOfEveryKind) {
  devpath_corpus::Rng rng(1812);
  const std::vector<Bytes> nodes = GeneratedNodes(rng, 20, 40);
  for (size_t next = 0; next < nodes.size();) {
    const devpath_tool::PoolScope pools;
    const Bytes path = NextPath(rng, nodes, &next);
    const devpath_tool::ToTextResult exact = devpath_tool::PathToText(path, {{}, true, false});
    ASSERT_FALSE(exact.Fault.has_value());
    const devpath_tool::FromTextResult back = devpath_tool::PathFromText(exact.Text, {});
    ASSERT_FALSE(back.Fault.has_value()) << std::string(exact.Text.begin(), exact.Text.end()) << ": "
                                         << back.Fault->Message;
    ASSERT_EQ(back.Bytes, path) << std::string(exact.Text.begin(), exact.Text.end());
  }
}

// The text is joined from the library's text of each node, and a batch
// keeps each node's text and check in a bounded cache: for paths of
// generated nodes of every kind (instance ends among them, a node too long
// to keep), the text is the library's own text of the whole path, and the
// cache, however often it starts afresh, changes neither text nor losses.
TEST(LossyText, TextIsTheLibrarysWholePathTextWithOrWithoutABatchCache) {
  devpath_corpus::Rng rng(2026);
  std::vector<Bytes> nodes = GeneratedNodes(rng, 6, 10);
  Bytes longNode = {0x04, 0x04, 0x00, 0x00};  // a file path of 3,000 characters
  for (int i = 0; i < 3000; i++) longNode.insert(longNode.end(), {'a', 0});
  longNode.insert(longNode.end(), {0, 0});
  longNode[2] = static_cast<uint8_t>(longNode.size());
  longNode[3] = static_cast<uint8_t>(longNode.size() >> 8);
  nodes.insert(nodes.begin() + static_cast<ptrdiff_t>(nodes.size() / 2), longNode);
  devpath_tool::NodeTextCache small(4, 256);  // starts afresh every few nodes
  devpath_tool::NodeTextCache large;
  // Every node twice, so that the second time it is found in the cache.
  for (int round = 0; round < 2; round++) {
    for (size_t next = 0; next < nodes.size();) {
      const devpath_tool::PoolScope pools;
      const Bytes path = NextPath(rng, nodes, &next);
      for (const devpath_tool::TextOptions options :
           {devpath_tool::TextOptions{}, devpath_tool::TextOptions{false, false}}) {
        const devpath_tool::ToTextResult plain = devpath_tool::PathToText(path, {options, false, false});
        ASSERT_FALSE(plain.Fault.has_value());
        ASSERT_EQ(plain.Text, devpath_tool::LibraryPathText(path, false, options).value());
        for (devpath_tool::NodeTextCache* cache : {&small, &large}) {
          for (const bool exact : {false, true}) {
            const devpath_tool::ToTextResult uncached = devpath_tool::PathToText(path, {options, exact, false});
            const devpath_tool::ToTextResult cached = devpath_tool::PathToText(path, {options, exact, false}, cache);
            ASSERT_EQ(cached.Text, uncached.Text);
            ASSERT_EQ(cached.Losses.size(), uncached.Losses.size());
            for (size_t i = 0; i < cached.Losses.size(); i++) {
              EXPECT_EQ(devpath_tool::DescribeNodeLoss(cached.Losses[i]),
                        devpath_tool::DescribeNodeLoss(uncached.Losses[i]));
            }
          }
        }
      }
    }
  }
}

}  // namespace
