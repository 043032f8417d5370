// Fixture for the chipset pad library: a fresh simulated board whose chipset
// is chosen per test, the series cache forgotten, and a failure for every
// fault the pad model saw (unlisted registers, lock writes through the
// window, stray sideband messages).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pei/gpio/chipset_gpio.h"
#include "sim/pei/board_fixture.h"
#include "sim/pei/chipset_pads.h"

namespace gpio_test {

// Device ids that select each series (low 5 bits are the SKU).
inline constexpr uint16_t kSeries1DeviceId = 0xA305;
inline constexpr uint16_t kSeries2DeviceId = 0x9D9F;

constexpr uint32_t PadId(uint32_t chipset, uint32_t group, uint32_t number) {
  return chipset << 24 | group << 16 | number;
}

class PadTest : public sim::BoardTest {
 protected:
  void SetUp() override {
    ResetChipsetSeriesCache();
    UseChipset(kSeries1DeviceId);
  }
  // Faults a test provoked on purpose and took with TakeFaults are expected;
  // any other fault of the bus or the pad model fails the test.
  void TearDown() override {
    std::string faults;
    for (const std::string& f : pads->Faults()) faults += "\n  " + f;
    for (const sim::Access& a : board.bus.Faults()) faults += "\n  bus: " + sim::FormatAccess(a);
    EXPECT_EQ(board.bus.FaultCount(), taken_faults_) << "faults:" << faults;
    EXPECT_TRUE(pads->Faults().empty()) << "chipset model faults:" << faults;
    EXPECT_TRUE(board.control.WidthErrors().empty());
  }

  // Number of faults the pad model saw since the last call; forgets them.
  size_t TakeFaults() {
    size_t n = pads->Faults().size();
    pads->ClearFaults();
    board.bus.ClearFaults();
    taken_faults_ += n;
    return n;
  }

  // Rebuilds the pad model for a chipset device id and forgets the series
  // and any bridge timeout of an earlier test, as a new pass would.
  sim::ChipsetPads& UseChipset(uint16_t device_id, sim::SidebandBridgeConfig bridge = {}) {
    ResetChipsetSeriesCache();
    SidebandStartPass();
    pads = &sim::InstallChipsetPads(board, device_id, bridge);
    board.bus.ClearLog();
    return *pads;
  }

  // Accesses logged since the last ClearLog within [first, last].
  std::vector<sim::Access> LogIn(uint64_t first, uint64_t last) const {
    std::vector<sim::Access> out;
    for (const sim::Access& a : board.bus.Log()) {
      if (a.address >= first && a.address <= last) out.push_back(a);
    }
    return out;
  }
  std::vector<sim::Access> BridgeLog() const { return LogIn(0xE00F9000, 0xE00F9FFF); }
  std::vector<sim::Access> CommunityLog() const { return LogIn(0xFD000000, 0xFDFFFFFF); }
  std::vector<sim::Access> Writes(const std::vector<sim::Access>& log) const {
    std::vector<sim::Access> out;
    for (const sim::Access& a : log) {
      if (a.IsWrite()) out.push_back(a);
    }
    return out;
  }

  sim::ChipsetPads* pads = nullptr;
  uint64_t taken_faults_ = 0;
};

inline sim::Access Read32(uint64_t address, uint32_t value) {
  return {sim::AccessKind::MmioRead, 4, address, value};
}
inline sim::Access Write32(uint64_t address, uint32_t value) {
  return {sim::AccessKind::MmioWrite, 4, address, value};
}
inline sim::Access Read16(uint64_t address, uint32_t value) {
  return {sim::AccessKind::MmioRead, 2, address, value};
}
inline sim::Access Write16(uint64_t address, uint32_t value) {
  return {sim::AccessKind::MmioWrite, 2, address, value};
}

}  // namespace gpio_test
