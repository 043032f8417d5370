// Output of the tools: the whole content of a report, a variable or a file
// written at once, every error checked, and nothing left half written.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace tool_common {

// An output that could not be written: the message names the output and the
// system's reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How an output is written, by what it is.
enum class OutputKind {
  StandardOutput,  // "" or "-"
  File,            // a regular file, new or replaced: written beside it, then renamed over it
  InPlace,         // a device, a pipe, a FIFO or a socket: written in one write() call
  Efivarfs,        // a file in an efivarfs mount, a UEFI variable: written in one write() call
};
OutputKind OutputKindOf(const std::string& path);

// "standard output" for "" or "-", otherwise the path as given.
std::string OutputName(const std::string& path);

// The system call that sends bytes to a file descriptor (tests count its calls).
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);

// Writes `content` whole to `path` ("" or "-": standard output, flushed
// first), or throws OutputError naming the output, `what` it was ("report")
// and the reason. A regular file is written to a temporary file beside it,
// then renamed over it: a failure leaves the old file or none, never a
// partial one. Where renaming is impossible (OutputKind::InPlace, Efivarfs)
// the content goes out in one write() call, and a short write is a failure.
void WriteOutput(const std::string& path, std::string_view content, const std::string& what,
                 WriteCall write = ::write);

// An output written a piece at a time (the results of a batch, as they come),
// with the guarantees of WriteOutput: a failure throws OutputError; a
// regular file is written to a temporary file beside it and renamed over it
// by Finish(), so a stream that fails or is never finished leaves the old
// file or none; a variable in efivarfs is gathered and written in one call
// by Finish(); standard output, a device or a pipe is written as it goes.
// Pieces are gathered into writes of up to 64 KiB.
class OutputStream {
 public:
  OutputStream(const std::string& path, const std::string& what, WriteCall write = ::write);
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void Write(std::string_view piece);
  // Sends what is gathered and, for a regular file, puts it in place.
  void Finish();

 private:
  void Flush();
  [[noreturn]] void Fail(const std::string& doing);

  std::string path_, what_, target_, temporary_;
  OutputKind kind_;
  WriteCall write_;
  int fd_ = -1;
  std::string pending_;
};

}  // namespace tool_common
