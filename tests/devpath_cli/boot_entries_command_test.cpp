// devpath boot-entries on efivarfs-shaped directories built by the test:
// the entries in BootOrder with their paths as text, the current and next
// entries, the entries missing from the order, order numbers with no entry,
// a malformed entry listed with its reason (exit 0 with a warning, 1 with
// --strict), malformed boot manager variables, JSON, and a directory that
// cannot be read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "tests/devpath_cli/boot_variables_fixture.h"
#include "tests/devpath_cli/tool_run.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// The lines of a table with each run of two or more spaces between cells
// written " | ", so that the cells can be compared without the padding.
std::vector<std::string> Cells(const std::string& Table) {
  // Padding collapses, so an empty column disappears: a row with no marks reads "2 | Boot0004 |
  // ACTIVE, BOOT", while single spaces inside a cell stay.
  std::vector<std::string> lines;
  std::istringstream in(Table);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(std::regex_replace(line, std::regex(" {2,}"), " | "));
  }
  return lines;
}

std::string FileOf(const std::string& Dir, const std::string& Name) { return boot_fixture::VariablePath(Dir, Name); }

TEST(BootEntriesCommand, ListsTheEntriesInBootOrderWithTheirPathsAndMarks) {
  const ScratchDir scratch;
  // The fixture's BootOrder lists 000B, which has no variable; Boot0005 is outside the order, and
  // Boot0006's description lacks its NUL.
  const std::string dir = boot_fixture::MakeBootDirectory(scratch.Path("vars"));
  const ToolRun run = RunDevpath({"boot-entries", dir});
  EXPECT_EQ(run.Exit, 0);
  // Rows follow BootOrder, then entries outside it with order "-". The malformed and the missing
  // entry show a reason in place of attributes, description and path.
  const std::vector<std::string> expected = {
      "BootCurrent | Boot0001",
      "BootNext | Boot0002",
      "Timeout | 5 seconds",
      "BootOrder | 0001, 0004, 0000, 0002, 0003, 0006, 000B",
      "",
      "order | entry | marks | attributes | description | path",
      "1 | Boot0001 | current | ACTIVE, BOOT | Fedora | " + boot_fixture::DiskPath,
      "2 | Boot0004 | ACTIVE, BOOT | NVMe disk | " + boot_fixture::CorpusText("nvme_gpt_boot"),
      "3 | Boot0000 | ACTIVE, BOOT | UEFI PXEv4 (MAC:001122AABBCC) | " + boot_fixture::CorpusText("pxe_ipv4"),
      "4 | Boot0002 | next | ACTIVE, BOOT | UEFI HTTPv6 (MAC:525400123456) | " + boot_fixture::CorpusText("http_ipv6"),
      "5 | Boot0003 | ACTIVE, BOOT | USB stick | " + boot_fixture::CorpusText("usb_mbr_stick"),
      "6 | Boot0006 | malformed | error: byte offset 10: the Description runs to the end of "
      "the option without its NUL character",
      "7 | Boot000B | no variable",
      "- | Boot0005 | not in BootOrder | ACTIVE, HIDDEN, APP | Diagnostics | " +
          boot_fixture::CorpusText("fv_application"),
  };
  EXPECT_EQ(Cells(run.Out), expected) << run.Out;
  // The cells are aligned: every path starts in the column of the heading.
  const size_t pathColumn = run.Out.find("path\n") - run.Out.rfind('\n', run.Out.find("path\n")) - 1;
  // At least two spaces before the path show it is padded into its column rather than following a
  // single space.
  EXPECT_NE(run.Out.find("  " + boot_fixture::DiskPath), std::string::npos);
  for (const std::string& text : {boot_fixture::DiskPath, boot_fixture::CorpusText("http_ipv6")}) {
    const size_t at = run.Out.find(text);
    EXPECT_EQ(at - run.Out.rfind('\n', at) - 1, pathColumn) << text;
  }
  // Offset 10 counts within the file: 4 variable attribute bytes plus the option's 6 header bytes
  // put the unterminated description at 10.
  EXPECT_EQ(run.Err, "devpath boot-entries: warning: " + FileOf(dir, "Boot0006") +
                         ", byte offset 10: the Description runs to the end of the option without its NUL "
                         "character\n");
  // --strict turns the malformed-entry warning into exit status 1.
  EXPECT_EQ(RunDevpath({"boot-entries", "--strict", dir}).Exit, 1);
}

