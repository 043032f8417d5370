// devpath to-text as a user runs it: real-world shaped paths, the flags, the
// input forms, batches, the output options, and bad input with its exit
// status and message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/devpath_cli/tool_run.h"
#include "tests/devpath_corpus/devpath_corpus.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every corpus path given as hex must exit 0 and print exactly its corpus text plus a newline.
TEST(DevpathToText, CorpusPathsFromHex) {
  for (const devpath_corpus::CorpusPath& path : devpath_corpus::Paths()) {
    const ToolRun run = RunDevpath({"to-text", path.Hex});
    EXPECT_EQ(run.Exit, 0) << path.Name << ": " << run.Err;
    EXPECT_EQ(run.Out, std::string(path.Text) + "\n") << path.Name;
  }
}

// Hex may be split over several arguments, hold spaces and mix cases; --no-shortcuts prints the
// generic VenMsg form with its GUID, and --node reads a single node with no end node after it.
TEST(DevpathToText, FlagsAndSingleNodes) {
  // Hex split over several arguments and mixed case.
  EXPECT_EQ(RunDevpath({"to-text", "--display-only", "03 01 08 00", "00000000", "7fff0400"}).Out, "Ata(0x0)\n");
  EXPECT_EQ(RunDevpath({"to-text", "--no-shortcuts", "030A1400 5347C1E0BEF9D2119A0C0090273FC14D 7FFF0400"}).Out,
            "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)\n");
  EXPECT_EQ(RunDevpath({"to-text", "--node", "01 01 06 00 02 1F"}).Out, "Pci(0x1F,0x2)\n");
  // Non-ASCII file names print as UTF-8.
  EXPECT_EQ(RunDevpath({"to-text", "--node", "0404 0A00 E900 2000 0000"}).Out, "\xC3\xA9 \n");
}

// One corpus path is given four ways, as a raw file, a hex-text file with a trailing newline, raw
// stdin and hex stdin, and all must print the same text, so the tool tells raw bytes from hex text
// on its own.
TEST(DevpathToText, ReadsRawBytesOrHexTextFromAFileOrStdin) {
  const ScratchDir scratch;
  const devpath_corpus::CorpusPath& corpus = devpath_corpus::Paths()[2];
  const std::vector<uint8_t> bytes = devpath_corpus::Bytes(corpus);
  const std::string raw(bytes.begin(), bytes.end());
  const std::string expected = std::string(corpus.Text) + "\n";
  EXPECT_EQ(RunDevpath({"to-text", "--file", scratch.File("path.bin", raw)}).Out, expected);
  EXPECT_EQ(RunDevpath({"to-text", "--file", scratch.File("path.hex", std::string(corpus.Hex) + "\n")}).Out, expected);
  EXPECT_EQ(RunDevpath({"to-text", "-"}, raw).Out, expected);
  EXPECT_EQ(RunDevpath({"to-text", "-"}, corpus.Hex).Out, expected);
}

// "-o FILE" writes the text to the file and leaves stdout empty, while "--output -" writes to
// stdout.
TEST(DevpathToText, OutputFileAndJson) {
  const ScratchDir scratch;
  const std::string file = scratch.Path("to_text_output.txt");
  const ToolRun written = RunDevpath({"to-text", "-o", file, "01 01 06 00 02 1F 7F FF 04 00"});
  EXPECT_EQ(written.Exit, 0);
  EXPECT_EQ(written.Out, "");
  EXPECT_EQ(ReadWholeFile(file), "Pci(0x1F,0x2)\n");
  EXPECT_EQ(RunDevpath({"to-text", "--output", "-", "01 01 06 00 02 1F 7F FF 04 00"}).Out, "Pci(0x1F,0x2)\n");

  // The trailing AA after the end node is not part of the path: "bytes" stops at 7fff0400 and
  // "ignored_bytes" counts 1; node indexes start at 1 and the end node's offset 6 follows the
  // 6-byte PCI node.
  const ToolRun json = RunDevpath({"to-text", "--json", "01 01 06 00 02 1F 7F FF 04 00 AA"});
  EXPECT_EQ(json.Out,
            R"j({"text":"Pci(0x1F,0x2)","bytes":"01010600021f7fff0400","nodes":[)j"
            R"j({"index":1,"offset":0,"type":1,"type_name":"Hardware","subtype":1,"kind":"PCI","length":6,)j"
            R"j("bytes":"01010600021f","text":"Pci(0x1F,0x2)"},)j"
            R"j({"index":2,"offset":6,"type":127,"type_name":"End","subtype":255,"kind":"end of entire path",)j"
            R"j("length":4,"bytes":"7fff0400","text":""}],"warnings":[],"ignored_bytes":1})j"
            "\n");
}

