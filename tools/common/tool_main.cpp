#include "tools/common/tool_main.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "host/bounded_input.h"
#include "tools/common/checked_output.h"

namespace tool_common {

namespace {

// A closed standard stream gets /dev/null opened the wrong way round on
// its number: reads of a closed standard input and writes to a closed
// standard output still fail (EBADF), as they would on the closed stream.
void HoldClosedStandardStreams() {
  const int wrongWay[] = {O_WRONLY, O_RDONLY, O_RDONLY};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", wrongWay[fd]);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

// What the tool printed through the streams, flushed; false when it did
// not all reach standard output.
bool FlushStandardOutput() {
  std::cout.flush();
  return std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good();
}

}  // namespace

int RunTool(const std::string& tool, const std::function<int()>& body) {
  HoldClosedStandardStreams();
  int status = 1;
  try {
    status = body();
  } catch (const host_input::InputError& e) {
    std::cerr << tool << ": " << e.what() << "\n";
  } catch (const OutputError& e) {
    std::cerr << tool << ": " << e.what() << "\n";
  } catch (const std::bad_alloc&) {
    std::cerr << tool << ": unexpected failure: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << tool << ": unexpected failure: " << e.what() << "\n";
  } catch (...) {
    std::cerr << tool << ": unexpected failure of an unknown kind\n";
  }
  if (!FlushStandardOutput() && status == 0) {
    std::cerr << tool << ": standard output: cannot write: " << std::strerror(errno ? errno : EIO) << "\n";
    status = 1;
  }
  return status;
}

bool StandardInputCarriesData() {
  struct stat info;
  if (::fstat(STDIN_FILENO, &info) != 0) return false;
  if (S_ISREG(info.st_mode)) return info.st_size > 0;
  if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) return false;
  constexpr int kWaitMs = 200;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, kWaitMs) == 1 && (input.revents & POLLIN) != 0;
}

}  // namespace tool_common
