// Running a format plan: the plain runs of a literal format and its
// directives of the common shapes written straight into UCS-2 output, each
// once it is known to fit. Every field comes out exactly as the engine's
// field writers write it; a field they would write differently (a placeholder
// for an absent pointer, blanks before a short text) is left to the engine.
//
// Both the images and the host are little-endian x86, so a UCS-2 character
// moves as one 16-bit load or store at any alignment. The loops below copy a
// few characters each; they are kept plain, as vector code would only add
// set-up to such short runs.
#include "smm/print/format_output.h"

namespace {

void StoreWide(UINT8* At, UINT16 Char) { __builtin_memcpy(At, &Char, 2); }

UINTN CharsBetween(const UINT8* From, const UINT8* To) { return static_cast<UINTN>(To - From) / 2; }

// Hex digits, at least MinDigits of them with leading zeros; absent when
// they do not fit in Room characters.
UINT8* PutHex(UINT8* At, UINTN Room, UINT64 Value, UINTN MinDigits) {
  const UINTN digits = Value == 0 ? 1 : (67 - static_cast<UINTN>(__builtin_clzll(Value))) / 4;
  const UINTN count = digits > MinDigits ? digits : MinDigits;
  if (count > Room) {
    return nullptr;
  }
  UINT8* end = At + 2 * count;
#pragma clang loop vectorize(disable) unroll(disable)
  for (UINT8* p = end; p != At; Value >>= 4) {
    p -= 2;
    StoreWide(p, static_cast<UINT8>(UpperHexDigits[Value & 0xF]));
  }
  return end;
}

// Decimal digits after a "-" when Negative; absent when they do not fit in
// Room characters.
UINT8* PutDecimal(UINT8* At, UINTN Room, UINT64 Magnitude, bool Negative) {
  UINTN count = Negative ? 2 : 1;
  for (UINT64 rest = Magnitude / 10; rest != 0; rest /= 10) {
    count++;
  }
  if (count > Room) {
    return nullptr;
  }
  if (Negative) {
    StoreWide(At, u'-');
  }
  UINT8* end = At + 2 * count;
  UINT8* first = Negative ? At + 2 : At;
#pragma clang loop vectorize(disable) unroll(disable)
  for (UINT8* p = end; p != first; Magnitude /= 10) {
    p -= 2;
    StoreWide(p, static_cast<UINT16>(u'0' + Magnitude % 10));
  }
  return end;
}

UINT16 TextCharAt(const UINT8* Text, UINTN Index, bool Wide) { return Wide ? WideCharAt(Text, Index) : Text[Index]; }

// Count characters of UCS-2 (Wide) or 8-bit text.
UINT8* PutText(UINT8* At, const UINT8* Text, UINTN Count, bool Wide) {
#pragma clang loop vectorize(disable) unroll(disable)
  for (UINTN i = 0; i < Count; i++) {
    StoreWide(At + 2 * i, TextCharAt(Text, i, Wide));
  }
  return At + 2 * Count;
}

// Copies the UCS-2 (Wide) or 8-bit text up to its terminator or Limit
// characters, whichever comes first; the number copied. Each character is
// read only once the one before it is known not to end the text, so a text
// is measured and copied in one pass, four characters a round.
UINTN CopyTextUpTo(UINT8* At, const UINT8* Text, UINTN Limit, bool Wide) {
  UINTN i = 0;
  for (; i + 4 <= Limit; i += 4) {
    for (UINTN k = 0; k < 4; k++) {
      const UINT16 c = TextCharAt(Text, i + k, Wide);
      if (c == 0) {
        return i + k;
      }
      StoreWide(At + 2 * (i + k), c);
    }
  }
  for (; i < Limit; i++) {
    const UINT16 c = TextCharAt(Text, i, Wide);
    if (c == 0) {
      break;
    }
    StoreWide(At + 2 * i, c);
  }
  return i;
}

const UINT8* SlotPointer(UINT64 Slot) { return reinterpret_cast<const UINT8*>(static_cast<uintptr_t>(Slot)); }

// Writes one field at At, with Room characters up to the terminator's place,
// from its slots. Returns the position after it, or absent when the field
// is left to the engine: it does not fit (or a text might not), or its
// pointer is absent.
UINT8* PutPlanField(UINT8* At, UINTN Room, PlanDirective Directive, const UINT64* Slots) {
  // Numbers without "l" are 32-bit: hex and %u take the low half, %d its sign.
  const UINT64 slot = Slots[0];
  switch (Directive.Field) {
    case PlanField::Hex:
      return PutHex(At, Room, slot & 0xFFFFFFFFull, Directive.ZeroWidth);
    case PlanField::Hex64:
      return PutHex(At, Room, slot, Directive.ZeroWidth);
    case PlanField::Unsigned:
      return PutDecimal(At, Room, slot & 0xFFFFFFFFull, false);
    case PlanField::Unsigned64:
      return PutDecimal(At, Room, slot, false);
    case PlanField::Signed:
    case PlanField::Signed64: {
      const INT64 value = Directive.Field == PlanField::Signed64 ? static_cast<INT64>(slot) : static_cast<INT32>(slot);
      // Unsigned negation: exact for the INT64 minimum too.
      return PutDecimal(At, Room, value < 0 ? 0 - static_cast<UINT64>(value) : static_cast<UINT64>(value), value < 0);
    }
    case PlanField::Guid: {
      if (slot == 0 || Room < GuidTextLength) {
        return nullptr;
      }
      CHAR8 text[GuidTextLength + 1];
      FormatGuidText(text, SlotPointer(slot));
      return PutText(At, reinterpret_cast<const UINT8*>(text), GuidTextLength, false);
    }
    case PlanField::Text:
    case PlanField::Ascii: {
      // The whole text, when it ends within the room.
      const bool wide = Directive.Field == PlanField::Text;
      const UINT8* text = SlotPointer(slot);
      if (text == nullptr) {
        return nullptr;
      }
      const UINTN count = CopyTextUpTo(At, text, Room, wide);
      return count < Room || TextCharAt(text, Room, wide) == 0 ? At + 2 * count : nullptr;
    }
    case PlanField::ExactText:
    case PlanField::ExactAscii: {
      // The precision is the field width; a text that ends before it is
      // padded with blanks by the engine.
      const UINT8* text = SlotPointer(Slots[1]);
      if (text == nullptr || slot > Room) {
        return nullptr;
      }
      const UINTN count = CopyTextUpTo(At, text, static_cast<UINTN>(slot), Directive.Field == PlanField::ExactText);
      return count == slot ? At + 2 * count : nullptr;
    }
    case PlanField::None:
    case PlanField::End:
      break;
  }
  return nullptr;
}

// Leaves an empty text, for the engine to write the whole text instead.
UINTN GiveWay(CHAR16* Buffer) {
  Buffer[0] = 0;
  return PlanDidNotFit;
}

}  // namespace

