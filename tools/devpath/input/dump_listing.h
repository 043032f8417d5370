// Dumps with an offset column at the start of each line, as dump tools print
// them:
//   xxd          00000010: 021f 0312 0a00 0000 ffff 0000 0401 2a00  ..............*.
//   hexdump -C   00000010  02 1f 03 12 0a 00 00 00  ff ff 00 00 04 01 2a 00  |..............*.|
//   od -tx1      0000020 02 1f 03 12 0a 00 00 00 ff ff 00 00 04 01 2a 00
// hexdump and od end with a line that holds only the size, and print "*" for
// lines that repeat the one before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devpath_tool {

// The bytes of Text when it is such a dump: nothing when it is not (plain
// hex, a C array). An xxd dump is told by the ":" after its offsets; an od
// or hexdump one by at least two lines whose first columns are offsets that
// follow the bytes of the lines before them (in hex, octal or decimal).
// Refuses, naming Source and the line: an offset that does not follow the
// lines before it (a line missing or changed), a text column that does not
// show its line's bytes (a little-endian dump, or hex edited by hand), a
// dump of 16-bit or wider words, and a "*" line that stands for more than
// MaxPastedBytes.
std::optional<std::vector<uint8_t>> ReadDumpListing(std::string_view Text, const std::string& Source);

}  // namespace devpath_tool
