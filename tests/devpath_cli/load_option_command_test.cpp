// devpath load-option and make-load-option as a user runs them: every field
// given to make-load-option comes back from load-option, through a file, a
// pipe and an efivarfs-shaped variable; the lines for a reader; each
// malformed option refused with exit status 1 and its offset; the input
// forms; the refusals of make-load-option.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/devpath_cli/boot_variables_fixture.h"
#include "tests/devpath_cli/tool_run.h"

namespace {

using boot_fixture::AsString;
using boot_fixture::Bytes;
using nlohmann::json;
using ::testing::HasSubstr;

// Gives the same compact lowercase form that from-text prints. The tests use it to pass options as
// hex arguments and to match the "bytes" field of --json.
std::string Hex(const Bytes& Data) {
  static const char Digits[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t b : Data) {
    hex += Digits[b >> 4];
    hex += Digits[b & 0xF];
  }
  return hex;
}

// A second path of several nodes, so the option made below carries two device paths and both must
// come back in order.
const std::string Usb = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/USB(0x1,0x0)/HD(1,MBR,0x4E1B2C3D,0x800,0x1DCF800)";

TEST(LoadOptionCommand, EveryFieldGivenToMakeLoadOptionComesBack) {
  const ScratchDir scratch;
  const std::string file = scratch.Path("every_field.bin");
  // The attributes mix names with a raw bit that has no name. The description holds an en dash and
  // an é, both within UCS-2.
  const std::vector<std::string> make = {"make-load-option",
                                         "--attributes",
                                         "ACTIVE,HIDDEN,APP,0x00400000",
                                         "--description",
                                         "Diagnostics \xE2\x80\x93 caf\xC3\xA9",
                                         "--path",
                                         boot_fixture::DiskPath,
                                         "--path",
                                         Usb,
                                         "--optional-text",
                                         "-quick -log fs0:\\diag.log"};
  // The option is written bare, and then with --efivarfs, which puts the 4 variable attribute
  // bytes in front.
  for (const bool efivarfs : {false, true}) {
    std::vector<std::string> args = make;
    args.insert(args.end(), {"-o", file});
    if (efivarfs) args.push_back("--efivarfs");
    ASSERT_EQ(RunDevpath(args).Exit, 0);
    // --efivarfs or not, the file is read the same; --efivarfs says so.
    for (const std::vector<std::string>& read : std::vector<std::vector<std::string>>{
             {"load-option", "--json", file}, {"load-option", "--json", "--efivarfs", file}}) {
      // A bare option is read only without --efivarfs, because giving the flag for a bare option
      // is refused, as a later test shows.
      if (!efivarfs && read.size() == 4) continue;
      const ToolRun run = RunDevpath(read);
      ASSERT_EQ(run.Exit, 0) << run.Err;
      const json doc = json::parse(run.Out);
      EXPECT_EQ(doc.contains("variable_attributes"), efivarfs);
      // 7 is NON_VOLATILE, BOOTSERVICE_ACCESS and RUNTIME_ACCESS, the names that the tests below
      // print for 0x00000007.
      if (efivarfs) EXPECT_EQ(doc["variable_attributes"]["value"], 7);
      // 0x00400109 is ACTIVE 0x1, HIDDEN 0x8 and APP 0x100 plus the unnamed 0x00400000. "names"
      // leaves that bit out and "unknown" holds it.
      EXPECT_EQ(doc["attributes"]["value"], 0x00400109);
      EXPECT_EQ(doc["attributes"]["names"], json({"ACTIVE", "HIDDEN", "APP"}));
      EXPECT_EQ(doc["attributes"]["unknown"], 0x00400000);
      EXPECT_EQ(doc["description"], "Diagnostics \xE2\x80\x93 caf\xC3\xA9");
      ASSERT_EQ(doc["paths"].size(), 2u);
      EXPECT_EQ(doc["paths"][0]["text"], boot_fixture::DiskPath);
      EXPECT_EQ(doc["paths"][1]["text"], Usb);
      EXPECT_EQ(doc["optional_data"]["encoding"], "UCS-2");
      EXPECT_EQ(doc["optional_data"]["text"], "-quick -log fs0:\\diag.log");
    }
  }
  // Raw bytes through a pipe, and optional data given as hex.
  std::vector<std::string> args = make;
  // Drops the last two arguments, --optional-text and its value. With no -o the raw option goes to
  // stdout, and that output is piped into load-option.
  args.resize(args.size() - 2);
  args.insert(args.end(), {"--optional-data", "{0xDE, 0xAD, 0xBE, 0xEF}"});
  const ToolRun made = RunDevpath(args);
  const json doc = json::parse(RunDevpath({"load-option", "--json", "-"}, made.Out).Out);
  EXPECT_EQ(doc["optional_data"]["bytes"], "deadbeef");
  // Optional data given as hex bytes is reported only as hex, with no "text" key.
  EXPECT_FALSE(doc["optional_data"].contains("text"));
  // make-load-option --json describes what it wrote, as load-option does.
  args.push_back("--json");
  json described = json::parse(RunDevpath(args).Out);
  // --json adds the hex of the option it wrote, which must equal the raw bytes of the earlier run.
  // Once that field and load-option's warnings are removed, the two documents must be equal.
  EXPECT_EQ(described["bytes"], Hex(Bytes(made.Out.begin(), made.Out.end())));
  described.erase("bytes");
  json read = doc;
  read.erase("warnings");
  EXPECT_EQ(described, read);
}

TEST(LoadOptionCommand, PrintsTheFieldsOneALineAndTheNodesAsShowDoes) {
  // One path, the description PXE, and the five ASCII bytes of "quiet" as optional data.
  const Bytes option = boot_fixture::Option(boot_fixture::Active, u"PXE", {"MAC(525400123456,0x1)/IPv4(0.0.0.0,0x0)"},
                                            {'q', 'u', 'i', 'e', 't'});
  ToolRun run = RunDevpath({"load-option", Hex(option)});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  // 0x00000001 is named ACTIVE and BOOT, BOOT being the category whose bits are all zero. Without
  // --display-only the IPv4 node prints every field.
  EXPECT_EQ(run.Out,
            "attributes     0x00000001  ACTIVE, BOOT\n"
            "description    PXE\n"
            "path           MAC(525400123456,0x1)/IPv4(0.0.0.0,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)\n"
            "optional data  5 bytes: 7175696574\n"
            "               as ASCII text: \"quiet\"\n");
  // Offsets count from the start of the variable. The 4 variable attribute bytes, 4 option
  // attribute bytes, 2 bytes of FilePathListLength and 8 bytes for "PXE" with its terminator put
  // the MAC node at 18. The IPv4 node then starts at 18+37=55 and the end node at 55+27=82.
  run = RunDevpath({"load-option", "--nodes", "--display-only", Hex(boot_fixture::VariableFile(option))});
  EXPECT_EQ(
      run.Out,
      "variable       0x00000007  NON_VOLATILE, BOOTSERVICE_ACCESS, RUNTIME_ACCESS\n"
      "attributes     0x00000001  ACTIVE, BOOT\n"
      "description    PXE\n"
      "path           MAC(525400123456,0x1)/IPv4(0.0.0.0)\n"
      "  offset  type            subtype                  length  bytes" +
          std::string(107, ' ') + "text\n" +
          "  18      0x03 Messaging  0x0B MAC address         37      03 0b 25 00 52 54 00 12 34 56 00 00 00 00 00 "
          "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01  MAC(525400123456,0x1)\n"
          "  55      0x03 Messaging  0x0C IPv4                27      03 0c 1b 00 00 00 00 00 00 00 00 00 00 00 00 "
          "00 00 00 00 00 00 00 00 00 00 00 00                                IPv4(0.0.0.0)\n"
          "  82      0x7F End        0xFF end of entire path  4       7f ff 04 00\n"
          "optional data  5 bytes: 7175696574\n"
          "               as ASCII text: \"quiet\"\n");
  // Hex that looks like a variable is read as one even without --efivarfs, and a note on stderr
  // says so.
  EXPECT_THAT(run.Err, HasSubstr("note: hex input: read as an efivarfs variable"));
}

TEST(LoadOptionCommand, EachMalformedOptionExitsOneWithItsReasonAndOffset) {
  const ScratchDir scratch;
  const std::string file = scratch.Path("malformed.var");
  for (const boot_fixture::MalformedOption& c : boot_fixture::MalformedOptions()) {
    // Each malformed option fails with exit status 1, prints nothing on stdout, and gives one line
    // naming the input, the byte offset and the reason.
    ToolRun run = RunDevpath({"load-option", Hex(c.Option)});
    EXPECT_EQ(run.Exit, 1) << c.Name;
    EXPECT_EQ(run.Out, "") << c.Name;
    EXPECT_EQ(run.Err,
              "devpath load-option: hex input, byte offset " + std::to_string(c.Offset) + ": " + c.Reason + "\n")
        << c.Name;
    // In a variable file the offsets count its 4 attribute bytes.
    boot_fixture::WriteBytes(file, boot_fixture::VariableFile(c.Option));
    run = RunDevpath({"load-option", "--efivarfs", file});
    EXPECT_EQ(run.Exit, 1) << c.Name;
    EXPECT_EQ(run.Err,
              "devpath load-option: " + file + ", byte offset " + std::to_string(c.Offset + 4) + ": " + c.Reason + "\n")
        << c.Name;
    // The JSON error carries the same offset, shifted by four.
    const json doc = json::parse(RunDevpath({"load-option", "--json", "--efivarfs", file}).Out);
    EXPECT_EQ(doc["error"]["offset"], c.Offset + 4) << c.Name;
  }
}

TEST(LoadOptionCommand, ReadsAnEfivarfsVariableWithOrWithoutBeingTold) {
  const ScratchDir scratch;
  const Bytes option = boot_fixture::Option(boot_fixture::Active, u"Fedora", {boot_fixture::DiskPath});
  // The file is named as a Boot variable is under efivarfs, with its GUID after the name.
  const std::string variable =
      scratch.File("Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8c", AsString(boot_fixture::VariableFile(option)));
  const std::string expected =
      "variable       0x00000007  NON_VOLATILE, BOOTSERVICE_ACCESS, RUNTIME_ACCESS\n"
      "attributes     0x00000001  ACTIVE, BOOT\n"
      "description    Fedora\n"
      "path           " +
      boot_fixture::DiskPath +
      "\n"
      "optional data  none\n";
  ToolRun run = RunDevpath({"load-option", "--efivarfs", variable});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Out, expected);
  // Without --efivarfs the same file gives the same output, plus a note that it was read as a
  // variable.
  run = RunDevpath({"load-option", variable});
  EXPECT_EQ(run.Out, expected);
  EXPECT_EQ(run.Err, "devpath load-option: note: " + variable +
                         ": read as an efivarfs variable, its first 4 bytes the variable's attributes (--efivarfs "
                         "says so)\n");
  // The option alone is not a variable, and the hint is given only to
  // bytes that look like one.
  run = RunDevpath({"load-option", "--efivarfs", Hex(option)});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_THAT(run.Err, HasSubstr("hex input, byte offset "));
  // The third malformed option, wrapped in a variable and read without the flag, is taken as a
  // bare option. Its error comes at byte 8, and because the bytes look like a variable, the hint
  // to give --efivarfs follows.
  run = RunDevpath({"load-option", Hex(boot_fixture::VariableFile(boot_fixture::MalformedOptions()[2].Option))});
  EXPECT_THAT(run.Err, HasSubstr("hex input, byte offset 8: a node header needs 4 bytes, only 1 left"));
  EXPECT_THAT(run.Err, HasSubstr("(if this is an efivarfs variable, with its attributes in front, give --efivarfs)"));
  // Input shorter than the 4 attribute bytes is refused at offset 0.
  EXPECT_THAT(RunDevpath({"load-option", "--efivarfs", "07 00 00"}).Err,
              HasSubstr("hex input, byte offset 0: a variable starts with its 4 attribute bytes, only 3 given"));
}

