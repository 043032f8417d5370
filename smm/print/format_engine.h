// Formatted print: a printf-like engine with UEFI status names, GUID and
// time directives, digit grouping, 8-bit or UCS-2 text on either side,
// line-end translation and a count-only mode. No allocation: the only scratch
// space is a small per-directive buffer on the stack.
//
// Arguments travel as an array of 64-bit slots, one per argument, built by
// FormatArgs from the caller's values. The engine only reads the array, so
// one list can be run twice: once to measure (CountOnly), once to write.
#pragma once

#include "smm/shell/smm_shell.h"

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
