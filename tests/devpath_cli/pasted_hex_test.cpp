// Hex in the forms people paste, made by the dump tools themselves (xxd,
// hexdump, od): each reads to the bytes that were dumped, an offset or text
// column never becomes data, and the dumps that cannot be read as bytes
// (words, a line missing, a text column that disagrees) are refused with
// the place and the fix.
#include "tools/devpath/input/pasted_hex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/devpath_cli/tool_run.h"
#include "tests/devpath_corpus/devpath_corpus.h"

namespace {

using devpath_tool::ParseHexText;
using ::testing::HasSubstr;

// What a shell command prints on stdout.
std::string CommandOutput(const std::string& Command) {
  FILE* pipe = popen(Command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << Command;
  std::string out;
  char chunk[4096];
  for (size_t n; pipe != nullptr && (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) out.append(chunk, n);
  EXPECT_EQ(pipe != nullptr ? pclose(pipe) : -1, 0) << Command;
  return out;
}

// The dump of Bytes by a dump tool: Tool is run on a file holding them.
std::string Dump(const std::string& Tool, const std::vector<uint8_t>& Bytes) {
  const ScratchDir scratch;
  scratch.File("dumped.bin", std::string(Bytes.begin(), Bytes.end()));
  return CommandOutput("cd '" + scratch.path.string() + "' && " + Tool + " dumped.bin");
}

std::string FailureOf(std::string_view Text) {
  try {
    ParseHexText(Text, "stdin");
  } catch (const devpath_tool::ToolFailure& failure) {
    return failure.what();
  }
  return "accepted";
}

// A boot path whose file name puts letters and digits in the text column, a
// vendor node of zeros that the tools fold into "*" lines, and a path
// shorter than one line.
std::vector<std::vector<uint8_t>> DumpedPaths() {
  std::vector<uint8_t> zeros = {0x01, 0x04, 0x54, 0x00};
  zeros.resize(0x54, 0);
  zeros.insert(zeros.end(), {0x7F, 0xFF, 0x04, 0x00});
  return {devpath_corpus::Bytes(devpath_corpus::Paths()[0]), zeros,
          {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F, 0x7F, 0xFF, 0x04, 0x00}};
}

TEST(PastedHex, EveryDumpFormReadsToTheBytesDumped) {
  const char* const tools[] = {
      "xxd",        "xxd -a",        "xxd -g1 -u",          "xxd -g4 -c8", "xxd -s 0 -o 0x100", "xxd -p",
      "xxd -i",     "xxd -i <",      "hexdump -C",          "od -tx1",     "od -Ax -tx1z",      "od -Ad -tx1 -w8",
      "od -An -tx1 -v",
  };
  for (const std::vector<uint8_t>& bytes : DumpedPaths()) {
    for (const char* tool : tools) {
      const std::string dump = Dump(tool, bytes);
      EXPECT_EQ(ParseHexText(dump, "stdin"), bytes) << tool << ":\n" << dump;
    }
  }
  // The commands read the forms wherever hex is read.
  const std::string dump = Dump("hexdump -C", DumpedPaths()[2]);
  EXPECT_EQ(RunDevpath({"to-text", dump}).Out, "Pci(0x1F,0x2)\n");
  EXPECT_EQ(RunDevpath({"show", "-"}, Dump("xxd", DumpedPaths()[2])).Exit, 0);
  const ScratchDir scratch;
  EXPECT_EQ(RunDevpath({"to-text", "--file", scratch.File("pci.c", Dump("xxd -i", DumpedPaths()[2]))}).Out,
            "Pci(0x1F,0x2)\n");
}

TEST(PastedHex, TheLineOfOsBootToolsNodeByNodeWithItsLabel) {
  const std::vector<uint8_t> pci = DumpedPaths()[2];
  EXPECT_EQ(ParseHexText("dp: 01 01 06 00 02 1f / 7f ff 04 00", "argument 1"), pci);
  EXPECT_EQ(ParseHexText("  dp: 0101060002 1f/7fff0400\n", "stdin"), pci);
  // A byte that happens to be followed by ":" is no label.
  EXPECT_EQ(ParseHexText("01:01:06:00:02:1f:7f:ff:04:00", "argument 1"), pci);
  EXPECT_THAT(FailureOf("dp: 01 01 06 00 02 1f / 7f ff 04 00\ndata: 01 02"),
              HasSubstr("line 2, character 1: a second label, \"data:\""));
}

TEST(PastedHex, DumpsThatCannotBeReadAsBytesAreRefusedWithTheFix) {
  const std::vector<uint8_t> path = DumpedPaths()[0];
  std::string missingLine = Dump("xxd", path);
  missingLine.erase(missingLine.find("00000020:"), missingLine.find("00000030:") - missingLine.find("00000020:"));
  std::string editedHex = Dump("hexdump -C", path);
  editedHex.replace(editedHex.find(" 2a 00"), 6, " 2b 00");
  std::string wrongLength = Dump("xxd -i", path);
  const size_t length = wrongLength.find("_len = ") + 7;
  wrongLength.replace(length, wrongLength.find(';', length) - length, "99");
  struct Case {
    std::string Dump;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {Dump("od -tx2", path), "line 1, character 9: a dump of 16-bit words (od -tx2, od -x, hexdump without -C)"},
      {Dump("od -tx4", path), "a dump of 32-bit words"},
      {Dump("hexdump", path), "byte order of the machine that made it; dump bytes: xxd, hexdump -C, or od -tx1"},
      {Dump("xxd -e", path), "line 1, character 46: the text column does not show the bytes before it"},
      {editedHex, "line 2, character 62: the text column does not show the bytes before it"},
      {missingLine, "line 3, character 1: the offset 00000030 does not follow the bytes of the lines above it"},
      {wrongLength, "\"dumped_bin_len\" says 99 bytes, but the array holds 122"},
      {"unsigned char x[4] = {0x01, 0x02};", "character 17: the declaration says 4 bytes, but the array holds 2"},
      {"x = {0x01};", "character 1: text before the \"{\" that is not a C array declaration"},
      {"00000000  01 02  |..|\n*\n10000000\n", "line 2, character 1: the \"*\" stands for 268435454 bytes"},
      {Dump("od -An -tx1", DumpedPaths()[1]), "line 3, character 1: a \"*\" line, which stands for lines that repeat"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(FailureOf(c.Dump), HasSubstr(c.Message)) << c.Dump;
  }
}

}  // namespace