TEST(LoadOptionCommand, ReadsEachVariableOfTheTestDirectory) {
  const ScratchDir scratch;
  // MakeBootDirectory fills a directory with Boot and Driver variables, and VariablePath finds
  // each one by name.
  const std::string dir = boot_fixture::MakeBootDirectory(scratch.Path("vars"));
  struct Case {
    std::string Variable;
    std::string Attributes;
    std::string Description;
    std::string Path;
  };
  const std::vector<Case> cases = {
      {"Boot0000", "ACTIVE, BOOT", "UEFI PXEv4 (MAC:001122AABBCC)", boot_fixture::CorpusText("pxe_ipv4")},
      {"Boot0001", "ACTIVE, BOOT", "Fedora", boot_fixture::DiskPath},
      {"Boot0002", "ACTIVE, BOOT", "UEFI HTTPv6 (MAC:525400123456)", boot_fixture::CorpusText("http_ipv6")},
      {"Boot0003", "ACTIVE, BOOT", "USB stick", boot_fixture::CorpusText("usb_mbr_stick")},
      {"Boot0004", "ACTIVE, BOOT", "NVMe disk", boot_fixture::CorpusText("nvme_gpt_boot")},
      {"Boot0005", "ACTIVE, HIDDEN, APP", "Diagnostics", boot_fixture::CorpusText("fv_application")},
      {"Driver0000", "ACTIVE, FORCE_RECONNECT, BOOT", "RAID driver", R"(PciRoot(0x0)/Pci(0x1F,0x2)/\raid.efi)"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunDevpath({"load-option", "--efivarfs", boot_fixture::VariablePath(dir, c.Variable)});
    EXPECT_EQ(run.Exit, 0) << c.Variable << ": " << run.Err;
    // The two leading spaces and the line breaks tie each expected value to its own line, after
    // the hex attribute value.
    EXPECT_THAT(run.Out, HasSubstr("  " + c.Attributes + "\ndescription    " + c.Description + "\npath           " +
                                   c.Path + "\n"))
        << c.Variable;
  }
  // The 14 bytes are "-quick": six UCS-2 characters of 2 bytes each, plus a 2-byte terminator.
  EXPECT_THAT(RunDevpath({"load-option", "--efivarfs", boot_fixture::VariablePath(dir, "Boot0005")}).Out,
              HasSubstr("optional data  14 bytes: 2d0071007500690063006b000000\n"
                        "               as UCS-2 text: \"-quick\"\n"));
  const ToolRun malformed = RunDevpath({"load-option", "--efivarfs", boot_fixture::VariablePath(dir, "Boot0006")});
  EXPECT_EQ(malformed.Exit, 1);
  // Offset 10 is where the Description starts in a variable, after 4 variable attribute bytes, 4
  // option attribute bytes and 2 bytes of FilePathListLength.
  EXPECT_THAT(malformed.Err, HasSubstr("byte offset 10: the Description runs to the end of the option"));
}

TEST(LoadOptionCommand, TakesAFileHexOrStdinAndNamesWhatItCannotRead) {
  const ScratchDir scratch;
  const Bytes option = boot_fixture::Option(boot_fixture::Active, u"Fedora", {boot_fixture::DiskPath});
  const std::string raw = AsString(option);
  const std::string half = Hex(option).substr(0, 40);
  // A raw binary file, a hex file with a line end, and hex split over two arguments that are
  // joined must all read as the same option.
  const std::vector<std::vector<std::string>> forms = {
      {"load-option", scratch.File("option.bin", raw)},
      {"load-option", "--file", scratch.File("option.hex", Hex(option) + "\n")},
      {"load-option", half, Hex(option).substr(40)},
  };
  for (const std::vector<std::string>& args : forms) {
    const ToolRun run = RunDevpath(args);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("description    Fedora\n")) << args[1];
  }
  // Stdin takes raw bytes and hex alike.
  EXPECT_THAT(RunDevpath({"load-option", "-"}, raw).Out, HasSubstr("description    Fedora\n"));
  EXPECT_THAT(RunDevpath({"load-option", "-"}, Hex(option)).Out, HasSubstr("description    Fedora\n"));

  struct Refused {
    std::vector<std::string> Args;
    std::string Message;
  };
  // An argument that is neither an existing file nor hex is refused at its first bad hex digit.
  // One with a directory part is reported as a file that cannot be opened, and an empty file is
  // refused as no input.
  const std::vector<Refused> refused = {
      {{"load-option", "Boot0001"},
       "devpath load-option: argument 1, character 2: 'o' is not a hex digit (nor is it the name of a file)\n"},
      {{"load-option", "vars/Boot0001"},
       "devpath load-option: vars/Boot0001: cannot open the load option: No such file or "
       "directory\n"},
      {{"load-option", scratch.File("empty.bin", "")},
       "devpath load-option: " + scratch.Path("empty.bin") + ": no input\n"},
  };
  for (const Refused& c : refused) {
    const ToolRun run = RunDevpath(c.Args);
    EXPECT_EQ(run.Exit, 1) << c.Args[1];
    EXPECT_EQ(run.Err, c.Message);
  }
  // No input at all, or --file together with a hex argument, is a usage error with exit status 2.
  EXPECT_EQ(RunDevpath({"load-option"}).Exit, 2);
  EXPECT_EQ(RunDevpath({"load-option", "--file", "x", "0100"}).Exit, 2);
}

