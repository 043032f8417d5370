// Writing outputs: a regular file replaced whole or not at all, a device in
// one call, and every failure named.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/tools_common/test_files.h"
#include "tools/common/checked_output.h"

namespace {

using testing::HasSubstr;
using tool_common::OutputError;
using tool_common::OutputKind;
using tool_common::OutputKindOf;
using tool_common::WriteOutput;

// Reads the whole file as bytes, so a test can compare it exactly with what was written.
std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives the message of the OutputError that the write throws, or "(not refused)" when it throws
// none, so a write that wrongly succeeds fails the comparison with a readable value.
std::string FailureOf(const std::function<void()>& write) { return MessageOf<OutputError>(write); }

// Sorted, so the comparison does not depend on the directory's iteration order; a temporary left
// behind shows up as an extra name.
std::vector<std::string> Entries(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// write() calls seen by the writers below.
int writeCalls = 0;
// Passes each call straight to write() and counts it, so a test can see how many calls WriteOutput
// made.
ssize_t CountedWrite(int fd, const void* data, size_t size) {
  ++writeCalls;
  return ::write(fd, data, size);
}
// Writes half of what it is given, then fails as a full disk does.
ssize_t HalfThenFull(int fd, const void* data, size_t size) {
  // The first call writes only size / 2 bytes (4096 of 8192), a short write that makes the writer
  // call again; that second call fails with ENOSPC. writeCalls must be reset to 0 before each use.
  if (++writeCalls == 1) return ::write(fd, data, size / 2);
  errno = ENOSPC;
  return -1;
}

// Empty and "-" mean standard output; a missing path or a regular file is replaced as a File; a
// character device and a FIFO are written where they are.
TEST(CheckedOutput, OutputKindsByWhatThePathIs) {
  ScratchDir dir;
  // ASSERT, because without the FIFO the last expectation would test a missing path instead.
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(OutputKindOf(""), OutputKind::StandardOutput);
  EXPECT_EQ(OutputKindOf("-"), OutputKind::StandardOutput);
  EXPECT_EQ(OutputKindOf(dir.Path("new.txt")), OutputKind::File);
  EXPECT_EQ(OutputKindOf(dir.File("old.txt", "x")), OutputKind::File);
  EXPECT_EQ(OutputKindOf("/dev/null"), OutputKind::InPlace);
  EXPECT_EQ(OutputKindOf(dir.Path("fifo")), OutputKind::InPlace);
}

TEST(CheckedOutput, ReplacesAFileWholeKeepingItsPermissionsAndItsLink) {
  ScratchDir dir;
  // The old content is longer than the new, so an overwrite in place would leave old bytes after
  // "new\n" and fail the content check.
  const std::string path = dir.File("report.txt", "old report, longer than the new one\n");
  // Set explicitly, because the mode the ofstream created depends on the umask; the replacement
  // must end with exactly 0640.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  std::filesystem::create_symlink(path, dir.Path("link.txt"));
  // Written through the link: the target is replaced and the link itself must stay a link.
  WriteOutput(dir.Path("link.txt"), "new\n", "report");
  EXPECT_EQ(Content(path), "new\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.txt")));
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"link.txt", "report.txt"}));  // no temporary left
}

TEST(CheckedOutput, AFailedWriteLeavesTheOldFileOrNoneAndNoTemporary) {
  ScratchDir dir;
  const std::string old = dir.File("report.txt", "old\n");
  // Once over an existing file and once over a path that does not exist yet.
  for (const std::string& path : {old, dir.Path("new.txt")}) {
    writeCalls = 0;
    // The message names the path, the output's role and strerror of the ENOSPC.
    EXPECT_EQ(FailureOf([&] { WriteOutput(path, std::string(8192, 'x'), "report", HalfThenFull); }),
              path + ": cannot write the report: No space left on device");
  }
  // The failed write left the old file's bytes untouched, and no new.txt or temporary appeared.
  EXPECT_EQ(Content(old), "old\n");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"report.txt"});
}

TEST(CheckedOutput, FailuresNameTheOutputAndTheReason) {
  ScratchDir dir;
  struct Case {
    std::string path, failure;
  } cases[] = {
      {"/dev/full", "/dev/full: cannot write the report: No space left on device"},
      {dir.Path("no-such-dir/report.txt"), "no-such-dir/report.txt: cannot create the report: No such file or directory"},
      {dir.path.string(), ": is a directory; give a file name for the report"},
  };
  // HasSubstr, because each actual message begins with the random scratch-directory path that the
  // expected text leaves out.
  for (const Case& c : cases) {
    EXPECT_THAT(FailureOf([&] { WriteOutput(c.path, "report\n", "report"); }), HasSubstr(c.failure)) << c.path;
  }
}

// A device is written in place rather than through a temporary, and 6 KiB must go in a single
// call.
TEST(CheckedOutput, ADeviceTakesTheWholeContentInOneWriteCall) {
  writeCalls = 0;
  WriteOutput("/dev/null", std::string(6 * 1024, 'x'), "load option", CountedWrite);
  EXPECT_EQ(writeCalls, 1);
}

TEST(CheckedOutput, StandardOutputOnAFullDeviceIsAFailure) {
  std::string failure;
  {
    // Standard output points at /dev/full only inside this block; the destructor restores it
    // before the assertion prints anything.
    StandardStreamFrom full(STDOUT_FILENO, "/dev/full", O_WRONLY);
    failure = FailureOf([] { WriteOutput("-", "report\n", "report"); });
  }
  // "-" is named "standard output" in the message, not by its path.
  EXPECT_EQ(failure, "standard output: cannot write the report: No space left on device");
}

}  // namespace
