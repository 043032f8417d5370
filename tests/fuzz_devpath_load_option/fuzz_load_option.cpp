// Arbitrary bytes into the load option decoder, and options built from the
// bytes into the encoder. The first byte picks the mode:
//
// - raw: the rest is decoded as an option, and as a file that may hold
//   efivarfs attributes in front. Decoding reads nothing outside the input
//   (an exact-size copy, under AddressSanitizer), refuses at an offset
//   inside it (or at its end), and what it accepts encodes back to
//   exactly the input.
// - structured: the rest becomes an option's fields (attributes, a
//   description, device paths of nodes with consistent lengths, optional
//   data); decode(encode(x)) == x.
//
// Every eighth input also shows an accepted option as load-option prints it
// (its paths as text, its nodes, its optional data), which must not fail;
// at about a millisecond each under the sanitizers, not every input can.
#include <cstdint>
#include <vector>

#include "tests/fuzz_byte_source.h"
#include "tests/fuzz_check.h"
#include "tests/fuzz_smm_pool.h"
#include "tools/devpath/load_options/efivarfs.h"
#include "tools/devpath/load_options/load_option.h"
#include "tools/devpath/load_options/load_option_report.h"
#include "tools/devpath/input/tool_failure.h"

namespace {

using devpath_tool::LoadOption;

// The option as load-option --nodes prints it.
void ShowOption(const devpath_tool::ReadOption& Read) {
  static unsigned inputs = 0;
  if (++inputs % 8 != 0) {
    return;
  }
  const FuzzPoolRun run;
  try {
    const devpath_tool::OptionReport report = devpath_tool::ReportLoadOption(Read, {}, "fuzz");
    FUZZ_CHECK(!devpath_tool::FormatOptionReport(report, true).empty());
  } catch (const devpath_tool::ToolFailure&) {
    FUZZ_CHECK(false);  // a decoded option's paths are well-formed
  }
}

void CheckRawOption(const std::vector<uint8_t>& Input) {
  const devpath_tool::LoadOptionDecode decoded = devpath_tool::DecodeLoadOption(Input);
  if (decoded.Fault) {
    FUZZ_CHECK(decoded.Fault->Offset <= Input.size());
  } else {
    devpath_tool::PathFault fault;
    const std::optional<std::vector<uint8_t>> bytes = devpath_tool::EncodeLoadOption(decoded.Option, &fault);
    FUZZ_CHECK(bytes.has_value() && *bytes == Input);
  }
  try {
    ShowOption(devpath_tool::ReadLoadOption(Input, devpath_tool::OptionLayout::Detect, "fuzz"));
  } catch (const devpath_tool::ToolFailure& failure) {
    FUZZ_CHECK(failure.Detail.HasOffset && failure.Detail.Offset <= Input.size());
  }
}

// Nodes of any type with consistent lengths: [type][subtype][data length]
// [data...], until the node count runs out. A node of type 0x7F and
// subtype 0xFF ends a device path; the list always ends with one.
std::vector<uint8_t> StructuredPathList(ByteSource* Source) {
  std::vector<uint8_t> list;
  for (unsigned nodes = Source->Next() % 12; nodes > 0; nodes--) {
    const uint8_t type = Source->Next();
    const uint8_t subType = Source->Next();
    const size_t length = 4 + Source->Next() % 24;
    list.insert(list.end(), {type, subType, static_cast<uint8_t>(length), 0});
    for (size_t i = 4; i < length; i++) {
      list.push_back(Source->Next());
    }
  }
  list.insert(list.end(), {0x7F, 0xFF, 0x04, 0x00});
  return list;
}

void CheckStructuredOption(const uint8_t* Data, size_t Size) {
  ByteSource source{Data, Size};
  LoadOption option;
  for (int i = 0; i < 4; i++) {
    option.Attributes |= static_cast<uint32_t>(source.Next()) << (8 * i);
  }
  for (unsigned n = source.Next() % 24; n > 0; n--) {
    const auto c = static_cast<char16_t>(source.Next() | source.Next() << 8);
    option.Description.push_back(c == 0 ? u'?' : c);
  }
  option.FilePathList = StructuredPathList(&source);
  option.OptionalData.assign(Data + std::min(source.At, Size), Data + Size);
  devpath_tool::PathFault fault;
  const std::optional<std::vector<uint8_t>> bytes = devpath_tool::EncodeLoadOption(option, &fault);
  FUZZ_CHECK(bytes.has_value());
  const devpath_tool::LoadOptionDecode decoded = devpath_tool::DecodeLoadOption(*bytes);
  FUZZ_CHECK(!decoded.Fault && decoded.Option == option);
  ShowOption({std::nullopt, false, 0, option});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) {
    return 0;
  }
  if (Data[0] % 2 == 0) {
    CheckRawOption(std::vector<uint8_t>(Data + 1, Data + Size));
  } else {
    CheckStructuredOption(Data + 1, Size - 1);
  }
  return 0;
}
