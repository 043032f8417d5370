// The devpath tool's inputs as a user hands them over, through the readers
// its commands use: hex as pasted (as an argument, or the content of a file
// or stdin, which may also be raw bytes), a batch read line by line
// (--lines: hex lines for to-text, text lines for from-text), and a load
// option as a file that may hold efivarfs attributes in front. The first
// byte picks the reader; the rest is the input.
//
// Property: each input (each line of a batch) is read, or refused with a
// ToolFailure that names its place: the line, the character, the byte or
// the offset. Only an input without any bytes has no place. Bytes that were
// read convert to text or are refused at an offset inside them. Never a
// crash, a hang or an exception of another kind.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "tests/fuzz_check.h"
#include "tests/fuzz_smm_pool.h"
#include "tools/devpath/input/hex_reading.h"
#include "tools/devpath/input/path_input.h"
#include "tools/devpath/input/text_encoding.h"
#include "tools/devpath/library/path_conversion.h"
#include "tools/devpath/load_options/load_option_report.h"

namespace {

using devpath_tool::Failure;
using devpath_tool::ToolFailure;

void CheckPlace(const Failure& F, std::string_view Input) {
  const bool placed = F.Line != 0 || F.Character != 0 || F.Byte != 0 || F.HasOffset;
  if (!placed && !Input.empty()) {
    std::fprintf(stderr, "refusal without a place: %s\n", devpath_tool::DescribeFailure(F).c_str());
    std::abort();
  }
  FUZZ_CHECK(!F.HasOffset || F.Offset <= Input.size());
}

// The bytes of a path convert to text, or are refused at an offset in them.
void ToText(const std::vector<uint8_t>& Bytes) {
  const devpath_tool::ToTextResult text = devpath_tool::PathToText(Bytes, {{}, Bytes.size() % 2 == 0, false});
  FUZZ_CHECK(!text.Fault || text.Fault->Offset <= Bytes.size());
}

void ReadHexArgument(std::string_view Input) {
  try {
    ToText(devpath_tool::ParseHexText(Input, "argument 1"));
  } catch (const ToolFailure& failure) {
    CheckPlace(failure.Detail, Input);
  }
}

void ReadPathFile(std::string_view Input) {
  try {
    ToText(devpath_tool::DevicePathBytes(Input, "stdin"));
  } catch (const ToolFailure& failure) {
    CheckPlace(failure.Detail, Input);
  }
}

// The lines of a batch as --lines reads them: without their line ends.
std::vector<std::string> BatchLines(std::string_view Input) {
  std::vector<std::string> lines;
  for (const devpath_tool::TextLine& line : devpath_tool::LinesOf(Input)) {
    lines.emplace_back(Input.substr(line.Begin, line.End - line.Begin));
  }
  return lines;
}

void ReadHexLines(std::string_view Input) {
  for (const std::string& line : BatchLines(Input)) {
    ReadHexArgument(line);
  }
}

void ReadTextLines(std::string_view Input) {
  for (const std::string& line : BatchLines(Input)) {
    try {
      const devpath_tool::FromTextResult bytes = devpath_tool::PathFromText(devpath_tool::Utf8ToUcs2(line, "line 1"), {});
      FUZZ_CHECK(bytes.Fault.has_value() || !bytes.Bytes.empty());
    } catch (const ToolFailure& failure) {
      CheckPlace(failure.Detail, line);
    }
  }
}

void ReadLoadOptionFile(std::string_view Input) {
  try {
    const std::vector<uint8_t> bytes = devpath_tool::BinaryOrHexBytes(Input, "stdin");
    (void)devpath_tool::ReadLoadOption(bytes, devpath_tool::OptionLayout::Detect, "stdin");
  } catch (const ToolFailure& failure) {
    CheckPlace(failure.Detail, Input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) {
    return 0;
  }
  const FuzzPoolRun run;
  const std::string_view input(reinterpret_cast<const char*>(Data + 1), Size - 1);
  switch (Data[0] % 5) {
    case 0: ReadHexArgument(input); break;
    case 1: ReadPathFile(input); break;
    case 2: ReadHexLines(input); break;
    case 3: ReadTextLines(input); break;
    default: ReadLoadOptionFile(input); break;
  }
  return 0;
}
