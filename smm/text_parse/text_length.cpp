#include "smm/text_parse/text_parse.h"

UINTN WideStrLength(const CHAR16* Text, UINTN MaxCount) {
  if (Text == nullptr) {
    return 0;
  }
  UINTN length = 0;
  while (length < MaxCount && Text[length] != 0) {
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
