/*
 * Answers the two fixed control registers only at their exact address and width, recording every
 * other access in the mapped range as a width error; with answers cleared, reads give all ones and
 * writes vanish, as if no device were present.
 */
#include "sim/pei/board_registers.h"

namespace sim {

uint32_t ControlRegisters::Read(Space, uint64_t address, unsigned width) {
  if (!answers) return 0xFFFFFFFFu;
  if (address == kStatus && width == 2) return status;
  if (address == kControl && width == 4) return control;
  widthErrors_.push_back({AccessKind::MmioRead, static_cast<uint8_t>(width), address, 0, true});
  return 0xFFFFFFFFu;
}

void ControlRegisters::Write(Space, uint64_t address, unsigned width, uint32_t value) {
  if (!answers) return;
  if (address == kStatus && width == 2) {
    status = static_cast<uint16_t>(value);
  } else if (address == kControl && width == 4) {
    control = value;
  } else {
    widthErrors_.push_back({AccessKind::MmioWrite, static_cast<uint8_t>(width), address, value, true});
  }
}

}  // namespace sim
