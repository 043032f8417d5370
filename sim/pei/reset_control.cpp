#include "sim/pei/reset_control.h"

namespace sim {

void ResetControl::Write(Space, uint64_t, unsigned, uint32_t value) {
  value_ = static_cast<uint8_t>(value & ~kResetCpu);  // the reset bit does not stick
  if (!(value & kResetCpu)) return;
  // The bus records a write before handing it to the device, so it is the latest access.
  events_.push_back({static_cast<uint8_t>(value), static_cast<size_t>(bus_.AccessCount() - 1), endsPass});
  if (endsPass) throw PlatformReset{static_cast<uint8_t>(value)};
}

}  // namespace sim
