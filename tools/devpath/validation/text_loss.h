// Whether a node's text reads back to the node: the one place that decides
// it, for the warnings of to-text and for the lossless form of --exact. The
// text is read back as from-text reads it (the validation, then the
// library), and the fields whose bytes come back different are named from
// the node's layout (node_kinds.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/devpath/library/library_calls.h"

namespace devpath_tool {

struct TextLoss {
  std::vector<std::string> Fields;  // the fields that come back different, by name
  std::string What;                 // "the text loses local port, remote port", or why it is refused
};

// Nothing when Text, the node's text (Length bytes, a well-formed node) as
// the library prints it, read back as one node of a path, gives back exactly
// its bytes.
std::optional<TextLoss> ReadBackLoss(const std::u16string& Text, const uint8_t* Node, size_t Length);

}  // namespace devpath_tool
