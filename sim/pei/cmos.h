// CMOS RTC/NVRAM at ports 0x70 (index) and 0x71 (data), 128 bytes. A byte can
// be given a script: its next reads return the scripted values in order, and
// once the script is used up reads return the stored byte again.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "sim/pei/hardware_bus.h"

namespace sim {

class Cmos : public Device {
 public:
  static constexpr uint16_t kIndexPort = 0x70;
  static constexpr uint16_t kDataPort = 0x71;

  void SetByte(uint8_t index, uint8_t value) { bytes_[index & 0x7F] = value; }
  uint8_t Byte(uint8_t index) const { return bytes_[index & 0x7F]; }
  void ScriptReads(uint8_t index, std::vector<uint8_t> values);
  uint8_t SelectedIndex() const { return index_; }

  uint32_t Read(Space space, uint64_t address, unsigned width) override;
  void Write(Space space, uint64_t address, unsigned width, uint32_t value) override;

 private:
  std::array<uint8_t, 128> bytes_{};
  std::map<uint8_t, std::deque<uint8_t>> scripts_;
  uint8_t index_ = 0;  // bit 7 of the index port is the NMI mask, not part of the index
};

}  // namespace sim
