// The frame of main: an injected failure of any kind becomes status 1 and a
// message naming the tool; output that never arrived is not a success.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <iostream>
#include <new>

#include "host/bounded_input.h"
#include "tools/common/checked_output.h"
#include "tests/tools_common/test_files.h"
#include "tools/common/tool_main.h"

namespace {

using tool_common::RunTool;

// Result of one RunTool call: its exit status and everything written to standard error.
struct ToolRun {
  int status;
  std::string errors;
};

// Standard error is captured around the whole run, so the messages RunTool prints, prefixed with
// "sometool", are in `errors`.
ToolRun RunCapturingErrors(const std::function<int()>& body) {
  testing::internal::CaptureStderr();
  const int status = RunTool("sometool", body);
  return {status, testing::internal::GetCapturedStderr()};
}

TEST(ToolMain, EveryInjectedFailureBecomesStatusOneWithTheToolsName) {
  struct Case {
    std::string name;
    std::function<int()> body;
    std::string errors;
  } cases[] = {
      {"refused input", [] () -> int { throw host_input::InputError("a.json: is a directory"); },
       "sometool: a.json: is a directory\n"},
      {"failed output", [] () -> int { throw tool_common::OutputError("/dev/full: cannot write the report"); },
       "sometool: /dev/full: cannot write the report\n"},
      {"library failure", [] () -> int { throw std::ios_base::failure("basic_filebuf::underflow error reading the file"); },
       "sometool: unexpected failure: basic_filebuf::underflow error reading the file: iostream error\n"},
      {"out of memory", [] () -> int { throw std::bad_alloc(); }, "sometool: unexpected failure: out of memory\n"},
      {"not an exception", [] () -> int { throw 42; }, "sometool: unexpected failure of an unknown kind\n"},
  };
  // Input and output errors print their own message after the tool name; standard exceptions are
  // marked "unexpected failure"; bad_alloc reads "out of memory"; a thrown int gets the
  // unknown-kind line.
  for (const Case& c : cases) {
    const ToolRun run = RunCapturingErrors(c.body);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.errors, c.errors) << c.name;
  }
  // A body that returns normally keeps its own status.
  EXPECT_EQ(RunCapturingErrors([] { return 3; }).status, 3);
}

TEST(ToolMain, OutputPrintedThroughTheStreamsThatCannotBeWrittenIsAFailure) {
  ToolRun run;
  {
    // The usage text goes into cout's buffer and fails only when it is flushed to /dev/full, so
    // RunTool must notice the failure after the body returned 0.
    StandardStreamFrom full(STDOUT_FILENO, "/dev/full", O_WRONLY);
    run = RunCapturingErrors([] {
      std::cout << "usage text\n";
      return 0;
    });
  }
  // Clears cout's error state from the failed flush so that later output in this test program
  // still works.
  std::cout.clear();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "sometool: standard output: cannot write: No space left on device\n");
}

TEST(ToolMain, AClosedStandardInputStaysClosedToTheToolButKeepsItsNumber) {
  // Keeps the real standard input so it can be restored after the run.
  const int saved = ::dup(STDIN_FILENO);
  ::close(STDIN_FILENO);
  int openedAs = -1;
  const ToolRun run = RunCapturingErrors([&] {
    // open() returns the lowest free descriptor, so if descriptor 0 were left free this would get
    // 0; the EXPECT_NE below checks that the number stays taken.
    openedAs = ::open("/dev/null", O_RDONLY);
    ::close(openedAs);
    // Reading "-" must still fail as on a closed descriptor (EBADF), and that refusal becomes
    // status 1.
    host_input::ReadInput("-", 16, "scenario");
    return 0;
  });
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_NE(openedAs, STDIN_FILENO);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "sometool: standard input: cannot read the scenario: Bad file descriptor\n");
}

}  // namespace
