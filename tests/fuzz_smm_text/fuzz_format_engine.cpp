// The format engine on generated format text: literal characters, line ends
// and directives with random settings, widths and precisions (digits or "*"),
// each given a well-formed argument for its kind (numbers from the input,
// pointers to real text, GUID and time objects, or null). The text may end
// inside a directive. Checked for every input: the count-only length; a write
// into a buffer of random size never touches a byte past it, is terminated,
// and is the full output cut to the buffer.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_text_input.h"
#include "smm/print/format_engine.h"

namespace {

const char Text8[] = "eight-bit text";
const char16_t Text16[] = u"UCS-2 text \u263A";
const EFI_GUID Guid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
const EFI_TIME Time = {2024, 12, 31, 23, 59, 0, 0, 0, 0, 0, 0};

constexpr char Settings[] = "-+ ,.0lL";
constexpr char NumberDirectives[] = "duxXp";
constexpr char OtherDirectives[] = "%y\n\rc";
constexpr char Literals[] = "ab \n\r\t,.-09";

struct Reader {
  const uint8_t* Data;
  size_t Size;
  size_t Pos;
  uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
  bool AtEnd() const { return Pos >= Size; }
  uint64_t Word() {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v = (v << 8) | Byte();
    return v;
  }
};

void AddDirective(Reader& in, std::u16string& format, std::vector<UINT64>& slots) {
  format += u'%';
  bool digitsWritten = false;  // one run of digits: widths stay small enough to print in full
  for (int n = in.Byte() % 4; n > 0; n--) {
    const uint8_t choice = in.Byte();
    if (choice % 5 == 0) {
      format += u'*';
      slots.push_back(in.Byte() % 200);
    } else if (choice % 5 == 1 && !digitsWritten) {
      format += static_cast<char16_t>(u'1' + in.Byte() % 9);
      if (in.Byte() & 1) format += static_cast<char16_t>(u'0' + in.Byte() % 10);
      digitsWritten = true;
    } else {
      format += static_cast<char16_t>(Settings[in.Byte() % (sizeof(Settings) - 1)]);
    }
  }
  if (in.AtEnd()) {
    return;  // the format ends inside the directive
  }
  const uint8_t kind = in.Byte() % 8;
  switch (kind) {
    case 0:
    case 1:
    case 2: {
      format += static_cast<char16_t>(NumberDirectives[in.Byte() % (sizeof(NumberDirectives) - 1)]);
      slots.push_back(in.Word());
      break;
    }
    case 3: {
      format += u'a';
      slots.push_back(in.Byte() & 1 ? reinterpret_cast<uintptr_t>(Text8) : 0);
      break;
    }
    case 4: {
      format += in.Byte() & 1 ? u's' : u'S';
      slots.push_back(in.Byte() & 1 ? reinterpret_cast<uintptr_t>(Text16) : 0);
      break;
    }
    case 5: {
      const bool guid = in.Byte() & 1;
      format += guid ? u'g' : u't';
      const void* object = guid ? static_cast<const void*>(&Guid) : &Time;
      slots.push_back(in.Byte() & 1 ? reinterpret_cast<uintptr_t>(object) : 0);
      break;
    }
    case 6: {
      format += u'r';
      const uint8_t code = in.Byte();
      slots.push_back((code & 0x80 ? 0x8000000000000000ull : 0) | (code & 0x3F));
      break;
    }
    default: {
      const char directive = OtherDirectives[in.Byte() % (sizeof(OtherDirectives) - 1)];
      format += static_cast<char16_t>(directive);
      if (directive == 'c') slots.push_back(in.Word());
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  Reader in{Data, Size, 0};
  const uint8_t mode = in.Byte();
  const UINT32 flags = (mode & 1 ? WideFormat : 0) | (mode & 2 ? WideOutput : 0);
  const UINTN bufferChars = 1 + in.Byte();

  std::u16string format;
  std::vector<UINT64> slots;
  while (!in.AtEnd()) {
    if (in.Byte() % 3 == 0) {
      AddDirective(in, format, slots);
    } else {
      format += static_cast<char16_t>(Literals[in.Byte() % (sizeof(Literals) - 1)]);
    }
  }
  const std::string format8(format.begin(), format.end());
  const void* formatText = (flags & WideFormat) ? static_cast<const void*>(format.c_str()) : format8.c_str();
  const FormatArgList args{slots.data(), slots.size()};
  const UINTN charSize = (flags & WideOutput) ? 2 : 1;

  const UINTN length = FormatEngine(nullptr, 0, flags | CountOnly, formatText, args);

  // The whole output, for comparison.
  std::vector<UINT8> full((length + 1) * charSize);
  FUZZ_CHECK(FormatEngine(full.data(), length + 1, flags, formatText, args) == length);

  // A write into a buffer of random size followed by guard bytes.
  constexpr UINTN Guard = 32;
  std::vector<UINT8> cut((bufferChars + Guard) * charSize, 0xA5);
  const UINTN written = FormatEngine(cut.data(), bufferChars, flags, formatText, args);
  FUZZ_CHECK(written == (length < bufferChars ? length : bufferChars - 1));
  FUZZ_CHECK(std::memcmp(cut.data(), full.data(), written * charSize) == 0);
  for (UINTN b = written * charSize; b < (written + 1) * charSize; b++) {
    FUZZ_CHECK(cut[b] == 0);
  }
  for (UINTN b = (written + 1) * charSize; b < cut.size(); b++) {
    FUZZ_CHECK(cut[b] == 0xA5);
  }
  return 0;
}