TEST(LoadOptionCommand, WarnsAboutPathTextThatLosesBytesAndExactKeepsThem) {
  // An IPv4 node with ports, which its text does not hold.
  const Bytes path = devpath_corpus::HexBytes("030C1B00 00000000 00000000 5000 9000 0600 00 0000000000000000 7FFF0400");
  devpath_tool::PathFault fault;
  // Attributes 1 and the description "net", with no optional data. value() needs the encoding to
  // succeed.
  const Bytes option = devpath_tool::EncodeLoadOption({1, u"net", path, {}}, &fault).value();
  ToolRun run = RunDevpath({"load-option", Hex(option)});
  EXPECT_EQ(run.Exit, 0);
  // Offset 14 covers the 4 attribute bytes, the 2 bytes of FilePathListLength and 8 bytes for
  // "net" with its terminator.
  EXPECT_EQ(run.Err,
            "devpath load-option: warning: hex input, path 1, node 1 (IPv4, byte offset 14): the text loses local "
            "port, remote port; --exact prints it in the generic form, which keeps every byte\n");
  run = RunDevpath({"load-option", "--exact", Hex(option)});
  EXPECT_EQ(run.Err, "");
  // Msg(0xC,...) is the generic form of messaging subtype 0xC. Its hex holds the 23 bytes after
  // the 4-byte header, 27 bytes in all, so the ports 5000 and 9000 are kept.
  EXPECT_THAT(run.Out, HasSubstr("path           Msg(0xC,0000000000000000500090000600000000000000000000)\n"));
}

