// devpath show: one line per node with its offset, type and subtype,
// Length, bytes and text; a malformed path up to its fault; JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/devpath_cli/tool_run.h"

namespace {

using ::testing::HasSubstr;

TEST(ShowCommand, PrintsOneNodePerLine) {
  const ToolRun run =
      RunDevpath({"show", "02010C00D041030A00000000 0101060002 1F 7F01 0400 0404 0800 4100 0000 7FFF0400"});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  // Column widths follow the widest cell of each column (the malformed case below has narrower
  // headers); the end-of-instance node shows "," and the final end node has no text.
  EXPECT_EQ(
      run.Out,
      "offset  type           subtype                  length  bytes                                text\n"
      "0       0x02 ACPI      0x01 ACPI                12      02 01 0c 00 d0 41 03 0a 00 00 00 00  PciRoot(0x0)\n"
      "12      0x01 Hardware  0x01 PCI                 6       01 01 06 00 02 1f                    Pci(0x1F,0x2)\n"
      "18      0x7F End       0x01 end of instance     4       7f 01 04 00                          ,\n"
      "22      0x04 Media     0x04 file path           8       04 04 08 00 41 00 00 00              A\n"
      "30      0x7F End       0xFF end of entire path  4       7f ff 04 00\n");
}

TEST(ShowCommand, MalformedPathIsShownUpToItsFault) {
  // The PCI node's Length field says 8 but only 7 bytes remain, so the rows before it are printed,
  // the fault takes the row at its offset 12, and stderr repeats it with the source "hex input".
  const ToolRun run = RunDevpath({"show", "02010C00D041030A00000000 0101080002 1F 7F"});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Out,
            "offset  type       subtype    length  bytes                                text\n"
            "0       0x02 ACPI  0x01 ACPI  12      02 01 0c 00 d0 41 03 0a 00 00 00 00  PciRoot(0x0)\n"
            "12      error: node Length 8 runs past the end of the input (7 bytes left)\n");
  EXPECT_EQ(run.Err,
            "devpath show: hex input, byte offset 12: node Length 8 runs past the end of the input (7 bytes left)\n");
  EXPECT_THAT(RunDevpath({"show", "0101060002 1F"}).Out,
              HasSubstr("6       error: the path has no end-of-entire-path node (7F FF 04 00)\n"));
  // Bytes after the end node give a note, not an error.
  EXPECT_THAT(RunDevpath({"show", "7FFF0400 AABB"}).Out, HasSubstr("4       note: 2 bytes after the end node"));
}

TEST(ShowCommand, EscapesControlCharactersOfTextFields) {
  // A file name holding ESC [ 2 J and a line feed; to-text keeps it exact.
  const std::string hex = "0404 0E00 1B00 5B00 3200 4A00 0A00" + std::string("7FFF0400");
  EXPECT_THAT(RunDevpath({"show", hex}).Out, HasSubstr("  \\x1B[2J\\x0A\n"));
  // to-text prints the characters raw, so its output ends with the file name's line feed and then
  // the line's own.
  EXPECT_EQ(RunDevpath({"to-text", hex}).Out, "\x1B[2J\n\n");
}

TEST(ShowCommand, JsonAndOutputFile) {
  const ScratchDir scratch;
  const ToolRun json = RunDevpath({"show", "--json", "0101060002 1F 7FFF0400"});
  // Node index counts from 1, type and subtype are numbers with names alongside, and the end
  // node's text is empty.
  EXPECT_EQ(json.Out,
            R"j({"bytes":"01010600021f7fff0400","nodes":[)j"
            R"j({"index":1,"offset":0,"type":1,"type_name":"Hardware","subtype":1,"kind":"PCI","length":6,)j"
            R"j("bytes":"01010600021f","text":"Pci(0x1F,0x2)"},)j"
            R"j({"index":2,"offset":6,"type":127,"type_name":"End","subtype":255,"kind":"end of entire path",)j"
            R"j("length":4,"bytes":"7fff0400","text":""}],"text":"Pci(0x1F,0x2)"})j"
            "\n");
  const ToolRun fault = RunDevpath({"show", "--json", "0101060002"});
  EXPECT_EQ(fault.Exit, 1);
  // The first node already fails, so nodes is empty and the error object carries the source,
  // offset and message.
  EXPECT_THAT(fault.Out,
              HasSubstr(R"j("nodes":[],"error":{"source":"hex input","offset":0,"message":"node Length 6)j"));

  const std::string file = scratch.Path("show.txt");
  // With -o the table goes to the file and nothing is printed to stdout.
  EXPECT_EQ(RunDevpath({"show", "-o", file, "7FFF0400"}).Out, "");
  EXPECT_THAT(ReadWholeFile(file), HasSubstr("0x7F End"));
}

}  // namespace
