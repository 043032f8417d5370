// Formatted print: a printf-like engine with UEFI status names, GUID and
// time directives, digit grouping, 8-bit or UCS-2 text on either side,
// line-end translation and a count-only mode. No allocation: the only scratch
// space is a small per-directive buffer on the stack.
//
// Arguments travel as an array of 64-bit slots, one per argument, built by
// FormatArgs from the caller's values. The engine only reads the array, so
// one list can be run twice: once to measure (CountOnly), once to write.
#pragma once

#include "smm/base/uefi_types.h"

// Caller flags of FormatEngine; all other bits are ignored.
constexpr UINT32 WideOutput = 0x40;   // output characters are UCS-2, else 8-bit
constexpr UINT32 WideFormat = 0x100;  // the format text is UCS-2, else 8-bit
constexpr UINT32 CountOnly = 0x2000;  // write nothing, return the full length

struct EFI_TIME {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  UINT8 Pad1;
  UINT32 Nanosecond;
  INT16 TimeZone;
  UINT8 Daylight;
  UINT8 Pad2;
};
static_assert(sizeof(EFI_TIME) == 16);

// Names printed by %r: index 0..5 success and warnings 1..5, 6..38 errors
// 1..33.
constexpr UINTN StatusNameCount = 39;
extern const CHAR8* const StatusNameTable[StatusNameCount];

// A replayable argument list: Count slots. A directive that asks for an
// argument beyond the last slot reads 0 (an absent pointer, the number 0).
struct FormatArgList {
  const UINT64* Slots;
  UINTN Count;
};

// Slot values as C would pass the argument: integers sign- or zero-extended
// from their own type, characters and booleans zero-extended, pointers as
// their address. Floating point has no slot form (the image has no FPU use).
constexpr UINT64 FormatSlot(signed char Value) { return static_cast<UINT64>(static_cast<INT64>(Value)); }
constexpr UINT64 FormatSlot(short Value) { return static_cast<UINT64>(static_cast<INT64>(Value)); }
constexpr UINT64 FormatSlot(int Value) { return static_cast<UINT64>(static_cast<INT64>(Value)); }
constexpr UINT64 FormatSlot(long Value) { return static_cast<UINT64>(static_cast<INT64>(Value)); }
constexpr UINT64 FormatSlot(long long Value) { return static_cast<UINT64>(static_cast<INT64>(Value)); }
constexpr UINT64 FormatSlot(char Value) { return static_cast<UINT64>(static_cast<INT64>(Value)); }
constexpr UINT64 FormatSlot(unsigned char Value) { return Value; }
constexpr UINT64 FormatSlot(unsigned short Value) { return Value; }
constexpr UINT64 FormatSlot(unsigned int Value) { return Value; }
constexpr UINT64 FormatSlot(unsigned long Value) { return Value; }
constexpr UINT64 FormatSlot(unsigned long long Value) { return Value; }
constexpr UINT64 FormatSlot(char16_t Value) { return Value; }
constexpr UINT64 FormatSlot(bool Value) { return Value ? 1 : 0; }
constexpr UINT64 FormatSlot(decltype(nullptr)) { return 0; }
template <typename T>
UINT64 FormatSlot(const T* Pointer) {
  return reinterpret_cast<uintptr_t>(Pointer);
}
template <typename T>
  requires __is_enum(T)
constexpr UINT64 FormatSlot(T Value) {
  return FormatSlot(static_cast<__underlying_type(T)>(Value));
}
UINT64 FormatSlot(float) = delete;
UINT64 FormatSlot(double) = delete;

// The slots of one call's arguments, kept for as long as the list is used:
//   FormatArgs args(Name, Index, &Guid);
//   UINTN n = FormatEngine(nullptr, 0, WideFormat | WideOutput | CountOnly, Format, args);
template <typename... Args>
struct FormatArgs {
  UINT64 Slots[sizeof...(Args) > 0 ? sizeof...(Args) : 1];

  explicit FormatArgs(Args... Values) : Slots{FormatSlot(Values)...} {}
  operator FormatArgList() const { return {Slots, sizeof...(Args)}; }
};

