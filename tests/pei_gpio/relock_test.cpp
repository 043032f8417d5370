// An unlock whose wait timed out after the bridge took it may still be
// carried out: its relock still goes out (one more bounded wait, for that
// lock register only), so no lock is left open; every other message of the
// pass still fails at once.
#include "tests/pei_gpio/gpio_fixture.h"

namespace gpio_test {
namespace {

// A bridge that completes each message only after exactly the poll bound:
// the module's wait runs out one read before the message is done.
sim::SidebandBridgeConfig BusyForTheWholeWait() {
  sim::SidebandBridgeConfig bridge;
  bridge.busy_reads_after = SidebandBusyPollLimit;
  return bridge;
}

class RelockAfterTimeoutTest : public PadTest {
 protected:
  // The pass is over: the bridge finishes what it still carries.
  void EndPass() { pads->LetBridgeFinish(); }
  size_t StartedMessages() const {
    size_t starts = 0;
    for (const sim::Access& a : BridgeLog()) starts += a.IsWrite() && a.address == 0xE00F90D8 && (a.value & 1);
    return starts;
  }
};

TEST_F(RelockAfterTimeoutTest, OutputLockClosesAgainAfterATimedOutUnlock) {
  UseChipset(kSeries1DeviceId, BusyForTheWholeWait());
  const uint32_t pad = 0x03060003;
  pads->SetPadLock(pad, false, true);
  DetectChipsetSeries();
  board.bus.ClearLog();

  EXPECT_EQ(PadWriteOutput(pad, 1), EFI_TIMEOUT);
  EXPECT_EQ(pads->PadDword(pad, 0) & 1, 0u) << "the write met the lock: the unlock was not done yet";
  EXPECT_EQ(StartedMessages(), 2u) << "the unlock, then its relock";

  // Later messages of the pass fail at once, without touching the bridge.
  board.bus.ClearLog();
  EXPECT_EQ(TxLockBits(0x306, 0, 1u << 3), EFI_TIMEOUT);
  EXPECT_EQ(CfgUnlockBits(0x30A, 0, 1u << 7), EFI_TIMEOUT);
  EXPECT_TRUE(BridgeLog().empty());

  EndPass();
  EXPECT_TRUE(pads->PadTxLocked(pad)) << "the late unlock was followed by the relock";
  ASSERT_EQ(pads->Messages().size(), 2u);
  EXPECT_EQ(pads->Messages()[0].data, 0u);
  EXPECT_EQ(pads->Messages()[1].data, 1u << 3);
}

// The enable update gives up after a failed unlock; when that unlock may
// still happen, it relocks the same pads before giving up.
TEST_F(RelockAfterTimeoutTest, EnableUpdateRelocksWhatItsTimedOutUnlockMayOpen) {
  UseChipset(kSeries1DeviceId, BusyForTheWholeWait()).FillRandom(5);
  pads->Poke(0x6D, 0xA8, 0x00000900);  // group 0x30C register 1: two pads configuration-locked
  const uint32_t before = pads->Peek(0x6D, 0x174);
  DetectChipsetSeries();
  board.bus.ClearLog();

  GroupRegUpdate(RegKind::GpeEnable, 0x30C, 1, 0xFFFFFEFF, 0);
  EXPECT_EQ(pads->Peek(0x6D, 0x174), before) << "not written after the failed unlock";
  EXPECT_TRUE(Writes(CommunityLog()).empty());
  EXPECT_EQ(StartedMessages(), 2u);

  EndPass();
  EXPECT_EQ(pads->Peek(0x6D, 0xA8), 0x00000900u) << "both pads locked again";
}

// Only an unlock the bridge had taken is owed its relock: a timeout before
// the message started, or a refused message, changes nothing of the design's
// behaviour.
TEST_F(RelockAfterTimeoutTest, NothingMoreWhenTheUnlockNeverStartedOrWasRefused) {
  sim::SidebandBridgeConfig stuckBefore;
  stuckBefore.busy_reads_before = sim::SidebandBridgeConfig::kStuck;
  sim::SidebandBridgeConfig refused;
  refused.response = 2;
  for (const auto& bridge : {stuckBefore, refused}) {
    UseChipset(kSeries1DeviceId, bridge).FillRandom(5);
    pads->Poke(0x6D, 0xA8, 0x00000100);
    DetectChipsetSeries();
    board.bus.ClearLog();
    GroupRegUpdate(RegKind::GpeEnable, 0x30C, 1, 0xFFFFFEFF, 0);
    EXPECT_EQ(StartedMessages(), bridge.response != 0 ? 1u : 0u) << "no relock";
  }
}

// A relock that itself timed out is owed nothing: a later unlock and relock
// of the same register fail at once like every other message.
TEST_F(RelockAfterTimeoutTest, ARelockInFlightOpensNoFurtherMessage) {
  sim::SidebandBridgeConfig bridge;
  bridge.busy_reads_per_message = {1, SidebandBusyPollLimit};  // the unlock is quick, the relock not
  UseChipset(kSeries1DeviceId, bridge);
  const uint32_t pad = 0x03060003;
  pads->SetPadLock(pad, false, true);
  DetectChipsetSeries();
  EXPECT_EQ(PadWriteOutput(pad, 1), EFI_SUCCESS) << "the relock's status is not looked at";
  board.bus.ClearLog();
  EXPECT_EQ(TxUnlockBits(0x306, 0, 1u << 3), EFI_TIMEOUT);
  EXPECT_EQ(TxLockBits(0x306, 0, 1u << 3), EFI_TIMEOUT);
  EXPECT_TRUE(BridgeLog().empty());
  EndPass();
  EXPECT_TRUE(pads->PadTxLocked(pad));
}

}  // namespace
}  // namespace gpio_test
