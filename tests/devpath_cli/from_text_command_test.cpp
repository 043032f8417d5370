// devpath from-text as a user runs it: hex in three styles and raw output,
// --node, the input forms, batches and JSON, and the round trip with
// to-text over the corpus, through arguments and through a pipe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/devpath_cli/tool_run.h"
#include "tests/devpath_corpus/devpath_corpus.h"

namespace {

using ::testing::HasSubstr;

std::string CompactLowerHex(const std::vector<uint8_t>& Bytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : Bytes) {
    hex += Digits[b >> 4];
    hex += Digits[b & 0xF];
  }
  return hex;
}

TEST(FromTextCommand, PrintsHexWithTheEndNodeOrOneNodeAlone) {
  // Without --node the end-of-entire-path node 7fff0400 follows the nodes, and with it only the
  // one node is printed. In 01010600021f the length 0600 is 6 in little-endian order, and the
  // function 02 comes before the device 1f.
  EXPECT_EQ(RunDevpath({"from-text", "PciRoot(0x0)/Pci(0x1F,0x2)"}).Out,
            "02010c00d041030a0000000001010600021f7fff0400\n");
  EXPECT_EQ(RunDevpath({"from-text", "--node", "Pci(0x1F,0x2)"}).Out, "01010600021f\n");
  EXPECT_EQ(RunDevpath({"from-text", "--hex-style", "spaced", "--node", "Pci(0x1F,0x2)"}).Out, "01 01 06 00 02 1f\n");
  EXPECT_EQ(RunDevpath({"from-text", "--hex-style", "c", "--node", "Pci(0x1F,0x2)"}).Out,
            "{0x01, 0x01, 0x06, 0x00, 0x02, 0x1f}\n");
  // Non-ASCII text arrives as UTF-8 and is parsed as UCS-2.
  EXPECT_EQ(RunDevpath({"from-text", "--node", "UsbWwid(1,2,3,\"\xC3\xA9\")"}).Out, "03100c00030001000200e900\n");
}

TEST(FromTextCommand, OutputFileGetsHexOrWithBinaryTheRawBytes) {
  const ScratchDir scratch;
  const std::string file = scratch.Path("devpath_from_text.out");
  // With -o the hex, line end included, goes to the file and stdout stays empty. Pci(1,2) takes 6
  // bytes and the end node takes 4.
  ToolRun run = RunDevpath({"from-text", "-o", file, "Pci(1,2)"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(ReadWholeFile(file), "0101060002017fff0400\n");
  run = RunDevpath({"from-text", "--binary", "--output", file, "Pci(1,2)"});
  EXPECT_EQ(run.Exit, 0);
  // The expected string is built with an explicit length of 10 because the bytes hold 0x00, which
  // would end a C string early.
  EXPECT_EQ(ReadWholeFile(file), std::string("\x01\x01\x06\x00\x02\x01\x7F\xFF\x04\x00", 10));
  EXPECT_EQ(RunDevpath({"from-text", "--binary", "Pci(1,2)"}).Out,
            std::string("\x01\x01\x06\x00\x02\x01\x7F\xFF\x04\x00", 10));
  // Nothing is written where the text is refused.
  std::remove(file.c_str());
  // The file was removed just above, so the check on the next line shows that a refused text
  // creates no file at all.
  EXPECT_EQ(RunDevpath({"from-text", "-o", file, "Pci(1F,2)"}).Exit, 1);
  EXPECT_FALSE(std::ifstream(file).good());
  EXPECT_THAT(RunDevpath({"from-text", "-o", scratch.path.string(), "Pci(1,2)"}).Err,
              HasSubstr("is a directory; give a file name for the device path"));
}

TEST(FromTextCommand, ReadsTheTextFromStdinOrAFileWithoutItsLineEnd) {
  const ScratchDir scratch;
  // A bare newline and a CR LF line end are both stripped before the text is parsed.
  EXPECT_EQ(RunDevpath({"from-text", "-"}, "Pci(1,2)\n").Out, "0101060002017fff0400\n");
  EXPECT_EQ(RunDevpath({"from-text", "-"}, "Pci(1,2)\r\n").Out, "0101060002017fff0400\n");
  EXPECT_EQ(RunDevpath({"from-text", "--file", scratch.File("path.txt", "Pci(1,2)\n")}).Out, "0101060002017fff0400\n");
}

TEST(FromTextCommand, CorpusRoundTripsThroughBothSubcommandsAndAPipe) {
  for (const auto& path : devpath_corpus::Paths()) {
    const ToolRun bin = RunDevpath({"from-text", path.Text});
    ASSERT_EQ(bin.Exit, 0) << path.Name << bin.Err;
    if (std::string(path.Name) != "iscsi_target") {  // its IPv4 port has no text form
      EXPECT_EQ(bin.Out, CompactLowerHex(devpath_corpus::Bytes(path)) + "\n") << path.Name;
    }
    // devpath from-text X | devpath to-text -, in every output form.
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{}, {"--hex-style", "spaced"}, {"--hex-style", "c"}, {"--binary"}}) {
      // Each output form of from-text, raw bytes included, is fed to to-text on stdin, and the
      // result must be the corpus text exactly, so every corpus text is in the form that to-text
      // prints.
      std::vector<std::string> args = {"from-text"};
      args.insert(args.end(), form.begin(), form.end());
      args.push_back(path.Text);
      const ToolRun piped = RunDevpath({"to-text", "-"}, RunDevpath(args).Out);
      EXPECT_EQ(piped.Exit, 0) << path.Name << piped.Err;
      EXPECT_EQ(piped.Out, std::string(path.Text) + "\n") << path.Name << " " << ::testing::PrintToString(form);
    }
  }
}

