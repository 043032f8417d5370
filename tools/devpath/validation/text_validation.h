// The check that device path text reads exactly: run on text before the
// library parses it, so that text the library would read differently from
// what it says (an unknown name taken as a file path, "1F" taken as 1, a
// value cut to its field, a malformed GUID or address stored as zeros,
// parameters it ignores) is refused with its place and the reason, instead
// of becoming wrong bytes. The library itself stays lenient; this is the
// tool's side.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace devpath_tool {

// A place in the text (a UCS-2 index, from 0) and what is wrong there, or
// what looks wrong.
struct TextNote {
  size_t Position;
  std::string Message;
};

struct TextCheck {
  std::optional<TextNote> Fault;   // the first fault; the text is refused
  std::vector<TextNote> Warnings;  // accepted, but maybe not what was meant
};

// Checks a whole path (OneNode false: nodes split at top-level "/" and ","
// as the library splits them) or one node (OneNode true: the whole text is
// the node). Refused: empty text; a NUL or a line break; text longer than the
// library takes; unbalanced parentheses; a "/" without a node after it;
// white space around a node text; "Name(...)" whose name is not a node name
// (with the nearest name, or the name with its right case) or with text
// after its ")"; text with "(" that is not "Name(...)"; a parameter that
// its node does not take as written (node_params.h); too many parameters,
// or too few; with OneNode, a node followed by "/" or ",". A node text
// without "(" is a file path node: refused when it holds | < or >, or
// starts with a node name and a bracket in the place of "("; warned about
// when it looks like a node name, or when it follows another file path node
// after a "/" without starting with "" (a path typed with "/"). Linear in
// the length of the text.
TextCheck CheckPathText(const std::u16string& Path, bool OneNode);

// The node name nearest to Name, for "did you mean": a name that differs
// only in letter case, or by at most two edits in a name not much longer.
// Empty when none is near.
std::u16string NearestNodeName(std::u16string_view Name);

}  // namespace devpath_tool
