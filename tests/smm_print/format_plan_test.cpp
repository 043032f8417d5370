// Formats split into steps by the compiler: which literals get a plan, that a
// plan writes exactly what the engine writes, and how a plan that does not
// fit, or needs the engine, gives way.
#include <iterator>
#include <string>
#include <vector>

#include "format_harness.h"

namespace {

const char Ascii[] = "ascii";
const char16_t Wide[] = u"wide \u263A";
const EFI_GUID SampleGuid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

struct PlanShape {
  FormatPlan Plan;
  UINT8 Steps;  // 0: left to the engine
  UINT8 Slots;
};

// Decided when the test is compiled, as for the converters.
constexpr PlanShape Shapes[] = {
    {u"", 1, 0},
    {u"plain text", 1, 0},
    {u"Pci(0x%x,0x%x)", 3, 2},
    {u"%02x%02x:%02x", 4, 3},
    {u"%lx%lX%08X%u%lu%d%ld", 8, 7},
    {u"HD(%u,%s,%g,", 4, 3},
    {u"%a|%.*s|%.*a", 4, 5},
    // Everything else goes to the engine: widths without a zero, two-digit
    // widths, flags, other directives, precisions other than "*", line ends.
    {u"%5x", 0, 0},
    {u"%012x", 0, 0},
    {u"%0x", 0, 0},
    {u"%02d", 0, 0},
    {u"%-x", 0, 0},
    {u"%c", 0, 0},
    {u"%%", 0, 0},
    {u"%r", 0, 0},
    {u"%S", 0, 0},
    {u"%lg", 0, 0},
    {u"%.3s", 0, 0},
    {u"a\nb", 0, 0},
    {u"%.*", 0, 0},
    {u"%0", 0, 0},
    // Sixteen directives fill a plan (an IPv6 address byte by byte); one more
    // is left to the engine.
    {u"%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x", 17, 16},
    {u"%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x", 0, 0},
};

TEST(FormatPlanTest, LiteralsOfTheCommonShapesArePlanned) {
  for (UINTN i = 0; i < std::size(Shapes); i++) {
    SCOPED_TRACE(i);
    const PlanShape& shape = Shapes[i];
    EXPECT_EQ(shape.Plan.StepCount, shape.Steps);
    if (shape.Steps != 0) {
      EXPECT_EQ(shape.Plan.SlotCount, shape.Slots);
    }
  }
}

// A plain run longer than one step holds is left to the engine.
struct LongRun {
  CHAR16 Chars[301];
};
constexpr LongRun LongPlainRun = [] {
  LongRun run{};
  for (UINTN i = 0; i < 300; i++) {
    run.Chars[i] = u'a';
  }
  return run;
}();

TEST(FormatPlanTest, PlainRunLongerThanAStepIsLeftToTheEngine) {
  constexpr FormatPlan plan(LongPlainRun.Chars);
  EXPECT_EQ(plan.StepCount, 0);
}

// The engine's output for the same format read as 8-bit text, which never
// takes the planned or short ways, into UCS-2 output.
std::u16string EngineText(const char16_t* Format, FormatArgList Args) {
  const std::string narrow(Format, Format + std::char_traits<char16_t>::length(Format));
  const UINTN length = FormatEngine(nullptr, 0, WideOutput | CountOnly, narrow.c_str(), Args);
  std::u16string text(length + 1, u'\0');
  FormatEngine(text.data(), length + 1, WideOutput, narrow.c_str(), Args);
  text.resize(length);
  return text;
}

// Each shape with values at the edges of its width.
constexpr FormatPlan NumberPlan(u"<%x|%X|%lx|%02x|%08X|%u|%lu|%d|%ld>");
constexpr FormatPlan TextPlan(u"%g,%s,%a,%.*s,%.*a");

TEST(FormatPlanTest, WritesWhatTheEngineWrites) {
  const std::vector<UINT64> values = {0,           1,          9,          10,         0xF,
                                      0x10,        0x7F,       0xFF,       0x100,      0x7FFFFFFF,
                                      0x80000000,  0xFFFFFFFF, 1ull << 32, 1ull << 63, ~0ull,
                                      0x123456789ABCDEF0ull, static_cast<UINT64>(-12345)};
  for (UINT64 value : values) {
    SCOPED_TRACE(value);
    std::vector<UINT64> slots(9, value);
    const FormatArgList args{slots.data(), slots.size()};
    std::u16string planned(200, u'\0');
    const UINTN written = RunFormatPlan(reinterpret_cast<CHAR16*>(planned.data()), 199, NumberPlan, args);
    ASSERT_NE(written, PlanDidNotFit);
    planned.resize(written);
    EXPECT_EQ(planned, EngineText(reinterpret_cast<const char16_t*>(NumberPlan.Format), args));
  }
  const UINT64 textSlots[] = {Addr(&SampleGuid), Addr(Wide), Addr(Ascii), 3, Addr(Wide), 5, Addr(Ascii)};
  const FormatArgList args{textSlots, 7};
  std::u16string planned(200, u'\0');
  const UINTN written = RunFormatPlan(reinterpret_cast<CHAR16*>(planned.data()), 199, TextPlan, args);
  ASSERT_NE(written, PlanDidNotFit);
  planned.resize(written);
  EXPECT_EQ(planned, EngineText(reinterpret_cast<const char16_t*>(TextPlan.Format), args));
  EXPECT_EQ(planned, u"8BE4DF61-93CA-11D2-AA0D-00E098032B8C,wide \u263A,ascii,wid,ascii");
}

// A plan writes into exactly the room it is given, or leaves an empty text
// and no character past the room's terminator. Text fields are measured
// against the room; numbers and GUIDs have their own length.
TEST(FormatPlanTest, FitsExactlyOrLeavesAnEmptyText) {
  struct Case {
    FormatPlan Plan;
    std::vector<UINT64> Slots;
    std::u16string Expected;
  };
  const Case cases[] = {
      {u"Pci(0x%x,0x%x)", {0x1F, 0x7}, u"Pci(0x1F,0x7)"},
      {u"%s", {Addr(Wide)}, u"wide \u263A"},
      {u"%a", {Addr(Ascii)}, u"ascii"},
      {u"%.*s", {3, Addr(Wide)}, u"wid"},
      {u"%.*a", {5, Addr(Ascii)}, u"ascii"},
      {u"%g", {Addr(&SampleGuid)}, u"8BE4DF61-93CA-11D2-AA0D-00E098032B8C"},
      // Texts are copied four characters a round: lengths on and off a round.
      {u"%s", {Addr(u"")}, u""},
      {u"[%s]", {Addr(u"12345678")}, u"[12345678]"},
      {u"%s", {Addr(u"1234567")}, u"1234567"},
      {u"%a", {Addr("123456789")}, u"123456789"},
      {u"%.*s", {8, Addr(u"123456789")}, u"12345678"},
  };
  for (const Case& c : cases) {
    const FormatArgList args{c.Slots.data(), c.Slots.size()};
    for (UINTN room = 0; room <= c.Expected.size() + 1; room++) {
      SCOPED_TRACE(::testing::Message() << std::string(c.Expected.begin(), c.Expected.end()) << " room " << room);
      std::u16string buffer(room + 8, u'#');
      const UINTN written = RunFormatPlan(reinterpret_cast<CHAR16*>(buffer.data()), room, c.Plan, args);
      if (room >= c.Expected.size()) {
        ASSERT_EQ(written, c.Expected.size());
        EXPECT_EQ(buffer.substr(0, written + 1), c.Expected + u'\0');
      } else {
        EXPECT_EQ(written, PlanDidNotFit);
        EXPECT_EQ(buffer[0], u'\0');
      }
      EXPECT_EQ(buffer.substr(room + 1), std::u16string(7, u'#'));
    }
  }
}

// The engine prints placeholders for absent pointers and missing arguments,
// and pads a text shorter than its precision; a plan gives all of these way.
TEST(FormatPlanTest, GivesWayWhereTheEngineHasMoreToDo) {
  constexpr FormatPlan guid(u"%g");
  constexpr FormatPlan text(u"%s");
  constexpr FormatPlan exact(u"%.*a");
  constexpr FormatPlan two(u"%x%x");
  const UINT64 absent[] = {0, 0};
  const UINT64 shortText[] = {8, Addr(Ascii)};
  const UINT64 one[] = {1};
  CHAR16 buffer[64];
  EXPECT_EQ(RunFormatPlan(buffer, 63, guid, {absent, 1}), PlanDidNotFit);
  EXPECT_EQ(RunFormatPlan(buffer, 63, text, {absent, 1}), PlanDidNotFit);
  EXPECT_EQ(RunFormatPlan(buffer, 63, exact, {shortText, 2}), PlanDidNotFit);
  EXPECT_EQ(RunFormatPlan(buffer, 63, two, {one, 1}), PlanDidNotFit);
  EXPECT_EQ(RunFormatPlan(buffer, 63, FormatPlan(static_cast<const CHAR16*>(u"%x")), {one, 1}), PlanDidNotFit);
}

}  // namespace
