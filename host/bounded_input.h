// Reading what a user hands a host program (a scenario, an image, a link
// map, a batch of lines), with a size limit checked while reading, so a
// device, an endless pipe or a disk image given by mistake costs a message
// instead of the machine's memory. Shared by the simulator (images and link
// maps) and the tools, so it sits below both.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace host_input {

// An input refused: the message names the input (as given) and what is wrong.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "standard input" for "-", otherwise the path as given.
std::string InputName(const std::string& path);

// A size as people read it: "1 MiB (1048576 bytes)", "512 bytes".
std::string SizeText(size_t bytes);

// The whole content of `path` ("-": standard input), at most `limit` bytes.
// `what` names the kind of input in messages ("scenario", "image").
// Refuses before reading a missing or unreadable file (with the system's
// reason), a directory, and a device or socket; a FIFO and standard input are
// read. Stops reading once the input passes `limit`, and refuses it.
std::string ReadInput(const std::string& path, size_t limit, const std::string& what);

// The lines of a file or of standard input ("-"), one at a time, so a long
// batch holds one line in memory. A line is returned without its "\n" or
// "\r\n"; a last line without a line end is still a line. Refuses what
// ReadInput refuses before reading, and a line longer than `lineLimit`.
class LineReader {
 public:
  LineReader(const std::string& path, size_t lineLimit, const std::string& what);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line; false at the end of the input.
  bool Next(std::string& line);
  // Number of the line Next returned last, from 1.
  size_t LineNumber() const { return lineNumber_; }

 private:
  void Fill();
  [[noreturn]] void TooLong() const;

  std::string name_, what_;
  size_t lineLimit_;
  int fd_;
  bool atEnd_ = false;
  std::string buffer_;  // read; the lines before begin_ were returned
  size_t begin_ = 0;
  size_t lineNumber_ = 0;
};

}  // namespace host_input
