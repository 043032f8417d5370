// The devpath from-text subcommand, run in-process: hex and raw output,
// --node, refusals with exit status 1, and the round trip with to-text over
// the corpus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/devpath_corpus/devpath_corpus.h"
#include "tools/devpath/devpath_commands.h"

namespace {

// Holds the exit status and the stdout and stderr text of one in-process run: status 0 for
// success, 1 for refused input, 2 when the path argument is missing.
struct RunResult {
  int Exit;
  std::string Out;
  std::string Err;
};

// Both subcommands share one exitCode, so the round-trip test can run from-text and to-text
// through the same runner.
void AddBothCommands(CLI::App& app, int& exitCode) {
  AddToTextCommand(app, exitCode);
  AddFromTextCommand(app, exitCode);
}

// Runs "devpath Args..." through the tool's own runner.
RunResult RunDevpath(const std::vector<std::string>& Args) {
  // argv[0] is the program name, and the other entries point into Args, which outlives the call.
  std::vector<const char*> argv = {"devpath"};
  for (const std::string& arg : Args) argv.push_back(arg.c_str());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int exitCode = RunDevpathTool(static_cast<int>(argv.size()), argv.data(), AddBothCommands);
  RunResult result{exitCode, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
  return result;
}

// Gives two lowercase digits per byte, high nibble first, with no separators; for example, byte
// 0x1F becomes "1f". This is the stdout form of from-text without its newline.
std::string CompactLowerHex(const std::vector<uint8_t>& Bytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : Bytes) {
    hex += Digits[b >> 4];
    hex += Digits[b & 0xF];
  }
  return hex;
}

TEST(FromTextCommand, PrintsLowercaseHexWithTheEndNodeOrOneNodeAlone) {
  RunResult r = RunDevpath({"from-text", "PciRoot(0x0)/Pci(0x1F,0x2)"});
  EXPECT_EQ(r.Exit, 0);
  // PciRoot gives 02 01 0c00 plus two 32-bit fields, Pci gives 01 01 0600 02 1f, and the end node
  // 7f ff 0400 closes the path; with --node, no end node is added.
  EXPECT_EQ(r.Out, "02010c00d041030a0000000001010600021f7fff0400\n");
  r = RunDevpath({"from-text", "--node", "Pci(0x1F,0x2)"});
  EXPECT_EQ(r.Exit, 0);
  EXPECT_EQ(r.Out, "01010600021f\n");
  // Non-ASCII text arrives as UTF-8 and is parsed as UCS-2.
  r = RunDevpath({"from-text", "--node", "UsbWwid(1,2,3,\"\xC3\xA9\")"});
  // The é, C3 A9 in UTF-8, is stored as the UCS-2 unit e9 00.
  EXPECT_EQ(r.Out, "03100c00030001000200e900\n");
}

TEST(FromTextCommand, OutputFileGetsTheRawBytes) {
  const std::string file = ::testing::TempDir() + "devpath_from_text.bin";
  const RunResult r = RunDevpath({"from-text", "--output", file, "Pci(1,2)"});
  EXPECT_EQ(r.Exit, 0);
  EXPECT_EQ(r.Out, "");
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The Pci node is followed by the end node 7F FF 04 00, and nothing is written to stdout.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 1, 6, 0, 2, 1, 0x7F, 0xFF, 4, 0}));
  std::remove(file.c_str());
}

TEST(FromTextCommand, BadInputExitsWithOneAndSaysWhereAndWhy) {
  RunResult r = RunDevpath({"from-text", "PciRoot(0)/Pci(1,2"});
  EXPECT_EQ(r.Exit, 1);
  EXPECT_EQ(r.Out, "");
  // In this text, the '(' of Pci that is never closed is at zero-based index 14.
  EXPECT_THAT(r.Err, ::testing::HasSubstr("character 14"));
  EXPECT_THAT(r.Err, ::testing::HasSubstr("unbalanced parentheses"));
  r = RunDevpath({"from-text", "PciRoot(0)/Dns()"});
  EXPECT_EQ(r.Exit, 1);
  EXPECT_THAT(r.Err, ::testing::HasSubstr("\"Dns()\""));
  r = RunDevpath({"from-text", "Pci(\xFF)"});
  EXPECT_EQ(r.Exit, 1);
  // A lone 0xFF byte is never valid UTF-8.
  EXPECT_THAT(r.Err, ::testing::HasSubstr("UTF-8"));
  r = RunDevpath({"from-text"});
  // With no path given, the status is 2, not the 1 used for refused input.
  EXPECT_EQ(r.Exit, 2);
}

TEST(FromTextCommand, CorpusRoundTripsThroughBothSubcommands) {
  for (const auto& path : devpath_corpus::Paths()) {
    const RunResult bin = RunDevpath({"from-text", path.Text});
    ASSERT_EQ(bin.Exit, 0) << path.Name << bin.Err;
    if (std::string(path.Name) != "iscsi_target") {  // its IPv4 port has no text form
      EXPECT_EQ(bin.Out, CompactLowerHex(devpath_corpus::Bytes(path)) + "\n") << path.Name;
    }
    // substr drops the trailing newline, so to-text gets only the hex digits.
    const RunResult text = RunDevpath({"to-text", bin.Out.substr(0, bin.Out.size() - 1)});
    ASSERT_EQ(text.Exit, 0) << path.Name << text.Err;
    EXPECT_EQ(text.Out, std::string(path.Text) + "\n") << path.Name;
  }
}

}  // namespace