TEST(BootEntriesCommand, Json) {
  const ScratchDir scratch;
  const std::string dir = boot_fixture::MakeBootDirectory(scratch.Path("vars"));
  const ToolRun run = RunDevpath({"boot-entries", "--json", dir});
  EXPECT_EQ(run.Exit, 0);
  const json doc = json::parse(run.Out);
  EXPECT_EQ(doc["directory"], dir);
  EXPECT_EQ(doc["boot_current"], 1);
  EXPECT_EQ(doc["boot_next"], 2);
  EXPECT_EQ(doc["timeout"], 5);
  // Entry numbers are plain integers, so 000B appears as 11.
  EXPECT_EQ(doc["boot_order"], json({1, 4, 0, 2, 3, 6, 11}));
  std::vector<std::string> names;
  for (const json& entry : doc["entries"]) names.push_back(entry["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Boot0001", "Boot0004", "Boot0000", "Boot0002", "Boot0003", "Boot0006",
                                             "Boot000B", "Boot0005"}));
  const json& current = doc["entries"][0];
  EXPECT_EQ(current["order"], 1);
  EXPECT_EQ(current["marks"], json({"current"}));
  EXPECT_EQ(current["file"], FileOf(dir, "Boot0001"));
  EXPECT_EQ(current["option"]["description"], "Fedora");
  EXPECT_EQ(current["option"]["paths"][0]["text"], boot_fixture::DiskPath);
  // entries[5] is Boot0006. A malformed entry carries an error object and no option.
  const json& malformed = doc["entries"][5];
  EXPECT_EQ(malformed["error"]["offset"], 10);
  EXPECT_FALSE(malformed.contains("option"));
  // Boot000B has no variable file, so its file is null.
  EXPECT_EQ(doc["entries"][6]["file"], nullptr);
  EXPECT_EQ(doc["entries"][6]["marks"], json({"no variable"}));
  // Boot0005 is outside BootOrder, so its order is null; its optional data comes back as the text
  // it was built from.
  const json& hidden = doc["entries"][7];
  EXPECT_EQ(hidden["order"], nullptr);
  EXPECT_EQ(hidden["option"]["optional_data"]["text"], "-quick");
  // The malformed Boot0006 is the only warning.
  ASSERT_EQ(doc["warnings"].size(), 1u);
  EXPECT_EQ(doc["warnings"][0]["source"], FileOf(dir, "Boot0006"));
}

