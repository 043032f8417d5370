// The load option library: each refusal of the decoder with its offset,
// decode(encode(x)) == x over generated options (and the bytes back from
// their decoding), the encoder's refusals, the attribute names both ways and
// the optional data read as text.
#include "tools/devpath/load_options/load_option.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/devpath_cli/boot_variables_fixture.h"
#include "tests/devpath_corpus/node_generators.h"
#include "tools/devpath/load_options/load_option_report.h"
#include "tools/devpath/library/pool_scope.h"

namespace {

using boot_fixture::Bytes;
using devpath_tool::DecodeLoadOption;
using devpath_tool::EncodeLoadOption;
using devpath_tool::LoadOption;
using devpath_tool::PathFault;

TEST(LoadOptionDecode, RefusesEachMalformedOptionWithItsOffset) {
  // Each case carries the option's bytes, the byte offset and exact message the decoder must
  // report, and a name that tags every failure.
  for (const boot_fixture::MalformedOption& c : boot_fixture::MalformedOptions()) {
    // An exact-size copy, so that a read past the end is caught.
    const Bytes bytes = c.Option;
    const devpath_tool::LoadOptionDecode decoded = DecodeLoadOption(bytes);
    // ASSERT rather than EXPECT, because the two checks below read through Fault and would touch
    // an empty optional if the decoder had accepted the bytes.
    ASSERT_TRUE(decoded.Fault.has_value()) << c.Name;
    EXPECT_EQ(decoded.Fault->Offset, c.Offset) << c.Name;
    EXPECT_EQ(decoded.Fault->Message, c.Reason) << c.Name;
  }
}

TEST(LoadOptionDecode, ReadsEveryFieldOfSeveralPathsAndOptionalData) {
  // Two device paths, the first of two instances, and optional data.
  const Bytes first = boot_fixture::PathBytes("Pci(0x1F,0x2),Pci(0x1,0x0)");
  // The layout traced: 4 bytes of attributes little-endian, 2 bytes of FilePathListLength covering
  // `first` plus the trailing EndPath, the UCS-2 description with its 2-byte NUL, the path bytes,
  // and then 2 bytes that fall outside FilePathListLength and so become OptionalData.
  const Bytes bytes = boot_fixture::Cat({boot_fixture::Le(0x00000109, 4),
                                         boot_fixture::Le(first.size() + boot_fixture::EndPath.size(), 2),
                                         boot_fixture::Ucs2(u"Shell\u00E9"),
                                         {0, 0},
                                         first,
                                         boot_fixture::EndPath,
                                         {0xDE, 0xAD}});
  const devpath_tool::LoadOptionDecode decoded = DecodeLoadOption(bytes);
  ASSERT_FALSE(decoded.Fault.has_value()) << decoded.Fault->Message;
  // 0x109 is ACTIVE (0x1), HIDDEN (0x8) and the APP category (0x100), as the attribute tests below
  // also spell it.
  EXPECT_EQ(decoded.Option.Attributes, 0x109u);
  EXPECT_EQ(decoded.Option.Description, u"Shell\u00E9");
  EXPECT_EQ(decoded.Option.FilePathList, boot_fixture::Cat({first, boot_fixture::EndPath}));
  EXPECT_EQ(decoded.Option.OptionalData, (Bytes{0xDE, 0xAD}));
  // The split gives `first` as one path and the trailing EndPath as a second path of only its 4
  // bytes, which places the second span at offset first.size().
  const std::vector<devpath_tool::NodeSpan> paths = devpath_tool::SplitFilePathList(decoded.Option.FilePathList);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].Offset, 0u);
  EXPECT_EQ(paths[0].Length, first.size());
  EXPECT_EQ(paths[1].Offset, first.size());
  EXPECT_EQ(paths[1].Length, 4u);
}

