// The text parsers and the format engine inside BoardSmm.efi, called by
// address, against the host build on the same inputs at the same addresses:
// same status or result, same output bytes, same end positions. Inputs are a
// generated corpus built the way the fuzz harnesses build theirs, so the
// image sees the characters the parsers branch on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "fuzz_text_input.h"
#include "sim/image/image_sim.h"
#include "sim/smm/smm_sim.h"
#include "smm/print/format_engine.h"

namespace {

// Layout of the harness's scratch memory.
constexpr size_t kTextAt = 0;             // UCS-2 input text
constexpr size_t kEndAt = 0x10000;        // const CHAR16* end position
constexpr size_t kValueAt = 0x10008;      // UINT64 value
constexpr size_t kOutputAt = 0x10040;     // parser output bytes
constexpr size_t kOutputSize = 64;
constexpr size_t kFormatAt = 0x20000;     // format text
constexpr size_t kSlotsAt = 0x30000;      // argument slots
constexpr size_t kArgListAt = 0x38000;    // FormatArgList
constexpr size_t kObjectsAt = 0x40000;    // texts, GUID and time the slots point at
constexpr size_t kBufferAt = 0x80000;     // format output
constexpr size_t kBufferBytes = 0x20000;

class LibraryDifferentialTest : public ::testing::Test {
 protected:
  LibraryDifferentialTest() : image(env, BOARD_SMM_IMAGE), scratch(image.Scratch()) {}

  uint8_t* At(size_t offset) { return scratch.data() + offset; }
  uint64_t Addr(size_t offset) { return reinterpret_cast<uint64_t>(At(offset)); }

  // Writes random fuzz-alphabet text of up to `maxLength` characters at kTextAt.
  const CHAR16* RandomText(size_t maxLength) {
    std::vector<uint8_t> bytes(rng() % (maxLength + 1));
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    FuzzText text = MakeFuzzText(bytes.data(), bytes.size());
    std::memcpy(At(kTextAt), text.Chars.get(), (text.Length + 1) * sizeof(CHAR16));
    return reinterpret_cast<const CHAR16*>(At(kTextAt));
  }
  const CHAR16* PutText(const std::u16string& text) {
    std::memcpy(At(kTextAt), text.c_str(), (text.size() + 1) * sizeof(CHAR16));
    return reinterpret_cast<const CHAR16*>(At(kTextAt));
  }

  // Results and output bytes of one call, with the outputs preset to a pattern.
  struct Result {
    uint64_t returned;
    std::vector<uint8_t> outputs;  // end slot, value and output area
    bool operator==(const Result&) const = default;
  };
  template <class HostCall>
  Result Run(HostCall host) {
    std::memset(At(kEndAt), 0xA5, kOutputAt + kOutputSize - kEndAt);
    uint64_t returned = host();
    return {returned, std::vector<uint8_t>(At(kEndAt), At(kOutputAt + kOutputSize))};
  }

  std::string Text() const {
    std::string s;
    for (auto* p = reinterpret_cast<const CHAR16*>(scratch.data()); *p; ++p) {
      s += *p < 0x80 ? static_cast<char>(*p) : '?';
    }
    return s;
  }

  // memcpy, memmove and memset exist only in the image (the host build uses
  // the C library's). Runs the image's on generated cases, against the C
  // library on a copy of the same bytes; describes the first case that
  // differs, or returns "".
  std::string MemoryRoutinesMismatch() {
    uint8_t* area = At(kBufferAt);
    for (int i = 0; i < 300; ++i) {
      const char* routine = i % 3 == 0 ? "memcpy" : i % 3 == 1 ? "memmove" : "memset";
      const size_t length = rng() % 80, dst = rng() % 128;
      // memcpy gets areas that do not overlap; memmove mostly overlapping ones, either way round.
      const size_t src = i % 3 == 0 ? 256 + rng() % 128 : rng() % 128;
      const uint8_t value = static_cast<uint8_t>(rng());
      for (size_t b = 0; b < 512; ++b) area[b] = static_cast<uint8_t>(rng());
      std::vector<uint8_t> expected(area, area + 512);
      if (i % 3 == 2) std::memset(expected.data() + dst, value, length);
      else std::memmove(expected.data() + dst, expected.data() + src, length);
      std::vector<uint64_t> args{Addr(kBufferAt + dst), i % 3 == 2 ? value : Addr(kBufferAt + src), length};
      uint64_t returned = 0;
      try {
        returned = image.Call(routine, args);
      } catch (const sim::image::ImageFault& e) {
        return std::string(routine) + " of " + std::to_string(length) + " bytes: " + e.what();
      }
      if (returned != Addr(kBufferAt + dst) || !std::equal(expected.begin(), expected.end(), area)) {
        return std::string(routine) + " of " + std::to_string(length) + " bytes at +" + std::to_string(dst) +
               " differs from the C library";
      }
    }
    return "";
  }