UINTN RunFormatPlan(CHAR16* Buffer, UINTN Room, const FormatPlan& Plan, FormatArgList Args) {
  UINT8* const start = reinterpret_cast<UINT8*>(Buffer);
  UINT8* const end = reinterpret_cast<UINT8*>(Buffer + Room);
  if (Plan.StepCount == 0 || (Plan.SlotCount != 0 && (Args.Slots == nullptr || Args.Count < Plan.SlotCount))) {
    return GiveWay(Buffer);
  }
  UINT8* at = start;
  const UINT8* plain = reinterpret_cast<const UINT8*>(Plan.Format);
  const UINT64* slots = Args.Slots;
  for (UINTN i = 0; i < Plan.StepCount; i++) {
    const FormatPlanStep& step = Plan.Steps[i];
    if (CharsBetween(at, end) < step.PlainChars) {
      return GiveWay(Buffer);
    }
    at = PutText(at, plain, step.PlainChars, true);
    if (step.Directive.Field == PlanField::End) {
      break;
    }
    at = PutPlanField(at, CharsBetween(at, end), step.Directive, slots);
    if (at == nullptr) {
      return GiveWay(Buffer);
    }
    slots += PlanSlots(step.Directive.Field);
    plain += 2 * (step.PlainChars + 1 + step.Directive.FormatChars);
  }
  StoreWide(at, 0);
  return CharsBetween(start, at);
}