// Options with every field drawn at random: any attributes, a description
// of any characters but NUL (surrogates too), one to three device paths of
// generated nodes (instances among them), optional data or none.
LoadOption RandomOption(devpath_corpus::Rng& R) {
  using devpath_corpus::Pick;
  LoadOption option;
  // Any 32-bit value, so reserved and unnamed bits are drawn as well.
  option.Attributes = static_cast<uint32_t>(R());
  for (uint64_t i = 0, n = Pick(R, 40); i < n; i++) {
    // The 1 + keeps a drawn zero from becoming a NUL, which the encoder refuses inside a
    // description.
    option.Description.push_back(static_cast<char16_t>(1 + Pick(R, 0xFFFF)));
  }
  const auto& kinds = devpath_corpus::NodeKinds();
  for (uint64_t path = 0, paths = 1 + Pick(R, 3); path < paths; path++) {
    // The node count may be zero, giving a path of only its end node; the text round trip below
    // has to skip such paths.
    for (uint64_t node = 0, nodes = Pick(R, 5); node < nodes; node++) {
      // Now and then an end-of-instance node (7F 01 04 00) is put in place of a generated node, so
      // paths hold several instances.
      const Bytes bytes = Pick(R, 6) == 0 ? Bytes{0x7F, 0x01, 0x04, 0x00} : kinds[Pick(R, kinds.size())].Make(R);
      option.FilePathList.insert(option.FilePathList.end(), bytes.begin(), bytes.end());
    }
    // Each path is closed with EndPath, which is how the decoder and SplitFilePathList find where
    // one path stops and the next begins.
    option.FilePathList.insert(option.FilePathList.end(), boot_fixture::EndPath.begin(), boot_fixture::EndPath.end());
  }
  // Either no optional data or random bytes of a drawn length, which can itself be zero.
  option.OptionalData = Pick(R, 3) == 0 ? Bytes{} : devpath_corpus::RandomBytes(R, Pick(R, 64));
  return option;
}

TEST(LoadOptionRoundTrip, DecodeOfEncodeGivesBackEveryField) {
  // A fixed seed draws the same 2000 options on every run, so an index printed with a failure can
  // be reproduced.
  devpath_corpus::Rng rng(21);
  for (int i = 0; i < 2000; i++) {
    const LoadOption option = RandomOption(rng);
    PathFault fault;
    const std::optional<Bytes> bytes = EncodeLoadOption(option, &fault);
    ASSERT_TRUE(bytes.has_value()) << i << ": " << fault.Message;
    const devpath_tool::LoadOptionDecode decoded = DecodeLoadOption(*bytes);
    ASSERT_FALSE(decoded.Fault.has_value()) << i << ": " << decoded.Fault->Message;
    // Relies on LoadOption's equality comparing every field, OptionalData included.
    EXPECT_EQ(decoded.Option, option) << i;
    // Encoding what was decoded must give the very same bytes, so nothing is lost or normalised on
    // either side.
    EXPECT_EQ(EncodeLoadOption(decoded.Option, &fault), bytes) << i;
  }
}

// The route of make-load-option: the paths as the exact text to-text
// prints, validated and built back; the option's bytes are those of its
// fields.
TEST(LoadOptionRoundTrip, FromTheExactTextOfItsPathsGivesTheSameBytes) {
  devpath_corpus::Rng rng(2021);
  const devpath_tool::PoolScope pools;
  for (int i = 0; i < 200; i++) {
    const LoadOption option = RandomOption(rng);
    std::vector<std::u16string> texts;
    for (const devpath_tool::NodeSpan& span : devpath_tool::SplitFilePathList(option.FilePathList)) {
      // Each span is copied out as its own byte vector, because PathToText is given one path at a
      // time.
      const Bytes path(option.FilePathList.begin() + span.Offset,
                       option.FilePathList.begin() + span.Offset + span.Length);
      texts.push_back(devpath_tool::PathToText(path, {{}, true, false}).Text);
    }
    // The end node alone prints as no text, which from-text refuses.
    if (std::find(texts.begin(), texts.end(), u"") != texts.end()) {
      // The whole option is skipped rather than only the empty text, because the built option must
      // hold every path to match the bytes.
      continue;
    }
    // Same attributes, description and optional data, only the paths given as text; for the bytes
    // to match, the text must build back exactly the generated node bytes.
    const devpath_tool::LoadOptionFromText built =
        devpath_tool::EncodeLoadOptionFromText(option.Attributes, option.Description, texts, option.OptionalData);
    ASSERT_FALSE(built.TextFault.has_value()) << i << ": " << built.TextFault->Note.Message;
    PathFault fault;
    // value() throws if the encoder refuses; the round trip above shows that generated options
    // encode.
    EXPECT_EQ(built.Bytes, EncodeLoadOption(option, &fault).value()) << i;
  }
}

