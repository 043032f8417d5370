#include "tools/common/nearest_name.h"

#include <algorithm>
#include <cctype>

namespace tool_common {

namespace {

// Edit distance, letter case ignored.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      const bool same =
          std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string NearestName(const std::string& word, const std::vector<std::string>& names) {
  std::string best;
  size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string& name : names) {
    // The distance is at least the difference in length: a word far longer
    // than every name is not measured character by character.
    const size_t lengthGap = word.size() > name.size() ? word.size() - name.size() : name.size() - word.size();
    if (lengthGap >= bestDistance) continue;
    const size_t d = Distance(word, name);
    if (d < bestDistance) best = name, bestDistance = d;
  }
  return best;
}

}  // namespace tool_common
