// The devpath tool's strict reading of text against the library: a text the
// validation accepts builds bytes whose text, as to-text prints it, reads
// back (through the same validation) as the same bytes, or to-text names
// the node whose text loses something. With --exact, which prints such a
// node in its generic form, the text always reads back. Checked on every
// input.
#include <cstdio>
#include <cstdlib>

#include "fuzz_devpath_input.h"
#include "tools/devpath/library/path_conversion.h"

namespace {

void Fail(const char* What, const std::u16string& Text) {
  std::fprintf(stderr, "%s: ", What);
  for (const char16_t c : Text) std::fputc(c < 0x80 ? static_cast<char>(c) : '?', stderr);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) {
    return 0;
  }
  const FuzzPoolRun run;
  const bool oneNode = Data[0] & 1;
  const devpath_tool::FromTextOptions strict{oneNode, false};
  const devpath_tool::FromTextResult built = devpath_tool::PathFromText(MakeDevpathText(Data + 1, Size - 1), strict);
  if (built.Fault) {
    return 0;
  }
  for (const bool exact : {false, true}) {
    const devpath_tool::ToTextResult printed = devpath_tool::PathToText(built.Bytes, {{}, exact, oneNode});
    FUZZ_CHECK(!printed.Fault.has_value());
    if (!printed.Losses.empty() && !exact) {
      continue;
    }
    const devpath_tool::FromTextResult back = devpath_tool::PathFromText(printed.Text, strict);
    if (back.Fault) Fail("printed text refused", printed.Text);
    if (back.Bytes != built.Bytes) Fail("printed text reads back as other bytes", printed.Text);
  }
  return 0;
}
