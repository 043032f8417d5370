// Whole text device paths: splitting into instances and nodes, dispatch by
// node name, and joining the nodes into one pool block.
#include "smm/devpath_parse/node_build.h"
#include "smm/text_parse/text_parse.h"

namespace {

constexpr UINT8 EndType = 0x7F;
constexpr UINT8 EndInstanceSubType = 0x01;
constexpr UINT8 EndEntireSubType = 0xFF;

VOID SetError(PathTextError* Error, PathTextFault Fault, UINTN Position) {
  if (Error != nullptr) {
    Error->Fault = Fault;
    Error->Position = Position;
  }
}

// Measures the text and checks that its parentheses pair up; returns its
// length, or sets the fault and returns MaxTextLength + 1.
UINTN CheckText(const CHAR16* Text, PathTextError* Error) {
  constexpr UINTN Refused = MaxTextLength + 1;
  if (Text == nullptr) {
    SetError(Error, PathTextFault::AbsentText, 0);
    return Refused;
  }
  const UINTN length = WideStrLength(Text, MaxTextLength + 1);
  if (length > MaxTextLength) {
    SetError(Error, PathTextFault::TextTooLong, 0);
    return Refused;
  }
  UINTN depth = 0;
  UINTN outerOpen = 0;
  for (UINTN i = 0; i < length; i++) {
    if (Text[i] == u'(') {
      if (depth++ == 0) {
        outerOpen = i;
      }
    } else if (Text[i] == u')') {
      if (depth == 0) {
        SetError(Error, PathTextFault::UnbalancedParentheses, i);
        return Refused;
      }
      depth--;
    }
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

// File path node holding the text, terminated.
EFI_DEVICE_PATH_PROTOCOL* NewFilePathNode(const CHAR16* Node, UINTN Length, PathTextError* Error, UINTN Position) {
  if (Length > (MaxDeviceNodeLength - 4) / 2 - 1) {
    SetError(Error, PathTextFault::NodeTooLong, Position);
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewDeviceNode(4, 4, static_cast<UINT16>(4 + 2 * (Length + 1)));
  if (node == nullptr) {
    SetError(Error, PathTextFault::OutOfResources, Position);
    return nullptr;
  }
  for (UINTN i = 0; i < Length; i++) {
    StoreLe(node, 4 + 2 * i, Node[i], 2);
  }
  return node;
}

// One node from Node[0 .. Length - 1], which starts at Position of the text.
EFI_DEVICE_PATH_PROTOCOL* NodeFromSpan(const CHAR16* Node, UINTN Length, PathTextError* Error, UINTN Position) {
  const UINTN open = ParamListOpen(Node, Length);
  const NodeParser parser = open == 0 ? nullptr : FindNodeParser(Node, open);
  if (parser == nullptr) {
    return NewFilePathNode(Node, Length, Error, Position);
  }
  // The parser cuts its parameters up in place: give it a copy.
  const UINTN paramLength = Length - open - 2;
  auto* params = static_cast<CHAR16*>(PoolAllocate(2 * (paramLength + 1)));
  if (params == nullptr) {
    SetError(Error, PathTextFault::OutOfResources, Position);
    return nullptr;
  }
  MemCopy(params, Node + open + 1, 2 * paramLength);
  params[paramLength] = 0;
  EFI_DEVICE_PATH_PROTOCOL* node = parser(params);
  PoolFree(params);
  if (node == nullptr) {
    SetError(Error, PathTextFault::NodeRefused, Position);
  }
  return node;
}

// Result block, grown by doubling so that joining stays linear.
struct PathBuilder {
  UINT8* Bytes;
  UINTN Size;
  UINTN Capacity;
};

bool AppendBytes(PathBuilder* Path, const VOID* Bytes, UINTN Count) {
  if (Path->Size + Count > Path->Capacity) {
    UINTN capacity = Path->Capacity == 0 ? 64 : Path->Capacity;
    while (capacity < Path->Size + Count) {
      capacity *= 2;
    }
    auto* grown = static_cast<UINT8*>(PoolReallocate(Path->Size, capacity, Path->Bytes));
    if (grown == nullptr) {
      return false;
    }
    Path->Bytes = grown;
    Path->Capacity = capacity;
  }
  MemCopy(Path->Bytes + Path->Size, Bytes, Count);
  Path->Size += Count;
  return true;
}

bool AppendEndNode(PathBuilder* Path, UINT8 SubType) {
  const UINT8 end[4] = {EndType, SubType, 4, 0};
  return AppendBytes(Path, end, sizeof(end));
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* DeviceNodeFromText(const CHAR16* Text, PathTextError* Error) {
  SetError(Error, PathTextFault::None, 0);
  const UINTN length = CheckText(Text, Error);
  if (length > MaxTextLength) {
    return nullptr;
  }
  return NodeFromSpan(Text, length, Error, 0);
}

EFI_DEVICE_PATH_PROTOCOL* DevicePathFromText(const CHAR16* Text, UINTN* PathSize, PathTextError* Error) {
  SetError(Error, PathTextFault::None, 0);
  const UINTN length = CheckText(Text, Error);
  if (length > MaxTextLength) {
    return nullptr;
  }
  PathBuilder path = {nullptr, 0, 0};
  UINTN start = 0;
  UINTN depth = 0;
  for (UINTN i = 0; i <= length; i++) {
    const CHAR16 c = i < length ? Text[i] : 0;
    if (c == u'(') {
      depth++;
    } else if (c == u')') {
      depth--;
    }
    if (depth != 0 || (c != u'/' && c != u',' && c != 0)) {
      continue;
    }
    if (i > start) {
      EFI_DEVICE_PATH_PROTOCOL* node = NodeFromSpan(Text + start, i - start, Error, start);
      if (node == nullptr) {
        PoolFree(path.Bytes);
        return nullptr;
      }
      if (node->Type == EndType && node->SubType == EndEntireSubType) {
        SetError(Error, PathTextFault::EndNodeInText, start);
        PoolFree(node);
        PoolFree(path.Bytes);
        return nullptr;
      }
      const bool appended = AppendBytes(&path, node, DeviceNodeLength(node));
      PoolFree(node);
      if (!appended) {
        SetError(Error, PathTextFault::OutOfResources, start);
        PoolFree(path.Bytes);
        return nullptr;
      }
    }
    if (c == u',' && !AppendEndNode(&path, EndInstanceSubType)) {
      SetError(Error, PathTextFault::OutOfResources, i);
      PoolFree(path.Bytes);
      return nullptr;
    }
    start = i + 1;
  }
  if (!AppendEndNode(&path, EndEntireSubType)) {
    SetError(Error, PathTextFault::OutOfResources, length);
    PoolFree(path.Bytes);
    return nullptr;
  }
  if (PathSize != nullptr) {
    *PathSize = path.Size;
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.Bytes);
}