TEST(DevpathToText, LinesConvertsEachLineAndReportsEachFailure) {
  // Lines: a path, bad hex, a blank line and a C-array end node with CRLF; the blank line is
  // skipped and not counted (hence "1 of 3"), the end-only line prints empty text, and the error
  // takes its line's place on stdout at character 4, where "0x" starts.
  const std::string input = "0101060002 1F 7FFF0400\n01 0x\n\n{0x7F, 0xFF, 0x04, 0x00}\r\n";
  const ToolRun run = RunDevpath({"to-text", "--lines", "-"}, input);
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Out,
            "Pci(0x1F,0x2)\n"
            "error: line 2, character 4: \"0x\" without hex digits\n"
            "\n");
  EXPECT_THAT(run.Err, HasSubstr("1 of 3 lines failed"));

  // With --json each line gives one object, and a failed line gives an error object with its
  // source, character and message; one failure makes the exit status 1.
  const ToolRun json = RunDevpath({"to-text", "--lines", "--json", "-"}, "7FFF0400\nzz\n");
  EXPECT_EQ(json.Exit, 1);
  EXPECT_THAT(json.Out, HasSubstr("{\"text\":\"\",\"bytes\":\"7fff0400\""));
  EXPECT_THAT(json.Out,
              HasSubstr(R"j({"error":{"source":"line 2","character":1,"message":"'z' is not a hex digit"}})j"));
}

// A batch checks each distinct node once, yet warns on every line that holds
// a node whose text loses bytes, and --exact prints it whole on each.
TEST(DevpathToText, LinesWarnAboutARepeatedLossyNodeOnEveryLine) {
  // Length 8 is the 4-byte header, the 2 bytes of the PCI fields and 2 more bytes that the text
  // does not show.
  const std::string lossy = "01 01 0800 021F AAAA 7FFF0400";  // two bytes after the PCI node's fields
  const ToolRun run = RunDevpath({"to-text", "--lines", "-"}, lossy + "\n0101060002 1F 7FFF0400\n" + lossy + "\n");
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(run.Out, "Pci(0x1F,0x2)\nPci(0x1F,0x2)\nPci(0x1F,0x2)\n");
  EXPECT_THAT(run.Err, HasSubstr("line 1, node 1 (PCI, byte offset 0): the text loses the 2 bytes after its fields"));
  EXPECT_THAT(run.Err, HasSubstr("line 3, node 1 (PCI, byte offset 0): the text loses the 2 bytes after its fields"));
  EXPECT_THAT(run.Err, Not(HasSubstr("line 2")));
  const ToolRun exact = RunDevpath({"to-text", "--lines", "--exact", "-"}, lossy + "\n" + lossy + "\n");
  EXPECT_EQ(exact.Out, "HardwarePath(0x1,021FAAAA)\nHardwarePath(0x1,021FAAAA)\n");
}

// Each bad input must exit 1, print nothing on stdout and name on stderr, after the "devpath
// to-text: " prefix, where it went wrong; for example 7 bytes cannot hold a node of Length 8.
TEST(DevpathToText, BadInputExitsOneNamingTheFault) {
  const ScratchDir scratch;
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {{"to-text", "01 01 06 00 02 1F"}, "hex input, byte offset 6: the path has no end-of-entire-path node"},
      {{"to-text", "01 01 08 00 02 1F 7F"},
       "byte offset 0: node Length 8 runs past the end of the input (7 bytes left)"},
      {{"to-text", "01 01 02 00 7F FF 04 00"}, "byte offset 0: node Length 2 is below the 4-byte header"},
      {{"to-text", "01 01 06 00 02 1F 7F FF"}, "byte offset 6: a node header needs 4 bytes, only 2 left"},
      {{"to-text", "--node", "01 01 06 00 02 1F 7F FF 04 00"}, "byte offset 0: node Length 6 is not the input size 10"},
      {{"to-text", "01 01", "06 0g"}, "argument 2, character 5: 'g' is not a hex digit"},
      {{"to-text", "010"}, "argument 1, character 1: \"010\" has an odd number of hex digits"},
      {{"to-text", "--file", "/nonexistent/devpath.bin"}, "/nonexistent/devpath.bin: cannot open the device path: No such file"},
      {{"to-text", "--file", scratch.path.string()}, "is a directory; give a device path file"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunDevpath(c.Args);
    EXPECT_EQ(run.Exit, 1) << c.Message;
    EXPECT_EQ(run.Out, "");
    EXPECT_THAT(run.Err, HasSubstr("devpath to-text: "));
    EXPECT_THAT(run.Err, HasSubstr(c.Message));
  }
}

// Usage errors, such as an unknown command or flag, flags that cannot be combined, or no input,
// exit 2, apart from input errors that exit 1; --help and --version exit 0.
TEST(DevpathToText, UsageErrorsExitTwo) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"to-text"},
                                             {"to-text", "--bogus", "7FFF0400"},
                                             {"to-text", "7FFF0400", "--file", "x"},
                                             {"to-text", "--exact", "--display-only", "7FFF0400"},
                                             {"to-text", "--lines", "7FFF0400"},
                                             {"to-text", "-", "7FFF0400"},
                                             {"frobnicate"}}) {
    EXPECT_EQ(RunDevpath(args).Exit, 2) << ::testing::PrintToString(args);
  }
  EXPECT_EQ(RunDevpath({"to-text", "--help"}).Exit, 0);
  const ToolRun version = RunDevpath({"--version"});
  EXPECT_EQ(version.Exit, 0);
  EXPECT_THAT(version.Out, ::testing::StartsWith("devpath "));
}

}  // namespace
