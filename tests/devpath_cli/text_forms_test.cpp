// How from-text reads the text forms, class by class: parameters that may be
// left out because the library builds their default; parameters whose
// absence the library would fill with another value; digits whose value
// depends on whether they are read as decimal or hex; numbers in the place
// of a keyword that picks the node's layout; mistyped nodes that would
// become file path nodes; and the zero EISA id of a virtual machine's bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/devpath_cli/text_refusals.h"
#include "tests/devpath_cli/tool_run.h"
#include "tools/devpath/library/path_conversion.h"

namespace {

using devpath_tool::FromTextResult;
using devpath_tool::PathFromText;
using ::testing::HasSubstr;

std::u16string Wide(const std::string& Text) { return std::u16string(Text.begin(), Text.end()); }
FromTextResult Checked(const std::string& Text) { return PathFromText(Wide(Text), {}); }

const std::string Guid = "8E2C3F0A-5B1D-4C7E-9A6B-1F2E3D4C5B6A";

// A text with parameters left out, and the same node with the defaults of
// the text forms written out: both pass, and they build the same bytes.
struct LeftOut {
  std::string Short;
  std::string Full;
};

TEST(TextForms, LeftOutParametersTakeTheirDefaults) {
  const std::vector<LeftOut> cases = {
      {"Acpi(PNP0A03)", "Acpi(PNP0A03,0)"},
      {"PciRoot()", "PciRoot(0x0)"},
      {"PcieRoot()", "PcieRoot(0)"},
      {"Serial()", "Serial(0)"},
      {"AcpiEx(HWP0002,PNP0A03)", "AcpiEx(HWP0002,PNP0A03,0,,,)"},
      {"AcpiEx(,,,VMBus)", "AcpiEx(0,0,0,VMBus,,)"},
      {"SAS(0x1)", "SAS(0x1,0,0,NoTopology,0,0,0,0)"},
      {"SAS(0x1,0,0,SATA)", "SAS(0x1,0,0,SATA,Internal,Direct,0)"},
      {"SasEx(0x1)", "SasEx(0x1,0x0,0,NoTopology)"},
      {"SD()", "SD(0)"},
      {"eMMC()", "eMMC(0)"},
      {"CDROM(,0x10,0x200)", "CDROM(0,0x10,0x200)"},
      {"VirtualDisk(0x1000,0x1FFF)", "VirtualDisk(0x1000,0x1FFF,0)"},
      {"RamDisk(0x1000,0x1FFF,," + Guid + ")", "RamDisk(0x1000,0x1FFF,0," + Guid + ")"},
      {"HD(0,GPT," + Guid + ")", "HD(0,GPT," + Guid + ",0,0)"},
      {"HD(,GPT," + Guid + ")", "HD(0,GPT," + Guid + ",0,0)"},
      {"Uart(115200,8)", "Uart(115200,8,D,D)"},
      {"iSCSI(iqn.a,0x1,0x0,,,None)", "iSCSI(iqn.a,0x1,0x0,None,None,None,TCP)"},
      {"/PciRoot(0x0)/Pci(0x1F,0x2)", "PciRoot(0x0)/Pci(0x1F,0x2)"},
      {"Pci(0,0),/Pci(1,0)", "Pci(0,0),Pci(1,0)"},
  };
  for (const LeftOut& c : cases) {
    const FromTextResult brief = Checked(c.Short);
    const FromTextResult full = Checked(c.Full);
    ASSERT_FALSE(brief.Fault.has_value()) << c.Short << ": " << brief.Fault->Message;
    ASSERT_FALSE(full.Fault.has_value()) << c.Full << ": " << full.Fault->Message;
    EXPECT_EQ(brief.Bytes, full.Bytes) << c.Short;
    EXPECT_THAT(brief.Warnings, ::testing::IsEmpty()) << c.Short;
  }
}

void ExpectAccepted(const std::vector<std::string>& Texts) {
  for (const std::string& text : Texts) {
    const FromTextResult result = Checked(text);
    EXPECT_FALSE(result.Fault.has_value()) << text << ": " << result.Fault->Message;
  }
}

// Left out, these would not be the default of the text forms: the library
// fills in another value, so the text must say which one it means.
TEST(TextForms, ALeftOutParameterThatTheLibraryFillsDifferentlyIsRefusedWithTheValueToWrite) {
  ExpectRefusals({
      {"IPv4(192.168.0.1)", 16, "IPv4 Protocol is missing; left out, it would be 0, not UDP: write UDP, the UEFI "
                                "default, or TCP"},
      {"IPv4(192.168.0.1,,Static)", 17, "IPv4 Protocol is missing; left out, it would be 0"},
      {"IPv6(::1)", 8, "IPv6 Protocol is missing; left out, it would be 0, not UDP"},
      {"IPv6(::1,UDP)", 12, "IPv6 IPAddressOrigin is missing; left out, it would be StatefulAutoConfigure: write "
                            "Static, StatelessAutoConfigure or StatefulAutoConfigure"},
      {"Uart()", 5, "Uart BaudRate is missing; left out, it would be 0 (the device's own rate), not 115200: write "
                    "115200, the UEFI default"},
      {"Uart(9600)", 9, "Uart DataBits is missing; left out, it would be 0 (the device's own setting), not 8: write "
                        "8, the UEFI default"},
      {"iSCSI(iqn.a,0x1,0x0)", 19, "iSCSI Authentication is missing; left out, it would be CHAP_BI, not None: write "
                                   "None, the UEFI default, CHAP_UNI or CHAP_BI"},
      {"HD(1,," + Guid + ",0x800,0x1000)", 5, "HD Type is missing; left out, it would be no partition format and "
                                              "signature type 0, not GPT: write GPT, the UEFI default, or MBR"},
  });
  // What the library builds instead, for one of them: protocol 0.
  EXPECT_EQ(RunDevpath({"from-text", "--lenient", "IPv4(192.168.0.1)"}).Out,
            "030c1b0000000000c0a80001000000000000000000000000000000" "7fff0400\n");
}

// Fields whose value is hex to one reader and decimal to another: digits
// alone above 9 mean two different values, so they need their 0x.
TEST(TextForms, DigitsThatReadAsAnotherValueWithoutTheirPrefixAreRefused) {
  ExpectRefusals({
      {"FibreEx(0102030405060708,0)", 8, "FibreEx WWN \"0102030405060708\": this value is written in hex, but "
                                         "digits without 0x are read as a decimal number: write 0x0102030405060708"},
      {"FibreEx(0x1,10)", 12, "FibreEx LUN \"10\": this value is written in hex"},
      {"SasEx(5000123412341234)", 6, "SasEx Address \"5000123412341234\": this value is written in hex"},
      {"SasEx(0x1,0100000000000000)", 10, "write 0x0100000000000000"},
      {"iSCSI(iqn.a,0x1,0100000000000000,None,None,None,TCP)", 16, "iSCSI LUN \"0100000000000000\""},
      {"NVMe(10,00-00-00-00-00-00-00-01)", 5, "NVMe NSID \"10\": this value is written in hex, but digits "
                                              "without 0x are read as a decimal number: write 0x10"},
      {"BMC(0,1000)", 6, "BMC Address \"1000\": read as hex with or without 0x, while a number without 0x is "
                         "decimal: write 0x1000, or 0x3E8 for decimal 1000"},
      {"BMC(0,FF)", 6, "BMC Address \"FF\": hex digits need the 0x prefix: write 0xFF"},
  });
  // One digit is the same number either way; the 1394 GUID prints without 0x.
  ExpectAccepted({"FibreEx(1,0)", "FibreEx(0x0102030405060708,0x0)", "SasEx(0x5000123412341234)",
                  "NVMe(0x10,00-00-00-00-00-00-00-01)", "NVMe(7,00-00-00-00-00-00-00-01)", "BMC(0,0x1000)",
                  "BMC(0x1,5)", "I1394(0000000000001000)"});
}

// A number where a keyword picks how the node is laid out (and read).
TEST(TextForms, ANumberInThePlaceOfALayoutKeywordIsRefused) {
  ExpectRefusals({
      {"HD(1,1,0,0x800,0x1000)", 5, "HD Type \"1\": a number sets only the signature type, with no partition "
                                    "format and no signature read: write MBR"},
      {"HD(1,0x2,0,0x800,0x1000)", 5, "write GPT"},
      {"Uart(115200,8,0,2)", 16, "Uart StopBits \"2\": with a numeric Parity the stop bits are a number too, "
                                 "and 2 (1.5 stop bits) is read as the keyword 2 (two stop bits): write 3 for two "
                                 "stop bits, 0x2 for 1.5, or a parity letter"},
      {"Uart(115200,8,N,3)", 16, "Uart StopBits \"3\": Parity and StopBits are both keywords or both numbers: "
                                 "write D, 1, 1.5 or 2 with the parity letter N"},
      {"Uart(115200,8,1,1.5)", 16, "Uart StopBits \"1.5\": Parity and StopBits are both keywords or both numbers: "
                                   "write 0 to 3 with the parity number 1"},
  });
  // Numbers other than the keywords' (as to-text prints them), and pairs of one kind.
  ExpectAccepted({"HD(1,0,0,0x800,0x1000)", "HD(1,3,0,0x800,0x1000)", "Uart(115200,8,1,1)", "Uart(115200,8,0,3)",
                  "Uart(115200,8,N,2)", "Uart(115200,8,,2)"});
}

// Text that the library would take as a file path node although it is a
// mistyped node, or holds characters that file names may not.
TEST(TextForms, MistypedNodesAreNotTakenForFilePaths) {
  ExpectRefusals({
      {"PciRoot(0x0)/Pci[0x1F,0x2]", 16, "\"Pci[\" would become a file path node: a node's parameters are "
                                         "written in parentheses, as in Pci(...)"},
      {"Pci{0x1F,0x2}", 3, "\"Pci{\" would become a file path node"},
      {"Pci<0x1F>", 3, "\"Pci<\" would become a file path node"},
      {"Pci|0x1F", 3, "\"Pci|\" would become a file path node"},
      {"Pci:0x1F", 3, "\"Pci:\" would become a file path node"},
      {"pciroot[0]", 7, "\"pciroot[\" would become a file path node: a node's parameters are written in "
                        "parentheses, as in PciRoot(...)"},
      {"\\EFI\\a|b.efi", 6, "'|' cannot stand in a file name"},
      {"HD(1,GPT," + Guid + ",0x800,0x1000)/\\EFI\\<boot>.efi", 65, "'<' cannot stand in a file name"},
  });
  // A file name from the root is no node: it may hold brackets.
  ExpectAccepted({"\\EFI\\Data[1].bin", "\\Media[1].iso", "\\EFI\\BOOT\\BOOTX64.EFI", "\\EFI/\\BOOT"});
}

TEST(TextForms, AFilePathWrittenWithSlashesIsWarnedAbout) {
  const FromTextResult typed = Checked("EFI/BOOT/BOOTX64.EFI");
  ASSERT_FALSE(typed.Fault.has_value());
  ASSERT_EQ(typed.Warnings.size(), 1u);
  EXPECT_EQ(typed.Warnings[0].Position, 4u);
  EXPECT_EQ(typed.Warnings[0].Message,
            "\"BOOT\" becomes a file path node of its own after \"/\"; one file path is written with \"\\\" "
            "between its parts: \\EFI\\BOOT\\BOOTX64.EFI");
  const ToolRun run = RunDevpath({"from-text", "HD(1,GPT," + Guid + ",0x800,0x1000)/\\EFI\\BOOT/BOOTX64.EFI"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_THAT(run.Err, HasSubstr("warning: text, character 71: \"BOOTX64.EFI\" becomes a file path node of its own "
                                 "after \"/\"; one file path is written with \"\\\" between its parts: "
                                 "\\EFI\\BOOT\\BOOTX64.EFI\n"));
  // Each file path node of its own, each from the root: as to-text prints a path split into nodes.
  EXPECT_THAT(Checked("\\EFI/\\BOOT/\\BOOTX64.EFI").Warnings, ::testing::IsEmpty());
}

// The bus node of a virtual machine has HID, UID and CID 0 and only its HID string.
TEST(TextForms, AZeroEisaIdIsWrittenAndReadAsZero) {
  const std::string vmbus = "02021800000000000000000000000000564d427573000000";
  ToolRun run = RunDevpath({"to-text", "--node", vmbus});
  EXPECT_EQ(run.Out, "AcpiEx(0,0,0x0,VMBus,,)\n");
  EXPECT_EQ(run.Err, "");
  run = RunDevpath({"from-text", "--node", "AcpiEx(0,0,0x0,VMBus,,)"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(run.Out, vmbus + "\n");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(RunDevpath({"from-text", "--node", "Acpi(0,0x1)"}).Out, "02010c000000000001000000\n");
  EXPECT_EQ(RunDevpath({"from-text", "--node", "AcpiExp(0,0,X)"}).Out, "0202140000000000000000000000000000580000\n");
}

}  // namespace
