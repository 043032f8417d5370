// devpath to-text as a user runs it: real-world shaped paths, the flags, and
// bad input with its exit status and message. The tool brings its own SMM
// pools, so these tests use no fixture environment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/devpath_corpus/devpath_corpus.h"
#include "tools/devpath/devpath_commands.h"

namespace {

// Captures one tool run: the exit status and everything written to standard output and standard
// error.
struct ToolRun {
  int Exit;
  std::string Out;
  std::string Err;
};

// Has the shape RunDevpathTool takes for registering commands, and passes the app and the exit
// status through to AddToTextCommand.
void AddToText(CLI::App& app, int& exitCode) { AddToTextCommand(app, exitCode); }

// Runs the tool in-process. It puts the program name in front as argv[0], points std::cout and
// std::cerr at string buffers for the call, and restores the original buffers before returning
// what was captured. The argv pointers borrow from Args, which lives until the function returns.
ToolRun RunTool(std::vector<std::string> Args) {
  Args.insert(Args.begin(), "devpath");
  std::vector<const char*> argv;
  for (const std::string& a : Args) {
    argv.push_back(a.c_str());
  }
  std::ostringstream out;
  std::ostringstream err;
  auto* oldOut = std::cout.rdbuf(out.rdbuf());
  auto* oldErr = std::cerr.rdbuf(err.rdbuf());
  const int exit = RunDevpathTool(static_cast<int>(argv.size()), argv.data(), AddToText);
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  return {exit, out.str(), err.str()};
}

// Every corpus path, given as one hex argument, must exit 0 and print its text followed by a
// single newline.
TEST(DevpathToText, CorpusPathsFromHex) {
  for (const devpath_corpus::CorpusPath& path : devpath_corpus::Paths()) {
    const ToolRun run = RunTool({"to-text", path.Hex});
    EXPECT_EQ(run.Exit, 0) << path.Name << ": " << run.Err;
    EXPECT_EQ(run.Out, std::string(path.Text) + "\n") << path.Name;
  }
}

TEST(DevpathToText, FlagsAndSingleNodes) {
  // Hex split over several arguments and mixed case.
  EXPECT_EQ(RunTool({"to-text", "--display-only", "03 01 08 00", "00000000", "7fff0400"}).Out, "Ata(0x0)\n");
  // --no-shortcuts keeps the generic vendor form for a GUID that would otherwise print as a
  // keyword.
  EXPECT_EQ(RunTool({"to-text", "--no-shortcuts",
                 "030A1400 5347C1E0BEF9D2119A0C0090273FC14D 7FFF0400"})
                .Out,
            "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)\n");
  // --node converts one node without an end node; its Length must cover the whole input.
  EXPECT_EQ(RunTool({"to-text", "--node", "01 01 06 00 02 1F"}).Out, "Pci(0x1F,0x2)\n");
  // Non-ASCII file names print as UTF-8.
  EXPECT_EQ(RunTool({"to-text", "--node", "0404 0A00 E900 2000 0000"}).Out, "\xC3\xA9 \n");
}

// --file reads raw bytes instead of hex. The temporary file is removed before the checks, so a
// failed expectation leaves nothing behind.
TEST(DevpathToText, ReadsRawBytesFromAFile) {
  const auto file = std::filesystem::temp_directory_path() / "devpath_to_text_test.bin";
  const std::vector<uint8_t> bytes = devpath_corpus::Bytes(devpath_corpus::Paths()[2]);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const ToolRun run = RunTool({"to-text", "--file", file.string()});
  std::filesystem::remove(file);
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out, std::string(devpath_corpus::Paths()[2].Text) + "\n");
}

// Each fault exits 1 with nothing on standard output, and standard error names the offset or
// character at fault. For example, a six-byte Pci node with no end node fails at offset 6, the
// first byte after the node; with --node, ten bytes fail because the node's Length 6 is not 10.
TEST(DevpathToText, BadInputExitsOneNamingTheFault) {
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  };
  // Characters count from 0, so the 'x' in "01 0x" is character 4 and the space counts as well.
  const std::vector<Case> cases = {
      {{"to-text", "01 01 06 00 02 1F"}, "hex input: byte offset 6: the path has no end-of-entire-path node"},
      {{"to-text", "01 01 08 00 02 1F 7F"}, "byte offset 0: node Length 8 runs past the end of the input (7 bytes left)"},
      {{"to-text", "01 01 02 00 7F FF 04 00"}, "byte offset 0: node Length 2 is below the 4-byte header"},
      {{"to-text", "01 01 06 00 02 1F 7F FF"}, "byte offset 6: a node header needs 4 bytes, only 2 left"},
      {{"to-text", "--node", "01 01 06 00 02 1F 7F FF 04 00"}, "byte offset 0: node Length 6 is not the input size 10"},
      {{"to-text", "01 0x"}, "hex input: character 4 ('x') is not a hex digit"},
      {{"to-text", "010"}, "odd number of hex digits"},
      {{"to-text", "--file", "/nonexistent/devpath.bin"}, "/nonexistent/devpath.bin: cannot open the file"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(c.Args);
    EXPECT_EQ(run.Exit, 1) << c.Message;
    EXPECT_EQ(run.Out, "");
    EXPECT_THAT(run.Err, ::testing::HasSubstr(c.Message));
  }
}

// Command-line mistakes exit 2, apart from the exit 1 of bad input: no arguments, to-text without
// input, an unknown flag, hex combined with --file, and an unknown command. --help exits 0.
TEST(DevpathToText, UsageErrorsExitTwo) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"to-text"}, {"to-text", "--bogus", "7FFF0400"}, {"to-text", "7FFF0400", "--file", "x"}, {"frobnicate"}}) {
    EXPECT_EQ(RunTool(args).Exit, 2) << ::testing::PrintToString(args);
  }
  EXPECT_EQ(RunTool({"to-text", "--help"}).Exit, 0);
}

}  // namespace
