/*
 * Converts an EFI_GUID to and from its 36-character registry text, printing Data1, Data2 and Data3
 * as numbers and the eight Data4 bytes in array order.
 */
#include "sim/pei/guid_util.h"

#include <cctype>
#include <cstdio>

namespace sim {

std::string GuidToString(const EFI_GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::optional<EFI_GUID> GuidFromString(const std::string& text) {
  if (text.size() != 36) return std::nullopt;
  // Length and character checks come first, so the stoul calls below only ever see hex digits and
  // cannot throw.
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
      return std::nullopt;
    }
  }
  auto hex = [&](size_t pos, size_t len) {
    return static_cast<uint32_t>(std::stoul(text.substr(pos, len), nullptr, 16));
  };
  EFI_GUID g{};
  g.Data1 = hex(0, 8);
  g.Data2 = static_cast<uint16_t>(hex(9, 4));
  g.Data3 = static_cast<uint16_t>(hex(14, 4));
  g.Data4[0] = static_cast<uint8_t>(hex(19, 2));
  g.Data4[1] = static_cast<uint8_t>(hex(21, 2));
  // The last six bytes start at 24, after the dash at 23, two digits each: byte 7 comes from
  // positions 34 and 35.
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(hex(24 + 2 * i, 2));
  return g;
}

}  // namespace sim