// Formats Format (8-bit or UCS-2 per WideFormat) into Buffer, which holds
// BufferSize characters including the terminator. Returns the characters
// written before the terminator, or with CountOnly the length of the whole
// output (no truncation, nothing written; Buffer may then be absent). The
// count-only length saturates at the all-ones value for absurd widths: a
// caller bounds it (no writing call takes more than MaxTextLength
// characters) before adding the terminator or doubling it into bytes.
// Output that does not fit is cut and still terminated. Returns 0 and
// writes nothing when the buffer is absent or of size 0 without CountOnly,
// the format is absent, the buffer size exceeds 1,000,000, or the format is
// longer than 1,000,000 characters.
UINTN FormatEngine(VOID* Buffer, UINTN BufferSize, UINT32 Flags, const VOID* Format, FormatArgList Args);

// FormatEngine with the caller's flags; BufferSize in characters.
template <typename... Args>
UINTN FormatWithFlags(VOID* Buffer, UINTN BufferSize, UINT32 Flags, const VOID* Format, Args... Values) {
  const FormatArgs<Args...> list(Values...);
  return FormatEngine(Buffer, BufferSize, Flags, Format, list);
}

// UCS-2 format into a UCS-2 buffer of BufferSize bytes.
template <typename... Args>
UINTN FormatToWideBuffer(CHAR16* Buffer, UINTN BufferSize, const CHAR16* Format, Args... Values) {
  const FormatArgs<Args...> list(Values...);
  return FormatEngine(Buffer, BufferSize / 2, WideFormat | WideOutput, Format, list);
}

// Writes Count copies of Character (low byte, then high byte when CharSize
// is 2) from Position on while Position is below End. Returns the new
// position; a Count of 0 or less writes nothing.
UINT8* FillChars(UINT8* Position, const UINT8* End, INTN Count, UINT16 Character, UINTN CharSize);

// Formats read once, when the program is built.
//
// Device path text is made of UCS-2 string-literal formats with a few
// directive shapes. The compiler splits such a format into a FormatPlan of
// steps, each a run of plain characters and then one directive, which run
// without reading the format again. The directive shapes:
//   %x %X %lx %lX      hex, "%0Nx" and "%0NX" also with a one-digit N
//   %u %lu %d %ld      decimal
//   %g                 GUID
//   %s %a              UCS-2 or 8-bit text
//   %.*s %.*a          text of exactly the given length
// They come out exactly as FormatEngine writes them. A format with any other
// directive, a line end, more than 16 directives or a plain run of more than
// 255 characters has no plan, and FormatEngine writes it.

// Above "%" every character is plain; below it only the terminator and the
// line-end characters are not, so most characters cost one comparison.
constexpr bool IsPlainChar(UINT16 C) { return C > u'%' || (C != 0 && C != u'%' && C != u'\n' && C != u'\r'); }

enum class PlanField : UINT8 {
  None,  // a shape without a plan
  End,   // no directive: the end of the format
  Hex,
  Hex64,
  Unsigned,
  Unsigned64,
  Signed,
  Signed64,
  Guid,
  Text,
  Ascii,
  ExactText,
  ExactAscii,
};

struct PlanDirective {
  PlanField Field;
  UINT8 ZeroWidth;    // hex: N of "%0Nx", zero fill to N digits; 0 without
  UINT8 FormatChars;  // characters of the directive after its "%"
};

