#include "smm/base/pool_memory.h"
#include "smm/print/format_output.h"
#include "smm/text_parse/text_parse.h"

namespace {

constexpr CHAR8 NullStringText[] = "<null string>";
constexpr CHAR8 NullGuidText[] = "<null guid>";
constexpr CHAR8 NullTimeText[] = "<null time>";
constexpr CHAR8 TimeFormat[] = "%02d/%02d/%04d  %02d:%02d";
constexpr CHAR8 UnnamedStatusFormat[] = "%08X";
constexpr CHAR8 CrLf[] = "\r\n";
constexpr CHAR8 Cr[] = "\r";

constexpr UINT64 ErrorBit = 0x8000000000000000ull;
constexpr UINT64 LastNamedWarning = 5;
constexpr UINT64 LastNamedError = 33;

// The format text, 8-bit or 16-bit; only read up to its terminator.
struct FormatReader {
  const VOID* Text;
  bool Wide;
  UINTN Index;

  UINT16 Peek() const {
    return Wide ? WideCharAt(Text, Index) : static_cast<const UINT8*>(Text)[Index];
  }
};

// Slots are handed out in order; asking past the last one yields 0.
struct ArgReader {
  FormatArgList List;
  UINTN Next;

  UINT64 Take() {
    if (List.Slots == nullptr || Next >= List.Count) {
      return 0;
    }
    return List.Slots[Next++];
  }
};

// A line end in the format gives "\r\n" for "\n", "\n\r" and "\r\n", and a
// lone "\r" otherwise; the second character of a pair is consumed here.
const CHAR8* TakeLineEnd(FormatReader* Format, UINT16 First) {
  const UINT16 partner = First == u'\n' ? u'\r' : u'\n';
  if (Format->Peek() == partner) {
    Format->Index++;
    return CrLf;
  }
  return First == u'\n' ? CrLf : Cr;
}

void EmitNarrowText(OutputCursor* Out, const CHAR8* Text) {
  for (; *Text != 0; Text++) {
    EmitChar(Out, static_cast<UINT8>(*Text));
  }
}

// The time argument may point into a packed device path node, so it is
// copied out before its fields are read.
void FormatTimeText(CHAR8* ValueBuffer, const VOID* TimeAddress) {
  EFI_TIME time;
  MemCopy(&time, TimeAddress, sizeof(time));
  FormatWithFlags(ValueBuffer, ValueBufferSize, 0, TimeFormat, time.Month, time.Day, time.Year,
                  time.Hour, time.Minute);
}

const CHAR8* StatusText(CHAR8* ValueBuffer, UINT64 Status) {
  if (Status <= LastNamedWarning) {
    return StatusNameTable[Status];
  }
  const UINT64 code = Status & ~ErrorBit;
  if ((Status & ErrorBit) != 0 && code >= 1 && code <= LastNamedError) {
    return StatusNameTable[LastNamedWarning + code];
  }
  FormatWithFlags(ValueBuffer, ValueBufferSize, 0, UnnamedStatusFormat, Status);
  return ValueBuffer;
}

// Applies one setting character (flags, width, precision, "*") to the
// directive; false when C is not a setting, so it ends the directive.
bool ReadSetting(Directive* Settings, FormatReader* Format, ArgReader* Args, UINT16 C) {
  Directive& d = *Settings;
  switch (C) {
    case u'-': d.LeftAlign = true; return true;
    case u'+': d.ForceSign = true; return true;
    case u' ': d.BlankSign = true; return true;
    case u',': d.Grouping = true; return true;
    case u'.': d.HasPrecision = true; return true;
    case u'l':
    case u'L': d.LongArg = true; return true;
    case u'*':
      if (d.HasPrecision) {
        d.Precision = Args->Take();
      } else {
        d.Width = Args->Take();
        d.HasWidth = true;
      }
      return true;
    default:
      break;
  }
  if (C == u'0' && !d.HasPrecision) {
    d.ZeroFill = true;
    return true;
  }
  if (C < u'0' || C > u'9') {
    return false;
  }
  UINTN number = C - u'0';
  for (UINT16 next = Format->Peek(); next >= u'0' && next <= u'9'; next = Format->Peek()) {
    number = number * 10 + (next - u'0');
    Format->Index++;
  }
  if (d.HasPrecision) {
    d.Precision = number;
  } else {
    d.Width = number;
    d.HasWidth = true;
  }
  return true;
}

// Reads the settings and the directive character after a "%" and emits the
// directive's field.
void FormatDirective(OutputCursor* Out, FormatReader* Format, ArgReader* Args) {
  Directive d = {};
  d.Precision = 1;
  CHAR8 valueBuffer[ValueBufferSize];
  CHAR16 oneChar[2] = {0, 0};

  UINT16 c;
  for (;;) {
    c = Format->Peek();
    if (c == 0) {
      // The format ends inside the directive: only its width fill remains,
      // and the terminator is left for the main loop.
      d.Precision = 0;
      FormatTextField(Out, &d, "");
      return;
    }
    Format->Index++;
    // Every setting character lies below "A" except the size letters, so a
    // directive letter ends the settings without being tried as one.
    if ((c >= u'A' && c != u'l' && c != u'L') || !ReadSetting(&d, Format, Args, c)) {
      break;
    }
  }

  // The directive character ends the directive.
  switch (c) {
    case u'd':
      FormatNumberField(Out, &d, Args->Take());
      return;
    case u'u':
      d.ForceSign = false;
      d.UnsignedArg = true;
      FormatNumberField(Out, &d, Args->Take());
      return;
    case u'x':
      d.HexRadix = true;
      FormatNumberField(Out, &d, Args->Take());
      return;
    case u'X':
      d.HexRadix = true;
      d.ZeroFill = true;
      FormatNumberField(Out, &d, Args->Take());
      return;
    case u'p':
      d.ForceSign = d.BlankSign = false;
      d.LongArg = d.ZeroFill = d.HexRadix = true;
      FormatNumberField(Out, &d, Args->Take());
      return;
    case u'c':
      d.WideArgument = true;
      oneChar[0] = static_cast<CHAR16>(Args->Take());
      FormatTextField(Out, &d, oneChar);
      return;
    case u'a':
    case u's':
    case u'S': {
      if (!d.HasPrecision) {
        d.Precision = 0;  // without a precision the whole text is taken
      }
      const VOID* text = reinterpret_cast<const VOID*>(static_cast<uintptr_t>(Args->Take()));
      if (text == nullptr) {
        text = NullStringText;
      } else {
        d.WideArgument = c != u'a';
      }
      FormatTextField(Out, &d, text);
      return;
    }
    case u'g': {
      const VOID* guid = reinterpret_cast<const VOID*>(static_cast<uintptr_t>(Args->Take()));
      if (guid == nullptr) {
        FormatTextField(Out, &d, NullGuidText);
      } else {
        FormatGuidText(valueBuffer, guid);
        FormatTextField(Out, &d, valueBuffer);
      }
      return;
    }
    case u't': {
      const VOID* time = reinterpret_cast<const VOID*>(static_cast<uintptr_t>(Args->Take()));
      if (time == nullptr) {
        FormatTextField(Out, &d, NullTimeText);
      } else {
        FormatTimeText(valueBuffer, time);
        FormatTextField(Out, &d, valueBuffer);
      }
      return;
    }
    case u'r':
      FormatTextField(Out, &d, StatusText(valueBuffer, Args->Take()));
      return;
    case u'\n':
    case u'\r':
      FormatTextField(Out, &d, TakeLineEnd(Format, c));
      return;
    default:
      // Any other character, "%" included, stands for itself.
      d.WideArgument = true;
      oneChar[0] = static_cast<CHAR16>(c);
      FormatTextField(Out, &d, oneChar);
      return;
  }
}

UINTN PlainRunEnd(const FormatReader& Format) {
  UINTN index = Format.Index;
  if (Format.Wide) {
    while (IsPlainChar(WideCharAt(Format.Text, index))) {
      index++;
    }
  } else {
    const UINT8* text = static_cast<const UINT8*>(Format.Text);
    while (IsPlainChar(text[index])) {
      index++;
    }
  }
  return index;
}

// The characters of the format up to the next directive, line end or the
// terminator: found in one scan, then copied as one block.
void EmitPlainRun(OutputCursor* Out, FormatReader* Format) {
  const UINTN start = Format->Index;
  Format->Index = PlainRunEnd(*Format);
  const UINT8* text = static_cast<const UINT8*>(Format->Text) + (Format->Wide ? 2 * start : start);
  EmitTextChars(Out, text, Format->Index - start, Format->Wide);
}

// Whether the format from Format.Index on runs past the limit; it is read at
// most up to the limit.
bool FormatTooLong(FormatReader Format) {
  while (Format.Index <= MaxTextLength && Format.Peek() != 0) {
    Format.Index++;
  }
  return Format.Index > MaxTextLength;
}

}  // namespace

