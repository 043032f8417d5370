// The sideband message: refusals, a hidden bridge, the register sequence,
// response status and both bounded busy-waits.
#include "tests/pei_gpio/gpio_fixture.h"

namespace gpio_test {
namespace {

constexpr uint64_t kId = 0xE00F9000;
constexpr uint64_t kAddress = 0xE00F90D0;
constexpr uint64_t kData = 0xE00F90D4;
constexpr uint64_t kStatus = 0xE00F90D8;
constexpr uint64_t kRouting = 0xE00F90DA;
constexpr uint64_t kExtAddress = 0xE00F90DC;

class SidebandTest : public PadTest {
 protected:

  EFI_STATUS Send(uint8_t port, uint32_t data, uint64_t offset, uint8_t opcode = 0x13) {
    return SidebandSend(port, &data, offset, &response, opcode);
  }
  UINT8 response = 0xAA;
};

TEST_F(SidebandTest, RefusesUnknownOpcodesBeforeTouchingTheBridge) {
  for (unsigned opcode = 0; opcode < 0x100; ++opcode) {
    bool known = opcode <= 1 || (opcode >= 4 && opcode <= 7) || opcode == 0x13;
    if (known) continue;
    SCOPED_TRACE(opcode);
    EXPECT_EQ(Send(0x6E, 0, 0x80, static_cast<uint8_t>(opcode)), EFI_INVALID_PARAMETER);
  }
  EXPECT_TRUE(board.bus.Log().empty());
  EXPECT_EQ(response, 0xAA);
}

TEST_F(SidebandTest, HiddenBridgeIsADeviceErrorWithNothingWritten) {
  sim::SidebandBridgeConfig bridge;
  bridge.hidden = true;
  UseChipset(kSeries1DeviceId, bridge);
  EXPECT_EQ(Send(0x6E, 1, 0x80), EFI_DEVICE_ERROR);
  EXPECT_EQ(BridgeLog(), std::vector<sim::Access>{Read16(kId, 0xFFFF)});
  EXPECT_EQ(response, 0xAA);
}

TEST_F(SidebandTest, MessageRegisterSequence) {
  pads->PokeBridgeStatus(0x00F8);  // bits 7:3 left set by an earlier user
  EXPECT_EQ(Send(0x6D, 0x12345678, 0x0000001234560098ull), EFI_SUCCESS);
  EXPECT_EQ(response, 0);
  std::vector<sim::Access> want = {
      Read16(kId, 0x0000F10E),
      Read16(kStatus, 0x00F8),              // idle
      Write32(kAddress, 0x6D000098),        // port 31:24, offset 15:0
      Write32(kExtAddress, 0x00123456),     // offset bits 47:16
      Read16(kStatus, 0x00F8),
      Write16(kStatus, 0x1378),             // opcode 0x13, bit 7 cleared, bits 6:0 kept
      Write16(kRouting, 0xF000),
      Write32(kData, 0x12345678),
      Read16(kStatus, 0x1378),
      Write16(kStatus, 0x1379),             // start
      Read16(kStatus, 0x1379),              // busy
      Read16(kStatus, 0x1378),              // done, response 0
  };
  EXPECT_EQ(BridgeLog(), want);
  ASSERT_EQ(pads->Messages().size(), 1u);
  EXPECT_EQ(pads->Messages()[0].offset, 0x1234560098ull);
  // No lock register lives beyond 64 KiB: the model flags the message.
  EXPECT_EQ(TakeFaults(), 1u);
}

// Every accepted opcode goes out as a lock write: the command word's opcode
// field is always 0x13, whatever the caller passed.
TEST_F(SidebandTest, CommandWordAlwaysCarriesTheLockWriteOpcode) {
  for (uint8_t opcode : {0x00, 0x01, 0x04, 0x05, 0x06, 0x07, 0x13}) {
    SCOPED_TRACE(opcode);
    UseChipset(kSeries1DeviceId);
    EXPECT_EQ(Send(0x6E, 5, 0x80, opcode), EFI_SUCCESS);
    auto writes = Writes(BridgeLog());
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[2], Write16(kStatus, 0x1300));
    ASSERT_EQ(pads->Messages().size(), 1u);
    EXPECT_EQ(pads->Messages()[0].opcode, 0x13);
    EXPECT_TRUE(pads->Messages()[0].applied);
    EXPECT_EQ(pads->Peek(0x6E, 0x80), 5u);
  }
}

TEST_F(SidebandTest, ErrorResponseIsReportedAndReturnedInTheResponseByte) {
  for (uint8_t code : {1, 2, 3}) {
    sim::SidebandBridgeConfig bridge;
    bridge.response = code;
    UseChipset(kSeries1DeviceId, bridge);
    EXPECT_EQ(Send(0x6E, 0, 0x80), EFI_DEVICE_ERROR);
    EXPECT_EQ(response, code);
    EXPECT_EQ(pads->Peek(0x6E, 0x80), 0u);  // the lock register did not take the data
  }
}

// The bridge model answers every poll at once, but the module still makes
// every one of its reads: the bound is the module's own.
TEST_F(SidebandTest, StuckBeforeSendingTimesOutAfterTheFullPollBudget) {
  sim::SidebandBridgeConfig bridge;
  bridge.busy_reads_before = sim::SidebandBridgeConfig::kStuck;
  UseChipset(kSeries1DeviceId, bridge);
  EXPECT_EQ(Send(0x6E, 1, 0x80), EFI_TIMEOUT);
  EXPECT_EQ(pads->BusyPolls(), uint64_t{SidebandBusyPollLimit});
  EXPECT_EQ(response, 0xAA);  // untouched: nothing was sent
  EXPECT_TRUE(Writes(BridgeLog()).empty());
}

TEST_F(SidebandTest, StuckAfterSendingTimesOutWithTheMessagePending) {
  sim::SidebandBridgeConfig bridge;
  bridge.busy_reads_after = sim::SidebandBridgeConfig::kStuck;
  UseChipset(kSeries1DeviceId, bridge);
  EXPECT_EQ(Send(0x6E, 1, 0x80), EFI_TIMEOUT);
  EXPECT_EQ(pads->BusyPolls(), uint64_t{SidebandBusyPollLimit});
  EXPECT_EQ(response, 4);
  EXPECT_TRUE(pads->Messages().empty());
}

// A bridge stuck before or after a message costs one poll budget per pass:
// later messages of the pass fail at once without touching the bridge, and
// the next pass tries it again.
TEST_F(SidebandTest, AfterATimeoutTheRestOfThePassFailsAtOnce) {
  for (bool stuckAfter : {false, true}) {
    SCOPED_TRACE(stuckAfter ? "stuck after sending" : "stuck before sending");
    sim::SidebandBridgeConfig bridge;
    (stuckAfter ? bridge.busy_reads_after : bridge.busy_reads_before) = sim::SidebandBridgeConfig::kStuck;
    UseChipset(kSeries1DeviceId, bridge);
    EXPECT_EQ(Send(0x6E, 1, 0x80), EFI_TIMEOUT);
    board.bus.ClearLog();
    response = 0xAA;
    EXPECT_EQ(Send(0x6E, 2, 0x88), EFI_TIMEOUT);
    EXPECT_EQ(Send(0x6D, 3, 0x80), EFI_TIMEOUT);
    EXPECT_TRUE(board.bus.Log().empty());
    EXPECT_EQ(response, 0xAA);
    EXPECT_EQ(pads->BusyPolls(), uint64_t{SidebandBusyPollLimit});

    pads->Bridge() = {};
    pads->ResetBridge();
    SidebandStartPass();
    EXPECT_EQ(Send(0x6E, 4, 0x80), EFI_SUCCESS);
    EXPECT_EQ(pads->Peek(0x6E, 0x80), 4u);
  }
}

TEST_F(SidebandTest, BusyClearingOnTheLastAllowedReadStillSends) {
  sim::SidebandBridgeConfig bridge;
  bridge.busy_reads_before = SidebandBusyPollLimit - 1;
  UseChipset(kSeries1DeviceId, bridge);
  EXPECT_EQ(Send(0x6E, 1, 0x80), EFI_SUCCESS);
  EXPECT_EQ(pads->Peek(0x6E, 0x80), 1u);
}

}  // namespace
}  // namespace gpio_test
