// EFI_GUID helpers for the host side: registry-form text and ordering.
#pragma once

#include <cstring>
#include <optional>
#include <string>

#include "pei/platform/pei_platform.h"

namespace sim {

// "8D5339E3-05C5-4B2A-B930-184853DE6057" (upper case).
std::string GuidToString(const EFI_GUID& guid);
// Parses the registry form (either case); nullopt when malformed.
std::optional<EFI_GUID> GuidFromString(const std::string& text);

inline bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct GuidLess {
  bool operator()(const EFI_GUID& a, const EFI_GUID& b) const {
    return std::memcmp(&a, &b, sizeof a) < 0;
  }
};

}  // namespace sim
