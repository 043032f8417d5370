// Small fixed board registers: the chipset control registers at 0xFE001024
// (16-bit) and 0xFE001048 (32-bit), which answer only to their own width,
// and the POST/delay port 0xED, which swallows writes and reads 0xFF.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/pei/hardware_bus.h"

namespace sim {

class ControlRegisters : public Device {
 public:
  static constexpr uint64_t kStatus = 0xFE001024u;   // 16-bit, bit 2 read by the reset path
  static constexpr uint64_t kControl = 0xFE001048u;  // 32-bit

  uint16_t status = 0;
  uint32_t control = 0;
  bool answers = true;  // false: reads give all ones and writes are dropped, as with nothing there

  uint32_t Read(Space space, uint64_t address, unsigned width) override;
  void Write(Space space, uint64_t address, unsigned width, uint32_t value) override;
  // Accesses of the wrong width (recorded; reads give all ones, writes are dropped).
  const std::vector<Access>& WidthErrors() const { return widthErrors_; }

 private:
  std::vector<Access> widthErrors_;
};

class DelayPort : public Device {
 public:
  static constexpr uint16_t kPort = 0xED;
  unsigned writes = 0;
  uint32_t Read(Space, uint64_t, unsigned) override { return 0xFF; }
  void Write(Space, uint64_t, unsigned, uint32_t) override { ++writes; }
};

}  // namespace sim
