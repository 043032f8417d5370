// The simulated pad hardware itself: what it refuses and what its locks
// protect, since the library tests rely on both.
#include "tests/pei_gpio/gpio_fixture.h"

namespace gpio_test {
namespace {

class ChipsetModelTest : public PadTest {};

TEST_F(ChipsetModelTest, AccessesOutsideTheTableLayoutAreFaults) {
  MmioRead32(0xFD6E0004);                // inside community 0x6E, no register there
  EXPECT_EQ(TakeFaults(), 1u);
  MmioRead16(0xFD6E0600);                // pad dword, wrong width
  EXPECT_EQ(TakeFaults(), 1u);
  MmioWrite32(0xFD6E0080, 0);            // lock register written through the window
  EXPECT_EQ(TakeFaults(), 1u);
  MmioWrite32(0xFD6E0020, 0x11111111);   // ownership is the chipset's
  EXPECT_EQ(TakeFaults(), 1u);
  EXPECT_EQ(pads->Peek(0x6E, 0x20), 0u);
  MmioRead32(0xFD6E0600);                // a listed register is fine
  EXPECT_EQ(TakeFaults(), 0u);
}

TEST_F(ChipsetModelTest, LocksProtectTheirBitsAgainstWindowWrites) {
  const uint32_t pad = PadId(3, 2, 3);
  pads->SetPadDword(pad, 0, 0x00000000);
  pads->SetPadDword(pad, 1, 0x00000000);
  uint64_t dw0 = 0xFD6D0600 + 3 * 16;
  pads->SetPadLock(pad, true, false);
  MmioWrite32(dw0, 0xFFFFFFFF);
  MmioWrite32(dw0 + 4, 0xFFFFFFFF);
  EXPECT_EQ(pads->PadDword(pad, 0), 0x00000001u);  // only the output level moved
  EXPECT_EQ(pads->PadDword(pad, 1), 0u);
  pads->SetPadLock(pad, false, true);
  MmioWrite32(dw0, 0x00000000);
  EXPECT_EQ(pads->PadDword(pad, 0), 1u);  // output level held, the rest cleared
  EXPECT_EQ(pads->BlockedWrites(), 3u);
  // Enable bits follow the configuration lock of their pad.
  pads->SetPadLock(pad, true, false);
  MmioWrite32(0xFD6D0160, 0xFFFFFFFF);  // GPE enable of group 0x302
  EXPECT_EQ(pads->Peek(0x6D, 0x160), ~(1u << 3));
}

TEST_F(ChipsetModelTest, SeriesTwoCommunitiesFollowTheSecondTable) {
  UseChipset(kSeries2DeviceId);
  EXPECT_EQ(pads->Series(), 2);
  EXPECT_EQ(pads->GroupCount(), 15u);
  MmioRead32(0xFD6D0A90);  // pad 0 of group 0x409
  MmioRead32(0xFD6D0780);  // pad 0 of series-1 group 0x303: a gap on series 2
  EXPECT_EQ(TakeFaults(), 1u);
}

TEST_F(ChipsetModelTest, LayoutFollowsALaterDeviceIdChange) {
  board.SetChipsetDeviceId(kSeries2DeviceId);
  EXPECT_EQ(sim::ChipsetPadsOf(board).Series(), 2);
  MmioRead32(0xFD6D0A90);  // pad 0 of group 0x409
  EXPECT_EQ(TakeFaults(), 0u);
}

}  // namespace
}  // namespace gpio_test
