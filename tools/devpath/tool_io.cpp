/*
 * Turns tool input into bytes and converts text between UCS-2 and UTF-8, throwing InputError with
 * a position where input is malformed. Hex text, files and stdin all yield a byte vector for the
 * library calls. PoolSession loads the simulated board SMM for its lifetime, so library calls that
 * allocate from pools can run. PoolBlockFree hands such blocks back.
 */
#include "tools/devpath/tool_io.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include "sim/smm/smm_sim.h"

namespace devpath_tool {

namespace {

// Value of one hex digit in either case, or -1 for any other character.
int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// The six ASCII white-space characters, tested directly with no locale lookup.
bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f'; }

// Encodes one code point in 1 to 4 bytes, chosen by its range; e.g. U+00E9 gives 0xC3 0xA9.
void PutUtf8(std::string* Out, uint32_t C) {
  if (C < 0x80) {
    Out->push_back(static_cast<char>(C));
  } else if (C < 0x800) {
    Out->push_back(static_cast<char>(0xC0 | (C >> 6)));
    Out->push_back(static_cast<char>(0x80 | (C & 0x3F)));
  } else if (C < 0x10000) {
    Out->push_back(static_cast<char>(0xE0 | (C >> 12)));
    Out->push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
    Out->push_back(static_cast<char>(0x80 | (C & 0x3F)));
  } else {
    Out->push_back(static_cast<char>(0xF0 | (C >> 18)));
    Out->push_back(static_cast<char>(0x80 | ((C >> 12) & 0x3F)));
    Out->push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
    Out->push_back(static_cast<char>(0x80 | (C & 0x3F)));
  }
}

}  // namespace

std::vector<uint8_t> ParseHexText(const std::string& Text) {
  std::vector<uint8_t> bytes;
  // high holds the pending first digit of a byte, or -1 between bytes, which lets white space fall
  // between the two digits of one byte.
  int high = -1;
  for (size_t i = 0; i < Text.size(); i++) {
    const char c = Text[i];
    if (IsSpace(c)) {
      continue;
    }
    const int value = HexValue(c);
    if (value < 0) {
      // Position i counts every character of Text, white space included.
      throw InputError("character " + std::to_string(i) + " ('" + std::string(1, c) + "') is not a hex digit");
    }
    if (high < 0) {
      high = value;
    } else {
      // The second digit completes the byte: "4" then "e" gives 0x4E.
      bytes.push_back(static_cast<uint8_t>(high << 4 | value));
      high = -1;
    }
  }
  // A first digit still pending at the end means the digit count was odd.
  if (high >= 0) {
    throw InputError("odd number of hex digits: the last byte has only one digit");
  }
  return bytes;
}

std::vector<uint8_t> ReadFileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) {
    throw InputError("cannot open the file");
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> ReadStdinBytes() {
  std::cin >> std::noskipws;
  // Reads until the end of stdin.
  return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

// Counts code units up to the terminating zero, so Text must point to a zero-terminated string.
std::string Ucs2ToUtf8(const CHAR16* Text) {
  size_t length = 0;
  while (Text[length] != 0) {
    length++;
  }
  return Ucs2ToUtf8(std::u16string(Text, length));
}

std::string Ucs2ToUtf8(const std::u16string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); i++) {
    const uint32_t c = Text[i];
    // A high surrogate followed by a low one combines into one code point; e.g. D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] < 0xE000) {
      PutUtf8(&out, 0x10000 + ((c - 0xD800) << 10) + (Text[i + 1] - 0xDC00));
      i++;
    } else {
      // Any other unit, a lone surrogate included, is encoded from its own value in at most three
      // bytes.
      PutUtf8(&out, c);
    }
  }
  return out;
}

std::u16string Utf8ToUcs2(const std::string& Text) {
  std::u16string out;
  // i advances past the whole sequence at the end of each pass.
  for (size_t i = 0; i < Text.size();) {
    const auto lead = static_cast<uint8_t>(Text[i]);
    size_t extra;
    uint32_t c;
    // The lead byte's high bits give the number of continuation bytes, and its low bits start the
    // code point; a stray continuation byte or a byte of 0xF8 and above reaches the last branch.
    if (lead < 0x80) {
      extra = 0, c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      // A four-byte lead is refused before its continuation bytes are read.
      throw InputError("byte " + std::to_string(i) + ": character beyond U+FFFF has no UCS-2 form");
    } else {
      throw InputError("byte " + std::to_string(i) + ": not valid UTF-8");
    }
    // The sequence needs extra bytes after i; e.g. a lead byte 0xE2 at the last or second-to-last
    // index fails here.
    if (i + extra >= Text.size()) {
      throw InputError("byte " + std::to_string(i) + ": UTF-8 sequence cut short");
    }
    for (size_t k = 1; k <= extra; k++) {
      const auto next = static_cast<uint8_t>(Text[i + k]);
      if ((next & 0xC0) != 0x80) {
        throw InputError("byte " + std::to_string(i) + ": not valid UTF-8");
      }
      c = (c << 6) | (next & 0x3F);
    }
    // Refuses encodings longer than needed, e.g. C0 80 for U+0000.
    if ((extra == 1 && c < 0x80) || (extra == 2 && c < 0x800)) {
      throw InputError("byte " + std::to_string(i) + ": overlong UTF-8 sequence");
    }
    out.push_back(static_cast<char16_t>(c));
    i += extra + 1;
  }
  return out;
}

// Defined here, so tool_io.h needs no simulator header.
struct PoolSession::Environment {
  sim::SmmEnvironment Smm;
};

// The environment is created first, then loaded; the destructor body unloads it before env_ is
// released, since members are destroyed after the body runs.
PoolSession::PoolSession() : env_(std::make_unique<Environment>()) { sim::LoadBoardSmm(env_->Smm); }

PoolSession::~PoolSession() { sim::UnloadBoardSmm(); }

// Null blocks are skipped.
void PoolBlockFree::operator()(void* Block) const {
  if (Block != nullptr) {
    PoolFree(Block);
  }
}

}  // namespace devpath_tool
