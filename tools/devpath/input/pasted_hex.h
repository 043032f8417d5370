// Bytes written as hex in the forms people paste: plain hex, a C array or
// declaration (xxd -i), a dump with an offset column (xxd, hexdump -C, od),
// or the labelled line that OS boot tools print for a device path. Every
// refusal is a ToolFailure naming the input and the place in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devpath/input/tool_failure.h"

namespace devpath_tool {

// The most bytes that one pasted text may stand for; a dump's "*" line
// (repeated lines left out) is refused when it would reach past it.
constexpr size_t MaxPastedBytes = 16u << 20;

// The bytes of hex text as pasted. A plain function of the text and the
// name messages give it ("argument 2", "stdin", a file name). Reads:
//   - two hex digits per byte, or "0x" and one or two digits; bytes
//     separated by white space, ":", "-", "," or "/" (as in a node-by-node
//     listing), or written together ("0101060002"); either case;
//   - a label before the bytes on the first line ("dp: 04 01 ...");
//   - a C array ("{0x02, 0x01, ...}", a final ";" allowed), with the
//     declaration around it that xxd -i writes ("unsigned char x[] = {...};
//     unsigned int x_len = 126;"), whose sizes must match the bytes;
//   - a dump with an offset column (xxd, hexdump -C, od -tx1 with any
//     address radix): offsets and text columns are never bytes; offsets
//     must follow the bytes of the lines before them, a "*" line repeats
//     the line before it up to the next offset, and a text column must
//     show the bytes of its line.
// Refuses anything else, a dump of 16-bit or wider words (its byte order is
// that of the machine that made it) and an input without bytes, naming
// Source and the character (and the line, for text of several lines).
std::vector<uint8_t> ParseHexText(std::string_view Text, const std::string& Source);

}  // namespace devpath_tool
