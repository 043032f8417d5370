#include "smm/base/pool_memory.h"
#include "smm/print/format_output.h"

namespace {

void EmitLeftFill(OutputCursor* Out, const Directive& Settings) {
  if (Settings.HasWidth && !Settings.LeftAlign && Settings.Width > Settings.Precision) {
    EmitRepeated(Out, u' ', Settings.Width - Settings.Precision);
  }
}

void EmitRightFill(OutputCursor* Out, const Directive& Settings) {
  if (Settings.HasWidth && Settings.LeftAlign && Settings.Width > Settings.Precision) {
    EmitRepeated(Out, u' ', Settings.Width - Settings.Precision);
  }
}

// The low Digits hex digits of Value, most significant first.
CHAR8* PutHex(CHAR8* Out, UINT64 Value, UINTN Digits) {
  for (UINTN i = Digits; i > 0; i--) {
    Out[i - 1] = UpperHexDigits[Value & 0xF];
    Value >>= 4;
  }
  return Out + Digits;
}

}  // namespace

// A GUID is written digit by digit rather than through a nested format: it is
// the most frequent directive of device path text and always has the same
// shape. The argument may point into a packed device path node, so it is
// copied out before its fields are read.
void FormatGuidText(CHAR8* ValueBuffer, const VOID* GuidAddress) {
  EFI_GUID guid;
  MemCopy(&guid, GuidAddress, sizeof(guid));
  CHAR8* out = ValueBuffer;
  out = PutHex(out, guid.Data1, 8);
  *out++ = '-';
  out = PutHex(out, guid.Data2, 4);
  *out++ = '-';
  out = PutHex(out, guid.Data3, 4);
  *out++ = '-';
  for (UINTN i = 0; i < 8; i++) {
    if (i == 2) {
      *out++ = '-';
    }
    out = PutHex(out, guid.Data4[i], 2);
  }
  *out = 0;
}

void FormatNumberField(OutputCursor* Out, Directive* Settings, UINT64 Slot) {
  Directive& d = *Settings;
  const INT64 value = d.LongArg ? static_cast<INT64>(Slot) : static_cast<INT64>(static_cast<INT32>(Slot));
  UINT64 magnitude = static_cast<UINT64>(value);
  CHAR8 prefix = 0;
  if (d.BlankSign) {
    prefix = ' ';
  }
  if (d.ForceSign) {
    prefix = '+';
  }

  UINT64 radix;
  if (d.HexRadix) {
    radix = 16;
    d.Grouping = false;
    if (!d.LongArg && value < 0) {
      magnitude &= 0xFFFFFFFFull;  // 32-bit hexadecimal is always unsigned
    }
  } else {
    radix = 10;
    if (d.Grouping) {
      d.ZeroFill = false;
      d.Precision = 1;
    }
    if (value < 0 && !d.UnsignedArg) {
      prefix = '-';
      magnitude = 0 - magnitude;  // unsigned negation: exact for INT64 minimum too
    } else if (d.UnsignedArg && !d.LongArg) {
      magnitude &= 0xFFFFFFFFull;
    }
  }

  // Digits most significant first, built backwards from the end of the
  // buffer. Both radixes are constants to the compiler: shifts for 16, a
  // multiply for 10, never a hardware divide per digit.
  CHAR8 digits[ValueBufferSize];
  CHAR8* first = digits + ValueBufferSize;
  if (radix == 16) {
    do {
      *--first = UpperHexDigits[magnitude & 0xF];
      magnitude >>= 4;
    } while (magnitude != 0);
  } else {
    do {
      *--first = static_cast<CHAR8>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
  }
  const UINTN digitCount = static_cast<UINTN>(digits + ValueBufferSize - first);

  UINTN count = digitCount;
  if (digitCount == 1 && first[0] == '0' && d.Precision == 0) {
    count = 0;
  }
  const UINTN digitsShown = count;
  if (d.Grouping && count > 0) {
    count += (count - 1) / 3;
  }
  if (prefix != 0) {
    count += 1;
    d.Precision += 1;
  }
  if (d.ZeroFill && d.HasWidth && !d.LeftAlign && !d.HasPrecision) {
    d.Precision = d.Width;
  }
  if (d.Precision < count) {
    d.Precision = count;
  }

  EmitLeftFill(Out, d);
  UINTN index = 0;
  if (prefix != 0) {
    EmitChar(Out, static_cast<UINT8>(prefix));
    index = 1;
  }
  EmitRepeated(Out, u'0', d.Precision - count);
  if (!d.Grouping) {
    // No separators: the digits (all of them, or none for "%.0d" of 0) go
    // out as one block.
    EmitTextChars(Out, reinterpret_cast<const UINT8*>(first), count - index, false);
    EmitRightFill(Out, d);
    return;
  }
  UINTN groupLeft = digitsShown % 3 == 0 ? 3 : digitsShown % 3;
  for (UINTN next = 0; index < count && next < digitCount && !OutputFull(*Out);) {
    EmitChar(Out, static_cast<UINT8>(first[next]));
    next++;
    index++;
    if (--groupLeft == 0 && next < digitCount && index < count) {
      EmitChar(Out, u',');
      index++;
      groupLeft = 3;
    }
  }
  EmitRightFill(Out, d);
}

void FormatTextField(OutputCursor* Out, Directive* Settings, const VOID* Text) {
  Directive& d = *Settings;
  const UINT8* bytes = static_cast<const UINT8*>(Text);
  const UINTN limit = d.HasPrecision ? d.Precision : ~static_cast<UINTN>(0);

  const UINTN count = TextCharCount(bytes, d.WideArgument, limit);
  if (d.Precision < count) {
    d.Precision = count;
  }

  EmitLeftFill(Out, d);
  EmitRepeated(Out, u' ', d.Precision - count);
  if (Out->Position == nullptr) {
    EmitRepeated(Out, 0, count);  // count-only: the characters need not be read again
  } else {
    EmitTextChars(Out, bytes, count, d.WideArgument);
  }
  EmitRightFill(Out, d);
}

// Each kind of text goes into each width of output in a loop of its own.
void EmitTextChars(OutputCursor* Out, const UINT8* Text, UINTN Count, bool Wide) {
  CountChars(Out, Count);
  UINT8* position = Out->Position;
  if (position >= Out->End) {
    return;
  }
  const bool wideOutput = Out->CharSize == 2;
  const UINTN bytesLeft = static_cast<UINTN>(Out->End - position);
  const UINTN room = wideOutput ? bytesLeft / 2 : bytesLeft;
  const UINTN n = Count < room ? Count : room;
  if (Wide && wideOutput) {
    // UCS-2 characters go across as they are, one 16-bit move each (at any
    // alignment). Most pieces are a few characters long, too short for a
    // block copy routine to pay off.
    for (UINTN i = 0; i < n; i++) {
      __builtin_memcpy(position + 2 * i, Text + 2 * i, 2);
    }
    position += 2 * n;
  } else if (wideOutput) {
    for (UINTN i = 0; i < n; i++, position += 2) {
      position[0] = Text[i];
      position[1] = 0;
    }
  } else if (Wide) {
    for (UINTN i = 0; i < n; i++) {
      *position++ = Text[2 * i];  // the low byte, as for any wide character
    }
  } else {
    for (UINTN i = 0; i < n; i++) {
      position[i] = Text[i];
    }
    position += n;
  }
  Out->Position = position;
}
