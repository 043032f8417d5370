// TextBuffer growth: the capacity rule, appends that fit, the empty text,
// failed growth and texts beyond what one format call can write.
#include "tests/smm_devpath_text/devpath_text_fixture.h"
#include "smm/text_parse/text_parse.h"

namespace {

size_t Allocations(const sim::SmmEnvironment& Env) {
  size_t count = 0;
  for (const sim::PoolCall& call : Env.PoolCalls()) {
    count += call.Service == sim::PoolService::SmmAllocatePool ? 1 : 0;
  }
  return count;
}

using TextBufferTest = DevpathTextTest;

TEST_F(TextBufferTest, FirstAppendRoomsTwiceTheTextAndTwoCharacters) {
  TextBuffer text = {};
  AppendText(&text, u"%s", u"hello");
  EXPECT_EQ(text.CharCount, 5u);
  EXPECT_EQ(text.Capacity, 24u);  // (0 + 2 * 5 + 2) * 2
  EXPECT_EQ(Take(&text), u"hello");
}

TEST_F(TextBufferTest, AppendThatFitsDoesNotGrow) {
  TextBuffer text = {};
  AppendText(&text, u"hello");  // 24 bytes: room for 11 characters and the terminator
  const size_t before = Allocations(env);
  AppendText(&text, u"%d", 123456);  // 11 characters and the terminator: exactly full
  EXPECT_EQ(Allocations(env), before);
  EXPECT_EQ(text.Capacity, 24u);
  AppendText(&text, u"!");  // one more does not fit
  EXPECT_EQ(Allocations(env), before + 1);
  EXPECT_EQ(text.Capacity, (11u + 2 * 1 + 2) * 2);
  EXPECT_EQ(Take(&text), u"hello123456!");
}

TEST_F(TextBufferTest, EmptyTextStillGetsATerminatedBlock) {
  TextBuffer text = {};
  AppendText(&text, u"");
  ASSERT_NE(text.Chars, nullptr);
  EXPECT_EQ(text.Capacity, 4u);
  EXPECT_EQ(text.CharCount, 0u);
  EXPECT_EQ(text.Chars[0], 0);
  Take(&text);
}

TEST_F(TextBufferTest, FailedGrowthKeepsTheTextAndStopsAppending) {
  TextBuffer text = {};
  AppendText(&text, u"abc");
  env.FailSmmAllocationsAfter(0);
  AppendText(&text, u"%s", u"a text too long for the block");
  EXPECT_TRUE(text.AppendFailed);
  AppendText(&text, u"x");  // would fit, but the text is already incomplete
  EXPECT_EQ(text.CharCount, 3u);
  EXPECT_EQ(std::u16string(text.Chars), u"abc");
  Take(&text);
}

TEST_F(TextBufferTest, AbsurdWidthIsRefusedWithoutOverflowOrAllocation) {
  const size_t before = Allocations(env);
  for (UINT64 width : {~UINT64{0}, ~UINT64{0} / 2, UINT64{MaxTextLength}}) {
    TextBuffer text = {};
    AppendText(&text, u"%*d", width, 1);
    EXPECT_TRUE(text.AppendFailed) << width;
    EXPECT_EQ(text.Chars, nullptr);
    EXPECT_EQ(text.CharCount, 0u);
  }
  EXPECT_EQ(Allocations(env), before);
}

// The format engine writes at most MaxTextLength characters per call; a text
// built of many appends grows past that and every append still lands.
TEST_F(TextBufferTest, TextGrowsPastOneFormatCallsLimit) {
  TextBuffer text = {};
  const std::u16string chunk(MaxTextLength / 2, u'a');
  for (int i = 0; i < 3; i++) {
    AppendText(&text, u"%s", chunk.c_str());
  }
  AppendText(&text, u"end");
  EXPECT_FALSE(text.AppendFailed);
  ASSERT_EQ(text.CharCount, 3 * chunk.size() + 3);
  EXPECT_EQ(std::u16string(text.Chars + text.CharCount - 4), u"aend");
  Take(&text);
}

TEST_F(TextBufferTest, ReserveAtLeastDoublesAndKeepsTheText) {
  TextBuffer text = {};
  AppendText(&text, u"abc");
  TextBufferReserve(&text, 100);
  EXPECT_GE(text.Capacity, (3u + 100 + 1) * 2);
  const UINTN capacity = text.Capacity;
  TextBufferReserve(&text, capacity / 2 - 3);  // needs one byte more than it has
  EXPECT_EQ(text.Capacity, 2 * capacity);
  EXPECT_EQ(std::u16string(text.Chars), u"abc");
  Take(&text);
}

}  // namespace
