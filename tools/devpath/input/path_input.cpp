#include "tools/devpath/input/path_input.h"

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

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f'; }
bool IsByteSeparator(char C) { return IsSpace(C) || C == ':' || C == '-' || C == ','; }

std::string Quoted(std::string_view Text) { return "\"" + std::string(Text) + "\""; }

// Reads hex text left to right; Fail names the place of a fault.
class HexReader {
 public:
  HexReader(std::string_view Text, const std::string& Source) : text_(Text), source_(Source) {}

  std::vector<uint8_t> Read() {
    SkipSpace();
    const bool array = Peek() == '{';
    if (array) {
      at_++;
    }
    for (;;) {
      while (at_ < text_.size() && IsByteSeparator(text_[at_])) {
        at_++;
      }
      if (at_ == text_.size()) {
        if (array) {
          Fail(at_, "the C array has no closing \"}\"");
        }
        break;
      }
      if (text_[at_] == '}') {
        if (!array) {
          Fail(at_, "\"}\" without its \"{\"");
        }
        CloseArray();
        break;
      }
      ReadByteGroup();
    }
    if (bytes_.empty()) {
      Fail(0, "no input");
    }
    return std::move(bytes_);
  }

 private:
  char Peek() const { return at_ < text_.size() ? text_[at_] : 0; }

  void SkipSpace() {
    while (at_ < text_.size() && IsSpace(text_[at_])) {
      at_++;
    }
  }

  // "0x" and one or two digits, or an even run of digits.
  void ReadByteGroup() {
    const size_t start = at_;
    if (text_[at_] == '0' && (Peek2() == 'x' || Peek2() == 'X')) {
      at_ += 2;
      const size_t digits = CountDigits();
      if (digits == 0) {
        Fail(start, Quoted(text_.substr(start, 2)) + " without hex digits");
      }
      if (digits > 2) {
        Fail(start, Quoted(text_.substr(start, 2 + digits)) + " has more than two hex digits (one byte per 0x)");
      }
      bytes_.push_back(static_cast<uint8_t>(digits == 1 ? HexValue(text_[at_])
                                                        : HexValue(text_[at_]) << 4 | HexValue(text_[at_ + 1])));
      at_ += digits;
    } else {
      const size_t digits = CountDigits();
      if (!EndsGroup(at_ + digits)) {
        FailNotHex(at_ + digits);
      }
      if (digits % 2 != 0) {
        Fail(start, Quoted(text_.substr(start, digits)) + " has an odd number of hex digits (a byte is two digits)");
      }
      for (size_t i = 0; i < digits; i += 2) {
        bytes_.push_back(static_cast<uint8_t>(HexValue(text_[at_ + i]) << 4 | HexValue(text_[at_ + i + 1])));
      }
      at_ += digits;
    }
    if (!EndsGroup(at_)) {
      FailNotHex(at_);
    }
  }

  // A byte group ends at a separator, the end of the text, or the "}" of an array.
  bool EndsGroup(size_t At) const { return At == text_.size() || IsByteSeparator(text_[At]) || text_[At] == '}'; }

  char Peek2() const { return at_ + 1 < text_.size() ? text_[at_ + 1] : 0; }

  size_t CountDigits() const {
    size_t n = 0;
    while (at_ + n < text_.size() && HexValue(text_[at_ + n]) >= 0) {
      n++;
    }
    return n;
  }

  void CloseArray() {
    at_++;
    SkipSpace();
    if (Peek() == ';') {
      at_++;
      SkipSpace();
    }
    if (at_ != text_.size()) {
      Fail(at_, "text after the closing \"}\"");
    }
  }

  [[noreturn]] void FailNotHex(size_t At) {
    const auto c = static_cast<unsigned char>(text_[At]);
    if (c >= 0x20 && c < 0x7F) {
      Fail(At, std::string("'") + static_cast<char>(c) + "' is not a hex digit");
    }
    char byte[8];
    std::snprintf(byte, sizeof(byte), "0x%02X", c);
    std::string why = std::string("byte ") + byte + " is not a hex digit";
    if (At == 0) {
      why += " (a raw device path starts with its first node's type, 0x01 to 0x05 or 0x7F)";
    }
    Fail(At, why);
  }

  [[noreturn]] void Fail(size_t At, const std::string& Why) {
    Failure failure = Failure::AtCharacter(source_, At, Why);
    // Text of several lines (a pasted C array, a file) is placed by line
    // and column; the line end after the last line does not count.
    std::string_view body = text_;
    if (!body.empty() && body.back() == '\n') {
      body.remove_suffix(1);
    }
    if (body.find('\n') != std::string_view::npos) {
      const std::string_view before = text_.substr(0, At);
      const size_t lastBreak = before.rfind('\n');
      failure.Line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
      failure.Character = At - (lastBreak == std::string_view::npos ? 0 : lastBreak + 1) + 1;
    }
    throw ToolFailure(failure);
  }

  std::string_view text_;
  const std::string& source_;
  size_t at_ = 0;
  std::vector<uint8_t> bytes_;
};

[[noreturn]] void FailToRead(const std::string& Source, int Error) {
  throw ToolFailure(Failure::Plain(Source, std::string("cannot read it: ") + std::strerror(Error)));
}

}  // namespace

std::vector<uint8_t> ParseHexText(std::string_view Text, const std::string& Source) {
  return HexReader(Text, Source).Read();
}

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
    return (static_cast<unsigned char>(C) >= 0x20 && static_cast<unsigned char>(C) < 0x7F) || IsSpace(C);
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
