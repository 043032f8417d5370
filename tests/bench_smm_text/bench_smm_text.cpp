// Throughput of the parsers and the format engine on the inputs the device
// path library feeds them, plus long inputs that show the cost stays linear.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "smm/print/format_engine.h"
#include "smm/print/format_output.h"
#include "smm/text_parse/text_parse.h"

namespace {

// The input is the largest value a UINT64 holds, so the parse walks all 20 digits at the very top
// of the range on each iteration.
void BM_ParseDecimal64(benchmark::State& state) {
  UINT64 value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseDecimal64(u"18446744073709551615", nullptr, &value));
    // Keeping value observed stops the compiler from dropping the store the parser makes through
    // its third argument.
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ParseDecimal64);

// Same top-of-range value as the decimal case, here as 16 hex digits after a 0x prefix.
void BM_ParseHex64(benchmark::State& state) {
  UINT64 value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseHex64(u"0xFFFFFFFFFFFFFFFF", nullptr, &value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ParseHex64);

void BM_ParseHexBytes64Digits(benchmark::State& state) {
  // 64 hex digits make exactly 32 bytes, so the text fills out to its last byte: e.g. "aa" becomes
  // one byte 0xAA.
  const std::u16string text(64, u'a');
  UINT8 out[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseHexBytes(text.c_str(), 64, out, sizeof(out)));
    // ClobberMemory makes the bytes written into out count as read, so the conversion cannot be
    // skipped.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ParseHexBytes64Digits);

void BM_ParseGuidText(benchmark::State& state) {
  EFI_GUID guid;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseGuidText(u"8BE4DF61-93CA-11D2-AA0D-00E098032B8C", &guid));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ParseGuidText);

void BM_ParseIpv4Text(benchmark::State& state) {
  UINT8 address[4];
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseIpv4Text(u"192.168.100.200/24", address));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ParseIpv4Text);

void BM_ParseIpv6Text(benchmark::State& state) {
  UINT8 address[16];
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseIpv6Text(u"fe80::1234:5678:9abc:def0/64", address));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ParseIpv6Text);

// Long inputs: time per character should stay flat as the text grows.
void BM_ParseDecimal64LongText(benchmark::State& state) {
  // range(0) - 1 zeros followed by one '7': e.g. 999 zeros and a 7 for range 1000. The value stays
  // 7 and cannot overflow, yet every character is still scanned.
  std::u16string text(static_cast<size_t>(state.range(0)) - 1, u'0');
  text += u'7';
  UINT64 value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseDecimal64(text.c_str(), nullptr, &value));
  }
  // Items are characters, so the report gives characters per second across 1000, 10000, 100000 and
  // 1000000.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseDecimal64LongText)->RangeMultiplier(10)->Range(1000, 1000000);

void BM_ParseIpv4ManyPrefixes(benchmark::State& state) {
  // The loop appends "/8" while it still fits within range(0): for 1000 that is 7 + 2 * 496 = 999
  // characters, one short of the range.
  std::u16string text = u"1.2.3.4";
  while (text.size() + 2 <= static_cast<size_t>(state.range(0))) text += u"/8";
  UINT8 address[4];
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseIpv4Text(text.c_str(), address));
  }
  // The built text can fall short of range(0), so its real size is what gets counted.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseIpv4ManyPrefixes)->RangeMultiplier(10)->Range(1000, 1000000);

// The engine as the device path converters use it: measure, then write.
template <typename... Args>
void MeasureAndWrite(benchmark::State& state, const CHAR16* format, Args... values) {
  // Arguments are packed once, outside the timed loop, so only the two engine passes are measured.
  const FormatArgs<Args...> args(values...);
  CHAR16 buffer[128];
  for (auto _ : state) {
    // The count-only pass takes no buffer and returns the length the write will need.
    const UINTN n = FormatEngine(nullptr, 0, WideFormat | WideOutput | CountOnly, format, args);
    // The measured count plus one is the room given; every format run here must measure below the
    // 128-unit buffer.
    benchmark::DoNotOptimize(FormatEngine(buffer, n + 1, WideFormat | WideOutput, format, args));
    benchmark::ClobberMemory();
  }
}

// One fixed GUID serves the %g format, the planned %g field and the direct-conversion floor.
const EFI_GUID Guid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

void BM_FormatPciNode(benchmark::State& state) { MeasureAndWrite(state, u"Pci(0x%x,0x%x)", 0x1F, 2); }
BENCHMARK(BM_FormatPciNode);

