// Arbitrary bytes into whole-path conversion, single-node conversion and
// each converter directly. The first byte picks the flags and the mode; the
// structured mode turns the rest into a path of known node kinds with
// consistent lengths, so the converters see random field values and not
// only malformed headers. Every run must give back all it allocated and
// leave no pool fault. Every well-formed path must also come back whole
// from the devpath tool's exact text (to-text --exact, then from-text).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "smm/devpath_text/devpath_to_text.h"
#include "tests/fuzz_smm_pool.h"
#include "tools/devpath/library/path_conversion.h"
#include "tools/devpath/library/path_walk.h"

namespace {

// The bytes of the path in Path (up to its end node), read back from the
// exact text of the path: nothing is lost, nothing refused. The one thing no
// text keeps, the data of an end node longer than four bytes, is reported.
void CheckExactText(const std::vector<uint8_t>& Path) {
  const devpath_tool::ToTextResult exact = devpath_tool::PathToText(Path, {{}, true, false});
  // A malformed path is refused by to-text; the end node alone prints as no
  // text, which from-text refuses as no input.
  if (exact.Fault || exact.Text.empty()) {
    return;
  }
  const devpath_tool::FromTextResult back = devpath_tool::PathFromText(exact.Text, {});
  // The text read back ends in the 4-byte end node.
  const devpath_tool::NodeSpan end = devpath_tool::WalkPath(Path, false).Nodes.back();
  std::vector<uint8_t> path(Path.begin(), Path.begin() + static_cast<ptrdiff_t>(end.Offset));
  path.insert(path.end(), {0x7F, 0xFF, 0x04, 0x00});
  const bool longEnd = end.Length > 4;
  const bool reported = !exact.Losses.empty() && !exact.Losses.back().ExactKeeps;
  if (back.Fault || back.Bytes != path || reported != longEnd) {
    std::fprintf(stderr, "exact text does not read back\n");
    std::abort();
  }
}

// Chunks of [row index][data length][data...] become nodes of that row's
// kind; an index past the table gives the end-of-entire node.
std::vector<uint8_t> StructuredPath(const uint8_t* Data, size_t Size) {
  std::vector<uint8_t> path;
  size_t i = 0;
  while (i + 2 <= Size) {
    const size_t row = Data[i] % (NodeConverterRowCount + 1);
    size_t length = Data[i + 1];
    i += 2;
    if (length > Size - i) {
      length = Size - i;
    }
    if (row == NodeConverterRowCount) {
      break;
    }
    const size_t nodeLength = 4 + length;
    path.insert(path.end(), {NodeConverterTable[row].Type, NodeConverterTable[row].SubType,
                             static_cast<uint8_t>(nodeLength), static_cast<uint8_t>(nodeLength >> 8)});
    path.insert(path.end(), Data + i, Data + i + length);
    i += length;
  }
  path.insert(path.end(), {0x7F, 0xFF, 0x04, 0x00});
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) {
    return 0;
  }
  const FuzzPoolRun run;
  const BOOLEAN displayOnly = (Data[0] & 1) != 0;
  const BOOLEAN shortcuts = (Data[0] & 2) != 0;
  const unsigned mode = (Data[0] >> 2) & 3;
  // An exact-size copy, so a read past the input is caught.
  std::vector<uint8_t> input(Data + 1, Data + Size);
  CHAR16* text = nullptr;
  UINTN badOffset = 0;

  switch (mode) {
    case 0:
      DevicePathToText(input.data(), input.size(), displayOnly, shortcuts, &text, &badOffset);
      CheckExactText(input);
      break;
    case 1: {
      const std::vector<uint8_t> path = StructuredPath(input.data(), input.size());
      if (EFI_ERROR(DevicePathToText(path.data(), path.size(), displayOnly, shortcuts, &text, &badOffset))) {
        // A well-formed path fails only for lack of memory, which this
        // environment does not simulate here.
        std::abort();
      }
      CheckExactText(path);
      break;
    }
    case 2: {
      // One converter on a node of Length bytes (never beyond the input).
      if (input.size() < 5) {
        return 0;
      }
      const NodeConverterRow& row = NodeConverterTable[input[0] % NodeConverterRowCount];
      std::vector<uint8_t> node(input.begin() + 1, input.end());
      if (node.size() < 4) {
        node.resize(4);
      }
      const size_t length = node.size() > 0xFFFF ? 0xFFFF : node.size();
      node[0] = row.Type;
      node[1] = row.SubType;
      node[2] = static_cast<uint8_t>(length);
      node[3] = static_cast<uint8_t>(length >> 8);
      node.resize(length);
      TextBuffer buffer = {};
      row.Converter(&buffer, node.data(), displayOnly, shortcuts);
      text = buffer.Chars;
      break;
    }
    default:
      DeviceNodeToText(input.data(), input.size(), displayOnly, shortcuts, &text, &badOffset);
      break;
  }
  if (text != nullptr) {
    PoolFree(text);
  }
  return 0;
}
