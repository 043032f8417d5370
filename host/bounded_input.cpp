#include "host/bounded_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host_input {

namespace {

constexpr size_t kChunk = 64 * 1024;

std::string Reason(int error) { return std::strerror(error); }

// A file that is read as a stream of bytes: a regular file or a FIFO. A
// directory, a device or a socket is refused by what it is.
void CheckReadableKind(const struct stat& info, const std::string& path, const std::string& what) {
  if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) return;
  const char* kind = S_ISDIR(info.st_mode)    ? "a directory"
                     : S_ISCHR(info.st_mode)  ? "a character device"
                     : S_ISBLK(info.st_mode)  ? "a block device"
                     : S_ISSOCK(info.st_mode) ? "a socket"
                                              : "not a regular file";
  const char* article = !what.empty() && std::string("aeiou").find(what.front()) != std::string::npos ? "an " : "a ";
  throw InputError(path + ": is " + kind + "; give " + article + what + " file");
}

// Standard input as it is, or `path` opened after its kind was checked (and
// checked again once open, in case it changed in between). Opening a device
// can already act on it, so the kind is known first.
int OpenInput(const std::string& path, const std::string& what) {
  if (path == "-") return STDIN_FILENO;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) throw InputError(path + ": cannot open the " + what + ": " + Reason(errno));
  CheckReadableKind(info, path, what);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw InputError(path + ": cannot open the " + what + ": " + Reason(errno));
  if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode))) {
    ::close(fd);
    throw InputError(path + ": is no longer a " + what + " file");
  }
  return fd;
}

// Reads up to `size` bytes; 0 at the end of the input.
size_t ReadSome(int fd, char* data, size_t size, const std::string& name, const std::string& what) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) throw InputError(name + ": cannot read the " + what + ": " + Reason(errno));
  }
}

// Closes the descriptor OpenInput gave, unless it is standard input.
struct InputFd {
  int fd;
  ~InputFd() {
    if (fd != STDIN_FILENO) ::close(fd);
  }
};

}  // namespace

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

std::string SizeText(size_t bytes) {
  const std::string exact = std::to_string(bytes) + " bytes";
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB (" + exact + ")";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB (" + exact + ")";
  return exact;
}

std::string ReadInput(const std::string& path, size_t limit, const std::string& what) {
  const std::string name = InputName(path);
  InputFd input{OpenInput(path, what)};
  std::string content;
  char chunk[kChunk];
  // One byte past the limit is enough to know the input is too large.
  while (size_t n = ReadSome(input.fd, chunk, std::min(kChunk, limit - content.size() + 1), name, what)) {
    content.append(chunk, n);
    if (content.size() > limit) {
      throw InputError(name + ": the " + what + " is larger than its limit of " + SizeText(limit) +
                       "; stopped reading there");
    }
  }
  return content;
}

LineReader::LineReader(const std::string& path, size_t lineLimit, const std::string& what)
    : name_(InputName(path)), what_(what), lineLimit_(lineLimit), fd_(OpenInput(path, what)) {}

LineReader::~LineReader() {
  if (fd_ != STDIN_FILENO) ::close(fd_);
}

bool LineReader::Next(std::string& line) {
  size_t scanned = begin_;
  for (;;) {
    const size_t end = buffer_.find('\n', scanned);
    const bool complete = end != std::string::npos;
    if (!complete && atEnd_ && begin_ == buffer_.size()) return false;
    if (complete || atEnd_) {
      const size_t stop = complete ? end : buffer_.size();
      line.assign(buffer_, begin_, stop - begin_);
      begin_ = complete ? end + 1 : stop;
      if (complete && !line.empty() && line.back() == '\r') line.pop_back();
      ++lineNumber_;
      if (line.size() > lineLimit_) TooLong();
      return true;
    }
    // "\r\n" may follow a line of exactly the limit.
    const size_t pending = buffer_.size() - begin_;
    if (pending > lineLimit_ + 1) {
      ++lineNumber_;
      TooLong();
    }
    Fill();
    scanned = begin_ + pending;
  }
}

void LineReader::TooLong() const {
  throw InputError(name_ + ", line " + std::to_string(lineNumber_) + ": longer than the limit of " +
                   SizeText(lineLimit_) + " for a line of " + what_ + "; stopped reading there");
}

void LineReader::Fill() {
  // Drop the lines already returned before the buffer grows.
  buffer_.erase(0, begin_);
  begin_ = 0;
  char chunk[kChunk];
  const size_t n = ReadSome(fd_, chunk, sizeof chunk, name_, what_);
  if (n == 0) atEnd_ = true;
  buffer_.append(chunk, n);
}

}  // namespace host_input