void BM_FormatVendorNode(benchmark::State& state) {
  MeasureAndWrite(state, u"VenHw(%g,%02x%02x%02x%02x)", &Guid, 0xDE, 0xAD, 0xBE, 0xEF);
}
BENCHMARK(BM_FormatVendorNode);

void BM_FormatIpv4Node(benchmark::State& state) {
  MeasureAndWrite(state, u"IPv4(%d.%d.%d.%d:%d,%s)", 192, 168, 0, 1, 8080, u"TCP");
}
BENCHMARK(BM_FormatIpv4Node);

void BM_FormatGroupedAndStatus(benchmark::State& state) {
  // %,ld takes a 64-bit value and prints it grouped; %r takes the status value that follows.
  MeasureAndWrite(state, u"%,ld bytes: %r", 1234567890123LL, 0x800000000000000EULL);
}
BENCHMARK(BM_FormatGroupedAndStatus);

void BM_FormatLongText(benchmark::State& state) {
  const std::u16string text(static_cast<size_t>(state.range(0)), u'x');
  // One unit beyond the text leaves room for the terminator after the %s copy.
  std::vector<CHAR16> buffer(text.size() + 1);
  // The argument pack's types are deduced from the single text pointer.
  const FormatArgs args(text.c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        FormatEngine(buffer.data(), buffer.size(), WideFormat | WideOutput, u"%s", args));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FormatLongText)->RangeMultiplier(10)->Range(100, 100000);

// The converters' formats are planned by the compiler. Each planned field
// next to the floor it is weighed against: a memcpy of the same UCS-2 text,
// a GUID converted straight into a byte buffer, and hex digits written by a
// plain shift loop.
template <typename... Args>
void RunPlan(benchmark::State& state, const FormatPlan& plan, UINTN room, Args... values) {
  const FormatArgs<Args...> args(values...);
  // The buffer holds room + 1 units, while RunFormatPlan is told room.
  std::vector<CHAR16> buffer(room + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunFormatPlan(buffer.data(), room, plan, args));
    benchmark::ClobberMemory();
  }
}

void BM_PlanText(benchmark::State& state) {
  const std::u16string text(static_cast<size_t>(state.range(0)), u'x');
  // The %s plan is sized exactly to the text, so the planned copy can be set against the memcpy
  // floor at the same lengths.
  RunPlan(state, u"%s", text.size(), text.c_str());
}
BENCHMARK(BM_PlanText)->Arg(16)->Arg(64)->Arg(1000);

void BM_CopyTextFloor(benchmark::State& state) {
  const std::u16string text(static_cast<size_t>(state.range(0)), u'x');
  std::vector<CHAR16> buffer(text.size() + 1);
  for (auto _ : state) {
    // The copy includes the terminator: (16 + 1) * 2 = 34 bytes for the 16-unit case.
    std::memcpy(buffer.data(), text.c_str(), (text.size() + 1) * 2);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyTextFloor)->Arg(16)->Arg(64)->Arg(1000);

// The room is exactly GuidTextLength, the length of one GUID as text.
void BM_PlanGuid(benchmark::State& state) { RunPlan(state, u"%g", GuidTextLength, &Guid); }
BENCHMARK(BM_PlanGuid);

void BM_GuidFloor(benchmark::State& state) {
  // The floor writes narrow CHAR8 text, with one extra byte after the GUID's characters.
  CHAR8 text[GuidTextLength + 1];
  for (auto _ : state) {
    FormatGuidText(text, &Guid);
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GuidFloor);

// 0xDEADBEEF is exactly 8 hex digits, so room 8 fits the field with nothing to spare.
void BM_PlanHex(benchmark::State& state) { RunPlan(state, u"%x", 8, 0xDEADBEEFu); }
BENCHMARK(BM_PlanHex);

void BM_HexFloor(benchmark::State& state) {
  CHAR16 text[9] = {};
  UINT32 value = 0xDEADBEEFu;
  // Marking value as observed before the loop keeps the compiler from folding the digits into
  // constants.
  benchmark::DoNotOptimize(value);
  for (auto _ : state) {
    // Digits go right to left: i = 7 shifts by 0 and takes the low nibble F; i = 0 shifts by 28
    // and takes D. text[8] keeps its zero from the initializer.
    for (int i = 7; i >= 0; i--) {
      text[i] = static_cast<CHAR16>(UpperHexDigits[(value >> (4 * (7 - i))) & 0xF]);
    }
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HexFloor);

}  // namespace
