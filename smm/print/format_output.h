// Pieces of the format engine shared by its files: the output cursor, the
// settings of one directive, and the field writers for numbers and text.
#pragma once

#include "smm/print/format_engine.h"

// Where the next character goes. In count-only use Position is absent and
// characters are only counted; otherwise a character is written only while
// Position is below End, the place kept for the terminator.
struct OutputCursor {
  UINT8* Position;
  UINT8* End;
  UINTN CharSize;  // 1 or 2 bytes per output character
  UINTN Count;     // characters emitted, written or not (saturates)
};

inline bool OutputFull(const OutputCursor& Out) { return Out.Position != nullptr && Out.Position >= Out.End; }

// Adds Times to the count of characters emitted, saturating.
inline void CountChars(OutputCursor* Out, UINTN Times) {
  Out->Count = Out->Count > ~static_cast<UINTN>(0) - Times ? ~static_cast<UINTN>(0) : Out->Count + Times;
}

// Times copies of Char, counted in full and written as far as there is room.
void EmitFill(OutputCursor* Out, UINT16 Char, UINTN Times);

// Most fields have no fill at all, so that case costs no call.
inline void EmitRepeated(OutputCursor* Out, UINT16 Char, UINTN Times) {
  if (Times != 0) {
    EmitFill(Out, Char, Times);
  }
}

// Count characters of a text already measured, counted in full and written
// as far as there is room: 8-bit characters, or UCS-2 ones with Wide (read
// bytewise, so the text may sit at any address).
void EmitTextChars(OutputCursor* Out, const UINT8* Text, UINTN Count, bool Wide);

// Upper-case for every radix: %x, %X, %p and %g all print "A".."F".
inline constexpr CHAR8 UpperHexDigits[] = "0123456789ABCDEF";

// Writes one character while there is room, without counting it.
inline void PutChar(OutputCursor* Out, UINT16 Char) {
  if (Out->Position != nullptr && Out->Position < Out->End) {
    Out->Position[0] = static_cast<UINT8>(Char);
    if (Out->CharSize == 2) {
      Out->Position[1] = static_cast<UINT8>(Char >> 8);
    }
    Out->Position += Out->CharSize;
  }
}

// One character: the path every plain character and digit takes.
inline void EmitChar(OutputCursor* Out, UINT16 Char) {
  CountChars(Out, 1);
  PutChar(Out, Char);
}

// The 36 characters of the GUID at GuidAddress (any alignment) in upper
// case, 'XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX', and a terminator.
void FormatGuidText(CHAR8* ValueBuffer, const VOID* GuidAddress);
constexpr UINTN GuidTextLength = 36;

// Scratch text of one directive: the digits of a number, or the text of a
// GUID, a time or an unnamed status.
constexpr UINTN ValueBufferSize = 38;

// Settings of one directive, all cleared at each format character.
struct Directive {
  bool LeftAlign;
  bool ForceSign;
  bool BlankSign;
  bool Grouping;
  bool LongArg;
  bool ZeroFill;
  bool HexRadix;
  bool UnsignedArg;
  bool HasWidth;
  bool HasPrecision;
  bool WideArgument;
  UINTN Width;
  UINTN Precision;
};

// d, u, x, X and p: the number in Slot laid out in its field.
void FormatNumberField(OutputCursor* Out, Directive* Settings, UINT64 Slot);

// A text directive: Text holds 8-bit characters, or 16-bit ones with
// WideArgument (read bytewise, so the text may sit at any address). At most
// Precision characters are read when HasPrecision is set.
void FormatTextField(OutputCursor* Out, Directive* Settings, const VOID* Text);

// 16-bit character at Text[Index], read bytewise (little-endian).
inline UINT16 WideCharAt(const VOID* Text, UINTN Index) {
  const UINT8* bytes = static_cast<const UINT8*>(Text) + 2 * Index;
  return static_cast<UINT16>(bytes[0] | (bytes[1] << 8));
}

// Characters of the 8-bit or UCS-2 (Wide) text before its terminator,
// counting at most Limit; the text may sit at any address.
inline UINTN TextCharCount(const UINT8* Text, bool Wide, UINTN Limit) {
  UINTN count = 0;
  if (Wide) {
    while (count < Limit && WideCharAt(Text, count) != 0) {
      count++;
    }
  } else {
    while (count < Limit && Text[count] != 0) {
      count++;
    }
  }
  return count;
}
