#include "smm/devpath_parse/node_build.h"
#include "smm/text_parse/text_parse.h"

EFI_DEVICE_PATH_PROTOCOL* NewDeviceNode(UINT8 Type, UINT8 SubType, UINT16 Length) {
  // A length below the 4-byte header is refused, and this includes the 0 that FitNodeLength
  // returns for text that is too long.
  if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
    return nullptr;
  }
  auto* node = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(PoolAllocate(Length));
  if (node == nullptr) {
    return nullptr;
  }
  MemZero(node, Length);
  node->Type = Type;
  node->SubType = SubType;
  StoreLe(node, 2, Length, 2);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseNumberNode(CHAR16** Cursor, const NumberNodeLayout& Layout) {
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(Layout.Type, Layout.SubType, Layout.Length);
  if (node == nullptr) {
    return nullptr;
  }
  for (UINTN i = 0; i < MaxNumberFields && Layout.Fields[i].Bytes != 0; i++) {
    UINT64 value;
    ParamValue64(TakeNextParam(Cursor), &value);
    StoreLe(node, Layout.Fields[i].Offset, value, Layout.Fields[i].Bytes);
  }
  return node;
}

// For "1,2" the first call returns "1", turns the comma into a NUL and moves the cursor to "2". At
// the end of the text it returns an empty string and leaves the cursor at the terminator, so every
// later call also yields "".
CHAR16* TakeNextParam(CHAR16** Cursor) {
  CHAR16* start = *Cursor;
  CHAR16* p = start;
  while (*p != 0 && *p != u',') {
    p++;
  }
  if (*p == u',') {
    *p = 0;
    *Cursor = p + 1;
  } else {
    *Cursor = p;
  }
  return start;
}

UINTN ParamValue(const CHAR16* Text) {
  UINT64 value = 0;
  ParamValue64(Text, &value);
  return value;
}

VOID ParamValue64(const CHAR16* Text, UINT64* Value) {
  *Value = 0;
  if (Text == nullptr) {
    return;
  }
  // Only spaces lead here; a tab makes the text decimal, and the decimal
  // conversion then stops at the "x".
  const CHAR16* p = Text;
  while (*p == u' ') {
    p++;
  }
  // For " 0x1F" the space and the zero are skipped and the "x" selects hex. "0010" has no "x", so
  // it reads as decimal 10. Both conversions get the whole Text, not p.
  while (*p == u'0') {
    p++;
  }
  if (*p == u'x' || *p == u'X') {
    *Value = HexTextValue(Text);
  } else {
    ParseDecimal64(Text, nullptr, Value);  // all ones on overflow, 0 when refused
  }
}

UINTN NodeTextLength(const CHAR16* Text) {
  return WideStrLength(Text, NodeTextLimit);
}

VOID StoreNarrowText(EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, const CHAR16* Text, UINTN Count) {
  UINT8* at = NodeBytes(Node, Offset);
  for (UINTN i = 0; i < Count; i++) {
    at[i] = static_cast<UINT8>(Text[i]);
  }
}

// The match is exact and case-sensitive: "MBRX" does not equal "MBR", because Text is not at its
// NUL when the keyword ends.
bool TextEquals(const CHAR16* Text, const CHAR16* Keyword) {
  while (*Keyword != 0 && *Text == *Keyword) {
    Text++;
    Keyword++;
  }
  return *Text == *Keyword;
}

VOID StoreGuid(EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, const EFI_GUID& Guid) {
  MemCopy(NodeBytes(Node, Offset), &Guid, sizeof(Guid));
}

VOID StoreGuidParam(EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset, const CHAR16* Text) {
  // Parsed into an aligned scratch GUID: the node field may sit anywhere.
  EFI_GUID guid;
  // When parsing fails, the node field keeps the zero fill from NewDeviceNode.
  if (ParseGuidText(Text, &guid) == EFI_SUCCESS) {
    StoreGuid(Node, Offset, guid);
  }
}