TEST(MakeLoadOptionCommand, WritesHexOrRawBytesWhereAsked) {
  const ScratchDir scratch;
  const std::vector<std::string> make = {"make-load-option", "--description", "A", "--path", "Pci(0x1F,0x2)"};
  std::vector<std::string> args = make;
  args.insert(args.end(), {"--hex-style", "plain"});
  // With no --attributes the attributes are ACTIVE, 01000000. FilePathListLength 0a00 is 10, for
  // the 6-byte Pci node and the 4-byte end node, and "A" in UCS-2 with its terminator is 41000000.
  EXPECT_EQ(RunDevpath(args).Out,
            "01000000"
            "0a00"
            "41000000"
            "01010600021f7fff0400\n");
  args = make;
  args.insert(args.end(), {"--hex-style", "c", "--attributes", "BOOT", "--efivarfs"});
  // With BOOT alone the attributes are 0, not ACTIVE, and --efivarfs puts the variable attributes
  // 7 in front.
  EXPECT_EQ(RunDevpath(args).Out,
            "{0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x41, 0x00, 0x00, 0x00, 0x01, 0x01, 0x06, "
            "0x00, 0x02, 0x1f, 0x7f, 0xff, 0x04, 0x00}\n");
  // Not a terminal here: the raw bytes, to stdout as to a file.
  const Bytes raw = devpath_corpus::HexBytes("01000000 0a00 41000000 01010600021f7fff0400");
  EXPECT_EQ(RunDevpath(make).Out, AsString(raw));
  const std::string file = scratch.Path("made.bin");
  args = make;
  args.insert(args.end(), {"-o", file});
  // With -o nothing is printed, and the file gets the same raw bytes.
  EXPECT_EQ(RunDevpath(args).Out, "");
  EXPECT_EQ(ReadWholeFile(file), AsString(raw));
}

