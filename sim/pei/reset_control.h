// Reset control port 0xCF9. A write with bit 2 set (for example 0x0E, a full
// platform reset) is a reset event. By default the reset ends the pass: the
// port model throws PlatformReset, which unwinds through the module code to
// the harness that started the pass (Board::InstallConfigTrigger and
// friends). With endsPass cleared, the event is only recorded and the module
// code carries on after the write, as when the chipset ignores the request.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/pei/hardware_bus.h"

namespace sim {

// Thrown from inside a port write to end the running pass. Not derived from
// std::exception so that nothing but the harness catches it by accident.
struct PlatformReset {
  uint8_t value;
};

struct ResetEvent {
  uint8_t value;          // value written to 0xCF9
  size_t accessIndex;     // number of accesses before the write (its log position unless the log was cleared)
  bool endedPass;         // true when the pass stopped here
};

class ResetControl : public Device {
 public:
  static constexpr uint16_t kPort = 0xCF9;
  static constexpr uint8_t kResetCpu = 0x04;

  explicit ResetControl(const HardwareBus& bus) : bus_(bus) {}

  bool endsPass = true;
  const std::vector<ResetEvent>& Events() const { return events_; }

  uint32_t Read(Space space, uint64_t address, unsigned width) override { return value_; }
  void Write(Space space, uint64_t address, unsigned width, uint32_t value) override;

 private:
  const HardwareBus& bus_;
  uint8_t value_ = 0;
  std::vector<ResetEvent> events_;
};

}  // namespace sim