  sim::SmmEnvironment env;
  sim::image::SmmImageHarness image;
  std::span<uint8_t> scratch;
  std::mt19937_64 rng{12};
};

TEST_F(LibraryDifferentialTest, ParsersGiveTheHostResultsOnAGeneratedCorpus) {
  // Well-formed text first, so that the corpus is not only a run of refusals.
  const std::u16string wellFormed[] = {u"12345", u"18446744073709551615", u"18446744073709551616", u"0x1F",
                                       u"fFfF ", u"8BE4DF61-93CA-11D2-AA0D-00E098032B8C", u"192.168.0.1",
                                       u"255.255.255.256", u"fe80::1:2", u"::", u"1:2:3:4:5:6:7:8",
                                       u"00112233445566778899aabbccddeeff"};
  const auto text = [&] { return Addr(kTextAt); };
  const int generated = 400;
  for (int i = 0; i < generated + static_cast<int>(std::size(wellFormed)); ++i) {
    const CHAR16* t = i < generated ? RandomText(i % 4 == 0 ? 60 : 20) : PutText(wellFormed[i - generated]);
    auto* end = reinterpret_cast<const CHAR16**>(At(kEndAt));
    auto* value = reinterpret_cast<UINT64*>(At(kValueAt));
    auto* out = At(kOutputAt);
    const UINTN digits = rng() % 40, outSize = rng() % 24, maxCount = rng() % 70;

    struct Case {
      const char* name;
      std::function<uint64_t()> host;
      std::vector<uint64_t> args;
    };
    const Case cases[] = {
        {"ParseDecimal64", [&] { return ParseDecimal64(t, end, value); }, {text(), Addr(kEndAt), Addr(kValueAt)}},
        {"ParseHex64", [&] { return ParseHex64(t, end, value); }, {text(), Addr(kEndAt), Addr(kValueAt)}},
        {"HexTextValue", [&] { return HexTextValue(t); }, {text()}},
        {"ParseHexBytes", [&] { return ParseHexBytes(t, digits, out, outSize); },
         {text(), digits, Addr(kOutputAt), outSize}},
        {"ParseGuidText", [&] { return ParseGuidText(t, reinterpret_cast<EFI_GUID*>(out)); }, {text(), Addr(kOutputAt)}},
        {"ParseIpv4Text", [&] { return ParseIpv4Text(t, out); }, {text(), Addr(kOutputAt)}},
        {"ParseIpv6Text", [&] { return ParseIpv6Text(t, out); }, {text(), Addr(kOutputAt)}},
        {"WideStrLength", [&] { return WideStrLength(t, maxCount); }, {text(), maxCount}},
    };
    for (const Case& c : cases) {
      Result host = Run(c.host);
      Result img = Run([&] { return image.Call(c.name, c.args); });
      ASSERT_EQ(host, img) << c.name << " on \"" << Text() << "\"";
    }
  }
}

TEST_F(LibraryDifferentialTest, MemoryRoutinesMatchTheCLibrary) { EXPECT_EQ(MemoryRoutinesMismatch(), ""); }

TEST_F(LibraryDifferentialTest, PlantedShortMemsetIsCaught) {
  // A memset that stores one byte less, placed in scratch memory, and the
  // image's memset turned into a jump to it (movabs rax, imm64; jmp rax).
  static constexpr uint8_t kShortMemset[] = {
      0x57,                    // push rdi
      0x89, 0xD0,              // mov eax, edx
      0x48, 0x89, 0xCA,        // mov rdx, rcx
      0x49, 0x8D, 0x48, 0xFF,  // lea rcx, [r8 - 1]
      0x48, 0x89, 0xD7,        // mov rdi, rdx
      0xF3, 0xAA,              // rep stosb
      0x48, 0x89, 0xD0,        // mov rax, rdx
      0x5F, 0xC3};             // pop rdi; ret
  std::memcpy(At(kObjectsAt + 0x1000), kShortMemset, sizeof kShortMemset);
  uint64_t target = Addr(kObjectsAt + 0x1000);
  std::span<uint8_t> entry = image.Bytes(image.Address("memset"), 12);
  entry[0] = 0x48;
  entry[1] = 0xB8;
  std::memcpy(&entry[2], &target, 8);
  entry[10] = 0xFF;
  entry[11] = 0xE0;
  EXPECT_THAT(MemoryRoutinesMismatch(), ::testing::StartsWith("memset"));
}

// Code that recurses without end, reached through the image's memset turned
// into a jump to it: the stack runs out into the unmapped page below it and
// the run stops there, named, instead of writing over what lies below.
TEST_F(LibraryDifferentialTest, RunawayRecursionStopsAtTheStackGuard) {
  static constexpr uint8_t kRecurse[] = {0xE8, 0xFB, 0xFF, 0xFF, 0xFF};  // call itself
  std::memcpy(At(kObjectsAt + 0x1000), kRecurse, sizeof kRecurse);
  uint64_t target = Addr(kObjectsAt + 0x1000);
  std::span<uint8_t> entry = image.Bytes(image.Address("memset"), 12);
  entry[0] = 0x48;  // movabs rax, target; jmp rax
  entry[1] = 0xB8;
  std::memcpy(&entry[2], &target, 8);
  entry[10] = 0xFF;
  entry[11] = 0xE0;
  EXPECT_THAT([&] { image.Call("memset", {Addr(kObjectsAt), 0, 1}); },
              ::testing::ThrowsMessage<sim::image::ImageFault>(
                  ::testing::HasSubstr("write of unmapped memory at 0x")));
  EXPECT_THAT([&] { image.Call("memset", {Addr(kObjectsAt), 0, 1}); },
              ::testing::ThrowsMessage<sim::image::ImageFault>(
                  ::testing::HasSubstr("ran off the bottom of its stack")));
}

TEST_F(LibraryDifferentialTest, FormatEngineGivesTheHostOutputOnAGeneratedCorpus) {
  // Objects the pointer directives print, at fixed places both builds see.
  const char text8[] = "eight-bit text";
  const char16_t text16[] = u"UCS-2 text \u263A";
  const EFI_GUID guid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
  const EFI_TIME time = {2024, 12, 31, 23, 59, 0, 0, 0, 0, 0, 0};
  std::memcpy(At(kObjectsAt), text8, sizeof text8);
  std::memcpy(At(kObjectsAt + 0x100), text16, sizeof text16);
  std::memcpy(At(kObjectsAt + 0x200), &guid, sizeof guid);
  std::memcpy(At(kObjectsAt + 0x300), &time, sizeof time);
  const uint64_t objects[] = {Addr(kObjectsAt), Addr(kObjectsAt + 0x100), Addr(kObjectsAt + 0x200),
                              Addr(kObjectsAt + 0x300)};

  static constexpr char kSettings[] = "-+ ,.0lL";
  static constexpr char kLiterals[] = "ab \n\r\t,.-09";
  for (int i = 0; i < 300; ++i) {
    std::u16string format;
    std::vector<UINT64> slots;
    for (int piece = rng() % 12; piece > 0; --piece) {
      if (rng() % 3 != 0) {
        format += static_cast<char16_t>(kLiterals[rng() % (sizeof kLiterals - 1)]);
        continue;
      }
      format += u'%';
      for (int n = rng() % 3; n > 0; --n) {
        if (rng() % 4 == 0) {
          format += u'*';
          slots.push_back(rng() % 60);
        } else if (rng() % 3 == 0) {
          format += static_cast<char16_t>(u'1' + rng() % 9);
        } else {
          format += static_cast<char16_t>(kSettings[rng() % (sizeof kSettings - 1)]);
        }
      }
      switch (rng() % 8) {
        case 0: case 1: case 2:
          format += static_cast<char16_t>("duxXp"[rng() % 5]);
          slots.push_back(rng());
          break;
        case 3: format += u'a'; slots.push_back(rng() % 4 ? objects[0] : 0); break;
        case 4: format += rng() % 2 ? u's' : u'S'; slots.push_back(rng() % 4 ? objects[1] : 0); break;
        case 5: {
          bool isGuid = rng() % 2;
          format += isGuid ? u'g' : u't';
          slots.push_back(rng() % 4 ? objects[isGuid ? 2 : 3] : 0);
          break;
        }
        case 6: format += u'r'; slots.push_back((rng() % 2 ? EFI_ERROR_BIT : 0) | (rng() % 40)); break;
        default: {
          char d = "%y\n\rc"[rng() % 5];
          format += static_cast<char16_t>(d);
          if (d == 'c') slots.push_back(rng());
        }
      }
    }
    const UINT32 flags = static_cast<UINT32>((rng() % 2 ? WideFormat : 0) | (rng() % 2 ? WideOutput : 0) |
                                             (rng() % 5 == 0 ? CountOnly : 0));
    if (flags & WideFormat) {
      std::memcpy(At(kFormatAt), format.c_str(), (format.size() + 1) * 2);
    } else {
      for (size_t c = 0; c <= format.size(); ++c) At(kFormatAt)[c] = static_cast<uint8_t>(format[c]);
    }
    if (!slots.empty()) std::memcpy(At(kSlotsAt), slots.data(), slots.size() * 8);
    FormatArgList list{reinterpret_cast<const UINT64*>(At(kSlotsAt)), slots.size()};
    std::memcpy(At(kArgListAt), &list, sizeof list);
    const UINTN chars = 1 + rng() % 300;

    auto run = [&](auto call) {
      std::memset(At(kBufferAt), 0xA5, kBufferBytes);
      uint64_t n = call();
      return std::make_pair(n, std::vector<uint8_t>(At(kBufferAt), At(kBufferAt) + 2 * (chars + 8)));
    };
    auto host = run([&] { return FormatEngine(At(kBufferAt), chars, flags, At(kFormatAt), list); });
    // A 16-byte structure argument goes by reference in the image's convention.
    auto img = run([&] {
      return image.Call("FormatEngine", {Addr(kBufferAt), chars, flags, Addr(kFormatAt), Addr(kArgListAt)});
    });
    ASSERT_EQ(host.first, img.first) << "case " << i << " flags 0x" << std::hex << flags;
    ASSERT_EQ(host.second, img.second) << "case " << i << " flags 0x" << std::hex << flags;
  }
}

}  // namespace
