// The tool fails honestly where a user's mistake meets it: an output that
// cannot take what is written, inputs that are too large, endless or not
// files at all, and command lines that cannot be read. Each ends in a
// message that names the tool, the subcommand and the input or output.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/devpath_cli/tool_run.h"
#include "tools/devpath/output/path_output.h"

namespace {

using ::testing::HasSubstr;

// A directory of one boot entry, as efivarfs shows it.
std::string VariablesDirectory(const ScratchDir& Scratch) {
  // Builds the entry by running the tool itself with --efivarfs, so the directory holds exactly
  // what make-load-option writes in that mode. EXPECT_EQ is used because gtest's ASSERT macros
  // only work in functions that return void.
  const std::string dir = Scratch.Directory("vars");
  // The file is named as efivarfs names a variable: the variable name, a dash, then the vendor
  // GUID.
  const std::string entry = dir + "/Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8c";
  EXPECT_EQ(RunDevpath({"make-load-option", "--efivarfs", "--description", "Disk", "--path", "Pci(0x1F,0x2)", "-o",
                        entry})
                .Exit,
            0);
  return dir;
}

// Each list starts with the subcommand name, which the tests use for the expected message prefix,
// and is otherwise a valid input, so the output is the only thing that can fail. The boot-entries
// directory lives in Scratch, which must outlive the returned lists.
std::vector<std::vector<std::string>> EverySubcommand(const ScratchDir& Scratch) {
  return {{"to-text", "0101060002 1F 7FFF0400"},
          {"from-text", "Pci(0x1F,0x2)"},
          {"show", "0101060002 1F 7FFF0400"},
          {"load-option", "01000000 0A00 4100 0000 0101060002 1F 7FFF0400"},
          {"make-load-option", "--description", "A", "--path", "Pci(0x1F,0x2)", "--hex-style", "plain"},
          {"boot-entries", VariablesDirectory(Scratch)}};
}

TEST(ToolOutput, AFullDeviceIsAFailureNamingTheOutputForEverySubcommand) {
  const ScratchDir scratch;
  for (const std::vector<std::string>& args : EverySubcommand(scratch)) {
    const std::string command = "devpath " + args[0] + ": ";
    // Writing to /dev/full fails with ENOSPC, so the tool's error must carry the system's text for
    // it. Stdin is /dev/null, so nothing is read from it.
    const ToolRun toStdout = RunDevpathOn(args, "/dev/null", "/dev/full");
    EXPECT_EQ(toStdout.Exit, 1) << args[0];
    EXPECT_THAT(toStdout.Err, HasSubstr(command + "standard output: cannot write the ")) << args[0];
    EXPECT_THAT(toStdout.Err, HasSubstr("No space left on device")) << args[0];
    std::vector<std::string> toFile = args;
    // Puts -o and its path right after the subcommand name, so the same input now fails on a named
    // file instead of standard output.
    toFile.insert(toFile.begin() + 1, {"-o", "/dev/full"});
    const ToolRun file = RunDevpath(toFile);
    EXPECT_EQ(file.Exit, 1) << args[0];
    EXPECT_THAT(file.Err, HasSubstr(command + "/dev/full: cannot write the ")) << args[0];
  }
}

TEST(ToolOutput, ABatchThatFailsHalfwayLeavesTheOldFileAndNoOther) {
  const ScratchDir scratch;
  const std::string dir = scratch.Directory("out");
  const std::string out = dir + "/paths.hex";
  // The second line holds (4 << 20) + 1 = 4194305 bytes, one over the from-text line limit. The
  // first line is valid, so the run fails after it already has output to write.
  const std::string input = scratch.File("batch.txt", "Pci(0x1F,0x2)\n" + std::string((4u << 20) + 1, 'a') + "\n");
  // Seeds the target with content that must survive the failed run.
  std::ofstream(out) << "old\n";
  const ToolRun run = RunDevpath({"from-text", "--lines", "--file", input, "-o", out});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_THAT(run.Err, HasSubstr("devpath from-text: " + input + ", line 2: longer than the limit of 4 MiB"));
  EXPECT_EQ(ReadWholeFile(out), "old\n");
  // Exactly one entry left in the directory means no temporary or partial output file remains
  // beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// A variable is set by each write() into efivarfs, and a device may take
// each as a record: an option of more than a page goes out in one call.
TEST(ToolOutput, MakeLoadOptionWritesADeviceOrAPipeInOneCall) {
  // Counters are static so the lambda below can reach them without captures.
  static size_t calls = 0;
  static size_t bytes = 0;
  tool_common::WriteCall& write = devpath_tool::OutputWriteCall();
  // Kept so the hook can be put back at the end of the test.
  const tool_common::WriteCall real = write;
  write = [](int Fd, const void* Data, size_t Size) -> ssize_t {
    calls++;
    const ssize_t n = ::write(Fd, Data, Size);
    // A failed write returns -1 and adds nothing to the byte count.
    bytes += n > 0 ? static_cast<size_t>(n) : 0;
    return n;
  };
  // 3100 characters in UCS-2 are 6200 bytes, above the 6144 that the check below requires.
  const std::string description(3100, 'x');  // over 6 KiB of UCS-2
  const ScratchDir scratch;
  const std::string fifo = scratch.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader starts first.
  // ReadWholeFile returns once the tool closes its end.
  std::thread reader([&] { received = ReadWholeFile(fifo); });
  for (const std::string& device : {std::string("/dev/null"), fifo}) {
    // Counts are reset for each device, so after the loop they hold the FIFO run's numbers.
    calls = bytes = 0;
    const ToolRun run = RunDevpath({"make-load-option", "--description", description, "--path", "Pci(0x1F,0x2)",
                                    "--efivarfs", "-o", device});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(calls, 1u) << device;
    EXPECT_GT(bytes, 6u << 10) << device;
  }
  // Joined after the loop because the FIFO read only ends when the tool's run on it closes the
  // file.
  reader.join();
  // Every byte the single call wrote to the FIFO must reach the reader.
  EXPECT_EQ(received.size(), bytes);
  write = real;
}

TEST(ToolInput, DevicesDirectoriesAndEndlessInputAreRefusedInBoundedTime) {
  const ScratchDir scratch;
  struct Case {
    std::vector<std::string> Args;
    std::string Stdin;
    std::string Message;
  };
  // Stdin is a path. /dev/zero gives endless zero bytes, so only the tool's size limit can end
  // those reads; /dev/null gives an empty stdin for the file cases.
  const std::vector<Case> cases = {
      {{"to-text", "--file", "/dev/zero"}, "/dev/null", "/dev/zero: is a character device; give a device path file"},
      {{"show", "--file", "/dev/zero"}, "/dev/null", "/dev/zero: is a character device"},
      {{"from-text", "--file", "/dev/zero"}, "/dev/null", "/dev/zero: is a character device"},
      {{"load-option", "/dev/zero"}, "/dev/null", "/dev/zero: is a character device; give a load option file"},
      {{"show", scratch.path.string()}, "/dev/null", "is a directory"},
      {{"to-text", "-"}, "/dev/zero", "stdin: the device path is larger than its limit of 16 MiB"},
      {{"from-text", "-"}, "/dev/zero", "stdin: the device path text is larger than its limit of 4 MiB"},
      {{"load-option", "-"}, "/dev/zero", "stdin: the load option is larger than its limit of 16 MiB"},
      {{"to-text", "--lines", "-"}, "/dev/zero", "stdin, line 1: longer than the limit of 16 MiB"},
      {{"from-text", "--lines", "-"}, "/dev/zero", "stdin, line 1: longer than the limit of 4 MiB"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunDevpathOn(c.Args, c.Stdin, scratch.Path("stdout"));
    EXPECT_EQ(run.Exit, 1) << c.Message;
    // Every message is prefixed with "devpath ", the subcommand name and ": ".
    EXPECT_THAT(run.Err, HasSubstr("devpath " + c.Args[0] + ": ")) << c.Message;
    EXPECT_THAT(run.Err, HasSubstr(c.Message));
  }
}

TEST(ToolUsage, UsageErrorsInPlainWordsWithTheNearestName) {
  struct Case {
    std::vector<std::string> Args;
    std::string Stdin;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {{"to-txt", "7FFF0400"}, "", "devpath: unknown command `to-txt`; did you mean `to-text`?\n"},
      {{"show", "--jsn", "7FFF0400"}, "", "devpath: unknown option `--jsn`; did you mean `--json`?\n"},
      {{"to-text"}, "", "devpath: give an input: HEX, --file PATH, or - for stdin\n"},
      {{"show"}, "7FFF0400\n", "devpath: stdin holds data, but no input was named; to read it, give - "},
      {{"from-text", "--hex-style", "spaces", "Pci(0,0)"}, "", "did you mean `spaced`?"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunDevpath(c.Args, c.Stdin);
    // Usage errors exit with 2, unlike the input and output failures above, which exit with 1.
    EXPECT_EQ(run.Exit, 2) << c.Message;
    EXPECT_THAT(run.Err, HasSubstr(c.Message));
    // No usage message may contain the word required.
    EXPECT_THAT(run.Err, ::testing::Not(HasSubstr("required")));
  }
}

// Has the shape RunDevpathTool takes for adding subcommands. The exit code is left alone, and the
// callback throws when "fail" runs.
void AddFailingCommand(CLI::App& App, int& /*ExitCode*/) {
  App.add_subcommand("fail", "")->callback([] { throw std::runtime_error("an injected fault"); });
}

TEST(ToolMain, NoExceptionLeavesTheTool) {
  const char* argv[] = {"devpath", "fail"};
  std::ostringstream err;
  // Standard error goes to err during the call and is restored before the checks, so a failing
  // expectation still prints normally.
  auto* oldErr = std::cerr.rdbuf(err.rdbuf());
  const int exit = devpath_tool::RunDevpathTool(2, argv, AddFailingCommand);
  std::cerr.rdbuf(oldErr);
  EXPECT_EQ(exit, 1);
  // The whole of stderr must be this one line, with the exception's message after "unexpected
  // failure: ".
  EXPECT_EQ(err.str(), "devpath: unexpected failure: an injected fault\n");
}

}  // namespace
