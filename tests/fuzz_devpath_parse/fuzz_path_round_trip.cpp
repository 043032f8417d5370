// Text -> binary -> text -> binary: once a text has been through the binary
// form, printing and parsing it again gives the same bytes. The first pass
// may normalise (numbers, defaults, cut or dropped parameters); after it the
// round trip is exact, except for the text forms listed as lossy in
// docs/devpath-round-trip.md that do not settle after one pass. The exact
// text of the devpath tool (to-text --exact) has no such exception: read
// back as from-text reads it, it gives the bytes of every path.
#include <cstring>
#include <vector>

#include "fuzz_devpath_input.h"
#include "smm/devpath_text/devpath_to_text.h"
#include "tools/devpath/library/path_conversion.h"

namespace {

struct Parsed {
  std::vector<UINT8> Bytes;
  PathTextFault Fault;
};

Parsed Parse(const std::u16string& Text) {
  auto exact = ExactCopy(Text);
  PathTextError error{};
  UINTN size = 0;
  EFI_DEVICE_PATH_PROTOCOL* path = DevicePathFromText(exact.get(), &size, &error);
  if (path == nullptr) {
    return {{}, error.Fault};
  }
  const auto* p = reinterpret_cast<const UINT8*>(path);
  Parsed parsed{{p, p + size}, PathTextFault::None};
  PoolFree(path);
  return parsed;
}

std::u16string Print(const std::vector<UINT8>& Bytes) {
  CHAR16* text = nullptr;
  UINTN bad = 0;
  FUZZ_CHECK(DevicePathToText(Bytes.data(), Bytes.size(), FALSE, TRUE, &text, &bad) == EFI_SUCCESS);
  std::u16string out(text);
  PoolFree(text);
  return out;
}

// Whether Test(node, length) holds for any node of the parsed path.
template <typename NodeTest>
bool AnyNode(const std::vector<UINT8>& Bytes, NodeTest Test) {
  for (size_t offset = 0; offset + 4 <= Bytes.size();) {
    const UINT8* node = Bytes.data() + offset;
    const size_t length = node[2] | node[3] << 8;
    if (length < 4 || length > Bytes.size() - offset) {
      return false;
    }
    if (Test(node, length)) {
      return true;
    }
    offset += length;
  }
  return false;
}

// A DNS node with no whole address prints as "Dns()", which its parser
// refuses.
bool IsEmptyDns(const UINT8* Node, size_t Length) { return Node[0] == 3 && Node[1] == 31 && Length < 21; }

// Text fields print up to their terminator, and the path text's own
// delimiters inside them read back as something else: a comma splits the
// parameter (the URI takes the whole list, commas included), a "/" splits a
// file path name into nodes, and parentheses that do not pair make the text
// unreadable or end the node early. The node kinds with a text field, where
// it starts, and whether it holds several strings (the Expanded ACPI node's
// three, each printed as a parameter of its own):
struct TextField {
  UINT8 Type;
  UINT8 SubType;
  size_t Offset;
  bool Wide;
  bool Strings;
};
constexpr TextField TextFields[] = {
    {2, 2, 16, false, true},    // Expanded ACPI strings
    {3, 16, 10, true, false},   // USB WWID serial number
    {3, 19, 18, false, false},  // iSCSI target name
    {3, 24, 4, false, false},   // URI
    {3, 28, 4, false, false},   // Wi-Fi SSID
    {4, 4, 4, true, false},     // file path name
    {5, 1, 8, false, false},    // BBS description
};

bool HasLossyTextField(const UINT8* Node, size_t Length) {
  for (const TextField& field : TextFields) {
    if (Node[0] != field.Type || Node[1] != field.SubType) {
      continue;
    }
    const bool uri = field.Type == 3 && field.SubType == 24;
    const bool filePath = field.Type == 4 && field.SubType == 4;
    const size_t step = field.Wide ? 2 : 1;
    int depth = 0;
    for (size_t at = field.Offset; at + step <= Length; at += step) {
      const unsigned c = field.Wide ? Node[at] | Node[at + 1] << 8 : Node[at];
      if (c == 0) {
        if (depth != 0 || !field.Strings) {
          break;
        }
        continue;  // the next string, paired on its own
      }
      if ((c == ',' && !uri) || (c == '/' && filePath) || (c == ')' && --depth < 0)) {
        return true;
      }
      depth += c == '(' ? 1 : 0;
    }
    if (depth != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const FuzzPoolRun run;
  const Parsed first = Parse(MakeDevpathText(Data, Size));
  if (first.Fault != PathTextFault::None) {
    return 0;
  }
  // The exact text of a path, except the end node alone (no text at all,
  // which from-text refuses as no input).
  const devpath_tool::ToTextResult exact = devpath_tool::PathToText(first.Bytes, {{}, true, false});
  FUZZ_CHECK(!exact.Fault.has_value());
  if (!exact.Text.empty()) {
    const devpath_tool::FromTextResult exactBack = devpath_tool::PathFromText(exact.Text, {});
    FUZZ_CHECK(!exactBack.Fault.has_value() && exactBack.Bytes == first.Bytes);
  }
  // Every parsed path prints; nothing but the lossy forms may stop the
  // printed text from parsing.
  const Parsed second = Parse(Print(first.Bytes));
  if (AnyNode(first.Bytes, HasLossyTextField) || AnyNode(first.Bytes, IsEmptyDns)) {
    return 0;
  }
  FUZZ_CHECK(second.Fault == PathTextFault::None);
  // The second parse may build a lossy node from text the first printed.
  if (AnyNode(second.Bytes, HasLossyTextField)) {
    return 0;
  }
  const Parsed third = Parse(Print(second.Bytes));
  FUZZ_CHECK(third.Fault == PathTextFault::None);
  FUZZ_CHECK(third.Bytes == second.Bytes);
  return 0;
}
