// UCS-2 text of the library <-> UTF-8 text of the command line, files and
// terminals.
#pragma once

#include <string>
#include <string_view>

#include "tools/devpath/input/tool_failure.h"

namespace devpath_tool {

// UCS-2 code units to UTF-8; a surrogate pair becomes one character, a lone
// surrogate is encoded as the code unit it is.
std::string Ucs2ToUtf8(std::u16string_view Text);

// UTF-8 to UCS-2. Refuses malformed UTF-8 and characters beyond U+FFFF,
// which have no UCS-2 form, with the (1-based) byte where they start.
std::u16string Utf8ToUcs2(std::string_view Text, const std::string& Source);

// Text with its control characters (U+0000-U+001F, U+007F-U+009F) written
// as \xNN, so that a field's content cannot move the cursor or the lines of
// a terminal.
std::u16string EscapeControls(std::u16string_view Text);

}  // namespace devpath_tool
