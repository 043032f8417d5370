#include "smm/devpath_text/devpath_to_text.h"
#include "smm/text_parse/text_parse.h"

namespace {

// Bounds every size computed below far from overflow: no text of this many
// characters can come from a device path (whose nodes are at most 64 KiB).
constexpr UINTN MaxBufferChars = static_cast<UINTN>(1) << 40;

bool GrowTo(TextBuffer* Text, UINTN NewCapacity) {
  VOID* block = PoolReallocate(Text->CharCount * 2, NewCapacity, Text->Chars);
  if (block == nullptr) {
    Text->AppendFailed = TRUE;
    return false;
  }
  Text->Chars = static_cast<CHAR16*>(block);
  Text->Capacity = NewCapacity;
  return true;
}

// Characters that can be written after the text before its terminator's
// place, capped where the engine's writing calls stop; 0 without a block or
// once an append failed.
UINTN WritableRoom(const TextBuffer* Text) {
  if (Text->AppendFailed || Text->Chars == nullptr || Text->CharCount > MaxBufferChars) {
    return 0;
  }
  const UINTN room = Text->Capacity / 2 - Text->CharCount;
  return (room < MaxTextLength ? room : MaxTextLength) - (room != 0 ? 1 : 0);
}

}  // namespace

// Appends the engine's text of Format: written into the room left when it
// certainly fits (it ends before the last character of the room), otherwise
// measured, grown for and written. The result is the same as measuring every
// text first.
CHAR16* AppendTextList(TextBuffer* Text, const CHAR16* Format, FormatArgList Args) {
  if (Text->AppendFailed) {
    return Text->Chars;
  }
  if (Text->CharCount > MaxBufferChars) {
    Text->AppendFailed = TRUE;
    return Text->Chars;
  }
  const UINTN room = WritableRoom(Text);
  if (room >= 1) {
    CHAR16* end = Text->Chars + Text->CharCount;
    const UINTN written = FormatEngine(end, room + 1, WideFormat | WideOutput, Format, Args);
    if (written < room) {
      Text->CharCount += written;
      return Text->Chars;
    }
    *end = 0;  // the text so far stays terminated
  }

  const UINTN n = FormatEngine(nullptr, 0, WideFormat | WideOutput | CountOnly, Format, Args);
  // The engine writes at most MaxTextLength characters with the terminator in
  // one call, and an absurd field width counts up to the all-ones value; such
  // a text cannot be appended, and its size is not used in any sum.
  if (n >= MaxTextLength) {
    Text->AppendFailed = TRUE;
    return Text->Chars;
  }
  if ((Text->CharCount + n) * 2 + 2 > Text->Capacity && !GrowTo(Text, (Text->CharCount + 2 * n + 2) * 2)) {
    return Text->Chars;
  }
  // Room for exactly the new text and its terminator: the engine refuses a
  // buffer larger than MaxTextLength characters, which a long path reaches.
  FormatEngine(Text->Chars + Text->CharCount, n + 1, WideFormat | WideOutput, Format, Args);
  Text->CharCount += n;
  return Text->Chars;
}

// Most appends fit in the room left. A planned text is written there and
// knows whether it fit; one that did not (or a format without a plan) takes
// the engine's way. No growth is skipped: a text that fits before the
// terminator's place needs none.
CHAR16* AppendPlannedText(TextBuffer* Text, const FormatPlan& Plan, FormatArgList Args) {
  if (Plan.StepCount != 0) {
    const UINTN room = WritableRoom(Text);
    if (room != 0) {
      const UINTN written = RunFormatPlan(Text->Chars + Text->CharCount, room, Plan, Args);
      if (written != PlanDidNotFit) {
        Text->CharCount += written;
        return Text->Chars;
      }
    }
  }
  return AppendTextList(Text, Plan.Format, Args);
}

VOID TextBufferReserve(TextBuffer* Text, UINTN Chars) {
  if (Text->AppendFailed) {
    return;
  }
  if (Chars > MaxBufferChars || Text->CharCount > MaxBufferChars) {
    Text->AppendFailed = TRUE;
    return;
  }
  const UINTN needed = (Text->CharCount + Chars + 1) * 2;
  if (needed <= Text->Capacity) {
    return;
  }
  const UINTN doubled = Text->Capacity * 2;
  GrowTo(Text, needed > doubled ? needed : doubled);
}
