/*
 * Turns the content of stdin or a file into bytes, and reads that content through the shared
 * host_input reader. DevicePathBytes and BinaryOrHexBytes both refuse empty input, keep binary
 * content as it is and send text to ParseHexText; they differ only in how they tell binary from
 * text. ReadInputContent rewrites the reader's errors into this tool's Failure form through
 * InputFailure.
 */
#include "tools/devpath/input/path_input.h"

#include <algorithm>

#include "tools/devpath/input/hex_reading.h"

namespace devpath_tool {

bool IsRawDevicePath(std::string_view Bytes) {
  if (Bytes.empty()) {
    return false;
  }
  const auto type = static_cast<uint8_t>(Bytes[0]);
  // Hex text starts with a printable character such as '0' (0x30) or 'd', so "04 01 ..." falls
  // outside both ranges and is parsed as hex.
  return (type >= 0x01 && type <= 0x05) || type == 0x7F;
}

std::vector<uint8_t> DevicePathBytes(std::string_view Input, const std::string& Source) {
  if (Input.empty()) {
    throw ToolFailure(Failure::Plain(Source, "no input"));
  }
  // Empty input is refused before this check, because IsRawDevicePath returns false on it and the
  // text parser would refuse it differently.
  if (IsRawDevicePath(Input)) {
    return std::vector<uint8_t>(Input.begin(), Input.end());
  }
  return ParseHexText(Input, Source);
}

std::vector<uint8_t> BinaryOrHexBytes(std::string_view Input, const std::string& Source) {
  if (Input.empty()) {
    throw ToolFailure(Failure::Plain(Source, "no input"));
  }
  // A single byte below 0x20 that IsWhiteSpace does not accept, or any byte of 0x7F and above,
  // makes the whole input raw.
  const bool text = std::all_of(Input.begin(), Input.end(), [](char C) {
    return (static_cast<unsigned char>(C) >= 0x20 && static_cast<unsigned char>(C) < 0x7F) || IsWhiteSpace(C);
  });
  if (text) {
    return ParseHexText(Input, Source);
  }
  return std::vector<uint8_t>(Input.begin(), Input.end());
}

Failure InputFailure(const host_input::InputError& Error, const std::string& Path, const std::string& Source) {
  // The shared reader names the input first; a failure here names it as
  // the subcommands do ("stdin", "line 3").
  std::string reason = Error.what();
  const std::string name = host_input::InputName(Path);
  Failure failure = Failure::Plain(Source, reason);
  // rfind with position 0 is a prefix test; for name "stdin" and reason "stdin: too long", the
  // message becomes "too long".
  if (reason.rfind(name + ": ", 0) == 0) {
    failure.Message = reason.substr(name.size() + 2);
  } else if (reason.rfind(name + ", line ", 0) == 0) {  // a line of a batch
    size_t digits = 0;
    failure.Line = std::stoul(reason.substr(name.size() + 7), &digits);
    // std::min keeps substr within the string when the reason ends right after the line number.
    failure.Message = reason.substr(std::min(reason.size(), name.size() + 7 + digits + 2));
  }
  return failure;
}

std::string ReadInputContent(const std::string& Path, const InputLimit& Limit) {
  try {
    return host_input::ReadInput(Path, Limit.Bytes, Limit.What);
  } catch (const host_input::InputError& error) {
    // The path "-" is reported as "stdin"; any other path is reported as it was given.
    throw ToolFailure(InputFailure(error, Path, Path == "-" ? "stdin" : Path));
  }
}

std::string ReadFileContent(const std::string& Path) { return ReadInputContent(Path, {MaxPastedBytes, "variable"}); }

// Only one line end is removed: "a\n\n" becomes "a\n", and a lone "\r" at the end stays.
std::string WithoutFinalLineEnd(std::string Text) {
  if (!Text.empty() && Text.back() == '\n') {
    Text.pop_back();
    if (!Text.empty() && Text.back() == '\r') {
      Text.pop_back();
    }
  }
  return Text;
}

}  // namespace devpath_tool
