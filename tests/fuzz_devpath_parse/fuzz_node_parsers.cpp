// Every parser of the table on arbitrary parameter text: no read or write
// outside the text and the node, a node header that states the node's own
// size, and no block left behind. The same text also goes through one-node
// and whole-path parsing.
#include "fuzz_devpath_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) {
    return 0;
  }
  const FuzzPoolRun run;
  const NodeParserEntry& entry = NodeParserTable[Data[0] % NodeParserCount];
  const std::u16string params = MakeDevpathText(Data + 1, Size - 1);

  auto copy = ExactCopy(params);
  if (EFI_DEVICE_PATH_PROTOCOL* node = entry.Parser(copy.get())) {
    FUZZ_CHECK(DeviceNodeLength(node) >= 4);
    PoolFree(node);
  }

  const std::u16string text = std::u16string(entry.Name) + u"(" + params + u")";
  auto exact = ExactCopy(text);
  PathTextError error{};
  if (EFI_DEVICE_PATH_PROTOCOL* node = DeviceNodeFromText(exact.get(), &error)) {
    FUZZ_CHECK(error.Fault == PathTextFault::None);
    PoolFree(node);
  } else {
    FUZZ_CHECK(error.Fault != PathTextFault::None && error.Position <= text.size());
  }
  UINTN size = 0;
  if (EFI_DEVICE_PATH_PROTOCOL* path = DevicePathFromText(exact.get(), &size, &error)) {
    const auto* bytes = reinterpret_cast<const UINT8*>(path);
    // The path ends with its end-of-entire node.
    FUZZ_CHECK(size >= 4 && bytes[size - 4] == 0x7F && bytes[size - 3] == 0xFF);
    PoolFree(path);
  }
  return 0;
}
