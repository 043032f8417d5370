// Fixture for the board side of the pass: a fresh simulated board with the
// chipset pad model (series 1), the Super I/O chip and the four SMBus devices,
// the pad series cache forgotten, and helpers that turn the ordered access
// log back into the operations a board engineer reads: pad configurations,
// Super I/O port traffic, SMBus transfers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pei/flexio/flexio_config.h"
#include "sim/pei/board_fixture.h"
#include "sim/pei/chipset_pads.h"
#include "sim/pei/smbus_devices.h"
#include "sim/pei/super_io.h"

namespace board_test {

// The three pad configurations as they land in a pad's dword 0 (bits 31:30,
// 12:8), which tells them apart.
enum class PadCfgKind { Sense, Group, Drive, Other };

inline PadCfgKind ClassifyDword0(uint32_t value) {
  switch (value & 0xC0001F00u) {
    case 0x00000100u: return PadCfgKind::Sense;
    case 0x80000500u: return PadCfgKind::Group;
    case 0x00000200u: return PadCfgKind::Drive;
    default: return PadCfgKind::Other;
  }
}

struct PadConfigured {
  uint32_t pad;
  PadCfgKind kind;
  bool operator==(const PadConfigured&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const PadConfigured& p) {
  static const char* names[] = {"Sense", "Group", "Drive", "Other"};
  return os << std::hex << "0x" << p.pad << ":" << names[static_cast<int>(p.kind)];
}

// Memory address of dword 0 of a series-1 pad in the community window.
inline uint64_t PadDword0Address(uint32_t pad) {
  const PadGroupDesc& g = GroupTable1[(pad >> 16) & 0xFF];
  return 0xFD000000u | uint64_t(g.PortId & 0xFF) << 16 | (g.PadCfgBase + (pad & 0xFFFF) * 16u);
}

// Pads of the board that the tests follow.
inline const std::vector<uint32_t> kBoardPads = {
    0x030A0000, 0x030A0001, 0x030A0007, 0x030A0008, 0x03040000, 0x03040001, 0x03040002,
    0x03050000, 0x03050001, 0x03050002, 0x03020014, 0x0302000E, 0x03060003};

class BoardSideTest : public sim::BoardTest {
 protected:
  BoardSideTest() {
    ResetChipsetSeriesCache();
    SidebandStartPass();
    pads = &sim::InstallChipsetPads(board);
    sio = &sim::InstallSuperIo(board);
    smbus = &sim::InstallSmbusDevices(board);
  }

  void TearDown() override {
    std::string faults;
    for (const std::string& f : pads->Faults()) faults += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << "chipset model faults:" << faults;
    sim::BoardTest::TearDown();
  }

  // Runs module code on the board; the log starts empty.
  sim::RunOutcome Run(const std::function<void()>& body) {
    board.bus.ClearLog();
    return board.Run([&] {
      body();
      return EFI_SUCCESS;
    });
  }

  // Pad configurations (dword 0 writes of the followed pads), in order.
  std::vector<PadConfigured> PadConfigurations() const {
    std::vector<PadConfigured> out;
    for (const sim::Access& a : board.bus.Log()) {
      if (a.kind != sim::AccessKind::MmioWrite) continue;
      for (uint32_t pad : kBoardPads) {
        if (a.address == PadDword0Address(pad)) out.push_back({pad, ClassifyDword0(a.value)});
      }
    }
    return out;
  }

  // Accesses whose address lies in [first, last].
  std::vector<sim::Access> LogIn(uint64_t first, uint64_t last) const {
    std::vector<sim::Access> out;
    for (const sim::Access& a : board.bus.Log()) {
      if (a.address >= first && a.address <= last) out.push_back(a);
    }
    return out;
  }
  bool TouchedSuperIo() const {
    return !LogIn(0x2E, 0x2F).empty() || !LogIn(0xA00, 0xA08).empty() || !LogIn(0xED, 0xED).empty();
  }
  bool TouchedPads() const { return !LogIn(0xFD000000, 0xFDFFFFFF).empty(); }

  // Setup bytes: typical contents with changes.
  void SetSetup(std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
    std::vector<uint8_t> setup = sim::DefaultSetupVariable();
    for (auto [offset, value] : bytes) setup.at(offset) = value;
    board.variables.Set(SETUP_VARIABLE_NAME, gSetupVariableGuid, setup);
  }

  // Makes Super I/O pin 0x81/0x83 a driving GPIO at the given latch level.
  void DriveSioPin(uint32_t code, uint8_t level) {
    const uint8_t set = code >> 4, bit = code & 7, mask = uint8_t(1u << bit);
    const uint8_t muxReg = code == 0x81 || code == 0x83 ? 0x2B : uint8_t(0x24 + set);
    const uint8_t muxMask = code == 0x81 ? 0x10 : code == 0x83 ? 0x20 : mask;
    sio->SetGpioRegister(muxReg, sio->GpioRegister(muxReg) | muxMask);
    sio->SetGpioRegister(0xC0 + set - 1, sio->GpioRegister(0xC0 + set - 1) | mask);
    sio->SetGpioRegister(0xC8 + set - 1, sio->GpioRegister(0xC8 + set - 1) | mask);
    const unsigned k = set - 1;
    sio->SetLatch(k, uint8_t((sio->Latch(k) & ~mask) | (level << bit)));
  }

  sim::ChipsetPads* pads = nullptr;
  sim::SuperIo* sio = nullptr;
  sim::BoardSmbusDevices* smbus = nullptr;
};

}  // namespace board_test
