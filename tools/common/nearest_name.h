// The name a misspelt one most likely meant: of an option, a command, or a
// key of a file the tools read.
#pragma once

#include <string>
#include <vector>

namespace tool_common {

// The name among `names` nearest to `word` by edit distance (letter case
// ignored), or "" when none is close enough to be what was meant.
std::string NearestName(const std::string& word, const std::vector<std::string>& names);

}  // namespace tool_common
