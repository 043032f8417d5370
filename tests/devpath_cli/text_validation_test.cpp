// The validation of from-text: the inputs that the library reads as wrong
// bytes are refused with their place and reason (and --lenient still builds
// those bytes); one table drives the checks and covers every node name; the
// texts that to-text prints pass it and give the library's bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "smm/devpath_text/devpath_to_text.h"
#include "smm/text_parse/text_parse.h"
#include "tests/devpath_cli/text_refusals.h"
#include "tests/devpath_cli/tool_run.h"
#include "tests/devpath_corpus/node_generators.h"
#include "tools/devpath/validation/node_params.h"
#include "tools/devpath/library/path_conversion.h"
#include "tools/devpath/library/pool_scope.h"

namespace {

using devpath_tool::CheckPathText;
using ::testing::HasSubstr;

std::u16string Wide(const std::string& Text) { return std::u16string(Text.begin(), Text.end()); }
std::string Zeros(size_t Count) { return std::string(2 * Count, '0'); }

// One row of the command-line table: the text given to from-text, the character the tool reports
// (counted from 1, so "Pcx" after the 13 characters of "PciRoot(0x0)/" is character 14), the start
// of the reason, and the hex that --lenient must print.
struct RefusedInput {
  std::string Text;
  size_t Character;
  std::string Reason;
  std::string LenientHex;  // what the library builds; empty: a long file path node, not spelt out here
};

// The inputs of the issue that used to give wrong bytes with exit status 0.
TEST(FromTextValidation, RefusesWhatTheLibraryWouldReadWrongAndLenientStillBuildsIt) {
  // Every lenient output ends with these four bytes, the end-of-entire-path node that the to-text
  // JSON test lists with type 127 and length 4; the empty text builds nothing else.
  const std::string end = "7fff0400";
  const std::vector<RefusedInput> cases = {
      {"PciRoot(0x0)/Pcx(0x1F,0x2)", 14, "\"Pcx\" is not a node name; did you mean \"Pci\"?", ""},
      {"pciroot(0x0)/pci(0x1f,0x2)", 1, "\"pciroot\" is not a node name; the name is \"PciRoot\"", ""},
      {" PciRoot(0x0)/Pci(0x1F,0x2) ", 1, "white space before a node", ""},
      {"PciRoot(0x0) / Pci(0x1F,0x2)", 13, "white space after a node", ""},
      {"Pci(1F,2)", 5, "Pci Device \"1F\": hex digits need the 0x prefix: write 0x1F", "010106000201" + end},
      {"Pci(0x1FF,0x2)", 5, "Pci Device \"0x1FF\": too large (at most 0xFF)", "0101060002ff" + end},
      {"Pci(zz,yy)", 5, "Pci Device \"zz\": expected a number (decimal, or hex with 0x)", "010106000000" + end},
      {"Pci()", 5, "Pci Device is missing: Pci(Device,Function)", "010106000000" + end},
      {"MAC(00:11:22:AA:BB:CC,0x1)", 7,
       "MAC MacAddr \"00:11:22:AA:BB:CC\": hex digits are written here without separators: 001122AABBCC",
       "030b2500" + Zeros(32) + "01" + end},
      {"HD(1,GPT,not-a-guid,0x800,0x1000)", 10, "HD Signature \"not-a-guid\": expected a GUID",
       "04012a00"
       "01000000"
       "0008000000000000"
       "0010000000000000" +
           Zeros(16) + "0202" + end},
      {"IPv4(1.2.3.256)", 12, "IPv4 RemoteIp \"1.2.3.256\": 256 is above 255", "030c1b00" + Zeros(23) + end},
      {"", 1, "no input", end},
  };
  // Each text is run twice: strictly it must exit 1 with nothing on stdout, and with --lenient the
  // same text must exit 0, so the check only refuses and never changes what the library would
  // build.
  for (const RefusedInput& c : cases) {
    const ToolRun run = RunDevpath({"from-text", c.Text});
    EXPECT_EQ(run.Exit, 1) << c.Text;
    EXPECT_EQ(run.Out, "") << c.Text;
    // Matching "character N: reason" as one substring checks the reported place and the reason
    // together, so a right reason at a wrong place still fails.
    EXPECT_THAT(run.Err, HasSubstr("character " + std::to_string(c.Character) + ": " + c.Reason)) << c.Text;
    const ToolRun lenient = RunDevpath({"from-text", "--lenient", c.Text});
    EXPECT_EQ(lenient.Exit, 0) << c.Text;
    // Rows with an empty LenientHex check only the lenient exit status, not its output.
    if (!c.LenientHex.empty()) {
      EXPECT_EQ(lenient.Out, c.LenientHex + "\n") << c.Text;
    }
  }
  // A NUL in stdin would end the text there; the firmware reads up to it.
  const std::string withNul("Pci(1,2)\0/Pci(3,4)\n", 19);
  // The explicit length of 19 keeps the NUL and everything after it in the string, which a plain
  // C-string constructor would cut off; "Pci(1,2)" is 8 characters, so the NUL is character 9.
  EXPECT_THAT(RunDevpath({"from-text", "-"}, withNul).Err, HasSubstr("stdin, character 9: a NUL character"));
  // The lenient output holds a single node before the end bytes, so nothing after the NUL is read.
  EXPECT_EQ(RunDevpath({"from-text", "--lenient", "-"}, withNul).Out, "010106000201" + end + "\n");
}

// Walks NodeParserTable up to its entry with a null Name, counting names; each must have a
// parameter spec, and the parameter table's size must equal that count, so it holds no more
// entries than the parser has names.
TEST(FromTextValidation, TheParameterTableCoversEveryNodeNameOfTheParser) {
  size_t names = 0;
  for (const NodeParserEntry* entry = NodeParserTable; entry->Name != nullptr; entry++, names++) {
    const std::u16string name = entry->Name;
    EXPECT_NE(devpath_tool::FindNodeParams(name), nullptr) << std::string(name.begin(), name.end());
  }
  EXPECT_EQ(devpath_tool::NodeParamTable().size(), names);
}

// Positions here come from CheckPathText and count from 0: in "Pci(1,2,3)" the surplus "3" is
// index 8, and "(0,0)" is refused at 0.
TEST(FromTextValidation, RefusesEachKindOfParameterAtItsPlace) {
  ExpectRefusals({
      {"Pci(1,2,3)", 8, "Pci takes 2 parameters: Pci(Device,Function)"},
      {"VenPcAnsi(1)", 10, "VenPcAnsi takes no parameters"},
      {"HD(1,GPT,8E2C3F0A-5B1D-4C7E-9A6B-1F2E3D4C5B6A)", 45, "HD Start is missing: Start and Size are left out "
                                                             "only when Partition is 0"},
      {"Acpi(0x123456789,0)", 5, "Acpi HID \"0x123456789\": too large (at most 0xFFFFFFFF)"},
      {"AcpiEx(PNP0A03,0x0,0,,,)", 15, "AcpiEx CID \"0x0\": a number is read as letters here"},
      {"AcpiEx(,PNP0A03)", 7, "AcpiEx HID is missing: give HID, or HIDSTR"},
      {"BMC(1,0x1FFFFFFFFFFFFFFFF)", 6, "larger than 64 bits"},
      {"Ata(primary,Master,0)", 4, "keywords are case-sensitive: write Primary"},
      {"UartFlowCtrl(1)", 13, "expected None, Hardware or XonXoff"},
      {"Uart(115200,8,Exyz,1)", 14, "Uart Parity \"Exyz\": expected D, N, E"},
      {"VenHw(12345678-9ABC-DEF0-1122-334455667788,ABC)", 43, "an odd number of hex digits"},
      {"VenHw({12345678-9ABC-DEF0-1122-334455667788})", 6, "a GUID is written without braces"},
      {"NVMe(1,AB)", 7, "expected eight hex bytes separated by \"-\""},
      {"Bluetooth(0123456789A)", 10, "expected 12 hex digits (6 bytes)"},
      {"MAC(001122334455,6)", 4, "expected 64 hex digits"},
      {"IPv4(1.2.3.4/24,UDP)", 12, "a prefix length (/24) is not kept in the node"},
      {"IPv4(1.2.3.4.5,UDP)", 5, "expected an IPv4 address"},
      {"IPv4(1.2.3.4,TCP,Static,1.2.3.5,1.2.3.1)", 32, "GatewayIp \"1.2.3.1\": not read without the other one"},
      {"IPv6(fe80::1::2)", 12, "\"::\" stands once"},
      {"IPv6(fe80::1/64,UDP,Static)", 12, "a prefix length (/64) is not kept in the node"},
      {"IPv6(1:2:3:4:5:6:7:8:9)", 5, "expected an IPv6 address"},
      {"Dns(1.1.1.1,fe80::1)", 12, "not an IPv4 address like the first one"},
      {"Dns(1.1.1.1,)", 12, "Dns Address is empty"},
      {"AcpiAdr(1,,3)", 10, "AcpiAdr DisplayDevice is empty"},
      {"HD(1,MBR,zz,0,0)", 9, "HD Signature \"zz\": expected a number"},
      {"HD(1,0,5,0,0)", 7, "not read when Type is a number"},
      {"SasEx(0x1,0,0,NoTopology,External,0,0)", 25, "not read unless SASSATA is SAS or SATA"},
      {"Wi-Fi(" + std::string(33, 's') + ")", 38, "longer than the 32 characters the field holds"},
      {"Uri(" + std::string(65532, 'u') + ")", 65535, "longer than the 65531 characters"},
      {"iSCSI(t,0,0,None,None,None,UDP)", 27, "expected TCP or reserved"},
      {"Pci(0x1F,0x2)x", 13, "text after the parameter list of Pci"},
      {"(0,0)", 0, "\"(\" without a node name before it"},
      {"\\EFI\\a(1).efi", 0, "is not a node name (a file path node cannot contain \"(\")"},
      {"Pci(0,0", 3, "\"(\" without its \")\""},
      {"Pci(0,0))", 8, "\")\" without its \"(\""},
      {"Pci(0,0)//Pci(1,0)", 9, "\"/\" without a node on each side"},
      {"Pci(0,0)/", 8, "\"/\" without a node on each side"},
      {"Pci(0,0)\nPci(1,0)", 8, "a line break inside the text"},
      {"Pci(0,\t0)", 6, "Pci Function \"\t0\": white space inside the parameter"},
  });
  // Non-ASCII: 8-bit fields take U+0001-U+00FF only.
  const devpath_tool::TextCheck wide = CheckPathText(u"BBS(HD,\u4E2D,0)", false);
  // ExpectRefusals widens its std::string byte by byte, so a character above U+00FF cannot be put
  // in its table; this case calls CheckPathText directly on a UTF-16 literal, and the ASSERT keeps
  // Fault-> from being read when no fault came back.
  ASSERT_TRUE(wide.Fault.has_value());
  EXPECT_THAT(wide.Fault->Message, HasSubstr("U+4E2D does not fit: the field holds 8-bit characters"));
}

// Values written the way other programs or other parameters write them:
// each refusal says what was written and what to write instead.
TEST(FromTextValidation, RefusalsOfCommonSlipsNameTheFix) {
  const std::string guid = "8E2C3F0A-5B1D-4C7E-9A6B-1F2E3D4C5B6A";
  // The check reports from 0 while the tool reports from 1: the "/" that --node refuses below is
  // index 12 of "PciRoot(0x0)/Pci(0x1F,0x2)" and appears as character 13.
  ExpectRefusals({
      {"HD(1,MBR," + guid + ",0x800,0x1000)", 9,
       "HD Signature \"" + guid + "\": an MBR signature is a 32-bit number, such as 0x4E1B2C3D; a GUID signature "
                                  "needs GPT"},
      {"HD(1,GPT,0x4E1B2C3D,0x800,0x1000)", 9, "a GPT signature is a GUID; a numeric signature needs MBR"},
      {"VenHw(12345678-9ABC-DEF-1122-334455667788)", 20, "group 3 has 3 hex digits, not 4 (8-4-4-4-12)"},
      {"Fv(12345678-9ABC-DEFG-1122-334455667788)", 20, "'G' is not a hex digit"},
      {"Fv({12345678-9ABC-DEF0-1122-334455667788})", 3,
       "a GUID is written without braces: 12345678-9ABC-DEF0-1122-334455667788"},
      {"IPv6(::ffff:192.0.2.1,UDP,Static)", 12,
       "the last 32 bits written as an IPv4 address (192.0.2.1) are not read here: write them as two hex groups, "
       "::ffff:c000:201"},
      {"IPv6(fe80::1%eth0,UDP,Static)", 12,
       "a zone (%eth0) names an interface of one host and has no place in the node: write fe80::1"},
      {"IPv6([fe80::1],UDP,Static)", 5, "brackets are not read here: write the address alone, fe80::1"},
      {"IPv6([fe80::1]:8080,UDP,Static)", 5,
       "an address in brackets with a port (:8080) is not read here, and the node would keep port 0: write the "
       "address alone, fe80::1"},
      {"IPv4(192.168.0.1:8080,UDP)", 16,
       "a port (:8080) is not read here, and the node would keep port 0: write the address alone, 192.168.0.1"},
      {"\\PciRoot(0x0)\\Pci(0x1F,0x2)", 0, "nodes are separated by \"/\", not \"\\\": write /PciRoot(...)"},
      {"AcpiEx(HWP0002,CID=PNP0A03)", 15,
       "parameters are told by their place, not by name: write PNP0A03 in the place of CID"},
  });
  // --node given a whole path, as text or as bytes.
  EXPECT_THAT(RunDevpath({"from-text", "--node", "PciRoot(0x0)/Pci(0x1F,0x2)"}).Err,
              HasSubstr("text, character 13: one node was asked for (--node), and \"/\" starts another after it: "
                        "leave out --node to read a whole path"));
  // The bytes group as 12 + 6 + 4 = 22, so the first node's Length 12 is not the input size, and
  // the message counts the three nodes to suggest leaving out --node.
  EXPECT_THAT(RunDevpath({"to-text", "--node", "02010C00D041030A00000000 0101060002 1F 7FFF0400"}).Err,
              HasSubstr("byte offset 0: node Length 12 is not the input size 22; the input is a whole path of 3 "
                        "nodes, its end node included: leave out --node"));
}

// Addresses the check accepts are addresses the library's parsers read.
TEST(FromTextValidation, AcceptedAddressesAreReadByTheLibrary) {
  // A fixed seed makes the 20000 candidates the same on every run, so a failure can be reproduced.
  devpath_corpus::Rng rng(4);
  const devpath_tool::ParamSpec ipv4 = {"Ip", devpath_tool::ParamKind::Ipv4Address};
  const devpath_tool::ParamSpec ipv6 = {"Ip", devpath_tool::ParamKind::Ipv6Address};
  size_t accepted = 0;
  for (int i = 0; i < 20000; i++) {
    const bool v6 = i % 2 == 0;
    // Even iterations draw IPv6 candidates and odd ones IPv4, from characters that occur in
    // addresses of each kind, so many come close to valid.
    const std::string text = devpath_corpus::Word(rng, v6 ? 24 : 16, v6 ? "0a:F:1::" : "1.2.5.0.25.9.");
    const std::u16string wide = Wide(text);
    // A value returned by CheckParamValue means a refusal; only accepted texts go on to the
    // library parser, which must then return EFI_SUCCESS.
    if (devpath_tool::CheckParamValue(v6 ? ipv6 : ipv4, wide)) continue;
    accepted++;
    // Sixteen bytes hold an IPv6 address, so the same buffer serves both parsers.
    UINT8 address[16];
    EXPECT_EQ(v6 ? ParseIpv6Text(wide.c_str(), address) : ParseIpv4Text(wide.c_str(), address), EFI_SUCCESS) << text;
  }
  // Requiring more than 100 accepted texts keeps the test from passing when nearly every random
  // word is refused.
  EXPECT_GT(accepted, 100u);
}

// Accepted text is read by the library exactly: the tool gives the
// library's bytes.
TEST(FromTextValidation, AcceptsWhatReadsAsWrittenOptionalParametersIncluded) {
  // These texts leave out optional parameters or use keyword forms; each must pass the check and
  // build exactly the bytes that LibraryPathFromText builds for the same text.
  const char* const texts[] = {"Sata(0,,0)",
                               "UsbClass(,,,,)",
                               "UsbHID(0x1234,0x5678,1,2)",
                               "Uart(DEFAULT,DEFAULT)",
                               "Uart(DEFAULT,DEFAULT,N,1)",
                               "Uart(9600,7,Even,1.5)",
                               "MAC(001122334455)",
                               "IPv4(192.168.0.1,UDP)",
                               "IPv6(::1,TCP,Static)",
                               "IPv6(fe80::1,TCP,Static,fe80::2,64,fe80::fe)",
                               "Ata(Primary,Master,0)",
                               "Ata(1,0x0,3)",
                               "AcpiExp(PNP0A03,0,abc)",
                               "AcpiEx(PNP0A03,,0,,,)",
                               "AcpiEx(@@@0000,@@@0000,0x0,ABC,GHI,DEF)",
                               "Acpi(0x12345678,0x0)",
                               "SAS(0x1,0,0,SATA,External,Expanded,0x3,0)",
                               "SasEx(0x1,0,0,0x83,0,0,0)",
                               "HD(1,0,0,0x800,0x1000)",
                               "VenHw(12345678-9ABC-DEF0-1122-334455667788)",
                               "Path(0x7F,0x1,AB)",
                               ",PciRoot(0x0),,",
                               "\\EFI\\BOOT\\BOOTX64.EFI",
                               "Uri(http://a/b,c(d))",
                               "Dns(fe80::1,::2)",
                               "BBS(HD,My disk,0x0)",
                               "UsbWwid(1,2,3,\"A B\")",
                               "iSCSI(iqn.a,0x1,0x0,CRC32C,None,CHAP_UNI,reserved)",
                               "Wi-Fi()",
                               "Uri()"};
  for (const char* text : texts) {
    const devpath_tool::FromTextResult checked = devpath_tool::PathFromText(Wide(text), {});
    EXPECT_FALSE(checked.Fault.has_value()) << text << ": " << checked.Fault->Message;
    EXPECT_EQ(checked.Bytes, devpath_tool::LibraryPathFromText(Wide(text), false).Bytes) << text;
  }
}

// "PciRoot(0x0)/" is 13 characters, so the warning for "PciRot" sits at index 13; the same kind of
// warning through the tool exits 0 and reports character 1, and a plain file path from the root
// draws none.
TEST(FromTextValidation, FilePathTextThatLooksLikeANodeNameIsWarnedAbout) {
  EXPECT_THAT(CheckPathText(u"PciRoot(0x0)/PciRot", false).Warnings,
              ::testing::ElementsAre(::testing::Field(&devpath_tool::TextNote::Position, 13u)));
  const ToolRun run = RunDevpath({"from-text", "VenPcAnsi"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_THAT(run.Err, HasSubstr("warning: text, character 1: \"VenPcAnsi\" becomes a file path node"));
  EXPECT_THAT(CheckPathText(u"\\EFI\\BOOT\\BOOTX64.EFI", false).Warnings, ::testing::IsEmpty());
}

// Every node kind, with random values of the fields its text keeps, and
// every converter's node with no data at all (the generic form, or the
// form of a node that may be empty).
std::vector<std::pair<std::string, std::vector<uint8_t>>> GeneratedNodes(size_t PerKind) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> nodes;
  devpath_corpus::Rng rng(18);
  for (const devpath_corpus::NodeKind& kind : devpath_corpus::NodeKinds()) {
    for (size_t i = 0; i < PerKind; i++) nodes.emplace_back(kind.Name, kind.Make(rng));
  }
  for (const NodeConverterRow* row = NodeConverterTable; row->Converter != nullptr; row++) {
    nodes.emplace_back("header only", std::vector<uint8_t>{row->Type, row->SubType, 4, 0});
  }
  return nodes;
}

// Round trip: NodeText prints each generated node, from-text must accept that text, and its bytes
// must equal the library's own parse; the ASSERT stops at the first refused text so one kind
// cannot flood the output.
TEST(FromTextValidation, EveryTextThatToTextPrintsPassesAndGivesTheLibrarysBytes) {
  const auto nodes = GeneratedNodes(60);
  const devpath_tool::PoolScope pools;
  for (size_t i = 0; i < nodes.size(); i++) {
    const auto& [kind, node] = nodes[i];
    const std::u16string text = devpath_tool::NodeText(node.data(), node.size(), {});
    const devpath_tool::FromTextResult checked = devpath_tool::PathFromText(text, {});
    ASSERT_FALSE(checked.Fault.has_value())
        << kind << ": " << std::string(text.begin(), text.end()) << ": " << checked.Fault->Message;
    EXPECT_EQ(checked.Bytes, devpath_tool::LibraryPathFromText(text, false).Bytes) << kind;
  }
}

}  // namespace
