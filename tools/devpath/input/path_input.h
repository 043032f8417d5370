// Input of the subcommands: device path bytes written as hex the way people
// paste them (pasted_hex.h), raw bytes from stdin or a file, device path
// text, and the lines of a batch. Every refusal is a ToolFailure naming the input and the
// place in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/bounded_input.h"
#include "tools/devpath/input/pasted_hex.h"
#include "tools/devpath/input/tool_failure.h"

namespace devpath_tool {

// True when Bytes are a raw device path rather than hex text: a path starts
// with the type of its first node, 0x01-0x05 or 0x7F, which is never a
// character that hex text starts with.
bool IsRawDevicePath(std::string_view Bytes);

// The device path in the content of stdin or a file: raw bytes as they are,
// hex text parsed. Refuses empty input ("no input").
std::vector<uint8_t> DevicePathBytes(std::string_view Input, const std::string& Source);

// The bytes in the content of stdin or a file that holds binary data other
// than a device path (a load option, a variable): hex text when every byte
// is printable ASCII or white space, else raw bytes as they are (binary
// data of this kind always holds a byte that is neither). Refuses empty
// input ("no input").
std::vector<uint8_t> BinaryOrHexBytes(std::string_view Input, const std::string& Source);

// How much an input may hold, and what messages call it ("device path").
struct InputLimit {
  size_t Bytes;
  std::string What;
};
// An input of bytes (a device path or a load option, raw or as hex), and a
// line of a batch of them.
inline const InputLimit BytesLimit{MaxPastedBytes, "device path"};
// Device path text, and a line of a batch of texts: the library reads at
// most 1,000,000 characters, each up to 3 bytes of UTF-8.
inline const InputLimit TextLimit{4u << 20, "device path text"};

// The content of the file at Path, or of stdin ("-"), read up to the limit
// and refused beyond it (with the limit in the message). Refuses before
// reading a missing or unreadable file, a directory, and a device that is
// not a FIFO, with the system's reason; the file is named as given.
std::string ReadInputContent(const std::string& Path, const InputLimit& Limit);
// A variable's file (in efivarfs, or a directory like it), up to 16 MiB.
std::string ReadFileContent(const std::string& Path);

// A refusal of the shared input reader as the subcommands report it: Source
// names the input ("stdin", a file, "line 3").
Failure InputFailure(const host_input::InputError& Error, const std::string& Path, const std::string& Source);

// Text typed or piped: the input without the one line end ("\n" or "\r\n")
// that a shell or an editor leaves after it. Other line ends stay.
std::string WithoutFinalLineEnd(std::string Text);

}  // namespace devpath_tool