TEST(BootEntriesCommand, MalformedBootManagerVariablesAreWarnedAboutAndTheRestListed) {
  const ScratchDir scratch;
  const std::string dir = boot_fixture::MakeBootDirectory(scratch.Path("vars"));
  // 3 data bytes: after the 4 attribute bytes and one whole UINT16, the stray byte sits at 4 + 2 =
  // 6.
  boot_fixture::WriteBytes(FileOf(dir, "BootOrder"), boot_fixture::VariableFile({0x01, 0x00, 0x05}));
  // Two bytes with no attribute header, so the refusal is at offset 0.
  boot_fixture::WriteBytes(FileOf(dir, "BootCurrent"), {0x06, 0x00});
  // A well-formed BootNext that names a number with no Boot variable.
  boot_fixture::WriteBytes(FileOf(dir, "BootNext"), boot_fixture::VariableFile(boot_fixture::Uint16s({0x0042})));
  // Two UINT16 values make 4 data bytes, starting after the 4 attribute bytes.
  boot_fixture::WriteBytes(FileOf(dir, "Timeout"), boot_fixture::VariableFile(boot_fixture::Uint16s({1, 2})));
  // A directory bearing an entry's name, to be reported as unreadable.
  std::filesystem::create_directory(FileOf(dir, "Boot0007"));
  const ToolRun run = RunDevpath({"boot-entries", dir});
  EXPECT_EQ(run.Exit, 0);
  const std::vector<std::string> lines = Cells(run.Out);
  // The four header lines keep the order of the first test: BootCurrent, BootNext, Timeout,
  // BootOrder.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{
                "BootCurrent | malformed: byte offset 0: a variable starts with its 4 attribute bytes, only 2 given",
                "BootNext | Boot0042 (no such entry)",
                "Timeout | malformed: byte offset 4: the data is 4 bytes, not the 2 of one UINT16 value",
                "BootOrder | malformed: byte offset 6: the data is 3 bytes, not a whole number of UINT16 values"}));
  // Without an order, every entry is listed by number.
  EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("- | Boot0000 | not in BootOrder | ACTIVE, BOOT | ")));
  // The directory entry comes last, with both marks joined in one cell.
  EXPECT_THAT(lines.back(), HasSubstr("- | Boot0007 | not in BootOrder, unreadable | error: is a directory; give a "
                                      "variable file"));
  EXPECT_THAT(run.Err, HasSubstr(FileOf(dir, "BootOrder") +
                                 ", byte offset 6: the data is 3 bytes, not a whole number of UINT16 values\n"));
  EXPECT_THAT(run.Err, HasSubstr(FileOf(dir, "BootCurrent") +
                                 ", byte offset 0: a variable starts with its 4 attribute bytes, only 2 given\n"));
  EXPECT_THAT(run.Err, HasSubstr(FileOf(dir, "Timeout") +
                                 ", byte offset 4: the data is 4 bytes, not the 2 of one UINT16 value\n"));
  // Any malformed boot manager variable makes --strict exit 1.
  EXPECT_EQ(RunDevpath({"boot-entries", "--strict", dir}).Exit, 1);
  const json doc = json::parse(RunDevpath({"boot-entries", "--json", dir}).Out);
  // In JSON a malformed variable becomes an error object in place of its value, while BootNext
  // keeps its number though no entry exists.
  EXPECT_EQ(doc["boot_order"]["error"]["offset"], 6);
  EXPECT_EQ(doc["boot_next"], 0x42);
}

// An entry written as the option alone, as load-option reads a file
// without --efivarfs: its refusal says so.
TEST(BootEntriesCommand, AnEntryWithoutItsAttributeBytesGetsTheHint) {
  const ScratchDir scratch;
  const std::string dir = boot_fixture::MakeBootDirectory(scratch.Path("vars"));
  // The option is written without VariableFile, so its first 4 bytes are read as variable
  // attributes and every later field shifts.
  boot_fixture::WriteBytes(FileOf(dir, "Boot0008"),
                           boot_fixture::Option(boot_fixture::Active, u"bare", {boot_fixture::DiskPath}));
  const ToolRun run = RunDevpath({"boot-entries", dir});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_THAT(run.Err, HasSubstr(FileOf(dir, "Boot0008") + ", byte offset 110: a node header needs 4 bytes, only 3 "
                                 "left (the bytes read as a load option without the 4 attribute bytes that an "
                                 "efivarfs variable starts with, as load-option reads them without --efivarfs)\n"));
  // Boot0008 sorts after every other entry outside BootOrder, so its row is the last line.
  EXPECT_THAT(Cells(run.Out).back(), HasSubstr("- | Boot0008 | not in BootOrder, malformed | error: byte offset 110"));
}

