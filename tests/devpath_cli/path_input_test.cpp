// Input as people give it: hex pasted in its usual forms, raw bytes or hex
// text on stdin told apart by the first byte, files, and the faults of each
// with the place named.
#include "tools/devpath/input/path_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/devpath_cli/tool_run.h"

namespace {

using devpath_tool::ParseHexText;
using ::testing::HasSubstr;

// A 6-byte PCI node whose bytes 02 1F print as Pci(0x1F,0x2), followed by the 4-byte
// end-of-entire-path node.
const std::vector<uint8_t> PciPath = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F, 0x7F, 0xFF, 0x04, 0x00};

TEST(HexInput, ReadsHexAsItIsPasted) {
  // Digits run together or grouped, single-character separators, 0x per byte (one digit allowed,
  // as in 0x0), C array braces with a trailing comma and ";", and tabs and CRLF line ends.
  const char* const forms[] = {
      "0101060002 1F 7FFF0400",
      "01 01 06 00 02 1f 7f ff 04 00",
      "01:01:06:00:02:1F:7F:FF:04:00",
      "01-01-06-00-02-1F-7F-FF-04-00",
      "01,01,06,00,02,1F,7F,FF,04,00",
      "0x01 0x01 0x06 0x00 0x02 0x1F 0x7F 0xFF 0x04 0x00",
      "{0x01, 0x01, 0x06, 0x0, 0x2, 0x1F, 0x7F, 0xFF, 0x04, 0x00}",
      "{ 0X01,0X01,0X06,0X00,\n  0X02,0X1F,0X7F,0XFF,0X04,0X00, };\n",
      "\t0101060002\r\n1F7FFF0400\n",
  };
  for (const char* form : forms) {
    EXPECT_EQ(ParseHexText(form, "hex"), PciPath) << form;
    // The command line reads each form as an argument too.
    EXPECT_EQ(RunDevpath({"to-text", form}).Out, "Pci(0x1F,0x2)\n") << form;
  }
}

TEST(HexInput, RefusesNamingTheArgumentAndThePlace) {
  struct Case {
    std::string Text;
    std::string Message;
  };
  // Characters count from 1 and name the start of the offending run; an unclosed "{" is reported
  // one past the last character (8 for a 7-character text).
  const std::vector<Case> cases = {
      {"01 0g", "character 5: 'g' is not a hex digit"},
      {"010106000G1F", "character 10: 'G' is not a hex digit"},  // an even run, but not all digits
      {"010", "character 1: \"010\" has an odd number of hex digits (a byte is two digits)"},
      {"01 0 1", "character 4: \"0\" has an odd number of hex digits"},
      {"0x0201", "character 1: \"0x0201\" has more than two hex digits (one byte per 0x)"},
      {"01 0x", "character 4: \"0x\" without hex digits"},
      {"{01, 02", "character 8: the C array has no closing \"}\""},
      {"01 02}", "character 6: \"}\" without its \"{\""},
      {"{01} 02", "character 6: text after the closing \"}\""},
      {"{\n01,\n0z}", "line 3, character 2: 'z' is not a hex digit"},
      {"", "no input"},
      {"{}", "no input"},
      {std::string("\x00\x01", 2), "character 1: byte 0x00 is not a hex digit (a raw device path starts with"},
      // A long run is named by its start, not printed again.
      {std::string(1000001, 'a'), "character 1: \"aaaaaaaaaaaaaaaaaaaaaaaa...\" has an odd number of hex digits"},
      {"0x" + std::string(1000000, 'b'), "character 1: \"0xbbbbbbbbbbbbbbbbbbbbbb...\" has more than two hex digits"},
  };
  for (const Case& c : cases) {
    try {
      ParseHexText(c.Text, "argument 3");
      ADD_FAILURE() << "accepted: " << c.Text;
    } catch (const devpath_tool::ToolFailure& failure) {
      // Every message starts with the source name the caller passed and stays under 200
      // characters, even for inputs a million characters long.
      EXPECT_THAT(failure.what(), ::testing::StartsWith("argument 3")) << c.Text;
      EXPECT_THAT(failure.what(), HasSubstr(c.Message)) << c.Text;
      EXPECT_LT(std::string(failure.what()).size(), 200u);
    }
  }
}

