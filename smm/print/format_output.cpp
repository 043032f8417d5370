#include "smm/print/format_output.h"

UINT8* FillChars(UINT8* Position, const UINT8* End, INTN Count, UINT16 Character, UINTN CharSize) {
  for (; Count > 0 && Position < End; Count--) {
    Position[0] = static_cast<UINT8>(Character);
    if (CharSize == 2) {
      Position[1] = static_cast<UINT8>(Character >> 8);
    }
    Position += CharSize;
  }
  return Position;
}

// Fills are counted arithmetically and written only as far as the buffer
// reaches, so a huge width (from "*") costs no more than the buffer it fills.
void EmitFill(OutputCursor* Out, UINT16 Char, UINTN Times) {
  CountChars(Out, Times);
  if (Out->Position != nullptr && Out->Position < Out->End) {
    const UINTN bytesLeft = static_cast<UINTN>(Out->End - Out->Position);
    const UINTN room = Out->CharSize == 2 ? bytesLeft / 2 : bytesLeft;
    const UINTN written = Times < room ? Times : room;
    Out->Position = FillChars(Out->Position, Out->End, static_cast<INTN>(written), Char, Out->CharSize);
  }
}
