// Super I/O chip: configuration index/data ports 0x2E/0x2F and the simple-I/O
// level ports 0xA00..0xA08 of GPIO sets 1..9. (The settle delay the pin code
// writes to port 0xED is counted by the board's DelayPort.)
//
// Configuration registers answer only between the entry key (0x87 0x01 0x55
// 0x55 written to 0x2E) and the exit (0x02 written to index 0x02); outside
// that window reads of 0x2F give 0xFF and writes are dropped. Index 0x07
// selects the logical device; each logical device has its own 256 registers.
// The GPIO function is logical device 7: multiplex 0x24 + set (pins 0x81 and
// 0x83 use bits 4 and 5 of 0x2B), enable 0xC0 + set - 1, direction
// 0xC8 + set - 1 (1 = drive).
//
// A level port read gives, per bit, the last written level for a pin that
// drives (multiplex, enable and direction bits set) and the board level for
// any other pin. Writes set the output latch.
#pragma once

#include <array>
#include <cstdint>

#include "sim/pei/hardware_bus.h"

namespace sim {

class SuperIo : public Device {
 public:
  static constexpr uint16_t kIndexPort = 0x2E;
  static constexpr uint16_t kDataPort = 0x2F;
  static constexpr uint16_t kLevelPortFirst = 0xA00;
  static constexpr uint16_t kLevelPortLast = 0xA08;
  static constexpr unsigned kLevelPorts = kLevelPortLast - kLevelPortFirst + 1;
  static constexpr uint8_t kGpioDevice = 7;

  ~SuperIo() override { Detach(); }
  // Maps 0x2E-0x2F and 0xA00-0xA08 on `bus`; Detach undoes it.
  void Attach(HardwareBus& bus);
  void Detach();

  // Registers of a logical device (host side, not gated by the entry key).
  uint8_t Register(uint8_t device, uint8_t index) const { return regs_[device & 0x0F][index]; }
  void SetRegister(uint8_t device, uint8_t index, uint8_t value) { regs_[device & 0x0F][index] = value; }
  uint8_t GpioRegister(uint8_t index) const { return Register(kGpioDevice, index); }
  void SetGpioRegister(uint8_t index, uint8_t value) { SetRegister(kGpioDevice, index, value); }

  // Level port k (0xA00 + k): board levels seen by sensing pins, output latch
  // of driving pins.
  void SetBoardLevels(unsigned k, uint8_t levels) { board_.at(k) = levels; }
  uint8_t BoardLevels(unsigned k) const { return board_.at(k); }
  void SetLatch(unsigned k, uint8_t levels) { latch_.at(k) = levels; }
  uint8_t Latch(unsigned k) const { return latch_.at(k); }
  // What a read of level port k returns now.
  uint8_t LevelPortValue(unsigned k) const;

  // State of one pin code (set in bits 7:4, bit in bits 3:0). A bit number of
  // 8 to 15 addresses no bit: every field is false or 0.
  struct PinState {
    bool multiplexed;  // GPIO function selected
    bool enabled;
    bool drives;       // direction bit set
    bool isOutput;     // all three: the pin drives its latch level
    uint8_t level;     // what the level port reads for the pin
  };
  PinState Pin(uint32_t code) const;
  // The pin as module code first found it: the state at the chip's first
  // port access (the current state when nothing touched the chip yet).
  PinState InitialPin(uint32_t code) const;

  // A chip that never takes its entry key: its configuration registers stay
  // closed (reads 0xFF, writes dropped).
  bool ignoresEntryKey = false;

  bool InConfigMode() const { return configMode_; }
  uint8_t SelectedDevice() const { return selected_; }
  unsigned Entries() const { return entries_; }
  unsigned Exits() const { return exits_; }

  uint32_t Read(Space space, uint64_t address, unsigned width) override;
  void Write(Space space, uint64_t address, unsigned width, uint32_t value) override;

 private:
  static constexpr uint8_t kEntryKey[4] = {0x87, 0x01, 0x55, 0x55};

  using GpioRegs = std::array<uint8_t, 256>;
  using Levels = std::array<uint8_t, kLevelPorts>;
  static bool PinDrives(const GpioRegs& gpio, unsigned k, unsigned bit);
  static uint8_t LevelPortValue(const GpioRegs& gpio, const Levels& latch, const Levels& board, unsigned k);
  static PinState PinFrom(const GpioRegs& gpio, const Levels& latch, const Levels& board, uint32_t code);
  void SnapshotOnFirstAccess();

  bool touched_ = false;
  GpioRegs initialGpio_{};
  Levels initialLatch_{};
  Levels initialBoard_{};

  HardwareBus* bus_ = nullptr;

  std::array<std::array<uint8_t, 256>, 16> regs_{};
  std::array<uint8_t, kLevelPorts> board_{};
  std::array<uint8_t, kLevelPorts> latch_{};
  bool configMode_ = false;
  unsigned keyPos_ = 0;
  uint8_t index_ = 0;
  uint8_t selected_ = 0;
  unsigned entries_ = 0;
  unsigned exits_ = 0;
};

class Board;

// Puts a fresh Super I/O model on the board, replacing any earlier one.
SuperIo& InstallSuperIo(Board& board);
// The board's Super I/O model (installed by the board's constructor).
SuperIo& SuperIoOf(Board& board);

}  // namespace sim
