// The fuzzer's bytes read in order, as the structured harnesses take the
// fields they build from them; zeros once they run out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ByteSource {
  const uint8_t* Data;
  size_t Size;
  size_t At = 0;

  uint8_t Next() { return At < Size ? Data[At++] : 0; }
  // Four bytes, little-endian.
  uint32_t Word() { return Next() | Next() << 8 | Next() << 16 | static_cast<uint32_t>(Next()) << 24; }
  // Up to Count bytes, fewer when the input runs out.
  std::string Bytes(size_t Count) {
    std::string bytes;
    while (Count-- > 0 && At < Size) bytes.push_back(static_cast<char>(Data[At++]));
    return bytes;
  }
};

// Whether an input is one of the one in Every that a harness runs its dear
// part on: a hash of the input's bytes, so that a finding reproduces from
// its file alone.
inline bool OneInputIn(unsigned Every, const uint8_t* Data, size_t Size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < Size; i++) hash = (hash ^ Data[i]) * 16777619u;
  return hash % Every == 0;
}
