#include "tools/devpath/input/path_input.h"

#include "tools/devpath/input/hex_reading.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

namespace devpath_tool {

namespace {

[[noreturn]] void FailToRead(const std::string& Source, int Error) {
  throw ToolFailure(Failure::Plain(Source, std::string("cannot read it: ") + std::strerror(Error)));
}

}  // namespace

bool IsRawDevicePath(std::string_view Bytes) {
  if (Bytes.empty()) {
    return false;
  }
  const auto type = static_cast<uint8_t>(Bytes[0]);
  return (type >= 0x01 && type <= 0x05) || type == 0x7F;
}

std::vector<uint8_t> DevicePathBytes(std::string_view Input, const std::string& Source) {
  if (Input.empty()) {
    throw ToolFailure(Failure::Plain(Source, "no input"));
  }
  if (IsRawDevicePath(Input)) {
    return std::vector<uint8_t>(Input.begin(), Input.end());
  }
  return ParseHexText(Input, Source);
}

std::vector<uint8_t> BinaryOrHexBytes(std::string_view Input, const std::string& Source) {
  if (Input.empty()) {
    throw ToolFailure(Failure::Plain(Source, "no input"));
  }
  const bool text = std::all_of(Input.begin(), Input.end(), [](char C) {
    return (static_cast<unsigned char>(C) >= 0x20 && static_cast<unsigned char>(C) < 0x7F) || IsWhiteSpace(C);
  });
  if (text) {
    return ParseHexText(Input, Source);
  }
  return std::vector<uint8_t>(Input.begin(), Input.end());
}

std::string ReadFileContent(const std::string& Path) {
  const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    FailToRead(Path, errno);
  }
  std::string content;
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const int error = errno;  // a directory opens, but does not read
      close(fd);
      FailToRead(Path, error);
    }
    if (got == 0) {
      break;
    }
    content.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return content;
}

std::string ReadStdinContent() {
  errno = 0;
  std::cin >> std::noskipws;
  std::string content{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  // std::cin reads through the C stream, which keeps a read error (stdin
  // given a directory, say) apart from the end of the input.
  if (std::ferror(stdin) != 0) {
    FailToRead("stdin", errno != 0 ? errno : EIO);
  }
  return content;
}

std::string WithoutFinalLineEnd(std::string Text) {
  if (!Text.empty() && Text.back() == '\n') {
    Text.pop_back();
    if (!Text.empty() && Text.back() == '\r') {
      Text.pop_back();
    }
  }
  return Text;
}

std::vector<std::string> SplitLines(std::string_view Text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < Text.size()) {
    size_t end = Text.find('\n', start);
    const size_t next = end == std::string_view::npos ? Text.size() : end + 1;
    if (end == std::string_view::npos) {
      end = Text.size();
    }
    std::string line(Text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(std::move(line));
    start = next;
  }
  return lines;
}

}  // namespace devpath_tool
