// devpath to-text [--display-only] [--no-shortcuts] [--node] (HEX | --file PATH | -)
#include <iostream>
#include <string>
#include <vector>

#include "smm/devpath_text/devpath_to_text.h"
#include "tools/devpath/devpath_commands.h"
#include "tools/devpath/tool_io.h"

namespace {

// Filled by CLI parsing; the callback requires Hex or FilePath to be given.
struct ToTextOptions {
  std::vector<std::string> Hex;  // hex words, or the single word "-" for stdin
  std::string FilePath;
  bool DisplayOnly = false;
  bool NoShortcuts = false;
  bool Node = false;
};

// Little-endian Length field at bytes 2 and 3 of a node header; e.g. bytes 0x0C 0x01 give 268. The
// caller checks first that four bytes remain at Offset.
uint16_t LengthAt(const std::vector<uint8_t>& Bytes, size_t Offset) {
  return static_cast<uint16_t>(Bytes[Offset + 2] | (Bytes[Offset + 3] << 8));
}

// What is wrong at Offset, told from the bytes as the library saw them.
std::string DescribeFault(const std::vector<uint8_t>& Bytes, EFI_STATUS Status, size_t Offset, bool Node) {
  // Out-of-resources and not-found are named directly. Any other failure is explained from the
  // header at Offset, checked in order: room for a header, a Length of at least 4, then how that
  // Length fails.
  if (Status == EFI_OUT_OF_RESOURCES) {
    return "out of pool memory while printing this node";
  }
  if (Status == EFI_NOT_FOUND) {
    return "the path has no end-of-entire-path node (7F FF 04 00)";
  }
  const size_t left = Bytes.size() - Offset;
  // Fewer than 4 bytes cannot hold type, subtype and Length, e.g. 2 stray bytes after a complete
  // node.
  if (left < 4) {
    return "a node header needs 4 bytes, only " + std::to_string(left) + " left";
  }
  const uint16_t length = LengthAt(Bytes, Offset);
  if (length < 4) {
    return "node Length " + std::to_string(length) + " is below the 4-byte header";
  }
  // In --node mode the message treats the one node as required to span the whole input.
  if (Node) {
    return "node Length " + std::to_string(length) + " is not the input size " + std::to_string(Bytes.size());
  }
  return "node Length " + std::to_string(length) + " runs past the end of the input (" + std::to_string(left) +
         " bytes left)";
}

// Reads the bytes and reports input errors with their source before any pool environment is set
// up; returns the process exit code.
int RunToText(const ToTextOptions& Options) {
  std::vector<uint8_t> bytes;
  std::string source;
  try {
    if (!Options.FilePath.empty()) {
      source = Options.FilePath;
      bytes = devpath_tool::ReadFileBytes(Options.FilePath);
    } else if (Options.Hex.size() == 1 && Options.Hex[0] == "-") {
      source = "stdin";
      bytes = devpath_tool::ReadStdinBytes();
    } else {
      source = "hex input";
      // Words are joined with spaces, which ParseHexText skips, so a byte may be split across
      // words: "0" "2" gives 0x02. Error positions count characters of this joined text.
      std::string joined;
      for (const std::string& word : Options.Hex) {
        joined += word + " ";
      }
      bytes = devpath_tool::ParseHexText(joined);
    }
  } catch (const devpath_tool::InputError& e) {
    std::cerr << "devpath to-text: " << source << ": " << e.what() << "\n";
    return 1;
  }

  // Keeps the simulated pools loaded to the end of the function; owned is declared later, so it is
  // destroyed first and frees text while the pools are still loaded.
  devpath_tool::PoolSession pools;
  CHAR16* text = nullptr;
  UINTN badOffset = 0;
  const BOOLEAN displayOnly = Options.DisplayOnly ? TRUE : FALSE;
  // --no-shortcuts is inverted into the library's shortcuts flag.
  const BOOLEAN shortcuts = Options.NoShortcuts ? FALSE : TRUE;
  // On failure badOffset receives the byte offset where the library stopped, and text is not used.
  const EFI_STATUS status =
      Options.Node ? DeviceNodeToText(bytes.data(), bytes.size(), displayOnly, shortcuts, &text, &badOffset)
                   : DevicePathToText(bytes.data(), bytes.size(), displayOnly, shortcuts, &text, &badOffset);
  if (EFI_ERROR(status)) {
    std::cerr << "devpath to-text: " << source << ": byte offset " << badOffset << ": "
              << DescribeFault(bytes, status, badOffset, Options.Node) << "\n";
    return 1;
  }
  const devpath_tool::PoolPtr<CHAR16> owned(text);
  std::cout << devpath_tool::Ucs2ToUtf8(text) << "\n";
  return 0;
}

}  // namespace

// The options live in a shared_ptr captured by the callback, so they outlive this function;
// exitCode must outlive parsing, as the callback writes it.
void AddToTextCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<ToTextOptions>();
  CLI::App* command = app.add_subcommand(
      "to-text",
      "Prints the text of a binary device path (ending with its end-of-entire-path node), or of one node "
      "with --node.");
  auto* hex = command->add_option("hex", options->Hex,
                                  "the bytes as hex digits (white space allowed), or - to read raw bytes "
                                  "from stdin");
  auto* file = command->add_option("--file", options->FilePath, "read the raw bytes from this file");
  hex->excludes(file);
  file->excludes(hex);
  command->add_flag("--display-only", options->DisplayOnly, "use the shorter display forms");
  command->add_flag("--no-shortcuts", options->NoShortcuts,
                    "print known messaging vendor nodes as VenMsg(...) instead of their names");
  command->add_flag("--node", options->Node, "the input is exactly one node, without an end node");
  command->callback([options, &exitCode]() {
    // Neither source was given; this is raised as a CLI11 RequiredError so it is reported like
    // other missing arguments.
    if (options->Hex.empty() && options->FilePath.empty()) {
      throw CLI::RequiredError("HEX, --file PATH or -");
    }
    exitCode = RunToText(*options);
  });
}
