// Input of the subcommands: device path bytes written as hex the way people
// paste them (pasted_hex.h), raw bytes from stdin or a file, device path
// text, and the lines of a batch. Every refusal is a ToolFailure naming the input and the
// place in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The content of a file, or a failure with the system's reason (a
// directory, a missing or unreadable file); the file is named as given.
std::string ReadFileContent(const std::string& Path);
// The content of stdin (std::cin, so a caller may redirect it).
std::string ReadStdinContent();

// Text typed or piped: the input without the one line end ("\n" or "\r\n")
// that a shell or an editor leaves after it. Other line ends stay.
std::string WithoutFinalLineEnd(std::string Text);

// Lines of a batch, without their line ends ("\n" or "\r\n"); a final line
// end starts no further line.
std::vector<std::string> SplitLines(std::string_view Text);

}  // namespace devpath_tool