TEST(FromTextCommand, JsonAndLines) {
  EXPECT_EQ(RunDevpath({"from-text", "--json", "--node", "Pci(0x1F,0x2)"}).Out,
            R"j({"text":"Pci(0x1F,0x2)","bytes":"01010600021f","nodes":[)j"
            R"j({"index":1,"offset":0,"type":1,"type_name":"Hardware","subtype":1,"kind":"PCI","length":6,)j"
            R"j("bytes":"01010600021f","text":"Pci(0x1F,0x2)"}],"warnings":[]})j"
            "\n");
  const ToolRun refused = RunDevpath({"from-text", "--json", "Pci(1F,2)"});
  EXPECT_EQ(refused.Exit, 1);
  // With --json a refusal goes to stdout as an error object, not to stderr. Character 5 is the
  // 1-based place of "1F" in "Pci(1F,2)".
  EXPECT_EQ(
      refused.Out,
      R"j({"error":{"source":"text","character":5,"message":"Pci Device \"1F\": hex digits need the 0x prefix: write 0x1F"}})j"
      "\n");

  // --lines answers each line in place and gives a refused line an error line, so the outputs stay
  // aligned with the inputs. The empty line gets no output and is not counted, hence 1 of 3, and a
  // single failure makes the exit status 1.
  const ToolRun batch = RunDevpath({"from-text", "--lines", "-"}, "Pci(1,2)\nPcx(1,2)\n\nPciRoot(0)\n");
  EXPECT_EQ(batch.Exit, 1);
  EXPECT_EQ(batch.Out,
            "0101060002017fff0400\n"
            "error: line 2, character 1: \"Pcx\" is not a node name; did you mean \"Pci\"?\n"
            "02010c00d041030a000000007fff0400\n");
  EXPECT_THAT(batch.Err, HasSubstr("devpath from-text: 1 of 3 lines failed"));
}

TEST(FromTextCommand, RefusalsPointAtThePlace) {
  // Character 14 is 1-based, since "PciRoot(0x0)/" takes 13 characters. The caret line is indented
  // by two spaces to match the echoed text.
  const ToolRun run = RunDevpath({"from-text", "PciRoot(0x0)/Pcx(0x1F,0x2)"});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err,
            "devpath from-text: text, character 14: \"Pcx\" is not a node name; did you mean \"Pci\"?\n"
            "  PciRoot(0x0)/Pcx(0x1F,0x2)\n"
            "               ^\n");
  // Input that is not UTF-8 is placed by byte, not by character: "Pci(" is four bytes, so 0xFF is
  // byte 5.
  EXPECT_THAT(RunDevpath({"from-text", "Pci(\xFF)"}).Err, HasSubstr("text, byte 5: not valid UTF-8"));
  // Character 16 is the closing parenthesis of "Dns()", which comes after the 11 characters of
  // "PciRoot(0)/".
  EXPECT_THAT(RunDevpath({"from-text", "PciRoot(0)/Dns()"}).Err, HasSubstr("character 16: Dns needs at least one"));
  // The library's own refusals keep their place too.
  EXPECT_THAT(RunDevpath({"from-text", "Pci(0,0)/Path(0x7F,0xFF)/Pci(1,0)"}).Err,
              HasSubstr("character 10: an end-of-entire-path node inside the path"));
}

TEST(FromTextCommand, UsageErrorsExitTwo) {
  // Each of these misuses the command line and gets exit status 2, kept apart from refused text,
  // which gets 1. The cases are no text, two texts, an unknown hex style, --binary with --lines,
  // and --lines given a text instead of "-".
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"from-text"},
                                             {"from-text", "Pci(1,2)", "Pci(3,4)"},
                                             {"from-text", "--hex-style", "octal", "Pci(1,2)"},
                                             {"from-text", "--binary", "--lines", "-"},
                                             {"from-text", "--lines", "Pci(1,2)"}}) {
    EXPECT_EQ(RunDevpath(args).Exit, 2) << ::testing::PrintToString(args);
  }
}

}  // namespace