UINTN FormatEngine(VOID* Buffer, UINTN BufferSize, UINT32 Flags, const VOID* Format, FormatArgList Args) {
  const bool countOnly = (Flags & CountOnly) != 0;
  if ((!countOnly && (Buffer == nullptr || BufferSize == 0)) || Format == nullptr || BufferSize > MaxTextLength) {
    return 0;
  }

  OutputCursor out;
  out.CharSize = (Flags & WideOutput) != 0 ? 2 : 1;
  out.Count = 0;
  if (countOnly) {
    out.Position = nullptr;
    out.End = nullptr;
  } else {
    out.Position = static_cast<UINT8*>(Buffer);
    out.End = out.Position + (BufferSize - 1) * out.CharSize;
  }
  FormatReader format = {Format, (Flags & WideFormat) != 0, 0};
  ArgReader args = {Args, 0};
  // A refused format writes nothing, so a writing call measures it first;
  // a counting call writes nothing anyway and measures it as it goes.
  if (!countOnly && FormatTooLong(format)) {
    return 0;
  }

  while (!OutputFull(out)) {
    const UINT16 c = format.Peek();
    if (c == 0) {
      break;
    }
    if (c == u'\n' || c == u'\r') {
      format.Index++;
      EmitNarrowText(&out, TakeLineEnd(&format, c));
    } else if (c == u'%') {
      format.Index++;
      FormatDirective(&out, &format, &args);
    } else {
      EmitPlainRun(&out, &format);
    }
  }

  if (countOnly) {
    return FormatTooLong(format) ? 0 : out.Count;
  }
  const UINTN bytesWritten = static_cast<UINTN>(out.Position - static_cast<UINT8*>(Buffer));
  out.Position[0] = 0;
  if (out.CharSize == 2) {
    out.Position[1] = 0;
    return bytesWritten / 2;  // a constant divisor: a shift, not a divide
  }
  return bytesWritten;
}
