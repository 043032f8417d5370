/*
 * Builds the board's four register-file devices and attaches them at 7-bit addresses got by
 * shifting kAddresses right by one. Per slot it tracks whether a device is on the bus, so Detach
 * and Remove only take off what is present. InstallSmbusDevices detaches any earlier set before
 * the new one is attached and handed to the board to own.
 */
#include "sim/pei/smbus_devices.h"

#include <stdexcept>

#include "sim/pei/board.h"

namespace sim {

bool TunableSmbusDevice::Fails() {
  ++transfers_;
  // The count grows on failing transfers too. With failFrom 3, transfers 1 and 2 succeed, and
  // transfer 3 and every later one fail.
  return failFrom != 0 && transfers_ >= failFrom;
}

EFI_STATUS TunableSmbusDevice::ReadByte(uint8_t command, uint8_t& value) {
  if (Fails()) return failStatus;
  value = registers[command];
  return EFI_SUCCESS;
}

EFI_STATUS TunableSmbusDevice::WriteByte(uint8_t command, uint8_t value) {
  if (Fails()) return failStatus;
  registers[command] = value;
  return EFI_SUCCESS;
}

BoardSmbusDevices::BoardSmbusDevices() {
  for (auto& device : devices_) device = std::make_shared<TunableSmbusDevice>();
}

void BoardSmbusDevices::Attach(SmbusHost& host) {
  host_ = &host;
  for (unsigned i = 0; i < 4; ++i) {
    // Example: 0xF0 >> 1 is 7-bit address 0x78.
    host.Attach(kAddresses[i] >> 1, devices_[i]);
    present_[i] = true;
  }
}

void BoardSmbusDevices::Detach() {
  for (unsigned i = 0; i < 4; ++i) {
    // host_ is NULL when Attach never ran, and then only the flags are cleared.
    if (host_ != nullptr && present_[i]) host_->Detach(kAddresses[i] >> 1);
    present_[i] = false;
  }
  host_ = nullptr;
}

BoardSmbusDevices& InstallSmbusDevices(Board& board) {
  if (BoardSmbusDevices* old = board.Find<BoardSmbusDevices>()) old->Detach();
  auto devices = std::make_shared<BoardSmbusDevices>();
  devices->Attach(board.smbus);
  return board.Own(devices);
}

BoardSmbusDevices& SmbusDevicesOf(Board& board) {
  BoardSmbusDevices* devices = board.Find<BoardSmbusDevices>();
  if (devices == nullptr) throw std::logic_error("the board has no SMBus device models");
  return *devices;
}

// Only the exact 8-bit forms match; the 7-bit 0x78 throws.
unsigned BoardSmbusDevices::Slot(uint8_t address8) const {
  for (unsigned i = 0; i < 4; ++i) {
    if (kAddresses[i] == address8) return i;
  }
  throw std::out_of_range("no board SMBus device at this address");
}

TunableSmbusDevice& BoardSmbusDevices::At(uint8_t address8) const { return *devices_[Slot(address8)]; }

void BoardSmbusDevices::Remove(uint8_t address8) {
  const unsigned i = Slot(address8);
  // The device object stays in devices_, so At still reaches its registers after removal.
  if (host_ != nullptr && present_[i]) host_->Detach(address8 >> 1);
  present_[i] = false;
}

bool BoardSmbusDevices::Present(uint8_t address8) const { return present_[Slot(address8)]; }

}  // namespace sim
