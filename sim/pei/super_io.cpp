/*
 * Models the Super I/O chip as a bus device. Attach maps the configuration ports and the level
 * ports, and Read and Write route each access either to a level port or to the configuration state
 * machine that the entry key opens. Level port reads and pin queries share one static path
 * (MuxLocation, PinDrives, LevelPortValue, PinFrom). That path takes the GPIO registers and both
 * level arrays as arguments, so the same code evaluates the live state and the snapshot taken at
 * the first port access. InstallSuperIo and SuperIoOf reach the model through the board.
 */
#include "sim/pei/super_io.h"

#include <memory>
#include <stdexcept>

#include "sim/pei/board.h"

namespace sim {

namespace {

// Multiplex register and bit of a pin (pins 0x81 and 0x83 sit in 0x2B).
void MuxLocation(unsigned set, unsigned bit, uint8_t& reg, uint8_t& mask) {
  // The pin code packs set and bit as hex digits. For example, set 8 bit 1 gives 0x81, which lives
  // in register 0x2B mask 0x10 instead of the regular 0x2C mask 0x02.
  const unsigned code = set << 4 | bit;
  if (code == 0x81) {
    reg = 0x2B;
    mask = 0x10;
  } else if (code == 0x83) {
    reg = 0x2B;
    mask = 0x20;
  } else {
    // Every other pin uses one multiplex register per set (set 1 is 0x25, set 9 is 0x2D) and one
    // bit per pin number.
    reg = static_cast<uint8_t>(0x24 + set);
    mask = static_cast<uint8_t>(1u << bit);
  }
}

}  // namespace

void SuperIo::Attach(HardwareBus& bus) {
  bus.Map(Space::Io, kIndexPort, kDataPort, *this, "super-io config");
  bus.Map(Space::Io, kLevelPortFirst, kLevelPortLast, *this, "super-io levels");
  // bus_ is kept so that Detach, and through it the destructor, can unmap both ranges.
  bus_ = &bus;
}

void SuperIo::Detach() {
  // Detach on an unattached chip does nothing, and clearing bus_ stops the destructor's later call
  // from unmapping a second time.
  if (bus_ != nullptr) bus_->Unmap(*this);
  bus_ = nullptr;
}

SuperIo& InstallSuperIo(Board& board) {
  // The earlier model is unmapped before the new one maps the same port ranges.
  if (SuperIo* old = board.Find<SuperIo>()) old->Detach();
  auto sio = std::make_shared<SuperIo>();
  sio->Attach(board.bus);
  return board.Own(sio);
}

SuperIo& SuperIoOf(Board& board) {
  SuperIo* sio = board.Find<SuperIo>();
  if (sio == nullptr) throw std::logic_error("the board has no Super I/O model");
  return *sio;
}

bool SuperIo::PinDrives(const GpioRegs& gpio, unsigned k, unsigned bit) {
  uint8_t muxReg = 0;
  uint8_t muxMask = 0;
  // k is the zero-based level port index, while MuxLocation takes the one-based set, hence k + 1.
  MuxLocation(k + 1, bit, muxReg, muxMask);
  const uint8_t mask = static_cast<uint8_t>(1u << bit);
  return (gpio[muxReg] & muxMask) != 0 && (gpio[0xC0 + k] & mask) != 0 && (gpio[0xC8 + k] & mask) != 0;
}

// Builds the port byte one bit at a time, taking each bit from the latch for a driving pin and
// from the board level otherwise. For example, latch 0xFF and board 0x00 with only bit 3 driving
// give 0x08.
uint8_t SuperIo::LevelPortValue(const GpioRegs& gpio, const Levels& latch, const Levels& board, unsigned k) {
  uint8_t value = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    const uint8_t mask = static_cast<uint8_t>(1u << bit);
    value |= (PinDrives(gpio, k, bit) ? latch.at(k) : board.at(k)) & mask;
  }
  return value;
}

uint8_t SuperIo::LevelPortValue(unsigned k) const {
  return LevelPortValue(regs_[kGpioDevice], latch_, board_, k);
}

