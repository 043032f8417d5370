#include "smm/text_parse/text_parse.h"

UINTN WideStrLength(const CHAR16* Text, UINTN MaxCount) {
  if (Text == nullptr) {
    return 0;
  }
  // Read bytewise: the format engine measures UCS-2 format text that may sit
  // at any address, as its main loop reads it.
  const UINT8* bytes = reinterpret_cast<const UINT8*>(Text);
  UINTN length = 0;
  while (length < MaxCount && (bytes[2 * length] | bytes[2 * length + 1]) != 0) {
    length++;
  }
  return length;
}

UINTN AsciiStrLength(const CHAR8* Text) {
  if (Text == nullptr) {
    return 0;
  }
  UINTN length = 0;
  while (length <= MaxTextLength && Text[length] != 0) {
    length++;
  }
  return length;
}
