// The board's four tunable SMBus devices at 8-bit bus addresses 0xF0, 0xF4,
// 0xF8 and 0xFC (7-bit 0x78, 0x7A, 0x7C, 0x7E). Each has a 256-byte register
// file; register 2 bit 0 is its control bit, registers 3..6 its tuning
// registers. A device can fail every transfer from its n-th on, or be absent
// from the bus altogether (no acknowledge).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "sim/pei/smbus_ppi.h"

namespace sim {

class TunableSmbusDevice : public SmbusDevice {
 public:
  std::array<uint8_t, 256> registers{};
  // Transfers from the failFrom-th on (1-based, counting reads and writes)
  // return failStatus without touching the registers; 0: never.
  unsigned failFrom = 0;
  EFI_STATUS failStatus = EFI_DEVICE_ERROR;

  unsigned Transfers() const { return transfers_; }
  EFI_STATUS ReadByte(uint8_t command, uint8_t& value) override;
  EFI_STATUS WriteByte(uint8_t command, uint8_t value) override;

 private:
  bool Fails();
  unsigned transfers_ = 0;
};

class BoardSmbusDevices {
 public:
  static constexpr uint8_t kAddresses[4] = {0xF0, 0xF4, 0xF8, 0xFC};  // 8-bit bus addresses

  BoardSmbusDevices();
  // Puts all four devices on the bus behind `host`; Detach takes them off.
  void Attach(SmbusHost& host);
  void Detach();

  // Device at an 8-bit address (one of kAddresses); throws std::out_of_range otherwise.
  TunableSmbusDevice& At(uint8_t address8) const;
  // Takes the device off the bus: transfers to it are not acknowledged.
  void Remove(uint8_t address8);
  bool Present(uint8_t address8) const;

 private:
  unsigned Slot(uint8_t address8) const;
  SmbusHost* host_ = nullptr;
  std::array<std::shared_ptr<TunableSmbusDevice>, 4> devices_;
  std::array<bool, 4> present_{};
};

class Board;

// Puts the four devices on the board's SMBus, replacing any earlier set.
BoardSmbusDevices& InstallSmbusDevices(Board& board);
// The board's SMBus devices (installed by the board's constructor).
BoardSmbusDevices& SmbusDevicesOf(Board& board);

}  // namespace sim