TEST(LoadOptionEncode, RefusesFieldsThatWouldNotDecodeBack) {
  struct Case {
    const char* Name;
    LoadOption Option;
    // A byte offset into the encoded option: 4 attribute bytes and 2 length bytes put the
    // description at 6, so the NUL after "ab" is at 10, and after "A" plus its NUL the path list
    // starts at 10; the 6-byte PCI node then ends at 16 with no end node.
    size_t Offset;
    std::string Reason;
  };
  // The oversized case: a node whose Length is 0xFFFC (65532) holds 4 header bytes and 0xFFF8
  // (65528) zeros; with the 4-byte EndPath that makes 65536, one more than the 16-bit field can
  // hold, so the fault points at that field, offset 4.
  const std::vector<Case> cases = {
      {"NUL in the description",
       {1, std::u16string(u"ab\0c", 4), boot_fixture::PciPath, {}},
       10,
       "a NUL character inside the Description would end it there"},
      {"no device path", {1, u"A", {}, {}}, 10, "FilePathList is empty: a load option names at least one device path"},
      {"a malformed path list",
       {1, u"A", {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F}, {}},
       16,
       "the nodes end at FilePathListLength without an end-of-entire-path node (7F FF 04 00)"},
      {"a path list longer than FilePathListLength holds",
       {1, u"A", boot_fixture::Cat({Bytes{0x04, 0x04, 0xFC, 0xFF}, Bytes(0xFFF8), boot_fixture::EndPath}), {}},
       4,
       "the device paths take 65536 bytes; FilePathListLength holds at most 65535"},
  };
  for (const Case& c : cases) {
    PathFault fault;
    // The fault is filled even though no bytes come back.
    EXPECT_FALSE(EncodeLoadOption(c.Option, &fault).has_value()) << c.Name;
    EXPECT_EQ(fault.Offset, c.Offset) << c.Name;
    EXPECT_EQ(fault.Message, c.Reason) << c.Name;
  }
  const devpath_tool::LoadOptionFromText refused =
      devpath_tool::EncodeLoadOptionFromText(1, u"A", {u"Pci(0x1F,0x2)", u"Pci(1F,2)"}, {});
  ASSERT_TRUE(refused.TextFault.has_value());
  EXPECT_EQ(refused.TextFault->PathIndex, 1u);
  EXPECT_EQ(refused.TextFault->Note.Position, 4u);
  EXPECT_TRUE(refused.Bytes.empty());
}

