#include "tools/devpath/input/pasted_hex.h"

#include <array>

#include "tools/devpath/input/dump_listing.h"
#include "tools/devpath/input/hex_reading.h"

namespace devpath_tool {

namespace {

bool IsByteSeparator(char C) { return IsWhiteSpace(C) || C == ':' || C == '-' || C == ',' || C == '/'; }
bool IsIdentifierStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }
bool IsIdentifierChar(char C) { return IsIdentifierStart(C) || (C >= '0' && C <= '9'); }

// The label that OS boot tools print before a device path ("dp: 04 01 ..."):
// a word that starts with a letter, holds a letter that is not a hex digit
// (so that "de:ad" stays two bytes), and ends in ":" and white space. Its
// length with the ":", or 0.
size_t LabelLength(std::string_view Text, size_t At) {
  size_t end = At;
  bool notHex = false;
  if (end >= Text.size() || !IsIdentifierStart(Text[end])) {
    return 0;
  }
  while (end < Text.size() && (IsIdentifierChar(Text[end]) || Text[end] == '-')) {
    notHex = notHex || HexDigitValue(Text[end]) < 0;
    end++;
  }
  if (!notHex || end >= Text.size() || Text[end] != ':' || (end + 1 < Text.size() && !IsWhiteSpace(Text[end + 1]))) {
    return 0;
  }
  return end + 1 - At;
}

// Reads plain hex and C arrays left to right; Fail names the place of a fault.
class HexReader {
 public:
  HexReader(std::string_view Text, const std::string& Source) : text_(Text), source_(Source) {}

  std::vector<uint8_t> Read() {
    bytes_.reserve(text_.size() / 2);
    SkipSpace();
    at_ += LabelLength(text_, at_);
    const size_t brace = text_.find('{');
    if (brace != std::string_view::npos) {
      ReadDeclaration(brace);
    }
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
  char Peek(size_t Ahead = 0) const { return at_ + Ahead < text_.size() ? text_[at_ + Ahead] : 0; }

  void SkipSpace() {
    while (at_ < text_.size() && IsWhiteSpace(text_[at_])) {
      at_++;
    }
  }

  // An identifier at the reading place, skipped; empty when there is none.
  std::string_view TakeIdentifier() {
    const size_t start = at_;
    if (IsIdentifierStart(Peek())) {
      while (IsIdentifierChar(Peek())) {
        at_++;
      }
    }
    return text_.substr(start, at_ - start);
  }

  // A C number (decimal, or hex with 0x) at the reading place, skipped.
  std::optional<uint64_t> TakeNumber() {
    const bool hex = Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X');
    if (hex) {
      at_ += 2;
    }
    const size_t start = at_;
    while (IsIdentifierChar(Peek())) {
      at_++;
    }
    return NumberInRadix(text_.substr(start, at_ - start), hex ? 16 : 10);
  }

  // "unsigned char name[126] = " before the "{" that Brace holds; the size
  // in the brackets, when given, is checked against the bytes at the end.
  void ReadDeclaration(size_t Brace) {
    if (at_ == Brace) {
      return;
    }
    const size_t start = at_;
    const auto notADeclaration = [&] {
      Fail(start, "text before the \"{\" that is not a C array declaration (such as unsigned char path[] = {...})");
    };
    size_t words = 0;
    for (;;) {
      if (TakeIdentifier().empty()) {
        notADeclaration();
      }
      words++;
      SkipSpace();
      while (Peek() == '*') {
        at_++;
        SkipSpace();
      }
      if (Peek() == '[') {
        break;
      }
    }
    at_++;
    SkipSpace();
    if (Peek() != ']') {
      declaredAt_ = at_;
      declaredSize_ = TakeNumber();
      if (!declaredSize_) {
        notADeclaration();
      }
      SkipSpace();
    }
    if (Peek() != ']' || words < 2) {
      notADeclaration();
    }
    at_++;
    SkipSpace();
    if (Peek() != '=') {
      notADeclaration();
    }
    at_++;
    SkipSpace();
    if (at_ != Brace) {
      notADeclaration();
    }
  }

  // After "};": nothing, or the length statement of xxd -i
  // ("unsigned int name_len = 126;"), which must give the number of bytes.
  void ReadLengthStatement() {
    const size_t start = at_;
    const auto notALength = [&] { Fail(start, "text after the closing \"}\""); };
    std::string_view name;
    for (std::string_view word = TakeIdentifier(); !word.empty(); word = TakeIdentifier()) {
      name = word;
      SkipSpace();
    }
    if (name.empty() || Peek() != '=') {
      notALength();
    }
    at_++;
    SkipSpace();
    const size_t numberAt = at_;
    const std::optional<uint64_t> length = TakeNumber();
    SkipSpace();
    if (!length || Peek() != ';') {
      notALength();
    }
    at_++;
    SkipSpace();
    if (at_ != text_.size()) {
      Fail(at_, "text after the array's length");
    }
    CheckSize(*length, numberAt, QuotedExcerpt(name));
  }

  void CheckSize(uint64_t Size, size_t At, const std::string& What) {
    if (Size != bytes_.size()) {
      Fail(At, What + " says " + std::to_string(Size) + " bytes, but the array holds " +
                   std::to_string(bytes_.size()) + ": part of it is missing or was added");
    }
  }

  // "0x" and one or two digits, or an even run of digits.
  void ReadByteGroup() {
    const size_t start = at_;
    if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
      at_ += 2;
      const size_t digits = CountDigits();
      if (digits == 0) {
        Fail(start, QuotedExcerpt(text_.substr(start, 2)) + " without hex digits");
      }
      if (digits > 2) {
        Fail(start,
             QuotedExcerpt(text_.substr(start, 2 + digits)) + " has more than two hex digits (one byte per 0x)");
      }
      bytes_.push_back(static_cast<uint8_t>(digits == 1 ? HexDigitValue(text_[at_])
                                                        : HexDigitValue(text_[at_]) << 4 | HexDigitValue(text_[at_ + 1])));
      at_ += digits;
    } else {
      const size_t digits = CountDigits();
      if (!EndsGroup(at_ + digits)) {
        FailNotHex(at_ + digits);
      }
      if (digits % 2 != 0) {
        Fail(start,
             QuotedExcerpt(text_.substr(start, digits)) + " has an odd number of hex digits (a byte is two digits)");
      }
      for (size_t i = 0; i < digits; i += 2) {
        bytes_.push_back(static_cast<uint8_t>(HexDigitValue(text_[at_ + i]) << 4 | HexDigitValue(text_[at_ + i + 1])));
      }
      at_ += digits;
    }
    if (!EndsGroup(at_)) {
      FailNotHex(at_);
    }
  }

