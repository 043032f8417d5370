// Round trips between the two directions: for every node kind, random nodes
// drawn from the values the text forms keep print (DisplayOnly off,
// shortcuts on) and parse back to the same bytes; the corpus of realistic
// paths converts both ways. The text forms that lose information are listed
// in docs/devpath-round-trip.md; the generators stay inside the lossless
// values, and a few cases below pin the losses the list names.
#include <set>

#include "parse_fixture.h"
#include "smm/devpath_text/devpath_to_text.h"
#include "tests/devpath_corpus/devpath_corpus.h"
#include "tests/devpath_corpus/node_generators.h"

namespace {

using devpath_corpus::NodeKind;
using devpath_corpus::NodeKinds;
using devpath_corpus::Rng;

class RoundTripTest : public DevpathParseTest {
 protected:
  // Text of one node, shortcuts on, DisplayOnly off.
  std::u16string ToText(const Bytes& Node) {
    CHAR16* text = nullptr;
    UINTN bad = 0;
    EXPECT_EQ(DeviceNodeToText(Node.data(), Node.size(), FALSE, TRUE, &text, &bad), EFI_SUCCESS);
    if (text == nullptr) return u"";
    std::u16string out(text);
    PoolFree(text);
    return out;
  }
};

TEST_F(RoundTripTest, EveryNodeKindParsesBackFromItsTextToTheSameBytes) {
  Rng rng(20261213);
  for (const NodeKind& kind : NodeKinds()) {
    for (int i = 0; i < 200; i++) {
      const Bytes node = kind.Make(rng);
      const std::u16string text = ToText(node);
      ASSERT_EQ(Node(text), node) << kind.Name << ": " << Narrow(text);
    }
  }
}

TEST_F(RoundTripTest, CorpusPathsConvertBothWays) {
  // The iSCSI path's IPv4 node carries the well-known target port, which
  // has no place in the IPv4 text: its bytes come back with port 0.
  const std::set<std::string> portLost = {"iscsi_target"};
  for (const auto& path : devpath_corpus::Paths()) {
    const std::u16string text = devpath_corpus::Text16(path);
    UINTN size = 0;
    PathTextError error{};
    EFI_DEVICE_PATH_PROTOCOL* parsed = DevicePathFromText(text.c_str(), &size, &error);
    ASSERT_NE(parsed, nullptr) << path.Name;
    const auto* p = reinterpret_cast<const uint8_t*>(parsed);
    Bytes expected = devpath_corpus::Bytes(path);
    if (portLost.count(path.Name) != 0) {
      for (size_t offset = 0; offset + 4 <= expected.size(); offset += expected[offset + 2] | expected[offset + 3] << 8) {
        if (expected[offset] == 3 && expected[offset + 1] == 12) {
          std::fill_n(expected.begin() + offset + 12, 4, 0);  // local and remote port
        }
      }
    }
    EXPECT_EQ(Bytes(p, p + size), expected) << path.Name;
    CHAR16* back = nullptr;
    UINTN bad = 0;
    ASSERT_EQ(DevicePathToText(parsed, size, FALSE, TRUE, &back, &bad), EFI_SUCCESS) << path.Name;
    EXPECT_EQ(std::u16string(back), text) << path.Name;
    PoolFree(back);
    PoolFree(parsed);
  }
}

// Nodes whose text loses something: the parsed node differs from the
// original exactly where the list in the docs says.
TEST_F(RoundTripTest, LossyTextFormsLoseWhatTheListSays) {
  struct Lossy {
    const char* What;
    const char* Node;
    const char* Reparsed;
  };
  const Lossy cases[] = {
      {"UART device defaults", "03 0E 1300 00000000 0000000000000000 00 01 01",
       "03 0E 1300 00000000 00C2010000000000 08 01 01"},
      {"IPv4 ports", "03 0C 1B00 00000000 00000000 5000 9000 0600 00" "0000000000000000",
       "03 0C 1B00 00000000 00000000 0000 0000 0600 00" "0000000000000000"},
      {"historic 19-byte IPv4", "03 0C 1300 0A000002 0A000001 0000 0000 0600 00",
       "03 0C 1B00 0A000002 0A000001 0000 0000 0600 00" "0000000000000000"},
      {"MAC bytes past the sixth for interface type 1", "03 0B 2500 001122334455 FF" "00000000000000000000000000000000000000000000000000" "01",
       "03 0B 2500 001122334455 00" "00000000000000000000000000000000000000000000000000" "01"},
  };
  for (const Lossy& c : cases) {
    const std::u16string text = ToText(HexBytes(c.Node));
    EXPECT_EQ(Node(text), HexBytes(c.Reparsed)) << c.What << ": " << Narrow(text);
  }
}

}  // namespace