TEST(LoadOptionAttributes, NamesAndUnknownBits) {
  struct Case {
    uint32_t Attributes;
    std::string Described;
  };
  // Category 0 prints as BOOT even though it sets no bit; bits without a name are gathered into
  // one 8-digit hex number, as 0x80000004 shows (bit 0x4 has no name).
  const std::vector<Case> cases = {
      {0x00000000, "BOOT"},
      {0x00000001, "ACTIVE, BOOT"},
      {0x0000010B, "ACTIVE, FORCE_RECONNECT, HIDDEN, APP"},
      // A reserved category has no name: its bits are shown as they are.
      {0x00000201, "ACTIVE, 0x00000200"},
      {0x80000004, "BOOT, 0x80000004"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(devpath_tool::DescribeOptionAttributes(c.Attributes), c.Described) << c.Attributes;
  }
  // What is printed reads back, for any attributes.
  devpath_corpus::Rng rng(7);
  for (int i = 0; i < 1000; i++) {
    // Even draws keep only the bits 0x1F0B, that is ACTIVE, FORCE_RECONNECT, HIDDEN and bits 8 to
    // 12, where APP and the reserved 0x200 lie, so named forms come up often; odd draws keep all
    // 32 bits.
    const uint32_t attributes = static_cast<uint32_t>(rng()) & (i % 2 == 0 ? 0x1F0B : 0xFFFFFFFF);
    devpath_tool::TextNote fault{0, ""};
    EXPECT_EQ(devpath_tool::ParseLoadOptionAttributes(devpath_tool::DescribeOptionAttributes(attributes), &fault),
              attributes)
        << fault.Message;
  }
}

TEST(LoadOptionAttributes, ParsesNamesInAnyCaseAndRefusesWithThePlace) {
  devpath_tool::TextNote fault{0, ""};
  // Case and spaces around the commas are ignored, and the full LOAD_OPTION_CATEGORY_APP name is
  // taken as APP.
  EXPECT_EQ(devpath_tool::ParseLoadOptionAttributes("active , Hidden,LOAD_OPTION_CATEGORY_APP", &fault), 0x109u);
  EXPECT_EQ(devpath_tool::ParseLoadOptionAttributes("BOOT", &fault), 0u);
  struct Refused {
    std::string Text;
    size_t Position;
    std::string Reason;
  };
  // Positions count from zero: 7 in "ACTIVE,ACTVE" is the start of the misspelt name, 7 in
  // "ACTIVE,,HIDDEN" is the second comma where the empty name sits, and 5 in "APP, BOOT" is the B
  // of the second category.
  const std::vector<Refused> cases = {
      {"ACTIVE,ACTVE", 7, "\"ACTVE\" is not a load option attribute"},
      {"ACTIVE,,HIDDEN", 7, "an empty attribute"},
      {"", 0, "an empty attribute"},
      {"0x100000000", 0, "\"0x100000000\" is not a load option attribute"},
      {"APP, BOOT", 5, "APP and BOOT are both categories; an option has one"},
  };
  for (const Refused& c : cases) {
    // The same fault object serves every case, so each refusal must set Position and Message
    // afresh.
    EXPECT_FALSE(devpath_tool::ParseLoadOptionAttributes(c.Text, &fault).has_value()) << c.Text;
    EXPECT_EQ(fault.Position, c.Position) << c.Text;
    EXPECT_THAT(fault.Message, ::testing::HasSubstr(c.Reason)) << c.Text;
  }
}

TEST(LoadOptionOptionalData, ReadsAsTextOnlyWhenItIsText) {
  struct Case {
    Bytes Data;
    const char* Encoding;  // null: not text
    std::u16string Text;
  };
  // A trailing NUL is dropped from the text. UCS-2 text within Latin-1 is read even without its
  // NUL, but wider characters are read only with one. Lone zero bytes, a line feed, and an odd
  // number of bytes with a zero among them are not text.
  const std::vector<Case> cases = {
      {{'q', 'u', 'i', 'e', 't'}, "ASCII", u"quiet"},
      {{'r', 'o', 0}, "ASCII", u"ro"},
      {devpath_tool::Ucs2OptionalData(u"-nostartup fs0:"), "UCS-2", u"-nostartup fs0:"},
      {boot_fixture::Ucs2(u"caf\u00E9"), "UCS-2", u"caf\u00E9"},
      {devpath_tool::Ucs2OptionalData(u"\u4E2D\u6587"), "UCS-2", u"\u4E2D\u6587"},
      // Without its NUL, text beyond Latin-1 is too like binary data.
      {boot_fixture::Ucs2(u"\u4E2D\u6587"), nullptr, u""},
      {devpath_corpus::HexBytes("3F2E1D5C5B4A6D4C8E7F90A1B2C3D4E5"), nullptr, u""},
      {{0x00}, nullptr, u""},
      {{0x00, 0x00}, nullptr, u""},
      {{'a', '\n', 'b'}, nullptr, u""},
      {{0x41, 0x00, 0x42}, nullptr, u""},
  };
  for (const Case& c : cases) {
    const std::optional<devpath_tool::OptionalDataText> text = devpath_tool::ReadOptionalDataText(c.Data);
    // ASSERT, because the checks below read through the optional.
    ASSERT_EQ(text.has_value(), c.Encoding != nullptr) << ::testing::PrintToString(c.Data);
    if (text) {
      // STREQ, because Encoding is a C string, and a pointer comparison would depend on where the
      // literal is stored.
      EXPECT_STREQ(text->Encoding, c.Encoding);
      EXPECT_EQ(text->Text, c.Text);
    }
  }
}

}  // namespace
