// Group register updates with lock handling, lock register updates and the
// pad-level register primitives.
#include "tests/pei_gpio/gpio_fixture.h"

namespace gpio_test {
namespace {

using sim::SidebandMessage;

// One expected sideband message: lock register port, offset and data written.
struct Msg {
  uint8_t port;
  uint64_t offset;
  uint32_t data;
};

// Messages must match in count and order. Every one must also carry opcode 0x13 and routing
// 0xF000, whatever the caller asked for.
void ExpectMessages(const std::vector<SidebandMessage>& got, const std::vector<Msg>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "message " << i);
    EXPECT_EQ(got[i].port, want[i].port);
    EXPECT_EQ(got[i].offset, want[i].offset);
    EXPECT_EQ(got[i].data, want[i].data);
    EXPECT_EQ(got[i].opcode, 0x13);
    EXPECT_EQ(got[i].routing, 0xF000);
  }
}

class GroupRegUpdateTest : public PadTest {};

// An unlock is needed only when (~and_mask | or_mask) & lock is non-zero. For example, with lock
// 0xC, clearing bit 0 gives 0x1 & 0xC = 0, so there is no unlock. Clearing bit 2 or setting bit 3
// does need one. Host ownership and GPE status are updated without looking at the lock.
TEST_F(GroupRegUpdateTest, UnlocksTheWholeLockOnlyWhenTheUpdateTouchesALockedPad) {
  struct Case {
    const char* name;
    RegKind kind;
    uint32_t group;
    uint32_t index;
    uint32_t lock;
    uint32_t and_mask;
    uint32_t or_mask;
    bool unlocks;
  } cases[] = {
      {"gpe, lock elsewhere", RegKind::GpeEnable, 0x30C, 1, 0x0000000C, 0xFFFFFFFE, 0, false},
      {"gpe, clears a locked bit", RegKind::GpeEnable, 0x30C, 1, 0x0000000C, 0xFFFFFFFB, 0, true},
      {"gpe, sets a locked bit", RegKind::GpeEnable, 0x30C, 1, 0x0000000C, 0xFFFFFFFF, 0x8, true},
      {"gpe, no lock", RegKind::GpeEnable, 0x30C, 0, 0, 0xFFFFFFFB, 0x4, false},
      {"smi, locked pad", RegKind::SmiEnable, 0x301, 0, 0x80010000, 0xFFFEFFFF, 0, true},
      {"nmi, locked pad", RegKind::NmiEnable, 0x308, 0, 0x00000001, 0xFFFFFFFE, 0x1, true},
      {"host ownership ignores locks", RegKind::HostOwn, 0x301, 0, 0xFFFFFFFF, 0xFFFFFFFE, 0x2, false},
      {"gpe status ignores locks", RegKind::GpeStatus, 0x301, 0, 0xFFFFFFFF, 0x0, 0x5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseChipset(kSeries1DeviceId).FillRandom(7);
    // GroupReg kind 6 names the lock register the update checks, at the same row and index as the
    // target.
    auto lock = *pads->GroupReg(6, c.group & 0xFF, c.index);
    auto target = *pads->GroupReg(static_cast<unsigned>(c.kind), c.group & 0xFF, c.index);
    pads->Poke(lock.first, lock.second, c.lock);
    uint32_t before = pads->Peek(target.first, target.second);
    DetectChipsetSeries();
    board.bus.ClearLog();

    GroupRegUpdate(c.kind, c.group, c.index, c.and_mask, c.or_mask);

    // Random fill with seed 7 makes before non-trivial, so both masks are visibly applied. The
    // lock value must end unchanged after any unlock and relock.
    EXPECT_EQ(pads->Peek(target.first, target.second), (before & c.and_mask) | c.or_mask);
    EXPECT_EQ(pads->Peek(lock.first, lock.second), c.lock);
    uint64_t target_address = 0xFD000000u | uint32_t(target.first) << 16 | target.second;
    auto writes = Writes(CommunityLog());
    // The lock is changed only through sideband messages, so the community log sees just the
    // single target write.
    ASSERT_EQ(writes.size(), 1u);  // no other community register is written
    EXPECT_EQ(writes[0].address, target_address);
    if (c.unlocks) {
      // The unlock writes 0 to the whole lock register, not only the touched bits. The relock then
      // restores the saved value.
      ExpectMessages(pads->Messages(), {{lock.first, lock.second, 0}, {lock.first, lock.second, c.lock}});
    } else {
      EXPECT_TRUE(pads->Messages().empty());
    }
  }
}

// Bridge response 1 makes the unlock fail. Lock 0x100 guards bit 8, which the and mask clears. The
// update then gives up: no target write and no relock message.
TEST_F(GroupRegUpdateTest, LockedEnableIsLeftAloneWhenUnlockingFails) {
  sim::SidebandBridgeConfig bridge;
  bridge.response = 1;
  UseChipset(kSeries1DeviceId, bridge).FillRandom(3);
  pads->Poke(0x6D, 0xA8, 0x00000100);  // group 0x30C register 1 configuration lock
  uint32_t before = pads->Peek(0x6D, 0x174);
  GroupRegUpdate(RegKind::GpeEnable, 0x30C, 1, 0xFFFFFEFF, 0);
  EXPECT_EQ(pads->Peek(0x6D, 0x174), before);
  EXPECT_TRUE(Writes(CommunityLog()).empty());
  ASSERT_EQ(pads->Messages().size(), 1u);  // the failed unlock, no relock
  EXPECT_EQ(pads->Messages()[0].response, 1);
}

// CfgLock and unknown kinds are not updatable this way. Row 0 has no SMI blocks and row 15 has no
// GPE blocks. None of these calls touches the bus.
TEST_F(GroupRegUpdateTest, OtherKindsAndAbsentBlocksDoNothing) {
  DetectChipsetSeries();
  board.bus.ClearLog();
  GroupRegUpdate(RegKind::CfgLock, 0x301, 0, 0, 0xFFFFFFFF);
  GroupRegUpdate(static_cast<RegKind>(9), 0x301, 0, 0, 0xFFFFFFFF);
  GroupRegUpdate(RegKind::SmiEnable, 0x300, 0, 0, 0xFFFFFFFF);
  GroupRegUpdate(RegKind::GpeEnable, 0x30F, 0, 0, 0xFFFFFFFF);
  EXPECT_TRUE(board.bus.Log().empty());
}

class LockRegTest : public PadTest {};

// The value is computed as (0x00F0000F & 0xFFFFFFF0) | 0x100 = 0x00F00100 and sent as a single
// message. The bridge address register gets port << 24 | offset bits 15:0, and the extended
// register gets offset >> 16.
TEST_F(LockRegTest, LockUpdateSendsTheNewValueToTheLockRegister) {
  pads->Poke(0x6E, 0x8C, 0x00F0000F);  // group 0x301 register 0 output-state lock
  EXPECT_EQ(LockRegUpdate(RegKind::TxLock, 0x301, 0, 0xFFFFFFF0, 0x100), EFI_SUCCESS);
  ExpectMessages(pads->Messages(), {{0x6E, 0x8C, 0x00F00100}});
  EXPECT_EQ(pads->Peek(0x6E, 0x8C), 0x00F00100u);
  auto writes = Writes(BridgeLog());
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes[0], Write32(0xE00F90D0, 0x6E00008C));
  EXPECT_EQ(writes[1], Write32(0xE00F90DC, 0));
}