// The shape of the directive whose characters after "%" start at At;
// CharAt(i) is the format character at i. Reads nothing past the format's
// terminator.
template <typename CharReader>
constexpr PlanDirective ReadPlanDirective(const CharReader& CharAt, UINTN At) {
  constexpr PlanDirective other = {PlanField::None, 0, 0};
  UINTN next = At;
  UINT16 c = CharAt(next++);
  UINT8 zeroWidth = 0;
  if (c == u'0') {
    const UINT16 width = CharAt(next++);
    if (width < u'1' || width > u'9') {
      return other;
    }
    c = CharAt(next++);
    if (c != u'x' && c != u'X') {
      return other;
    }
    zeroWidth = static_cast<UINT8>(width - u'0');
  }
  if (c == u'.') {
    if (CharAt(next++) != u'*') {
      return other;
    }
    c = CharAt(next++);
    const PlanField field = c == u's' ? PlanField::ExactText : c == u'a' ? PlanField::ExactAscii : PlanField::None;
    return {field, 0, static_cast<UINT8>(next - At)};
  }
  const bool isLong = c == u'l';
  if (isLong) {
    c = CharAt(next++);
  }
  PlanField field = PlanField::None;
  switch (c) {
    case u'x':
    case u'X': field = isLong ? PlanField::Hex64 : PlanField::Hex; break;
    case u'u': field = isLong ? PlanField::Unsigned64 : PlanField::Unsigned; break;
    case u'd': field = isLong ? PlanField::Signed64 : PlanField::Signed; break;
    case u'g': field = isLong ? PlanField::None : PlanField::Guid; break;
    case u's': field = isLong ? PlanField::None : PlanField::Text; break;
    case u'a': field = isLong ? PlanField::None : PlanField::Ascii; break;
    default: break;
  }
  return {field, zeroWidth, static_cast<UINT8>(next - At)};
}

// One step: PlainChars characters of the format copied as they are, then the
// directive (its "%" is one more format character), or the end of the format
// when the directive's field is End.
struct FormatPlanStep {
  UINT8 PlainChars;
  PlanDirective Directive;
};

// Enough for sixteen directives with a plain run before each, as in an IPv6
// address written byte by byte.
constexpr UINTN FormatPlanSteps = 17;

// Argument slots a directive of that shape takes.
constexpr UINTN PlanSlots(PlanField Field) {
  if (Field == PlanField::None || Field == PlanField::End) {
    return 0;
  }
  return Field == PlanField::ExactText || Field == PlanField::ExactAscii ? 2 : 1;
}

struct FormatPlan {
  const CHAR16* Format;
  UINT8 StepCount;  // 0: the format has no plan and goes to FormatEngine
  UINT8 SlotCount;  // argument slots the directives take
  FormatPlanStep Steps[FormatPlanSteps];

  // A literal, from its character From on, is read here by the compiler.
  template <UINTN N>
  consteval FormatPlan(const CHAR16 (&Literal)[N], UINTN From = 0)
      : Format(Literal + From), StepCount(0), SlotCount(0), Steps{} {
    const auto charAt = [&Literal, From](UINTN At) {
      return From + At < N ? static_cast<UINT16>(Literal[From + At]) : UINT16{0};
    };
    UINTN at = 0;
    for (UINTN step = 0; step < FormatPlanSteps; step++) {
      const UINTN runStart = at;
      while (IsPlainChar(charAt(at)) && at - runStart < 255) {
        at++;
      }
      FormatPlanStep& s = Steps[step];
      s.PlainChars = static_cast<UINT8>(at - runStart);
      if (charAt(at) == 0) {
        s.Directive = {PlanField::End, 0, 0};
        StepCount = static_cast<UINT8>(step + 1);
        return;
      }
      if (charAt(at) != u'%') {
        return;  // a line end, or a plain run too long for one step
      }
      s.Directive = ReadPlanDirective(charAt, at + 1);
      if (s.Directive.Field == PlanField::None) {
        return;
      }
      SlotCount = static_cast<UINT8>(SlotCount + PlanSlots(s.Directive.Field));
      at += 1 + s.Directive.FormatChars;
    }
  }

  // Any other format text is read when it is used.
  template <typename P>
    requires __is_convertible(P, const CHAR16*)
  constexpr FormatPlan(P Pointer) : Format(Pointer), StepCount(0), SlotCount(0), Steps{} {}
};

// Writes the text of Plan and Args into Buffer, which has room for Room
// characters and a terminator after them, and terminates it. Returns the
// characters written, or PlanDidNotFit with an empty text in Buffer when the
// text does not fit in Room or needs FormatEngine: the plan has no steps,
// Args has fewer slots than it takes, a text or GUID pointer is absent, or
// an exact-length text is shorter than its precision (the engine pads it).
constexpr UINTN PlanDidNotFit = ~static_cast<UINTN>(0);
UINTN RunFormatPlan(CHAR16* Buffer, UINTN Room, const FormatPlan& Plan, FormatArgList Args);
