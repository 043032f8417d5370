// Pad configuration records: mask building, applying, reading back and the
// level operations.
#include <cstring>

#include "tests/pei_gpio/gpio_fixture.h"

namespace gpio_test {
namespace {

// The three records the board programs its pads with.
constexpr PadConfig kSensePadConfig = {0x010085E1, 0x00000001};
constexpr PadConfig kGroupPadConfig = {0x0D000583, 0x00000019};
constexpr PadConfig kDrivePadConfig = {0x090082E1, 0x00000001};

// Helpers that read the group registers the library changes, and the single PadUnlock HOB it
// leaves behind. The tests use kind 0 for host ownership, 1 for GPE enable, 2 for GPE status, 3
// for SMI enable and 5 for NMI enable.
class PadConfigTest : public PadTest {
 protected:
  // Register of kind `kind` holding the pad, as (port, offset).
  std::pair<uint8_t, uint16_t> RegOf(unsigned kind, uint32_t pad) {
    // Group is bits 23:16 of the pad id, and the register index is the pad number divided by 32:
    // PadId(3, 12, 33) gives group 12, register 1. The result is dereferenced unchecked, so the
    // group must have a register of that kind.
    return *pads->GroupReg(kind, (pad >> 16) & 0xFF, (pad & 0xFFFF) >> 5);
  }
  uint32_t RegValue(unsigned kind, uint32_t pad) {
    auto r = RegOf(kind, pad);
    return pads->Peek(r.first, r.second);
  }
  bool HasUnlockHob() { return !board.pei.GuidHobs(PadUnlockHobGuid).empty(); }
  // The HOB holds an 8-byte header and a 16-byte GUID, then 8-byte entries, so entry n starts at
  // byte 24 + 8n. A missing or too-short HOB yields an all-zero entry, and exactly one such HOB is
  // expected.
  PadUnlockEntry UnlockEntry(unsigned index) {
    auto hobs = board.pei.GuidHobs(PadUnlockHobGuid);
    PadUnlockEntry e{};
    EXPECT_EQ(hobs.size(), 1u);
    if (!hobs.empty() && hobs[0].bytes.size() >= 24 + 8 * (index + 1)) {
      std::memcpy(&e, hobs[0].bytes.data() + 24 + 8 * index, sizeof e);
    }
    return e;
  }
};

TEST_F(PadConfigTest, MasksOfTheBoardRecordsOnNormalAndAlternateResetGroups) {
  // Each record is given with the masks it must turn into. Reset selector byte 0x01 of the sense
  // record becomes 0 on normal groups and 3 on groups 0x30B and 0x408, so bits 31:30 add
  // 0xC0000000 to value0 only there. The group record's 0x0D becomes 2 everywhere, which gives
  // 0x80000000. A refused reset selector leaves every mask and value zero.
  struct Case {
    const char* name;
    uint16_t device_id;
    uint32_t pad;
    PadConfig config;
    uint32_t mask0, value0, mask1, value1;
  } cases[] = {
      {"sense, 0x301", kSeries1DeviceId, PadId(3, 1, 4), kSensePadConfig, 0xC09E1F00, 0x00000100, 0x3C00, 0},
      {"sense, 0x30B", kSeries1DeviceId, PadId(3, 11, 4), kSensePadConfig, 0xC09E1F00, 0xC0000100, 0x3C00, 0},
      {"sense, 0x408", kSeries2DeviceId, PadId(4, 8, 4), kSensePadConfig, 0xC09E1F00, 0xC0000100, 0x3C00, 0},
      {"group, 0x301", kSeries1DeviceId, PadId(3, 1, 4), kGroupPadConfig, 0xC0801F00, 0x80000500, 0x3C00, 0x3000},
      {"group, 0x30B", kSeries1DeviceId, PadId(3, 11, 4), kGroupPadConfig, 0xC0801F00, 0x80000500, 0x3C00, 0x3000},
      {"drive, 0x403", kSeries2DeviceId, PadId(4, 3, 4), kDrivePadConfig, 0xC01E1F00, 0x00000200, 0x3C00, 0},
      {"drive, 0x30B", kSeries1DeviceId, PadId(3, 11, 4), kDrivePadConfig, 0xC01E1F00, 0xC0000200, 0x3C00, 0},
      {"drive, 0x408", kSeries2DeviceId, PadId(4, 8, 4), kDrivePadConfig, 0xC01E1F00, 0xC0000200, 0x3C00, 0},
      // Each selector on its own: mode 5, output level 1, trigger 3, misc 1,
      // inversion 1 without buffer, termination 0xF.
      {"mode", kSeries1DeviceId, PadId(3, 1, 4), {0x0000000B, 0}, 0x00001C00, 0x00001400, 0, 0},
      {"output level", kSeries1DeviceId, PadId(3, 1, 4), {0x00006000, 0}, 0x00000001, 0x00000001, 0, 0},
      {"trigger", kSeries1DeviceId, PadId(3, 1, 4), {0x00700000, 0}, 0x06000000, 0x06000000, 0, 0},
      {"misc", kSeries1DeviceId, PadId(3, 1, 4), {0, 0x00006000}, 0x10000000, 0x10000000, 0, 0},
      {"inversion", kSeries1DeviceId, PadId(3, 1, 4), {0x00000C00, 0}, 0x00800000, 0x00800000, 0, 0},
      {"termination", kSeries1DeviceId, PadId(3, 1, 4), {0, 0x0000001F}, 0, 0, 0x3C00, 0x3C00},
      {"route 0xF", kSeries1DeviceId, PadId(3, 1, 4), {0x000F8000 | 0x00100000, 0}, 0x061E0000, 0x001E0000, 0, 0},
      {"unused selector bits", kSeries1DeviceId, PadId(3, 1, 4), {0x00801010, 0xFFFF81E0}, 0, 0, 0, 0},
      {"reset 7 refused", kSeries1DeviceId, PadId(3, 6, 4), {0x07006001, 0x1F}, 0, 0, 0, 0},
      {"reset 7 on 0x30B", kSeries1DeviceId, PadId(3, 11, 4), {0x07000000, 0}, 0xC0000000, 0, 0, 0},
      {"reset 0x40 refused", kSeries1DeviceId, PadId(3, 1, 4), {0x40006001, 0}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseChipset(c.device_id);
    PadCfgMasks m;
    // The 0xA5 fill shows any field PadConfigToMasks leaves unwritten, and the third dword must
    // come back zeroed.
    std::memset(&m, 0xA5, sizeof m);
    PadConfigToMasks(c.pad, &c.config, &m);
    EXPECT_EQ(m.Mask[0], c.mask0);
    EXPECT_EQ(m.Value[0], c.value0);
    EXPECT_EQ(m.Mask[1], c.mask1);
    EXPECT_EQ(m.Value[1], c.value1);
    EXPECT_EQ(m.Mask[2], 0u);
    EXPECT_EQ(m.Value[2], 0u);
  }
}

TEST(ResetSelTranslation, BothDirectionsForNormalAndAlternateGroups) {
  // Register value per selector byte: {normal groups, groups 0x30B/0x408}; -1 = refused.
  int expected[256][2];
  for (auto& row : expected) row[0] = row[1] = -1;
  for (int b : {0x00}) expected[b][0] = 0, expected[b][1] = 0;
  for (int b : {0x01, 0x09, 0x0F}) expected[b][0] = 0, expected[b][1] = 3;
  for (int b : {0x03, 0x0B}) expected[b][0] = 1, expected[b][1] = 1;
  for (int b : {0x05, 0x0D}) expected[b][0] = 2, expected[b][1] = 2;
  expected[0x07][1] = 0;
  for (int b = 0; b < 256; ++b) {
    for (int alt = 0; alt < 2; ++alt) {
      SCOPED_TRACE(testing::Message() << "byte " << b << (alt ? " alternate" : " normal"));
      // Groups 0x30A, 0x40B and 0x308 stand for the normal groups, and 0x30B and 0x408 are the
      // alternate ones.
      for (uint32_t group : alt ? std::vector<uint32_t>{0x30B, 0x408} : std::vector<uint32_t>{0x30A, 0x40B, 0x308}) {
        // The 0xEE preset proves that a refused byte leaves the output untouched.
        UINT32 hw = 0xEE;
        EFI_STATUS s = ResetSelToHw(group, static_cast<UINT8>(b), &hw);
        if (expected[b][alt] < 0) {
          EXPECT_EQ(s, EFI_INVALID_PARAMETER);
          EXPECT_EQ(hw, 0xEEu);
        } else {
          EXPECT_EQ(s, EFI_SUCCESS);
          EXPECT_EQ(hw, static_cast<UINT32>(expected[b][alt]));
        }
      }
    }
  }
  // The reverse direction, indexed by the register value. On the alternate groups 3 reads back as
  // 1, and 0x01 maps to 3, so 0x01 survives the round trip. On normal groups 0 reads back as 1,
  // and 1 maps to 0, so it survives there too.
  const UINT8 normal[] = {1, 3, 5, 0, 0};
  const UINT8 alternate[] = {7, 3, 5, 1, 0};
  for (UINT32 hw = 0; hw < 5; ++hw) {
    EXPECT_EQ(HwToResetSel(0x301, hw), normal[hw]) << hw;
    EXPECT_EQ(HwToResetSel(0x408, hw), alternate[hw]) << hw;
    EXPECT_EQ(HwToResetSel(0x30B, hw), alternate[hw]) << hw;
  }
}

TEST_F(PadConfigTest, SenseRecordProgramsDwordsOwnershipAndClearsEnables) {
  // FillRandom gives every register seeded random contents, so only the bits the record owns may
  // change.
  pads->FillRandom(21);
  const uint32_t pad = PadId(3, 1, 5);  // group 0x301 has GPE, NMI and SMI registers
  pads->SetPadOwner(pad, 0);
  uint32_t dw[3] = {pads->PadDword(pad, 0), pads->PadDword(pad, 1), pads->PadDword(pad, 2)};
  uint32_t own = RegValue(0, pad), gpe = RegValue(1, pad), smi = RegValue(3, pad), nmi = RegValue(5, pad);
  uint32_t gpe_status = RegValue(2, pad);

  EXPECT_EQ(PadApplyConfig(pad, &kSensePadConfig), EFI_SUCCESS);

  // Only the mask bits of dword 0 change, set to the value the masks test lists for this record;
  // dword 2 is never touched.
  EXPECT_EQ(pads->PadDword(pad, 0), (dw[0] & ~0xC09E1F00u) | 0x100);
  EXPECT_EQ(pads->PadDword(pad, 1), dw[1] & ~0x3C00u);
  EXPECT_EQ(pads->PadDword(pad, 2), dw[2]);
  EXPECT_EQ(RegValue(0, pad), own | 1u << 5);
  EXPECT_EQ(RegValue(1, pad), gpe & ~(1u << 5));
  EXPECT_EQ(RegValue(3, pad), smi & ~(1u << 5));
  EXPECT_EQ(RegValue(5, pad), nmi & ~(1u << 5));
  // GPE status is left alone, while the enables are cleared.
  EXPECT_EQ(RegValue(2, pad), gpe_status);
  EXPECT_FALSE(HasUnlockHob());
  // A record without a lock request must not look up the HOB list at all.
  EXPECT_EQ(board.pei.CountCalls("GetHobList"), 0u);
}

TEST_F(PadConfigTest, GroupRecordLeavesOwnershipAndEnablesAsTheyWere) {
  pads->FillRandom(22);
  const uint32_t pad = PadId(3, 1, 7);
  pads->SetPadOwner(pad, 0);
  uint32_t dw0 = pads->PadDword(pad, 0), dw1 = pads->PadDword(pad, 1);
  uint32_t own = RegValue(0, pad), gpe = RegValue(1, pad), smi = RegValue(3, pad), nmi = RegValue(5, pad);
  // The group record changes only the dwords; ownership and every enable keep their random
  // contents.
  EXPECT_EQ(PadApplyConfig(pad, &kGroupPadConfig), EFI_SUCCESS);
  EXPECT_EQ(pads->PadDword(pad, 0), (dw0 & ~0xC0801F00u) | 0x80000500);
  EXPECT_EQ(pads->PadDword(pad, 1), (dw1 & ~0x3C00u) | 0x3000);
  EXPECT_EQ(RegValue(0, pad), own);
  EXPECT_EQ(RegValue(1, pad), gpe);
  EXPECT_EQ(RegValue(3, pad), smi);
  EXPECT_EQ(RegValue(5, pad), nmi);
}

TEST_F(PadConfigTest, DriveRecordOnTheAlternateResetGroup) {
  pads->FillRandom(23);
  const uint32_t pad = PadId(3, 11, 2);
  pads->SetPadOwner(pad, 0);
  uint32_t dw0 = pads->PadDword(pad, 0);
  uint32_t own = RegValue(0, pad), gpe = RegValue(1, pad);
  EXPECT_EQ(PadApplyConfig(pad, &kDrivePadConfig), EFI_SUCCESS);
  // On the alternate group the same drive record sets bits 31:30 to 3, giving value 0xC0000200.
  EXPECT_EQ(pads->PadDword(pad, 0), (dw0 & ~0xC01E1F00u) | 0xC0000200);
  EXPECT_EQ(RegValue(0, pad), own | 1u << 2);
  EXPECT_EQ(RegValue(1, pad), gpe & ~(1u << 2));
  EXPECT_FALSE(HasUnlockHob());
}

TEST_F(PadConfigTest, LockedPadIsOpenedForTheWriteAndLockedAgain) {
  const uint32_t pad = PadId(3, 1, 9);
  pads->SetPadLock(pad, true, true);
  // Both locks are on before and after the call. With no blocked writes, the library must have
  // opened them before writing and closed them afterwards.
  EXPECT_EQ(PadApplyConfig(pad, &kDrivePadConfig), EFI_SUCCESS);
  EXPECT_EQ(pads->PadDword(pad, 0) & 0xC01E1F00u, 0x00000200u);
  EXPECT_TRUE(pads->PadCfgLocked(pad));
  EXPECT_TRUE(pads->PadTxLocked(pad));
  EXPECT_EQ(pads->BlockedWrites(), 0u);
}

// Every refusal of PadApplyConfig and what it leaves changed.
TEST_F(PadConfigTest, ApplyRefusesInvalidForeignAndUnroutablePads) {
  // Invalid and foreign-owned pads: nothing written.
  pads->SetPadOwner(PadId(3, 1, 3), 1);
  // Three refusals: pad 8 of group 0x306, a chipset-4 id on this series-1 board, and a pad owned
  // by agent 1. None of them may write the window or send a sideband message.
  for (uint32_t pad : {PadId(3, 6, 8), PadId(4, 1, 0), PadId(3, 1, 3)}) {
    SCOPED_TRACE(pad);
    board.bus.ClearLog();
    EXPECT_EQ(PadApplyConfig(pad, &kSensePadConfig), EFI_UNSUPPORTED);
    EXPECT_TRUE(Writes(CommunityLog()).empty());
    EXPECT_TRUE(pads->Messages().empty());
  }
  // GPE route without asking to keep the configuration lock open.
  board.bus.ClearLog();
  // Word 1 value 0x200 asks for the configuration lock, and together with a GPE route this is
  // refused before any register is written.
  PadConfig gpe_locked = {0x00048000, 0x00000200};
  EXPECT_EQ(PadApplyConfig(PadId(3, 1, 4), &gpe_locked), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(Writes(CommunityLog()).empty());
  EXPECT_FALSE(HasUnlockHob());
}

TEST_F(PadConfigTest, GpeRouteWithUnlockRequestIsAppliedAndRecorded) {
  const uint32_t pad = PadId(3, 1, 4);
  // The extra 0x400 in word 1 keeps the configuration lock open, so the GPE route is accepted and
  // the pad's bit is written to the HOB's configuration mask.
  PadConfig gpe_open = {0x00048000, 0x00000600};
  EXPECT_EQ(PadApplyConfig(pad, &gpe_open), EFI_SUCCESS);
  EXPECT_EQ(pads->PadDword(pad, 0) & 0x001E0000u, 0x00080000u);  // GPE route in dword 0
  EXPECT_EQ(RegValue(1, pad) & (1u << 4), 1u << 4);
  PadUnlockEntry e = UnlockEntry(1);  // group row 1, register 0
  EXPECT_EQ(e.CfgUnlockMask, 1u << 4);
  EXPECT_EQ(e.TxUnlockMask, 0u);
}

TEST_F(PadConfigTest, UntranslatableResetCancelsDwordChangesOnly) {
  pads->FillRandom(24);
  const uint32_t pad = PadId(3, 6, 3);  // group 0x306: reset selector 7 is refused here
  pads->SetPadOwner(pad, 0);
  uint32_t dw[3] = {pads->PadDword(pad, 0), pads->PadDword(pad, 1), pads->PadDword(pad, 2)};
  uint32_t gpe = RegValue(1, pad), smi = RegValue(3, pad);
  // Reset selector 7 is refused on group 0x306. The call still reports success, and only the dword
  // changes are dropped.
  PadConfig config = {0x070082E1, 0x0000001F};
  board.bus.ClearLog();
  EXPECT_EQ(PadApplyConfig(pad, &config), EFI_SUCCESS);
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(pads->PadDword(pad, i), dw[i]) << i;
  size_t dword_writes = 0;
  for (const sim::Access& a : Writes(CommunityLog())) {
    // Pad 3's dwords sit in a 16-byte slot at 0xFD6D0900 + 3 * 16, so any write in that range is a
    // dword write.
    if (a.address >= 0xFD6D0900 + 3 * 16 && a.address < 0xFD6D0900 + 4 * 16) ++dword_writes;
  }
  EXPECT_EQ(dword_writes, 3u);  // each dword written back unchanged
  // Ownership and the enables are still changed, although the dwords are not.
  EXPECT_EQ(RegValue(0, pad) & (1u << 3), 1u << 3);
  EXPECT_EQ(RegValue(1, pad), gpe & ~(1u << 3));
  EXPECT_EQ(RegValue(3, pad), smi & ~(1u << 3));
}

TEST_F(PadConfigTest, NmiRouteWithoutNmiRegistersStopsBeforeSmi) {
  pads->FillRandom(25);
  const uint32_t pad = PadId(3, 6, 1);  // group 0x306: SMI registers, no NMI
  pads->SetPadOwner(pad, 0);
  uint32_t smi = RegValue(3, pad), gpe = RegValue(1, pad);
  // The order matters: dword 0 and the GPE enable are written first, and the missing NMI registers
  // stop the call before the SMI step and before the lock request is recorded.
  PadConfig nmi = {0x00018001, 0x00000200};
  EXPECT_EQ(PadApplyConfig(pad, &nmi), EFI_UNSUPPORTED);
  EXPECT_EQ(pads->PadDword(pad, 0) & 0x001E0000u, 0x00020000u);  // dword 0 was written
  EXPECT_EQ(RegValue(1, pad), gpe & ~(1u << 1));                  // GPE enable cleared
  EXPECT_EQ(RegValue(3, pad), smi);                               // SMI enable untouched
  EXPECT_FALSE(HasUnlockHob());                                   // lock request not recorded
}

TEST_F(PadConfigTest, SmiRouteWithoutSmiRegistersForcesHostOwnershipFirst) {
  pads->FillRandom(26);
  const uint32_t pad = PadId(3, 0, 6);  // group 0x300: no SMI or NMI registers
  pads->SetPadOwner(pad, 0);
  auto own_reg = RegOf(0, pad);
  pads->Poke(own_reg.first, own_reg.second, 0);
  uint32_t gpe = RegValue(1, pad);
  // The route forces host ownership before the missing SMI registers end the call. That is why the
  // ownership register reads exactly this pad's bit although the selector asked for 0.
  PadConfig smi = {0x00028020, 0};  // SMI route, host-ownership selector says 0
  EXPECT_EQ(PadApplyConfig(pad, &smi), EFI_UNSUPPORTED);
  EXPECT_EQ(RegValue(0, pad), 1u << 6);
  EXPECT_EQ(RegValue(1, pad), gpe & ~(1u << 6));
  EXPECT_EQ(pads->PadDword(pad, 0) & 0x001E0000u, 0x00040000u);
}

TEST_F(PadConfigTest, UnlockRecordFailuresComeAfterAllRegisterChanges) {
  const uint32_t pad = PadId(3, 1, 8);
  PadConfig open = {0x090082E1, 0x00000601};
  // Creating the HOB fails from the first call. The registers are already programmed when
  // EFI_NOT_FOUND comes back.
  board.pei.FailCreateHobFrom(1);
  EXPECT_EQ(PadApplyConfig(pad, &open), EFI_NOT_FOUND);
  EXPECT_EQ(pads->PadDword(pad, 0) & 0xC01E1F00u, 0x00000200u);
  EXPECT_EQ(RegValue(0, pad) & (1u << 8), 1u << 8);
  EXPECT_FALSE(HasUnlockHob());

  // A HOB of the same name with a single entry: row 1's entry is beyond it.
  board.pei.ClearCreateHobFault();
  CONST EFI_PEI_SERVICES** services = board.pei.Services();
  VOID* hob = nullptr;
  // A hand-made HOB of 32 bytes with the unlock GUID and a single zeroed entry. Row 1 would start
  // at byte 32, past its end, so the apply fails with EFI_INVALID_PARAMETER after the writes. No
  // second HOB is created and entry 0 stays zero.
  ASSERT_EQ((*services)->CreateHob(services, 4, 32, &hob), EFI_SUCCESS);
  std::memcpy(static_cast<UINT8*>(hob) + 8, &PadUnlockHobGuid, sizeof(EFI_GUID));
  std::memset(static_cast<UINT8*>(hob) + 24, 0, 8);
  const uint32_t other = PadId(3, 1, 9);
  EXPECT_EQ(PadApplyConfig(other, &open), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pads->PadDword(other, 0) & 0xC01E1F00u, 0x00000200u);
  EXPECT_EQ(board.pei.GuidHobs(PadUnlockHobGuid).size(), 1u);
  EXPECT_EQ(UnlockEntry(0).CfgUnlockMask, 0u);
}

// Only the whole mode selector 1 (all five bits) with the whole buffer
// selector 5 turns a lock request without an output-state part into an open
// output state.
TEST_F(PadConfigTest, ModeZeroWithBufferFiveRecordsTheOutputStateOpen) {
  struct Case {
    const char* what;
    uint32_t word0;
    bool txOpen;
  } cases[] = {
      {"mode selector 1, buffer selector 5", 0x00000281, true},
      {"mode selector 0x11: bit 4 set", 0x00000291, false},
      {"buffer selector 0x25: bit 12 set", 0x00001281, false},
  };
  // Case n uses pad number 33 + n of group 12: entry 13, bit 1 + n.
  for (uint32_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(cases[n].what);
    PadConfig config = {cases[n].word0, 0x00000200};  // configuration locked, output state not mentioned
    EXPECT_EQ(PadApplyConfig(PadId(3, 12, 33 + n), &config), EFI_SUCCESS);
    PadUnlockEntry e = UnlockEntry(13);
    EXPECT_EQ(e.CfgUnlockMask, 0u);
    // Bit 1 + n is the pad's bit in entry 13, since pad 33 + n is bit 1 + n of register 1.
    EXPECT_EQ((e.TxUnlockMask >> (1 + n)) & 1, cases[n].txOpen ? 1u : 0u);
  }
}

TEST_F(PadConfigTest, ReadConfigDecodesRegistersIntoSelectors) {
  // Dwords, ownership and locks are set per case, then decoded. The top byte of Word0 carries the
  // reset selector: dword 0 bits 31:30 = 2 read back as 5, and on the alternate group 0 reads back
  // as 7. Changing dword 0 from 0x500 to 0x700 changes only one selector field, from 0xA5 to 0xA3.
  struct Case {
    uint32_t pad;
    uint32_t dw0, dw1;
    bool host_own, cfg_locked, tx_locked;
    PadConfig before, after;
  } cases[] = {
      {PadId(3, 1, 2), 0x80000500, 0x3000, false, true, false, {0, 0}, {0x0510A5A3, 0x00003A19}},
      {PadId(3, 1, 2), 0x80000700, 0x3000, false, true, false, {0, 0}, {0x0510A3A3, 0x00003A19}},
      // Word 1 bits 31:22 are the caller's; everything else is rewritten.
      {PadId(3, 1, 2), 0x80000500, 0x3000, false, true, false, {0xFFFFFFFF, 0xFFFFFFFF}, {0x0510A5A3, 0xFFC03A19}},
      // Every field at its top value, host-owned, both locks open, alternate group.
      {PadId(3, 11, 2), 0x16FE1D01, 0x3C00, true, false, false, {0, 0}, {0x077FEDEF, 0x00007E1F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "dw0 0x" << c.dw0);
    pads->SetPadDword(c.pad, 0, c.dw0);
    pads->SetPadDword(c.pad, 1, c.dw1);
    auto own = RegOf(0, c.pad);
    uint32_t bit = 1u << (c.pad & 31);
    // Only this pad's bit is host-owned, or every bit except this pad's.
    pads->Poke(own.first, own.second, c.host_own ? bit : ~bit);
    pads->SetPadLock(c.pad, c.cfg_locked, c.tx_locked);
    PadConfig config = c.before;
    EXPECT_EQ(PadReadConfig(c.pad, &config), EFI_SUCCESS);
    EXPECT_EQ(config.Word0, c.after.Word0);
    EXPECT_EQ(config.Word1, c.after.Word1);
  }
  // A foreign owner and the out-of-range group 17 are both refused, and the caller's record stays
  // as it was.
  PadConfig untouched = {0x12345678, 0x9ABCDEF0};
  pads->SetPadOwner(PadId(3, 2, 0), 3);
  EXPECT_EQ(PadReadConfig(PadId(3, 2, 0), &untouched), EFI_UNSUPPORTED);
  EXPECT_EQ(PadReadConfig(PadId(3, 17, 0), &untouched), EFI_UNSUPPORTED);
  EXPECT_EQ(untouched.Word0, 0x12345678u);
  EXPECT_EQ(untouched.Word1, 0x9ABCDEF0u);
}

TEST_F(PadConfigTest, OutputWriteOpensALockedOutputStateAndLocksItAgain) {
  const uint32_t pad = PadId(3, 8, 17);
  pads->SetPadLock(pad, false, true);
  pads->SetPadDword(pad, 0, 0x44000200);
  EXPECT_EQ(PadWriteOutput(pad, 1), EFI_SUCCESS);
  EXPECT_EQ(pads->PadDword(pad, 0), 0x44000201u);
  EXPECT_TRUE(pads->PadTxLocked(pad));
  // Two sideband messages: the first, with data 0, opens the output-state lock, and the second
  // closes it again with bit 17, the pad's own bit.
  ASSERT_EQ(pads->Messages().size(), 2u);
  EXPECT_EQ(pads->Messages()[0].data, 0u);
  EXPECT_EQ(pads->Messages()[1].data, 1u << 17);
  UINT32 level = 9;
  EXPECT_EQ(PadReadOutput(pad, &level), EFI_SUCCESS);
  EXPECT_EQ(level, 1u);
  EXPECT_EQ(PadWriteOutput(pad, 0), EFI_SUCCESS);
  EXPECT_EQ(PadReadOutput(pad, &level), EFI_SUCCESS);
  EXPECT_EQ(level, 0u);
}

// A locked output state that cannot be opened (bridge hidden, or answering
// with an error) keeps the level: the write is reported as failed with the
// unlock's status, not as done.
TEST_F(PadConfigTest, OutputWriteThatTheLockRefusesIsReported) {
  struct Case {
    const char* what;
    bool hidden;
    uint8_t response;
  } cases[] = {{"bridge hidden", true, 0}, {"bridge answers with an error", false, 1}};
  const uint32_t pad = PadId(3, 8, 17);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SidebandBridgeConfig bridge;
    bridge.hidden = c.hidden;
    bridge.response = c.response;
    // The pad model is rebuilt with this bridge behaviour, so each case starts from a fresh
    // chipset.
    UseChipset(kSeries1DeviceId, bridge);
    pads->SetPadLock(pad, false, true);
    pads->SetPadDword(pad, 0, 0x44000200);
    EXPECT_EQ(PadWriteOutput(pad, 1), EFI_DEVICE_ERROR);
    EXPECT_EQ(pads->PadDword(pad, 0), 0x44000200u);
    EXPECT_TRUE(pads->PadTxLocked(pad));
  }
}

TEST_F(PadConfigTest, InputFollowsTheBoardSignal) {
  const uint32_t pad = PadId(3, 10, 7);
  UINT32 level = 9;
  pads->SetPadInput(pad, true);
  EXPECT_EQ(PadReadInput(pad, &level), EFI_SUCCESS);
  EXPECT_EQ(level, 1u);
  pads->SetPadInput(pad, false);
  // Setting every bit of dword 0 does not change the result: the level comes from the board
  // signal.
  pads->SetPadDword(pad, 0, 0xFFFFFFFF);
  EXPECT_EQ(PadReadInput(pad, &level), EFI_SUCCESS);
  EXPECT_EQ(level, 0u);
}

TEST_F(PadConfigTest, LevelOperationsRefuseInvalidAndForeignPads) {
  const uint32_t foreign = PadId(3, 10, 7);
  // Owner 2 makes the pad foreign, so all three level operations refuse it with EFI_UNSUPPORTED.
  pads->SetPadOwner(foreign, 2);
  pads->SetPadDword(foreign, 0, 0x3);
  UINT32 level = 9;
  EXPECT_EQ(PadReadInput(foreign, &level), EFI_UNSUPPORTED);
  EXPECT_EQ(PadReadOutput(foreign, &level), EFI_UNSUPPORTED);
  EXPECT_EQ(PadWriteOutput(foreign, 0), EFI_UNSUPPORTED);
  // These ids are invalid: pad 24 of group 0x30A, a chipset-4 id on a series-1 board, and group
  // 20. They get EFI_INVALID_PARAMETER, and neither the level nor any register changes.
  EXPECT_EQ(PadReadInput(PadId(3, 10, 24), &level), EFI_INVALID_PARAMETER);
  EXPECT_EQ(PadReadOutput(PadId(4, 10, 0), &level), EFI_INVALID_PARAMETER);
  EXPECT_EQ(PadWriteOutput(PadId(3, 20, 0), 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(level, 9u);
  EXPECT_EQ(pads->PadDword(foreign, 0), 0x3u);
  EXPECT_TRUE(Writes(CommunityLog()).empty());
}

}  // namespace
}  // namespace gpio_test