SuperIo::PinState SuperIo::PinFrom(const GpioRegs& gpio, const Levels& latch, const Levels& board,
                                   uint32_t code) {
  // For example, code 0x23 gives set 2, bit 3, k 1, which is level port 0xA01.
  const unsigned set = (code >> 4) & 0x0F;
  const unsigned bit = code & 0x0F;
  PinState s{};
  // Bit numbers 8..15 address no bit of the set: such a pin is never a GPIO and reads 0.
  if (set == 0 || set > kLevelPorts || bit >= 8) {
    return s;
  }
  const unsigned k = set - 1;
  uint8_t muxReg = 0;
  uint8_t muxMask = 0;
  MuxLocation(set, bit, muxReg, muxMask);
  const uint8_t mask = static_cast<uint8_t>(1u << bit);
  s.multiplexed = (gpio[muxReg] & muxMask) != 0;
  s.enabled = (gpio[0xC0 + k] & mask) != 0;
  s.drives = (gpio[0xC8 + k] & mask) != 0;
  s.isOutput = s.multiplexed && s.enabled && s.drives;
  // The level goes through the same per-bit choice as a port read, so Pin and a read of the port
  // agree.
  s.level = (LevelPortValue(gpio, latch, board, k) & mask) ? 1 : 0;
  return s;
}

SuperIo::PinState SuperIo::Pin(uint32_t code) const { return PinFrom(regs_[kGpioDevice], latch_, board_, code); }

SuperIo::PinState SuperIo::InitialPin(uint32_t code) const {
  // With no port access yet there is no snapshot, and the live state is the initial one.
  if (!touched_) return Pin(code);
  return PinFrom(initialGpio_, initialLatch_, initialBoard_, code);
}

void SuperIo::SnapshotOnFirstAccess() {
  // Host-side changes made before the first port access count as initial state; changes made after
  // it do not.
  if (touched_) return;
  touched_ = true;
  initialGpio_ = regs_[kGpioDevice];
  initialLatch_ = latch_;
  initialBoard_ = board_;
}

uint32_t SuperIo::Read(Space space, uint64_t address, unsigned width) {
  SnapshotOnFirstAccess();
  // Level ports answer whether or not configuration mode is open.
  if (address >= kLevelPortFirst && address <= kLevelPortLast) {
    return LevelPortValue(static_cast<unsigned>(address - kLevelPortFirst));
  }
  if (!configMode_) {
    // Outside configuration mode both 0x2E and 0x2F read 0xFF.
    return 0xFF;
  }
  if (address == kIndexPort) {
    return index_;
  }
  if (index_ == 0x07) {
    return selected_;
  }
  // Register keeps only the low four bits of the device, so selecting device 0x17 reads device 7.
  return Register(selected_, index_);
}

void SuperIo::Write(Space space, uint64_t address, unsigned width, uint32_t value) {
  SnapshotOnFirstAccess();
  const uint8_t byte = static_cast<uint8_t>(value);
  if (address >= kLevelPortFirst && address <= kLevelPortLast) {
    // A level port write sets the latch whatever the pin state; only the read decides whether the
    // latch shows.
    latch_.at(static_cast<unsigned>(address - kLevelPortFirst)) = byte;
    return;
  }
  if (!configMode_) {
    // Outside configuration mode only index port writes count, and each one feeds the entry key
    // matcher.
    if (address != kIndexPort) {
      return;
    }
    if (ignoresEntryKey) return;
    if (byte == kEntryKey[keyPos_]) {
      if (++keyPos_ == sizeof(kEntryKey)) {
        configMode_ = true;
        keyPos_ = 0;
        ++entries_;
      }
    } else {
      // A mismatched byte restarts the match but counts as the first key byte when it equals it.
      // So 0x87 0x87 0x01 0x55 0x55 still opens configuration mode.
      keyPos_ = byte == kEntryKey[0] ? 1 : 0;
    }
    return;
  }
  if (address == kIndexPort) {
    index_ = byte;
    return;
  }
  if (index_ == 0x02) {
    // Only a write with bit 1 set leaves configuration mode; every write to index 0x02 stays out
    // of the register array.
    if (byte & 0x02) {
      configMode_ = false;
      ++exits_;
    }
    return;
  }
  if (index_ == 0x07) {
    selected_ = byte;
    return;
  }
  // Every other index lands in the selected device's registers, including device 7, which the pin
  // queries read.
  SetRegister(selected_, index_, byte);
}

}  // namespace sim