  // A byte group ends at a separator, the end of the text, or the "}" of an array.
  bool EndsGroup(size_t At) const { return At == text_.size() || IsByteSeparator(text_[At]) || text_[At] == '}'; }

  size_t CountDigits() const {
    size_t n = 0;
    while (HexDigitValue(Peek(n)) >= 0) {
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
    if (declaredSize_) {
      CheckSize(*declaredSize_, declaredAt_, "the declaration");
    }
    if (at_ != text_.size()) {
      ReadLengthStatement();
    }
  }

  [[noreturn]] void FailNotHex(size_t At) {
    // A second labelled line ("data: ...") is the next field of a listing,
    // not more of this one.
    const size_t lineStart = text_.rfind('\n', At == 0 ? 0 : At - 1);
    size_t wordStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    while (wordStart < At && IsBlank(text_[wordStart])) {
      wordStart++;
    }
    if (const size_t label = LabelLength(text_, wordStart); label != 0 && wordStart + label > At) {
      Fail(wordStart, "a second label, " + QuotedExcerpt(text_.substr(wordStart, label)) +
                          ": give the bytes of one field (the device path), without the lines after it");
    }
    if (text_[At] == '*' && IsRepeatMark(At)) {
      Fail(At, "a \"*\" line, which stands for lines that repeat the one before it, in a dump without offsets: "
               "how many is lost; dump all lines (od -v, hexdump -v) or keep the offsets");
    }
    std::string why = DescribeCharacter(text_[At]) + " is not a hex digit";
    const auto c = static_cast<unsigned char>(text_[At]);
    if (At == 0 && (c < 0x20 || c >= 0x7F)) {
      why += " (a raw device path starts with its first node's type, 0x01 to 0x05 or 0x7F)";
    }
    Fail(At, why);
  }

  // A "*" alone on its line, as dump tools print it.
  bool IsRepeatMark(size_t At) const {
    size_t begin = At;
    size_t end = At + 1;
    while (begin > 0 && IsBlank(text_[begin - 1])) begin--;
    while (end < text_.size() && IsBlank(text_[end])) end++;
    return (begin == 0 || text_[begin - 1] == '\n') && (end == text_.size() || text_[end] == '\n');
  }

  [[noreturn]] void Fail(size_t At, const std::string& Why) { FailInText(text_, source_, At, Why); }

  std::string_view text_;
  const std::string& source_;
  size_t at_ = 0;
  std::vector<uint8_t> bytes_;
  std::optional<uint64_t> declaredSize_;
  size_t declaredAt_ = 0;
};

// Bytes of a text that is one even run of hex digits and nothing else, the
// form a batch of paths comes in (xxd -p, from-text); none otherwise, for
// the reader of every form. It reads such a text to the same bytes.
std::optional<std::vector<uint8_t>> EvenHexRun(std::string_view Text) {
  if (Text.empty() || Text.size() % 2 != 0) {
    return std::nullopt;
  }
  static constexpr std::array<int8_t, 256> Digit = [] {
    std::array<int8_t, 256> digit{};
    for (int c = 0; c < 256; c++) digit[c] = static_cast<int8_t>(HexDigitValue(static_cast<char>(c)));
    return digit;
  }();
  std::vector<uint8_t> bytes(Text.size() / 2);
  int bad = 0;  // negative once any character is no hex digit
  for (size_t i = 0; i < bytes.size(); i++) {
    const int high = Digit[static_cast<uint8_t>(Text[2 * i])];
    const int low = Digit[static_cast<uint8_t>(Text[2 * i + 1])];
    bad |= high | low;
    bytes[i] = static_cast<uint8_t>((high & 0xF) << 4 | (low & 0xF));
  }
  if (bad < 0) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::vector<uint8_t> ParseHexText(std::string_view Text, const std::string& Source) {
  if (std::optional<std::vector<uint8_t>> listed = ReadDumpListing(Text, Source)) {
    return std::move(*listed);
  }
  if (std::optional<std::vector<uint8_t>> run = EvenHexRun(Text)) {
    return std::move(*run);
  }
  return HexReader(Text, Source).Read();
}

}  // namespace devpath_tool
