// Whole text device paths: splitting into instances and nodes, dispatch by
// node name, and joining the nodes into one pool block.
//
// A path is built in one working block, sized from the text's length: the
// text's writable copy first (each parser cuts its own parameter list up in
// place there), then the path's bytes. File path nodes and end nodes are
// written straight into it; a parser's node is copied in and given back.
// The finished path is copied once into a block of its exact size.
#include "smm/devpath_parse/node_build.h"
#include "smm/text_parse/text_parse.h"

namespace {

constexpr UINT8 EndType = 0x7F;
constexpr UINT8 EndInstanceSubType = 0x01;
constexpr UINT8 EndEntireSubType = 0xFF;
constexpr UINT8 MediaType = 4;
constexpr UINT8 FilePathSubType = 4;
constexpr UINTN NodeHeaderBytes = sizeof(EFI_DEVICE_PATH_PROTOCOL);
// Most characters of a file path node: its name and terminator, two bytes
// each, after the header, within a 16-bit Length.
constexpr UINTN MaxFilePathChars = (MaxDeviceNodeLength - NodeHeaderBytes) / 2 - 1;

VOID SetError(PathTextError* Error, PathTextFault Fault, UINTN Position) {
  if (Error != nullptr) {
    Error->Fault = Fault;
    Error->Position = Position;
  }
}

// Measures the text and checks that its parentheses pair up, in one pass;
// returns its length, or sets the fault and returns MaxTextLength + 1. Text
// longer than MaxTextLength is refused as too long, whatever its parentheses.
UINTN CheckText(const CHAR16* Text, PathTextError* Error) {
  constexpr UINTN Refused = MaxTextLength + 1;
  if (Text == nullptr) {
    SetError(Error, PathTextFault::AbsentText, 0);
    return Refused;
  }
  UINTN length = 0;
  UINTN depth = 0;
  UINTN outerOpen = 0;
  for (; length <= MaxTextLength; length++) {
    const CHAR16 c = Text[length];
    if (c > u')') {
      continue;  // most characters: neither the terminator nor a parenthesis
    }
    if (c == 0) {
      break;
    }
    if (c == u'(') {
      if (depth++ == 0) {
        outerOpen = length;
      }
    } else if (c == u')') {
      if (depth == 0) {
        break;  // a ")" without its "("
      }
      depth--;
    }
  }
  if (length <= MaxTextLength && Text[length] != 0) {
    // A ")" without its "(" stopped the walk: measure the rest, for text
    // that is too long is refused as such.
    const UINTN strayClose = length;
    length += WideStrLength(Text + length, MaxTextLength + 1 - length);
    if (length <= MaxTextLength) {
      SetError(Error, PathTextFault::UnbalancedParentheses, strayClose);
      return Refused;
    }
  }
  if (length > MaxTextLength) {
    SetError(Error, PathTextFault::TextTooLong, 0);
    return Refused;
  }
  if (depth != 0) {
    SetError(Error, PathTextFault::UnbalancedParentheses, outerOpen);
    return Refused;
  }
  return length;
}

// Index of the "(" of "Name(params)" when the node text has that form: a
// name, and a parameter list whose ")" is the last character. 0 otherwise
// (a name is never empty).
UINTN ParamListOpen(const CHAR16* Node, UINTN Length) {
  UINTN open = 0;
  while (open < Length && Node[open] != u'(') {
    open++;
  }
  if (open == 0 || open == Length || Node[Length - 1] != u')') {
    return 0;
  }
  UINTN depth = 0;
  for (UINTN i = open; i < Length; i++) {
    if (Node[i] == u'(') {
      depth++;
    } else if (Node[i] == u')' && --depth == 0) {
      return i == Length - 1 ? open : 0;
    }
  }
  return 0;
}

VOID StoreNodeHeader(UINT8* At, UINT8 Type, UINT8 SubType, UINTN Length) {
  At[0] = Type;
  At[1] = SubType;
  At[2] = static_cast<UINT8>(Length);
  At[3] = static_cast<UINT8>(Length >> 8);
}

// Length of the file path node holding Length characters; 0 when a Length
// field cannot state it.
UINTN FilePathNodeLength(UINTN Length) {
  return Length > MaxFilePathChars ? 0 : NodeHeaderBytes + 2 * (Length + 1);
}

// The characters and their terminator, UCS-2 as the machine holds it, which
// is the node's little-endian order.
VOID StoreFilePathName(UINT8* At, const CHAR16* Text, UINTN Length) {
  MemCopy(At, Text, 2 * Length);
  At[2 * Length] = 0;
  At[2 * Length + 1] = 0;
}

// File path node holding the text, terminated, as a pool block of its own.
EFI_DEVICE_PATH_PROTOCOL* NewFilePathNode(const CHAR16* Node, UINTN Length, PathTextError* Error) {
  const UINTN nodeLength = FilePathNodeLength(Length);
  if (nodeLength == 0) {
    SetError(Error, PathTextFault::NodeTooLong, 0);
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(MediaType, FilePathSubType, static_cast<UINT16>(nodeLength));
  if (node == nullptr) {
    SetError(Error, PathTextFault::OutOfResources, 0);
    return nullptr;
  }
  StoreFilePathName(NodeBytes(node, NodeHeaderBytes), Node, Length);
  return node;
}

// The working block of DevicePathFromText: the text's copy (TextBytes,
// terminator included), then Size bytes of path in room for Capacity.
struct PathWork {
  UINT8* Block;
  UINTN TextBytes;
  UINTN Size;
  UINTN Capacity;
};

CHAR16* WorkText(const PathWork& Work) { return reinterpret_cast<CHAR16*>(Work.Block); }
UINT8* PathStart(const PathWork& Work) { return Work.Block + Work.TextBytes; }

// Room for Count more path bytes. A growing path at least doubles its room
// (the text's copy moves with it), so the copies stay linear in all.
bool ReservePath(PathWork* Work, UINTN Count) {
  if (Work->Size + Count <= Work->Capacity) {
    return true;
  }
  UINTN capacity = 2 * Work->Capacity;
  if (capacity < Work->Size + Count) {
    capacity = Work->Size + Count;
  }
  VOID* grown = PoolReallocate(Work->TextBytes + Work->Size, Work->TextBytes + capacity, Work->Block);
  if (grown == nullptr) {
    return false;
  }
  Work->Block = static_cast<UINT8*>(grown);
  Work->Capacity = capacity;
  return true;
}

bool AppendEndNode(PathWork* Work, UINT8 SubType) {
  if (!ReservePath(Work, NodeHeaderBytes)) {
    return false;
  }
  StoreNodeHeader(PathStart(*Work) + Work->Size, EndType, SubType, NodeHeaderBytes);
  Work->Size += NodeHeaderBytes;
  return true;
}

bool AppendFilePathNode(PathWork* Work, const CHAR16* Node, UINTN Length, PathTextError* Error, UINTN Position) {
  const UINTN nodeLength = FilePathNodeLength(Length);
  if (nodeLength == 0) {
    SetError(Error, PathTextFault::NodeTooLong, Position);
    return false;
  }
  if (!ReservePath(Work, nodeLength)) {
    SetError(Error, PathTextFault::OutOfResources, Position);
    return false;
  }
  UINT8* at = PathStart(*Work) + Work->Size;
  StoreNodeHeader(at, MediaType, FilePathSubType, nodeLength);
  StoreFilePathName(at + NodeHeaderBytes, Node, Length);
  Work->Size += nodeLength;
  return true;
}

// Node of Text[Start .. Start + Length - 1], whose name (when it has the
// form "Name(params)") is NameLength characters long, 0 when not.
bool AppendNode(PathWork* Work, const CHAR16* Text, UINTN Start, UINTN Length, UINTN NameLength,
                PathTextError* Error) {
  const NodeParser parser = NameLength == 0 ? nullptr : FindNodeParser(Text + Start, NameLength);
  if (parser == nullptr) {
    return AppendFilePathNode(Work, Text + Start, Length, Error, Start);
  }
  // The parameter list in the working copy, its ")" turned into the
  // terminator.
  WorkText(*Work)[Start + Length - 1] = 0;
  EFI_DEVICE_PATH_PROTOCOL* node = parser(WorkText(*Work) + Start + NameLength + 1);
  if (node == nullptr) {
    SetError(Error, PathTextFault::NodeRefused, Start);
    return false;
  }
  const UINTN nodeLength = DeviceNodeLength(node);
  bool appended = false;
  if (node->Type == EndType && node->SubType == EndEntireSubType) {
    SetError(Error, PathTextFault::EndNodeInText, Start);
  } else if (!ReservePath(Work, nodeLength)) {
    SetError(Error, PathTextFault::OutOfResources, Start);
  } else {
    MemCopy(PathStart(*Work) + Work->Size, node, nodeLength);
    Work->Size += nodeLength;
    appended = true;
  }
  PoolFree(node);
  return appended;
}

// Splits the text into nodes and instances and appends them and their end
// nodes. The text is known to be balanced, so each node text between two
// top-level separators is too; "Name(params)" is told while splitting: its
// first "(" closes at the node's last character.
bool AppendNodes(PathWork* Work, const CHAR16* Text, UINTN Length, PathTextError* Error) {
  constexpr UINTN None = ~static_cast<UINTN>(0);
  UINTN start = 0;
  UINTN depth = 0;
  UINTN open = None;   // the node's first "("
  UINTN close = None;  // the ")" that closes it
  for (UINTN i = 0; i <= Length; i++) {
    const CHAR16 c = Text[i];  // the terminator at Length ends the last node
    if (c > u'/') {
      continue;  // most characters: no separator, parenthesis or terminator
    }
    if (c == u'(') {
      if (open == None) {
        open = i;
      }
      depth++;
      continue;
    }
    if (c == u')') {
      depth--;
      if (depth == 0 && close == None) {
        close = i;
      }
      continue;
    }
    if (depth != 0 || (c != u'/' && c != u',' && c != 0)) {
      continue;
    }
    if (i > start) {
      const UINTN nameLength = open != None && close == i - 1 ? open - start : 0;
      if (!AppendNode(Work, Text, start, i - start, nameLength, Error)) {
        return false;
      }
    }
    if (c == u',' && !AppendEndNode(Work, EndInstanceSubType)) {
      SetError(Error, PathTextFault::OutOfResources, i);
      return false;
    }
    start = i + 1;
    open = None;
    close = None;
  }
  if (!AppendEndNode(Work, EndEntireSubType)) {
    SetError(Error, PathTextFault::OutOfResources, Length);
    return false;
  }
  return true;
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* DeviceNodeFromText(const CHAR16* Text, PathTextError* Error) {
  SetError(Error, PathTextFault::None, 0);
  const UINTN length = CheckText(Text, Error);
  if (length > MaxTextLength) {
    return nullptr;
  }
  const UINTN open = ParamListOpen(Text, length);
  const NodeParser parser = open == 0 ? nullptr : FindNodeParser(Text, open);
  if (parser == nullptr) {
    return NewFilePathNode(Text, length, Error);
  }
  // The parser cuts its parameters up in place: give it a copy.
  const UINTN paramLength = length - open - 2;
  auto* params = static_cast<CHAR16*>(PoolAllocate(2 * (paramLength + 1)));
  if (params == nullptr) {
    SetError(Error, PathTextFault::OutOfResources, 0);
    return nullptr;
  }
  MemCopy(params, Text + open + 1, 2 * paramLength);
  params[paramLength] = 0;
  EFI_DEVICE_PATH_PROTOCOL* node = parser(params);
  PoolFree(params);
  if (node == nullptr) {
    SetError(Error, PathTextFault::NodeRefused, 0);
  }
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* DevicePathFromText(const CHAR16* Text, UINTN* PathSize, PathTextError* Error) {
  SetError(Error, PathTextFault::None, 0);
  const UINTN length = CheckText(Text, Error);
  if (length > MaxTextLength) {
    return nullptr;
  }
  // A path is seldom longer than its text in UCS-2; one that is grows.
  PathWork work = {nullptr, 2 * (length + 1), 0, 2 * length + 2 * NodeHeaderBytes};
  work.Block = static_cast<UINT8*>(PoolAllocate(work.TextBytes + work.Capacity));
  if (work.Block == nullptr) {
    SetError(Error, PathTextFault::OutOfResources, 0);
    return nullptr;
  }
  MemCopy(work.Block, Text, work.TextBytes);
  VOID* path = nullptr;
  if (AppendNodes(&work, Text, length, Error)) {
    path = PoolAllocateCopy(work.Size, PathStart(work));
    if (path == nullptr) {
      SetError(Error, PathTextFault::OutOfResources, length);
    } else if (PathSize != nullptr) {
      *PathSize = work.Size;
    }
  }
  PoolFree(work.Block);
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
}
