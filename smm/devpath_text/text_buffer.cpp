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

}  // namespace

CHAR16* AppendTextList(TextBuffer* Text, const CHAR16* Format, FormatArgList Args) {
  if (Text->AppendFailed) {
    return Text->Chars;
  }
  if (Text->CharCount > MaxBufferChars) {
    Text->AppendFailed = TRUE;
    return Text->Chars;
  }
  // Most appends fit in the room left, so write first: a text that ends
  // before the last character of the room certainly fit, and needs neither
  // the measuring pass nor growth. Only a text that reaches the end of the
  // room is measured, and then grown for and written as below; the result is
  // the same as measuring every text first.
  const UINTN room = Text->Chars != nullptr ? Text->Capacity / 2 - Text->CharCount : 0;
  const UINTN tryRoom = room < MaxTextLength ? room : MaxTextLength;
  if (tryRoom >= 2) {
    const UINTN written = FormatEngine(Text->Chars + Text->CharCount, tryRoom, WideFormat | WideOutput, Format, Args);
    if (written + 1 < tryRoom) {
      Text->CharCount += written;
      return Text->Chars;
    }
    Text->Chars[Text->CharCount] = 0;  // the text so far stays terminated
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
