#include "smm/devpath_text/node_fields.h"

namespace {

// Room made before each node so that its appends seldom grow the text: a
// node prints at most about three characters per data byte (hex data with
// its separators) plus a keyword and fixed fields.
constexpr UINTN NodeTextReserve(UINTN Length) { return 3 * Length + 64; }

// Bytes from the start of the path to the end of its end-of-entire node, or
// to the first header that is cut short or malformed (the walk below refuses
// it). Only the 4-byte headers are read.
UINTN PathExtent(const UINT8* Bytes, UINTN Size) {
  UINTN offset = 0;
  while (Size - offset >= DevicePathHeaderSize) {
    const UINTN length = NodeLength(Bytes + offset);
    if (length < DevicePathHeaderSize || length > Size - offset) {
      break;
    }
    offset += length;
    if (Bytes[offset - length] == EndDevicePathType && Bytes[offset - length + 1] == EndEntireSubType) {
      break;
    }
  }
  return offset;
}

VOID ConvertNode(TextBuffer* Text, const VOID* Node, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  const NodeConverter converter = FindNodeConverter(ReadU8(Node, 0), ReadU8(Node, 1));
  if (converter != nullptr) {
    converter(Text, Node, DisplayOnly, AllowShortcuts);
  } else {
    AppendGenericNode(Text, Node);
  }
}

// The "/" between two nodes. The room reserved for the node always holds it,
// so it is stored directly rather than formatted.
VOID AppendSeparator(TextBuffer* Text) {
  if (Text->Chars != nullptr && Text->Capacity / 2 - Text->CharCount >= 2) {
    Text->Chars[Text->CharCount++] = u'/';
    Text->Chars[Text->CharCount] = 0;
  } else {
    AppendText(Text, u"/");
  }
}

EFI_STATUS Refuse(TextBuffer* Text, EFI_STATUS Status, UINTN Offset, CHAR16** Result, UINTN* BadOffset) {
  if (Text->Chars != nullptr) {
    PoolFree(Text->Chars);
  }
  *Result = nullptr;
  if (BadOffset != nullptr) {
    *BadOffset = Offset;
  }
  return Status;
}

// Hands the text to the caller; an empty text still gets its block.
EFI_STATUS Finish(TextBuffer* Text, UINTN Offset, CHAR16** Result, UINTN* BadOffset) {
  if (Text->Chars == nullptr) {
    AppendText(Text, u"");
  }
  if (Text->AppendFailed || Text->Chars == nullptr) {
    return Refuse(Text, EFI_OUT_OF_RESOURCES, Offset, Result, BadOffset);
  }
  *Result = Text->Chars;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS DevicePathToText(const VOID* Path, UINTN Size, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                            CHAR16** Text, UINTN* BadOffset) {
  TextBuffer text = {};
  // An empty buffer may come without an address; it holds no end node.
  if (Text == nullptr || (Path == nullptr && Size != 0)) {
    if (BadOffset != nullptr) {
      *BadOffset = 0;
    }
    if (Text != nullptr) {
      *Text = nullptr;
    }
    return EFI_INVALID_PARAMETER;
  }
  const UINT8* bytes = static_cast<const UINT8*>(Path);
  // Room for the whole path up front, measured to its end node rather than
  // to the end of the buffer: the text is then seldom grown and copied, and
  // the room made before each node below is usually already there.
  TextBufferReserve(&text, NodeTextReserve(PathExtent(bytes, Size)));
  UINTN offset = 0;
  bool afterNode = false;  // a node text ends the text, so the next one needs "/"
  for (;;) {
    if (offset == Size) {
      return Refuse(&text, EFI_NOT_FOUND, offset, Text, BadOffset);
    }
    if (Size - offset < DevicePathHeaderSize) {
      return Refuse(&text, EFI_INVALID_PARAMETER, offset, Text, BadOffset);
    }
    const UINT8* node = bytes + offset;
    const UINTN length = NodeLength(node);
    if (length < DevicePathHeaderSize || length > Size - offset) {
      return Refuse(&text, EFI_INVALID_PARAMETER, offset, Text, BadOffset);
    }
    const UINT8 type = node[0];
    const UINT8 subType = node[1];
    if (type == EndDevicePathType && subType == EndEntireSubType) {
      return Finish(&text, offset, Text, BadOffset);
    }
    TextBufferReserve(&text, NodeTextReserve(length));
    if (type == EndDevicePathType && subType == EndInstanceSubType) {
      EndInstanceNodeToText(&text, node, DisplayOnly, AllowShortcuts);
      afterNode = false;
    } else {
      if (afterNode) {
        AppendSeparator(&text);
      }
      ConvertNode(&text, node, DisplayOnly, AllowShortcuts);
      afterNode = true;
    }
    if (text.AppendFailed) {
      return Refuse(&text, EFI_OUT_OF_RESOURCES, offset, Text, BadOffset);
    }
    offset += length;
  }
}

EFI_STATUS DeviceNodeToText(const VOID* Node, UINTN Size, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts,
                            CHAR16** Text, UINTN* BadOffset) {
  TextBuffer text = {};
  if (Text == nullptr || Node == nullptr) {
    if (BadOffset != nullptr) {
      *BadOffset = 0;
    }
    if (Text != nullptr) {
      *Text = nullptr;
    }
    return EFI_INVALID_PARAMETER;
  }
  if (Size < DevicePathHeaderSize || NodeLength(Node) != Size) {
    return Refuse(&text, EFI_INVALID_PARAMETER, 0, Text, BadOffset);
  }
  // Room first, as for a node of a path: a long node's many appends would
  // otherwise grow the text again and again.
  TextBufferReserve(&text, NodeTextReserve(Size));
  ConvertNode(&text, Node, DisplayOnly, AllowShortcuts);
  return Finish(&text, 0, Text, BadOffset);
}