TEST(StdinInput, RawBytesOrHexTextByTheFirstByte) {
  const std::string raw(PciPath.begin(), PciPath.end());
  // A first byte of 0x01 is taken as a raw device path.
  EXPECT_EQ(RunDevpath({"to-text", "-"}, raw).Out, "Pci(0x1F,0x2)\n");
  // A first byte of '0' makes stdin hex text.
  EXPECT_EQ(RunDevpath({"to-text", "-"}, "0x01,0x01,0x06,0x00,0x02,0x1F,0x7F,0xFF,0x04,0x00\n").Out, "Pci(0x1F,0x2)\n");
  // A path of a type no device path starts with is taken for hex text, and
  // refused as such.
  EXPECT_THAT(RunDevpath({"to-text", "-"}, std::string("\x06\x01\x04\x00", 4)).Err,
              HasSubstr("stdin, character 1: byte 0x06 is not a hex digit"));
  // Empty stdin fails with exit 1 for every command, naming stdin.
  for (const std::string& command : {"to-text", "from-text", "show"}) {
    const ToolRun empty = RunDevpath({command, "-"}, "");
    EXPECT_EQ(empty.Exit, 1) << command;
    EXPECT_THAT(empty.Err, HasSubstr("stdin")) << command;
    EXPECT_THAT(empty.Err, HasSubstr("no input")) << command;
  }
}

TEST(FileInput, AFileThatCannotBeReadGivesTheSystemsReason) {
  const ScratchDir scratch;
  for (const std::string& command : {"to-text", "from-text", "show"}) {
    const ToolRun directory = RunDevpath({command, "--file", scratch.path.string()});
    EXPECT_EQ(directory.Exit, 1) << command;
    EXPECT_THAT(directory.Err, HasSubstr(": is a directory; give a device path")) << command;
    EXPECT_THAT(RunDevpath({command, "--file", "/nonexistent/x"}).Err,
                HasSubstr("/nonexistent/x: cannot open the device path"));
  }
}

TEST(FileInput, ASingleArgumentThatNamesAFileIsReadAsTheFile) {
  const ScratchDir scratch;
  const std::string file = scratch.File("pci.bin", std::string(PciPath.begin(), PciPath.end()));
  for (const std::string& command : {"to-text", "show", "load-option"}) {
    // A name that looks like a path is opened as a file, so the error carries the system's reason.
    const ToolRun missing = RunDevpath({command, "./no-such.bin"});
    EXPECT_EQ(missing.Exit, 1) << command;
    EXPECT_THAT(missing.Err, HasSubstr("./no-such.bin: cannot open the")) << command;
    EXPECT_THAT(missing.Err, HasSubstr(": No such file or directory")) << command;
    // Text that is neither hex nor an existing file is refused saying both.
    EXPECT_THAT(RunDevpath({command, "pci.txt"}).Err, HasSubstr("(nor is it the name of a file)")) << command;
  }
  EXPECT_EQ(RunDevpath({"to-text", file}).Out, "Pci(0x1F,0x2)\n");
  EXPECT_THAT(RunDevpath({"show", file}).Out, HasSubstr("Pci(0x1F,0x2)"));
}

TEST(Lines, BlankLinesAreSkippedAndTheOthersKeepTheirNumbers) {
  const ToolRun run =
      RunDevpath({"to-text", "--lines", "-"}, "0101060002 1F 7FFF0400\n\n  \r\n01 0g\r\n0101060002 1F 7FFF0400");
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Out, "Pci(0x1F,0x2)\nerror: line 4, character 5: 'g' is not a hex digit\nPci(0x1F,0x2)\n");
  EXPECT_THAT(run.Err, HasSubstr("1 of 3 lines failed"));
  // Only one final line end is removed.
  EXPECT_EQ(devpath_tool::WithoutFinalLineEnd("a\n\n"), "a\n");
}

}  // namespace
