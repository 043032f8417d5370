// Root-port census: RootPortDeviceHob bytes and the bus-number handling of
// each root port.
#include <gtest/gtest.h>

#include <vector>

#include "pei/flexio/flexio_config.h"
#include "sim/pei/board_fixture.h"
#include "sim/pei/guid_util.h"

namespace {

using sim::Access;
using sim::AccessKind;

constexpr uint32_t kSavedBusNumbers = 0x40050500;  // latency 0x40, buses 5..5 from bus 0
constexpr uint8_t kFill = 0xA5;                     // HOB body as CreateHob delivers it

// The constructor gives every root port the same saved bus numbers, so each restore can be
// checked, and it sets the HOB fill so that bytes the census never writes stay recognisable.
class CensusTest : public sim::BoardTest {
 protected:
  CensusTest() {
    board.pei.hobFill = kFill;
    for (int i = 0; i < 3; ++i) board.RootPort(i)->Poke(0x18, 4, kSavedBusNumbers);
  }

  std::vector<uint8_t> RunCensus() {
    // The census runs in one pass and must produce exactly one census HOB. If none exists, an
    // empty vector comes back, and the callers' size checks stop before indexing.
    sim::RunOutcome out = board.Run([&] { return RecordRootPortDevices(board.pei.Services()); });
    EXPECT_EQ(out.status, EFI_SUCCESS);
    auto hobs = board.pei.GuidHobs(gRootPortDeviceHobGuid);
    EXPECT_EQ(hobs.size(), 1u);
    return hobs.empty() ? std::vector<uint8_t>() : hobs[0].bytes;
  }

  static std::vector<uint8_t> Entry(const std::vector<uint8_t>& hob, int i) {
    // Records follow the 24-byte GUID HOB header (an 8-byte generic header, then the 16-byte
    // GUID), six bytes each; for example, i = 2 covers bytes 36..41.
    return {hob.begin() + 24 + 6 * i, hob.begin() + 30 + 6 * i};
  }
};

TEST_F(CensusTest, RecordsEachEndpointAndRestoresBusNumbers) {
  std::vector<uint8_t> hob = RunCensus();
  ASSERT_GE(hob.size(), 44u);
  // Header: GUID extension; the requested 44 bytes are rounded up to 48 by the Foundation.
  EXPECT_EQ(hob[0] | hob[1] << 8, EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_EQ(hob[2] | hob[3] << 8, 48);
  EXPECT_EQ(sim::GuidToString(*reinterpret_cast<const EFI_GUID*>(&hob[8])),
            "C588C760-0258-4D07-9400-F96C6D7B6AC1");
  // Vendor, device (little-endian), base class, subclass of the typical board's endpoints.
  EXPECT_EQ(Entry(hob, 0), (std::vector<uint8_t>{0x0A, 0x1E, 0x01, 0x06, 0x01, 0x06}));
  EXPECT_EQ(Entry(hob, 1), (std::vector<uint8_t>{0x0B, 0x1E, 0x00, 0x02, 0x02, 0x00}));
  EXPECT_EQ(Entry(hob, 2), (std::vector<uint8_t>{0x0C, 0x1E, 0x08, 0x01, 0x01, 0x08}));
  // Three records end at byte 24 + 18 = 42, so the last two of the 44 requested bytes keep the
  // fill.
  EXPECT_EQ(hob[42], kFill);
  EXPECT_EQ(hob[43], kFill);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(board.RootPort(i)->BusNumbers(), kSavedBusNumbers);
}

// With only 0:29.0 present, the log shows the whole sequence: ID read, bus-number save, secondary
// and subordinate set to 0x20, endpoint reads at bus 0x20 (0xE2000000), restore. The two removed
// ports, 0:27.0 and 0:27.4, then get one ID read each, and each returns all ones.
TEST_F(CensusTest, ProbesOnePortInTheFixedOrder) {
  board.ecam.Remove(sim::kRootPort1);
  board.ecam.Remove(sim::kRootPort2);
  RunCensus();
  using K = AccessKind;
  std::vector<Access> expected = {
      {K::MmioRead, 4, 0xE00E8000, 0xA330F10E},
      {K::MmioRead, 4, 0xE00E8018, kSavedBusNumbers},
      {K::MmioWrite, 4, 0xE00E8018, 0x00202000},
      {K::MmioRead, 2, 0xE2000000, 0x1E0A},
      {K::MmioRead, 2, 0xE2000002, 0x0601},
      {K::MmioRead, 1, 0xE200000B, 0x01},
      {K::MmioRead, 1, 0xE200000A, 0x06},
      {K::MmioWrite, 4, 0xE00E8018, kSavedBusNumbers},
      {K::MmioRead, 4, 0xE00D8000, 0xFFFFFFFF},
      {K::MmioRead, 4, 0xE00DC000, 0xFFFFFFFF},
  };
  EXPECT_EQ(board.bus.Log(), expected);
}

// An absent port's record keeps the fill, and inside its 4 KiB configuration window only register
// 0x00 is read, never 0x18.
TEST_F(CensusTest, AbsentRootPortKeepsItsEntryAndIsNotReprogrammed) {
  // 0:27.0 absent; 0:27.4 is still probed.
  board.ecam.Remove(sim::kRootPort1);
  std::vector<uint8_t> hob = RunCensus();
  EXPECT_EQ(Entry(hob, 1), std::vector<uint8_t>(6, kFill));
  EXPECT_EQ(Entry(hob, 2), (std::vector<uint8_t>{0x0C, 0x1E, 0x08, 0x01, 0x01, 0x08}));
  for (const Access& a : board.bus.Log()) {
    if (a.address >= 0xE00D8000 && a.address < 0xE00D9000) {
      EXPECT_EQ(a.address, 0xE00D8000u) << "only register 0x00 of an absent port is read";
      EXPECT_EQ(a.kind, AccessKind::MmioRead);
    }
  }
}

TEST_F(CensusTest, PresentPortWithNothingBehindItRecordsAllOnes) {
  // The endpoint at device 0, function 0 behind 0:27.4 is removed, so its reads return all ones,
  // yet the port is still programmed and restored.
  board.RootPort(2)->Detach(0, 0);
  std::vector<uint8_t> hob = RunCensus();
  EXPECT_EQ(Entry(hob, 2), std::vector<uint8_t>(6, 0xFF));
  EXPECT_EQ(board.RootPort(2)->BusNumbers(), kSavedBusNumbers);
  EXPECT_EQ(board.RootPort(2)->BusNumberWrites(), 2u);  // probe value, then the saved one
}

TEST_F(CensusTest, CreateHobFailureTouchesNoConfigurationSpace) {
  // The first CreateHob fails, and the census returns before any configuration access.
  board.pei.FailCreateHobFrom(1);
  sim::RunOutcome out = board.Run([&] { return RecordRootPortDevices(board.pei.Services()); });
  EXPECT_EQ(out.status, EFI_OUT_OF_RESOURCES);
  EXPECT_TRUE(board.bus.Log().empty());
  EXPECT_TRUE(board.pei.GuidHobs().empty());
}

}  // namespace
