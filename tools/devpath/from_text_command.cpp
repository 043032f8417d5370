// devpath from-text [--node] [--output FILE] (TEXT | -)
#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "smm/devpath_parse/devpath_from_text.h"
#include "smm/text_parse/text_parse.h"
#include "tools/devpath/devpath_commands.h"
#include "tools/devpath/tool_io.h"

namespace {

// Filled by the CLI11 options that AddFromTextCommand registers, and read by RunFromText when the
// subcommand runs.
struct FromTextOptions {
  std::string Text;  // the device path text, or "-" for stdin
  std::string OutputPath;
  bool Node = false;
};

// Any fault not listed here, PathTextFault::None included, falls through to the plain "refused".
std::string DescribeFault(PathTextFault Fault) {
  switch (Fault) {
    case PathTextFault::AbsentText:
      return "no text";
    case PathTextFault::TextTooLong:
      return "the text is longer than " + std::to_string(MaxTextLength) + " characters";
    case PathTextFault::UnbalancedParentheses:
      return "unbalanced parentheses";
    case PathTextFault::NodeTooLong:
      return "the file path node would be longer than 65535 bytes";
    case PathTextFault::NodeRefused:
      return "the node cannot be built (its text makes it longer than 65535 bytes, or it lists nothing)";
    case PathTextFault::OutOfResources:
      return "out of pool memory";
    case PathTextFault::EndNodeInText:
      return "the node is an end-of-entire-path node; the path's end is added after its last node";
    case PathTextFault::None:
      break;
  }
  return "refused";
}

// Stdin without the line end a shell or editor leaves after the text.
std::string ReadStdinText() {
  const std::vector<uint8_t> bytes = devpath_tool::ReadStdinBytes();
  std::string text(bytes.begin(), bytes.end());
  // Every trailing '\n' and '\r' is dropped, so "PciRoot(0x0)\r\n" reads as "PciRoot(0x0)", while
  // trailing spaces stay part of the text.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

// Each byte gives two digits, high nibble first: 0x7F becomes "7f".
std::string LowerHex(const uint8_t* Bytes, size_t Size) {
  static const char Digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * Size);
  for (size_t i = 0; i < Size; i++) {
    hex.push_back(Digits[Bytes[i] >> 4]);
    hex.push_back(Digits[Bytes[i] & 0xF]);
  }
  return hex;
}

int RunFromText(const FromTextOptions& Options) {
  // A text of exactly "-" always means stdin, so it cannot be given as the device path text
  // itself.
  const bool fromStdin = Options.Text == "-";
  const std::string source = fromStdin ? "stdin" : "text";
  std::u16string text;
  try {
    text = devpath_tool::Utf8ToUcs2(fromStdin ? ReadStdinText() : Options.Text);
  } catch (const devpath_tool::InputError& e) {
    std::cerr << "devpath from-text: " << source << ": " << e.what() << "\n";
    return 1;
  }

  devpath_tool::PoolSession pools;
  PathTextError error{};
  UINTN size = 0;
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  // With --node there is no end node, so the length comes from the node's own header; the path
  // parser reports its size through the out parameter instead.
  if (Options.Node) {
    path = DeviceNodeFromText(text.c_str(), &error);
    size = path != nullptr ? DeviceNodeLength(path) : 0;
  } else {
    path = DevicePathFromText(text.c_str(), &size, &error);
  }
  if (path == nullptr) {
    // Show where: the text from the faulty node on, shortened.
    const std::u16string from = text.substr(std::min<size_t>(error.Position, text.size()), 40);
    std::cerr << "devpath from-text: " << source << ": character " << error.Position << " (\""
              << devpath_tool::Ucs2ToUtf8(from) << (from.size() == 40 ? "...\"" : "\"") << "): "
              << DescribeFault(error.Fault) << "\n";
    return 1;
  }
  // owned holds path from here on, through both returns below.
  const devpath_tool::PoolPtr<EFI_DEVICE_PATH_PROTOCOL> owned(path);
  const auto* bytes = reinterpret_cast<const uint8_t*>(path);
  if (Options.OutputPath.empty()) {
    std::cout << LowerHex(bytes, size) << "\n";
    return 0;
  }
  // An open failure leaves the stream failed, write then does nothing, and flush returns the
  // failed stream, so the check below catches both an open failure and a write failure.
  std::ofstream out(Options.OutputPath, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  if (!out.flush()) {
    std::cerr << "devpath from-text: " << Options.OutputPath << ": cannot write the output file\n";
    return 1;
  }
  return 0;
}

}  // namespace

// The options live in a shared_ptr captured by the callback, so they outlive this function.
// exitCode is written by reference and must outlive app.parse.
void AddFromTextCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<FromTextOptions>();
  CLI::App* command = app.add_subcommand(
      "from-text",
      "Prints the binary device path of a text as lowercase hex (ending with the end-of-entire-path node), "
      "or of one node with --node.");
  command->add_option("text", options->Text, "the device path text (quote it for the shell), or - to read it from stdin")
      ->required();
  command->add_option("--output", options->OutputPath, "write the raw bytes to this file instead of hex to stdout");
  command->add_flag("--node", options->Node, "the text is exactly one node; no end node is added");
  command->callback([options, &exitCode]() { exitCode = RunFromText(*options); });
}