TEST(MakeLoadOptionCommand, RefusesBadFieldsNamingTheOptionAndWritesNothing) {
  const ScratchDir scratch;
  const std::string file = scratch.Path("refused.bin");
  struct Refused {
    std::vector<std::string> Args;
    std::string Message;
  };
  // Each refusal names the option it came from, with its number when the option is repeated, as in
  // --path 2, and text options get a caret under the place. APP and BOOT fail at character 19,
  // after the 18 characters of "ACTIVE,HIDDEN,APP,". Each long path is 4 header bytes, 40,000
  // bytes of UCS-2, a 2-byte terminator and the 4-byte end node. Byte offset 4 is where
  // FilePathListLength sits.
  const std::vector<Refused> cases = {
      {{"--path", "Pci(1F,2)"},
       "devpath make-load-option: --path, character 5: Pci Device \"1F\": hex digits need the 0x prefix: write "
       "0x1F\n  Pci(1F,2)\n      ^\n"},
      {{"--path", "Pci(0x1F,0x2)", "--path", "PciRoot(0x0)/Pcx(0x1F,0x2)"},
       "devpath make-load-option: --path 2, character 14: \"Pcx\" is not a node name; did you mean \"Pci\"?\n"
       "  PciRoot(0x0)/Pcx(0x1F,0x2)\n               ^\n"},
      {{"--path", "Pci(0x1F,0x2)", "--attributes", "ACTIVE,HIDDEN,APP,BOOT"},
       "devpath make-load-option: --attributes, character 19: APP and BOOT are both categories; an option has "
       "one\n  ACTIVE,HIDDEN,APP,BOOT\n                    ^\n"},
      {{"--path", "Pci(0x1F,0x2)", "--optional-data", "0g"},
       "devpath make-load-option: --optional-data, character 2: 'g' is not a hex digit\n"},
      {{"--path", "Pci(0x1F,0x2)", "--optional-text", "\xF0\x9F\x98\x80"},
       "devpath make-load-option: --optional-text, byte 1: a character beyond U+FFFF, which device path text "
       "(UCS-2) cannot hold\n"},
      // Two paths of 40,010 bytes each: each fits, the two do not.
      {{"--path", "\\" + std::string(19999, 'a'), "--path", "\\" + std::string(19999, 'a')},
       "devpath make-load-option: the load option, byte offset 4: the device paths take 80020 bytes; "
       "FilePathListLength holds at most 65535\n"},
  };
  for (const Refused& c : cases) {
    std::vector<std::string> args = {"make-load-option", "--description", "X", "-o", file};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    // The file is removed before each run, so the check after the run sees only what this run
    // wrote.
    std::remove(file.c_str());
    const ToolRun run = RunDevpath(args);
    // Only the first 40 characters of the last argument go into a failure message, which keeps the
    // 20,000-character paths out of it.
    EXPECT_EQ(run.Exit, 1) << c.Args.back().substr(0, 40);
    EXPECT_EQ(run.Err, c.Message);
    EXPECT_FALSE(std::ifstream(file).good());
  }
  // Usage errors with exit status 2: no path, no description, both --optional-data and
  // --optional-text, and an unknown hex style.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"make-load-option", "--description", "X"},
           {"make-load-option", "--path", "Pci(0x1F,0x2)"},
           {"make-load-option", "--description", "X", "--path", "Pci(0,0)", "--optional-data", "00", "--optional-text",
            "a"},
           {"make-load-option", "--description", "X", "--path", "Pci(0,0)", "--hex-style", "octal"}}) {
    EXPECT_EQ(RunDevpath(args).Exit, 2) << ::testing::PrintToString(args);
  }
}

}  // namespace