// Kinds other than the two locks return EFI_UNSUPPORTED. A bad group or index returns
// EFI_INVALID_PARAMETER before any message is sent, and the output value is left as it was. For
// example, row 12 allows no index 2, row 0 allows no index 1, and 0x311 is past the last row.
TEST_F(LockRegTest, RefusesOtherKindsAndBadGroups) {
  EXPECT_EQ(LockRegUpdate(RegKind::GpeEnable, 0x301, 0, 0, 1), EFI_UNSUPPORTED);
  EXPECT_EQ(LockRegUpdate(static_cast<RegKind>(8), 0x301, 0, 0, 1), EFI_UNSUPPORTED);
  UINT32 value = 0xDEADBEEF;
  EXPECT_EQ(CfgLockRead(0x30C, 2, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TxLockRead(0x400, 0, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(value, 0xDEADBEEFu);
  EXPECT_EQ(CfgUnlockBits(0x311, 0, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TxLockBits(0x300, 1, 1), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(pads->Messages().empty());
  EXPECT_TRUE(BridgeLog().empty());
}

// Unlock clears only the given bits: 0xFF00 & ~0x300 = 0xFC00. Lock sets only the given bits:
// 0xFC00 | 0x10001 = 0x1FC01.
TEST_F(LockRegTest, LockAndUnlockBitsKeepTheOtherPadsLocks) {
  pads->Poke(0x6D, 0xA0, 0x0000FF00);  // group 0x30C register 0 configuration lock
  EXPECT_EQ(CfgUnlockBits(0x30C, 0, 0x00000300), EFI_SUCCESS);
  EXPECT_EQ(pads->Peek(0x6D, 0xA0), 0x0000FC00u);
  EXPECT_EQ(CfgLockBits(0x30C, 0, 0x00010001), EFI_SUCCESS);
  EXPECT_EQ(pads->Peek(0x6D, 0xA0), 0x0001FC01u);
  pads->Poke(0x6D, 0xAC, 0x80000000);  // register 1 output-state lock
  EXPECT_EQ(TxLockBits(0x30C, 1, 0x1), EFI_SUCCESS);
  EXPECT_EQ(TxUnlockBits(0x30C, 1, 0x80000000), EFI_SUCCESS);
  EXPECT_EQ(pads->Peek(0x6D, 0xAC), 0x00000001u);
}

class PadPrimitivesTest : public PadTest {};

// Pad 33 is in register index 33 / 32 = 1, at bit 33 % 32 = 1. So each lock message toggles bit 1.
// In dword 0, bit 0 is output state and goes by the TX lock, while bits 9:8 and bit 1 go by the
// configuration lock. Both unlocks are sent before both relocks, with configuration first.
TEST_F(PadPrimitivesTest, ConfigDwordUpdateOpensOnlyTheLockThatGuardsTheChangedBits) {
  const uint32_t pad = PadId(3, 12, 33);  // register index 1, bit 1
  struct Case {
    uint32_t dword;
    uint32_t and_mask;
    uint32_t or_mask;
    bool opens_cfg;
    bool opens_tx;
  } cases[] = {
      {0, 0xFFFFFFFE, 0x1, false, true},
      {0, 0xFFFFFCFF, 0x200, true, false},
      {0, 0xFFFFFCFE, 0x201, true, true},
      {0, 0xFFFFFFFF, 0x0, false, false},
      {0, 0xFFFFFFFD, 0x2, true, false},  // the input bit is configuration, not output state
      {1, 0xFFFFFFFE, 0x1, false, true},  // bit 0 of any dword goes by the output-state lock
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "dword " << c.dword << " and 0x" << c.and_mask
                                    << " or 0x" << c.or_mask);
    UseChipset(kSeries1DeviceId).FillRandom(11);
    pads->Poke(0x6D, 0xA8, 0xF0F0F0F2);  // configuration lock, register 1: pad bit 1 set
    // 0x0F0F0F0F already has bit 1 set, so ORing in 0x2 changes nothing. The TX unlock message
    // therefore carries 0x0F0F0F0D.
    pads->Poke(0x6D, 0xAC, 0x0F0F0F0F | 0x2);
    uint32_t before = pads->PadDword(pad, c.dword);
    DetectChipsetSeries();
    board.bus.ClearLog();

    PadUpdateCfgDword(pad, c.dword, c.and_mask, c.or_mask);

    // The model keeps every bit of dwords 1-3 under the configuration lock,
    // which this update leaves closed: only dword 0 shows the new value.
    if (c.dword == 0) EXPECT_EQ(pads->PadDword(pad, 0), (before & c.and_mask) | c.or_mask);
    EXPECT_EQ(pads->Peek(0x6D, 0xA8), 0xF0F0F0F2u);
    EXPECT_EQ(pads->Peek(0x6D, 0xAC), 0x0F0F0F0Fu | 0x2);
    std::vector<Msg> want;
    if (c.opens_cfg) want.push_back({0x6D, 0xA8, 0xF0F0F0F0});
    if (c.opens_tx) want.push_back({0x6D, 0xAC, 0x0F0F0F0D});
    if (c.opens_cfg) want.push_back({0x6D, 0xA8, 0xF0F0F0F2});
    if (c.opens_tx) want.push_back({0x6D, 0xAC, 0x0F0F0F0F});
    ExpectMessages(pads->Messages(), want);
    auto writes = Writes(CommunityLog());
    ASSERT_EQ(writes.size(), 1u);  // the dword is written even when nothing changes
    // Row 12's pad area starts at 0xA00 on port 0x6D, with 16 bytes per pad and 4 per dword. Pad
    // 33 is therefore at 0xA00 + 0x210.
    EXPECT_EQ(writes[0], Write32(0xFD6D0A00 + 33 * 16 + c.dword * 4, (before & c.and_mask) | c.or_mask));
  }
}

// Response 3 fails the unlock, and that status is returned. The dword write and the relock still
// go out, and the model blocks the write because the pad's configuration lock is still set.
TEST_F(PadPrimitivesTest, ConfigDwordIsWrittenAndRelockTriedEvenWhenUnlockFails) {
  sim::SidebandBridgeConfig bridge;
  bridge.response = 3;
  UseChipset(kSeries1DeviceId, bridge);
  const uint32_t pad = PadId(3, 2, 5);
  pads->SetPadLock(pad, true, false);
  EXPECT_EQ(PadUpdateCfgDword(pad, 1, 0xFFFFC3FF, 0x1400), EFI_DEVICE_ERROR) << "the unlock's status";
  EXPECT_EQ(Writes(CommunityLog()).size(), 1u);
  EXPECT_EQ(pads->Messages().size(), 2u);  // failed unlock, then the relock attempt
  EXPECT_GT(pads->BlockedWrites(), 0u);    // the still-locked pad kept its value
}

// Ownership uses 4 bits per pad, 8 pads per register. Pad 9 is therefore in register 1, at row 2's
// OwnerBase 0x20 + 4 = 0x24, bits 7:4. Nibble 2 gives owner 2, not host-owned. Nibble 4 has low
// bits 00, giving owner 0.
TEST_F(PadPrimitivesTest, OwnerNibbleLowBitsDecideOwnership) {
  // Pad 9 of group 0x302 lives in the second ownership register, bits 7:4.
  const uint32_t pad = PadId(3, 2, 9);
  UINT32 owner = 0xFF;
  pads->Poke(0x6D, 0x24, 0x00000020);
  EXPECT_EQ(PadReadOwner(pad, &owner), EFI_SUCCESS);
  EXPECT_EQ(owner, 2u);
  EXPECT_FALSE(PadHostOwned(pad));
  pads->Poke(0x6D, 0x24, 0xFFFFFF4F);  // only bits 5:4 count: bit 6 set, owner 0
  EXPECT_EQ(PadReadOwner(pad, &owner), EFI_SUCCESS);
  EXPECT_EQ(owner, 0u);
  EXPECT_TRUE(PadHostOwned(pad));
  // The four calls above make four reads of the ownership register.
  EXPECT_EQ(LogIn(0xFD6D0024, 0xFD6D0024).size(), 4u);
}

// Each pad fails the validity rules: row 6 has no pad 8, prefix 4 is refused, row 17 does not
// exist, and row 0 has no pad 25. Outputs keep their sentinel values.
TEST_F(PadPrimitivesTest, InvalidPadsAreRefusedWithOutputsUntouched) {
  UINT32 owner = 0x55;
  BOOLEAN locked = 7;
  EXPECT_EQ(PadReadOwner(PadId(3, 6, 8), &owner), EFI_INVALID_PARAMETER);
  EXPECT_EQ(PadCfgLocked(PadId(4, 0, 0), &locked), EFI_INVALID_PARAMETER);
  EXPECT_EQ(PadTxLocked(PadId(3, 17, 0), &locked), EFI_INVALID_PARAMETER);
  EXPECT_FALSE(PadHostOwned(PadId(3, 0, 25)));
  EXPECT_EQ(owner, 0x55u);
  EXPECT_EQ(locked, 7);
  EXPECT_TRUE(CommunityLog().empty());
}

// The pad's bit is read from each lock register separately. The arguments set the configuration
// lock clear and the TX lock set.
TEST_F(PadPrimitivesTest, LockFlagsReadThePadsBit) {
  const uint32_t pad = PadId(3, 12, 33);
  pads->SetPadLock(pad, false, true);
  BOOLEAN cfg = 9, tx = 9;
  EXPECT_EQ(PadCfgLocked(pad, &cfg), EFI_SUCCESS);
  EXPECT_EQ(PadTxLocked(pad, &tx), EFI_SUCCESS);
  EXPECT_EQ(cfg, 0);
  EXPECT_EQ(tx, 1);
}

// Rows past the table end give 0, false or EFI_UNSUPPORTED, and never reach the bus.
TEST_F(PadPrimitivesTest, RowsBeyondTheTableHaveNoRegisters) {
  DetectChipsetSeries();
  board.bus.ClearLog();
  EXPECT_EQ(GroupRegRead(RegKind::HostOwn, 0x311, 0), 0u);
  GroupRegUpdate(RegKind::GpeEnable, 0x3FF, 0, 0, 1);
  EXPECT_EQ(PadReadCfgDword(PadId(3, 40, 0), 0), 0u);
  EXPECT_FALSE(GroupHasSmi(0x320));
  EXPECT_FALSE(GroupHasNmi(0x320));
  EXPECT_EQ(LockRegUpdate(RegKind::CfgLock, 0x320, 0, 0, 1), EFI_UNSUPPORTED);
  EXPECT_TRUE(board.bus.Log().empty());
}

}  // namespace
}  // namespace gpio_test
