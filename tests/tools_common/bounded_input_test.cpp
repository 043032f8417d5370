// Reading inputs up to a limit: what is refused before reading, what is cut
// off while reading, and lines read one at a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "host/bounded_input.h"
#include "tests/tools_common/test_files.h"

namespace {

using host_input::InputError;
using host_input::LineReader;
using host_input::ReadInput;
using testing::HasSubstr;

// Runs `read` and hands back the text of the InputError it raises, so tests can compare refusal
// messages.
std::string RefusalOf(const std::function<void()>& read) { return MessageOf<InputError>(read); }

// A pipe whose writer sends `chunk` over and over until the reader closes.
struct EndlessPipe {
  // fds[0] is the read end handed to the code under test; the writer thread writes fds[1].
  int fds[2];
  std::thread writer;
  explicit EndlessPipe(std::string chunk) {
    // Ignoring SIGPIPE turns a write after the reader closes into a failing write instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(::pipe(fds), 0);
    writer = std::thread([this, chunk] {
      while (::write(fds[1], chunk.data(), chunk.size()) > 0) {
      }
      ::close(fds[1]);
    });
  }
  // The read end must close before join, or the writer would block forever on a full pipe.
  ~EndlessPipe() {
    ::close(fds[0]);  // the writer then fails with EPIPE and stops
    writer.join();
  }
};

// Directories, missing paths and character devices are refused with a message naming the path.
TEST(BoundedInput, RefusesWhatIsNoFileBeforeReading) {
  ScratchDir dir;
  struct Case {
    std::string path, refusal;
  } cases[] = {
      {dir.path.string(), ": is a directory; give a scenario file"},
      {dir.Path("missing.json"), "missing.json: cannot open the scenario: No such file or directory"},
      {"/dev/zero", "/dev/zero: is a character device; give a scenario file"},
      {"/dev/full", "/dev/full: is a character device; give a scenario file"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(RefusalOf([&] { ReadInput(c.path, 1 << 20, "scenario"); }), HasSubstr(c.refusal)) << c.path;
  }
}

// The limit is inclusive: 16 bytes pass a 16-byte limit and 17 are refused.
TEST(BoundedInput, ReadsUpToTheLimitAndRefusesOneByteMore) {
  ScratchDir dir;
  EXPECT_EQ(ReadInput(dir.File("empty", ""), 16, "scenario"), "");
  EXPECT_EQ(ReadInput(dir.File("full", std::string(16, 'x')), 16, "scenario"), std::string(16, 'x'));
  const std::string over = dir.File("over", std::string(17, 'x'));
  EXPECT_EQ(RefusalOf([&] { ReadInput(over, 16, "scenario"); }),
            over + ": the scenario is larger than its limit of 16 bytes; stopped reading there");
  // Binary content, and invalid UTF-8, comes back byte for byte.
  const std::string bytes("\0\xff\xc3\x28", 4);
  EXPECT_EQ(ReadInput(dir.File("bytes", bytes), 16, "image"), bytes);
}

// A limit of 1 << 20 is reported both as "1 MiB" and in bytes.
TEST(BoundedInput, EndlessStandardInputAndFifoStopAtTheLimit) {
  EndlessPipe zeros(std::string(4096, '\0'));
  StandardStreamFrom input(STDIN_FILENO, zeros.fds[0]);
  EXPECT_EQ(RefusalOf([] { ReadInput("-", 1 << 20, "scenario"); }),
            "standard input: the scenario is larger than its limit of 1 MiB (1048576 bytes); stopped reading there");

  ScratchDir dir;
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own thread.
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_EQ(::write(fd, "{}", 2), 2);
    ::close(fd);
  });
  EXPECT_EQ(ReadInput(fifo, 1 << 20, "scenario"), "{}");
  writer.join();
}

TEST(BoundedInput, ClosedStandardInputIsAReadError) {
  // Reading from a write-only descriptor fails, and the refusal reports that read error rather
  // than a size.
  StandardStreamFrom input(STDIN_FILENO, "/dev/null", O_WRONLY);  // how a tool holds a closed stdin
  EXPECT_EQ(RefusalOf([] { ReadInput("-", 16, "scenario"); }),
            "standard input: cannot read the scenario: Bad file descriptor");
}

// Next returns false at the end of input, ending the loop.
std::vector<std::string> AllLines(LineReader& reader) {
  std::vector<std::string> lines;
  for (std::string line; reader.Next(line);) lines.push_back(line);
  return lines;
}

// "\n" and "\r\n" end a line, a last line without one is kept, and an empty file gives no lines.
TEST(LineReaderTest, SplitsAtEitherLineEndAndKeepsALastLineWithoutOne) {
  ScratchDir dir;
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\r\n", {"a", "", "b"}},
      {"a\rb\n", {"a\rb"}},  // a lone carriage return is part of the line
  };
  for (const Case& c : cases) {
    LineReader reader(dir.File("batch", c.content), 8, "batch");
    EXPECT_EQ(AllLines(reader), c.lines) << testing::PrintToString(c.content);
  }
}

// The limit counts line content without its "\r\n". Line numbers start at 1, and the refusal names
// the line that is too long.
TEST(LineReaderTest, ALineAtTheLimitPassesAndOneByteMoreIsRefusedByNumber) {
  ScratchDir dir;
  LineReader atLimit(dir.File("limit", "12345678\r\n12345678"), 8, "batch");
  EXPECT_EQ(AllLines(atLimit), (std::vector<std::string>{"12345678", "12345678"}));

  const std::string path = dir.File("over", "ok\n123456789\n");
  LineReader over(path, 8, "batch");
  std::string line;
  ASSERT_TRUE(over.Next(line));
  EXPECT_EQ(over.LineNumber(), 1u);
  EXPECT_EQ(RefusalOf([&] { over.Next(line); }),
            path + ", line 2: longer than the limit of 8 bytes for a line of batch; stopped reading there");
}

TEST(LineReaderTest, AnEndlessStreamOfShortLinesIsReadOneLineAtATime) {
  // Lines cross the reader's chunk boundaries at every offset.
  EndlessPipe lines("0101060002\n7FFF0400\n");
  StandardStreamFrom input(STDIN_FILENO, lines.fds[0]);
  LineReader reader("-", 64, "batch");
  std::string line;
  for (int i = 0; i < 200000; ++i) {
    ASSERT_TRUE(reader.Next(line));
    ASSERT_EQ(line, i % 2 == 0 ? "0101060002" : "7FFF0400") << "line " << reader.LineNumber();
  }
  // LineNumber counts the lines returned so far.
  EXPECT_EQ(reader.LineNumber(), 200000u);
}

// Without line ends the reader stops once the first line passes its limit instead of reading on
// forever.
TEST(LineReaderTest, AStreamWithoutLineEndsIsRefusedAtTheLineLimit) {
  EndlessPipe zeros(std::string(4096, '0'));
  StandardStreamFrom input(STDIN_FILENO, zeros.fds[0]);
  LineReader reader("-", 1 << 20, "batch");
  std::string line;
  EXPECT_THAT(RefusalOf([&] { reader.Next(line); }), HasSubstr("standard input, line 1: longer than the limit of 1 MiB"));
}

}  // namespace