TEST(BootEntriesCommand, RepeatedOrderNumbersAndPathTextThatLosesBytes) {
  const ScratchDir scratch;
  // A fresh directory without the fixture, so only Boot0001 and BootOrder exist.
  const std::string dir = scratch.Directory("vars");
  // An IPv4 node with ports, which its text does not hold.
  const boot_fixture::Bytes path =
      devpath_corpus::HexBytes("030C1B00 00000000 00000000 5000 9000 0600 00 0000000000000000 7FFF0400");
  devpath_tool::PathFault fault;
  boot_fixture::WriteBytes(
      FileOf(dir, "Boot0001"),
      boot_fixture::VariableFile(devpath_tool::EncodeLoadOption({1, u"net", path, {}}, &fault).value()));
  // The same entry twice in the order.
  boot_fixture::WriteBytes(FileOf(dir, "BootOrder"), boot_fixture::VariableFile(boot_fixture::Uint16s({1, 1})));
  ToolRun run = RunDevpath({"boot-entries", dir});
  EXPECT_EQ(run.Exit, 0);
  const std::vector<std::string> lines = Cells(run.Out);
  // Skipping 6 lines passes the 4 header lines, the blank line and the heading row.
  EXPECT_EQ(
      std::vector<std::string>(lines.begin() + 6, lines.end()),
      (std::vector<std::string>{"1 | Boot0001 | ACTIVE, BOOT | net | IPv4(0.0.0.0,TCP,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)",
                                "2 | Boot0001 | repeated in BootOrder"}));
  // Node offset 18 = 4 variable attribute bytes + 6 option header bytes + 8 bytes of "net" with
  // its NUL.
  EXPECT_EQ(run.Err, "devpath boot-entries: warning: " + FileOf(dir, "Boot0001") +
                         ", path 1, node 1 (IPv4, byte offset 18): the text loses local port, remote port; --exact "
                         "prints it in the generic form, which keeps every byte\n");
  EXPECT_EQ(RunDevpath({"boot-entries", "--strict", dir}).Exit, 0);  // a text that loses bytes is no fault
  // With --exact the node is printed in generic form, so nothing reaches stderr and the JSON
  // warning records printed_generic.
  run = RunDevpath({"boot-entries", "--exact", "--json", dir});
  EXPECT_EQ(run.Err, "");
  const json warning = json::parse(run.Out)["warnings"][0];
  EXPECT_EQ(warning["file"], FileOf(dir, "Boot0001"));
  EXPECT_EQ(warning["path"], 1);
  EXPECT_EQ(warning["printed_generic"], true);
}

TEST(BootEntriesCommand, ADirectoryWithoutVariablesOrThatCannotBeReadIsRefused) {
  // One level above the efivarfs mount: directories, a file that is no variable.
  const ScratchDir scratch;
  // A tree resembling the level above the mount: efivars with one variable, vars holding only a
  // directory named like a variable, and an unrelated file.
  const std::string above = scratch.Directory("above");
  std::filesystem::create_directories(above + "/efivars");
  std::filesystem::create_directories(above + "/vars/" + devpath_tool::GlobalVariableFileName("Boot0000"));
  boot_fixture::WriteBytes(above + "/fw_platform_size", {'6', '4', '\n'});
  boot_fixture::WriteBytes(FileOf(above + "/efivars", "Timeout"),
                           boot_fixture::VariableFile(boot_fixture::Uint16s({5})));
  const std::string expected = ": no UEFI variables here (files named Name-GUID, such as "
                               "BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c)";
  ToolRun run = RunDevpath({"boot-entries", above});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Out, "");
  // The hint names efivars alone as the directory that holds variables.
  EXPECT_EQ(run.Err, "devpath boot-entries: " + above + expected + "; " + above + "/efivars holds some: give it as "
                     "DIR\n");
  const std::string empty = scratch.Directory("empty");
  // An empty directory gets the same refusal without a hint.
  EXPECT_EQ(RunDevpath({"boot-entries", empty}).Err, "devpath boot-entries: " + empty + expected + "\n");
  // Variables, but no boot entry among them.
  run = RunDevpath({"boot-entries", above + "/efivars"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_THAT(run.Out, HasSubstr("BootOrder    none\n\nno boot entries\n"));

  const std::string missing = scratch.Path("missing");
  run = RunDevpath({"boot-entries", missing});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Out, "");
  // The system's error text follows the refusal.
  EXPECT_EQ(run.Err, "devpath boot-entries: " + missing + ": cannot list the directory: No such file or directory\n");
  const std::string file = scratch.File("file", "x");
  EXPECT_EQ(RunDevpath({"boot-entries", file}).Err,
            "devpath boot-entries: " + file + ": is not a directory; give the directory that holds the UEFI variables\n");
  run = RunDevpath({"boot-entries", "--json", missing});
  // With --json, even a refusal is written as JSON, with the message but without the tool's
  // prefix.
  EXPECT_EQ(json::parse(run.Out)["error"]["message"], "cannot list the directory: No such file or directory");
}

}  // namespace
