/*
 * Index-port writes pick one of 128 bytes; any other address reads or writes the picked byte,
 * scripted values first.
 */
#include "sim/pei/cmos.h"

namespace sim {

void Cmos::ScriptReads(uint8_t index, std::vector<uint8_t> values) {
  scripts_[index & 0x7F] = std::deque<uint8_t>(values.begin(), values.end());
}

uint32_t Cmos::Read(Space, uint64_t address, unsigned) {
  if (address == kIndexPort) return index_;
  // Scripted reads never change the stored byte, and writes leave the script in place.
  auto it = scripts_.find(index_);
  if (it != scripts_.end() && !it->second.empty()) {
    uint8_t value = it->second.front();
    it->second.pop_front();
    return value;
  }
  return bytes_[index_];
}

void Cmos::Write(Space, uint64_t address, unsigned, uint32_t value) {
  if (address == kIndexPort) {
    index_ = static_cast<uint8_t>(value & 0x7F);
  } else {
    bytes_[index_] = static_cast<uint8_t>(value);
  }
}

}  // namespace sim
