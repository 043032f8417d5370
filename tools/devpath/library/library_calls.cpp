/*
 * Wraps the library's conversions for the tool. Each function opens a PoolScope for its call and
 * puts any pool string the library hands back into a PoolPtr before copying it into a
 * std::u16string or byte vector. On failure, NodeText and GenericNodeText return empty text,
 * LibraryPathText returns nullopt, and LibraryPathFromText returns the library's fault.
 */
#include "tools/devpath/library/library_calls.h"

#include "smm/devpath_text/devpath_to_text.h"
#include "smm/text_parse/text_parse.h"
#include "tools/devpath/library/pool_scope.h"

namespace devpath_tool {

namespace {

BOOLEAN Flag(bool Value) { return Value ? TRUE : FALSE; }

// The PoolPtr takes Chars before the check, so the buffer is held on the failure return as well; a
// failed append or a buffer never allocated gives empty text.
std::u16string TakeText(TextBuffer* Text) {
  const PoolPtr<CHAR16> owned(Text->Chars);
  if (Text->AppendFailed || Text->Chars == nullptr) {
    return {};
  }
  return std::u16string(Text->Chars, Text->CharCount);
}

}  // namespace

std::u16string NodeText(const uint8_t* Node, size_t Length, TextOptions Options) {
  const PoolScope pools;
  CHAR16* text = nullptr;
  // A failure gives empty text, which the caller cannot tell apart from a node whose text is
  // empty.
  if (EFI_ERROR(DeviceNodeToText(Node, Length, Flag(Options.DisplayOnly), Flag(Options.Shortcuts), &text, nullptr))) {
    return {};
  }
  const PoolPtr<CHAR16> owned(text);
  // This constructor copies up to the first null code unit.
  return std::u16string(text);
}

std::u16string GenericNodeText(const uint8_t* Node, size_t Length) {
  const PoolScope pools;
  TextBuffer text = {};
  // Reserves 3 code units per node byte plus 64, that is 94 for a 10-byte node; TakeText still
  // checks AppendFailed.
  TextBufferReserve(&text, 3 * Length + 64);
  AppendGenericNode(&text, Node);
  return TakeText(&text);
}

std::optional<std::u16string> LibraryPathText(const std::vector<uint8_t>& Path, bool OneNode, TextOptions Options) {
  const PoolScope pools;
  CHAR16* text = nullptr;
  const BOOLEAN displayOnly = Flag(Options.DisplayOnly);
  const BOOLEAN shortcuts = Flag(Options.Shortcuts);
  // With OneNode, the whole vector is passed to DeviceNodeToText as one node.
  const EFI_STATUS status = OneNode
                                ? DeviceNodeToText(Path.data(), Path.size(), displayOnly, shortcuts, &text, nullptr)
                                : DevicePathToText(Path.data(), Path.size(), displayOnly, shortcuts, &text, nullptr);
  if (EFI_ERROR(status)) {
    return std::nullopt;
  }
  const PoolPtr<CHAR16> owned(text);
  return std::u16string(text);
}

LibraryParse LibraryPathFromText(const std::u16string& Text, bool OneNode) {
  const PoolScope pools;
  LibraryParse parse;
  UINTN size = 0;
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  if (OneNode) {
    path = DeviceNodeFromText(Text.c_str(), &parse.Error);
    // DeviceNodeFromText gives no size, so it is read from the built node's own length field;
    // DevicePathFromText reports it through size.
    size = path != nullptr ? DeviceNodeLength(path) : 0;
  } else {
    path = DevicePathFromText(Text.c_str(), &size, &parse.Error);
  }
  // When the library fails, path is null, Bytes stays empty and parse.Error holds the fault and
  // its position.
  if (path != nullptr) {
    const PoolPtr<EFI_DEVICE_PATH_PROTOCOL> owned(path);
    const auto* bytes = reinterpret_cast<const uint8_t*>(path);
    parse.Bytes.assign(bytes, bytes + size);
  }
  return parse;
}

// None, or any value not listed, falls through to the generic "refused".
std::string DescribeTextFault(PathTextFault Fault) {
  switch (Fault) {
    case PathTextFault::AbsentText:
      return "no text";
    case PathTextFault::TextTooLong:
      return "the text is longer than " + std::to_string(MaxTextLength) + " characters";
    case PathTextFault::UnbalancedParentheses:
      return "unbalanced parentheses";
    case PathTextFault::NodeTooLong:
      return "the file path node would be longer than 65535 bytes";
    case PathTextFault::NodeRefused:
      return "the node cannot be built (its text makes it longer than 65535 bytes, or it lists nothing)";
    case PathTextFault::OutOfResources:
      return "out of pool memory";
    case PathTextFault::EndNodeInText:
      return "an end-of-entire-path node inside the path (the path's end node follows its last node by itself)";
    case PathTextFault::None:
      break;
  }
  return "refused";
}

}  // namespace devpath_tool
