// Text -> binary -> text -> binary: once a text has been through the binary
// form, printing and parsing it again gives the same bytes. The first pass
// may normalise (numbers, defaults, cut or dropped parameters); after it the
// round trip is exact, except for the text forms listed as lossy in
// docs/devpath-round-trip.md that do not settle after one pass.
#include <cstring>
#include <vector>

#include "fuzz_devpath_input.h"
#include "smm/devpath_text/devpath_to_text.h"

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

// Nodes whose text does not settle after one pass: an ACPI _HID that is
// not a PNP id prints as a hex number the EISA id reader cannot take back.
bool HasUnsettledNode(const std::vector<UINT8>& Bytes) {
  for (size_t offset = 0; offset + 4 <= Bytes.size();) {
    const UINT8* node = Bytes.data() + offset;
    const size_t length = node[2] | node[3] << 8;
    if (node[0] == 2 && node[1] == 1 && length >= 8 && (node[4] != 0xD0 || node[5] != 0x41)) {
      return true;
    }
    offset += length;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzPool::Begin();
  const Parsed first = Parse(MakeDevpathText(Data, Size));
  if (first.Fault != PathTextFault::None) {
    return 0;
  }
  const std::u16string printed = Print(first.Bytes);
  const Parsed second = Parse(printed);
  // Text fields may hold parentheses that the printed form then leaves
  // unpaired; nothing else may stop the printed text from parsing.
  if (second.Fault == PathTextFault::UnbalancedParentheses) {
    return 0;
  }
  FUZZ_CHECK(second.Fault == PathTextFault::None);
  if (HasUnsettledNode(first.Bytes)) {
    return 0;
  }
  const Parsed third = Parse(Print(second.Bytes));
  FUZZ_CHECK(third.Fault == PathTextFault::None);
  FUZZ_CHECK(third.Bytes == second.Bytes);
  return 0;
}
