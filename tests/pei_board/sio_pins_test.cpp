// Super I/O pin access: the configuration-port sequences (entry key, device
// select, read-modify-write keeping the other bits, settle delay, exit), the
// level port, and the chip model's entry-key gate.
#include <gtest/gtest.h>

#include <vector>

#include "board_side_fixture.h"

namespace {

using sim::Access;
using sim::AccessKind;

// One-byte port write and read entries, in the shape the bus log records them.
Access W(uint16_t port, uint8_t value) { return {AccessKind::IoWrite, 1, port, value}; }
Access R(uint16_t port, uint8_t value) { return {AccessKind::IoRead, 1, port, value}; }

// Four key bytes go to index port 0x2E, then index 0x07 and data 0x07 go through 0x2F to select
// logical device 7.
const std::vector<Access> kEnterDevice7 = {W(0x2E, 0x87), W(0x2E, 0x01), W(0x2E, 0x55),
                                           W(0x2E, 0x55), W(0x2E, 0x07), W(0x2F, 0x07)};
// Index 0x02 followed by data 0x02 leaves configuration mode.
const std::vector<Access> kExit = {W(0x2E, 0x02), W(0x2F, 0x02)};

std::vector<Access> Concat(std::initializer_list<std::vector<Access>> parts) {
  std::vector<Access> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The settle delay as the bus sees it: 100 byte writes of 0xFF to port 0xED.
std::vector<Access> Delay() { return std::vector<Access>(100, W(0xED, 0xFF)); }

class SioPinTest : public board_test::BoardSideTest {
 protected:
  // Every register of logical device 7 and every latch starts from a
  // recognisable pattern, so a bit the code must keep shows up when lost.
  void Garbage() {
    // Registers 0x20 to 0xFF get 0x5A ^ (i * 37) cut to eight bits, and each latch k gets 0xA5 ^
    // k.
    for (unsigned i = 0x20; i < 0x100; ++i) sio->SetGpioRegister(uint8_t(i), uint8_t(0x5A ^ (i * 37)));
    for (unsigned k = 0; k < sim::SuperIo::kLevelPorts; ++k) sio->SetLatch(k, uint8_t(0xA5 ^ k));
  }
};

TEST_F(SioPinTest, DriveSwitchPinIsReadModifyWriteOfMuxEnableDirectionThenLevel) {
  Garbage();
  sio->SetGpioRegister(0x2B, 0x0F);
  sio->SetGpioRegister(0xC7, 0x00);
  sio->SetGpioRegister(0xCF, 0x00);
  sio->SetLatch(7, 0xFF);
  // Pin 0x81 is set 8, bit 1. Mux register 0x2B gains 0x10, enable 0xC7 and direction 0xCF each
  // gain 0x02, and after the delay the level-port byte that was read is written back with bit 1
  // cleared, giving 0x00 even though the latch held 0xFF.
  Run([] { SioPinConfigure(0x81, 1, 0); });

  // By the time the level port is read 0x81 drives, so its bit reads the latch;
  // the set's other pins are not enabled and read the board level (0).
  EXPECT_EQ(board.bus.Log(),
            Concat({kEnterDevice7,
                    {W(0x2E, 0x2B), R(0x2F, 0x0F), W(0x2F, 0x1F)},
                    {W(0x2E, 0xC7), R(0x2F, 0x00), W(0x2F, 0x02)},
                    {W(0x2E, 0xCF), R(0x2F, 0x00), W(0x2F, 0x02)},
                    Delay(),
                    {R(0xA07, 0x02), W(0xA07, 0x00)},
                    kExit}));
  EXPECT_FALSE(sio->InConfigMode());
  EXPECT_TRUE(sio->Pin(0x81).isOutput);
  EXPECT_EQ(sio->Pin(0x81).level, 0);
}

TEST_F(SioPinTest, ConfigureKeepsEveryOtherBitOfEachRegister) {
  Garbage();
  const uint8_t mux = sio->GpioRegister(0x2B), en = sio->GpioRegister(0xC7), dir = sio->GpioRegister(0xCF);
  DriveSioPin(0x83, 1);  // 0x83 drives; its latch bit must survive 0x81's level write
  Run([] { SioPinConfigure(0x81, 1, 0); });
  // On top of whatever driving 0x83 left, 0x81 adds mux bit 0x10 and bit 0x02 in enable and
  // direction, and every garbage bit must remain.
  EXPECT_EQ(sio->GpioRegister(0x2B), (mux | 0x30) | 0x10);
  EXPECT_EQ(sio->GpioRegister(0xC7), (en | 0x08) | 0x02);
  EXPECT_EQ(sio->GpioRegister(0xCF), (dir | 0x08) | 0x02);
  EXPECT_EQ(sio->Latch(7) & 0x02, 0);
  EXPECT_EQ(sio->Latch(7) & 0x08, 0x08);

  // Driving 0x81 high afterwards keeps 0x83's latch bit, so both pins read 1.
  Run([] { SioPinConfigure(0x81, 1, 1); });
  EXPECT_EQ(sio->Pin(0x81).level, 1);
  EXPECT_EQ(sio->Pin(0x83).level, 1);
}

TEST_F(SioPinTest, GenericPinUsesItsSetsRegistersAndSenseClearsDirection) {
  Garbage();
  sio->SetGpioRegister(0x26, 0x00);
  sio->SetGpioRegister(0xC1, 0x00);
  sio->SetGpioRegister(0xC9, 0xFF);
  Run([] { SioPinConfigure(0x25, 0, 1); });  // set 2, bit 5
  // Set 2 uses registers 0x26, 0xC1 and 0xC9. Mux and enable gain 0x20, and sense mode clears the
  // direction bit, turning 0xFF into 0xDF.
  EXPECT_EQ(board.bus.Log(),
            Concat({kEnterDevice7,
                    {W(0x2E, 0x26), R(0x2F, 0x00), W(0x2F, 0x20)},
                    {W(0x2E, 0xC1), R(0x2F, 0x00), W(0x2F, 0x20)},
                    {W(0x2E, 0xC9), R(0x2F, 0xFF), W(0x2F, 0xDF)},
                    Delay(),
                    kExit}))
      << "sense mode never touches the level port";
}

TEST_F(SioPinTest, UnknownModeWritesDirectionBackUnchanged) {
  Garbage();
  const uint8_t dir = sio->GpioRegister(0xCF);
  Run([] { SioPinConfigure(0x83, 2, 1); });
  const auto log = board.bus.Log();
  // Entries 12 to 14 come after the six entry accesses and the three accesses each of the mux and
  // enable updates.
  const std::vector<Access> dirUpdate(log.begin() + 12, log.begin() + 15);
  EXPECT_EQ(dirUpdate, (std::vector<Access>{W(0x2E, 0xCF), R(0x2F, dir), W(0x2F, dir)}));
  // No access falls in the level-port range.
  EXPECT_TRUE(LogIn(0xA00, 0xA08).empty());
}

TEST_F(SioPinTest, BitNumberAboveSevenAddressesNoBit) {
  for (unsigned i = 0x20; i < 0x100; ++i) sio->SetGpioRegister(uint8_t(i), 0x00);
  sio->SetBoardLevels(7, 0xFF);
  // With bit 10, every register and the level port are written back with exactly what was read.
  // The mux access goes to 0x2C rather than the 0x2B used for 0x81.
  Run([] { SioPinConfigure(0x8A, 1, 1); });  // set 8, bit 10
  EXPECT_EQ(board.bus.Log(),
            Concat({kEnterDevice7,
                    {W(0x2E, 0x2C), R(0x2F, 0x00), W(0x2F, 0x00)},
                    {W(0x2E, 0xC7), R(0x2F, 0x00), W(0x2F, 0x00)},
                    {W(0x2E, 0xCF), R(0x2F, 0x00), W(0x2F, 0x00)},
                    Delay(),
                    {R(0xA07, 0xFF), W(0xA07, 0xFF)},
                    kExit}));

  for (unsigned i = 0x20; i < 0x100; ++i) sio->SetGpioRegister(uint8_t(i), 0xFF);
  UINT8 isOutput = 1;
  UINT32 level = 1;
  Run([&] {
    // 0x8F is bit 15, so even with every register at 0xFF the pin reports as sensing and low.
    isOutput = SioPinIsOutput(0x8F);
    level = SioPinRead(0x8F);
  });
  EXPECT_EQ(isOutput, 0);
  EXPECT_EQ(level, 0u);
  // The model agrees: 0x8F is not the pin of bit 7 even though every bit of set 8 drives high.
  sio->SetLatch(7, 0xFF);
  EXPECT_FALSE(sio->Pin(0x8F).isOutput);
  EXPECT_EQ(sio->Pin(0x8F).level, 0);
  EXPECT_TRUE(sio->Pin(0x87).isOutput);
  EXPECT_EQ(sio->Pin(0x87).level, 1);
}

// The pin drives only when mux bit 0x10, enable bit 0x02 and direction bit 0x02 are all set; the
// last case sets every bit except the mux one.
TEST_F(SioPinTest, IsOutputNeedsAllThreeBitsAndReadsAllThreeRegisters) {
  struct Case {
    uint8_t mux, enable, direction, expected;
  };
  for (const Case& c : {Case{0x10, 0x02, 0x02, 1}, Case{0x00, 0x02, 0x02, 0}, Case{0x10, 0x00, 0x02, 0},
                        Case{0x10, 0x02, 0x00, 0}, Case{0xEF, 0xFF, 0xFF, 0}}) {
    sio->SetGpioRegister(0x2B, c.mux);
    sio->SetGpioRegister(0xC7, c.enable);
    sio->SetGpioRegister(0xCF, c.direction);
    UINT8 result = 9;
    Run([&] { result = SioPinIsOutput(0x81); });
    EXPECT_EQ(result, c.expected) << int(c.mux) << " " << int(c.enable) << " " << int(c.direction);
    // All three registers are read even when the first one already rules the pin out.
    EXPECT_EQ(board.bus.Log(), Concat({kEnterDevice7,
                                       {W(0x2E, 0x2B), R(0x2F, c.mux)},
                                       {W(0x2E, 0xC7), R(0x2F, c.enable)},
                                       {W(0x2E, 0xCF), R(0x2F, c.direction)},
                                       kExit}));
  }
}

TEST_F(SioPinTest, ReadGivesBoardLevelWhenSensingAndLatchWhenDriving) {
  sio->SetBoardLevels(7, 0x08);  // 0x83 high on the board, 0x81 low
  sio->SetLatch(7, 0x02);
  UINT32 a81 = 9, a83 = 9;
  Run([&] {
    a81 = SioPinRead(0x81);
    a83 = SioPinRead(0x83);
  });
  EXPECT_EQ(a81, 0u);
  EXPECT_EQ(a83, 1u);
  // Reads use the level port alone, without the configuration sequence, and the latch value 0x02
  // is ignored while both pins sense.
  EXPECT_EQ(board.bus.Log(), (std::vector<Access>{R(0xA07, 0x08), R(0xA07, 0x08)}))
      << "only the level port is read";

  DriveSioPin(0x81, 1);
  DriveSioPin(0x83, 0);
  Run([&] {
    a81 = SioPinRead(0x81);
    a83 = SioPinRead(0x83);
  });
  EXPECT_EQ(a81, 1u);
  EXPECT_EQ(a83, 0u);
}

// Before the key, a read returns 0xFF and the write of 0x00 is dropped, which is why the read
// inside the window still gives 0x11; after the exit, reads give 0xFF again.
TEST_F(SioPinTest, ChipIgnoresConfigurationAccessesOutsideTheKeyWindow) {
  sio->SetGpioRegister(0xC7, 0x11);
  uint8_t before = 0, inside = 0, after = 0;
  board.Run([&] {
    IoWrite8(0x2E, 0xC7);
    before = IoRead8(0x2F);
    IoWrite8(0x2F, 0x00);  // dropped: no key yet
    IoWrite8(0x2E, 0x87);
    IoWrite8(0x2E, 0x01);
    IoWrite8(0x2E, 0x55);
    IoWrite8(0x2E, 0x55);
    IoWrite8(0x2E, 0x07);
    IoWrite8(0x2F, 0x07);
    IoWrite8(0x2E, 0xC7);
    inside = IoRead8(0x2F);
    IoWrite8(0x2E, 0x02);
    IoWrite8(0x2F, 0x02);
    IoWrite8(0x2E, 0xC7);
    after = IoRead8(0x2F);
    return EFI_SUCCESS;
  });
  EXPECT_EQ(before, 0xFF);
  EXPECT_EQ(inside, 0x11);
  EXPECT_EQ(after, 0xFF);
  EXPECT_EQ(sio->Entries(), 1u);
  EXPECT_EQ(sio->Exits(), 1u);
}

}  // namespace
