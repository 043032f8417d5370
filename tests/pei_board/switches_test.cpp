// Setup-driven switches: levels of pins 0x81/0x83 by option and gate pads,
// change detection against the state found on entry, the pad switch, and
// what happens without the variable PPI or without the option bytes.
#include <gtest/gtest.h>

#include <vector>

#include "board_side_fixture.h"

namespace {

using sim::Access;
using sim::AccessKind;

// Gate pads, read as inputs. The fixture holds both high. The case table shows that either one low
// forces switch mode 2, whatever Setup asks.
constexpr uint32_t kGate1 = 0x03020014;
constexpr uint32_t kGate2 = 0x0302000E;
constexpr uint32_t kSwitchPad = 0x03060003;
constexpr int kReset = -1;  // pin still in its reset function (not a driving GPIO)

// Each test starts with both gate pads high, so a gate only forces mode 2 when a test pulls it
// low.
class SwitchTest : public board_test::BoardSideTest {
 protected:
  SwitchTest() {
    pads->SetPadInput(kGate1, true);
    pads->SetPadInput(kGate2, true);
  }

  // Passing kReset leaves a pin in its reset function. The case table shows such a pin counts as
  // high when compared with the wanted level.
  void FoundPins(int level81, int level83) {
    if (level81 != kReset) DriveSioPin(0x81, uint8_t(level81));
    if (level83 != kReset) DriveSioPin(0x83, uint8_t(level83));
  }
  // Replaces only bit 0 of pad dword 0, which these tests read as the switch pad's output level.
  // The level must be 0 or 1, since it is ORed in unmasked.
  void SetPadOutput(uint32_t level) {
    pads->SetPadDword(kSwitchPad, 0, (pads->PadDword(kSwitchPad, 0) & ~1u) | level);
  }

  // Starts at a value no EFI call returns, so a path that never assigns status cannot pass an
  // EFI_SUCCESS check by accident.
  EFI_STATUS status = 0xDEAD;
  UINT8 flags = PadLevelChanged;  // bits set earlier in the pass must survive
  // Both helpers run the function under test inside Run and return the flags it left. The bits are
  // ORed in, so earlier bits stay visible.
  UINT8 SioSwitch() {
    Run([&] { status = ApplySioSwitch(board.pei.Services(), &flags); });
    return flags;
  }
  UINT8 PadSwitch() {
    Run([&] { status = ApplyPadSwitch(board.pei.Services(), &flags); });
    return flags;
  }
};

// Mode 0 wants 0x81 and 0x83 at 1,1, mode 1 wants 0,1, and mode 2 wants 0,0. Traced: "one pin
// driving, the other not" finds 0 and undriven (high), wants 0,1, and so reports no change. "Gate
// 2 low" finds 0,0 and is forced to 0,0, which is also no change.
TEST_F(SwitchTest, SioSwitchLevelsAndChangeDetection) {
  struct Case {
    const char* what;
    int found81, found83;
    uint8_t mode;
    bool gate1, gate2;
    uint8_t want81, want83;
    bool changed;
  };
  const Case cases[] = {
      {"first boot, mode 2", kReset, kReset, 2, true, true, 0, 0, true},
      {"steady state, mode 2", 0, 0, 2, true, true, 0, 0, false},
      {"steady state, mode 0", 1, 1, 0, true, true, 1, 1, false},
      {"first boot, mode 0: undriven pins count as high", kReset, kReset, 0, true, true, 1, 1, false},
      {"mode 1 after a boot at 1,1", 1, 1, 1, true, true, 0, 1, true},
      {"mode 1 after a boot in mode 2: only 0x83 changes", 0, 0, 1, true, true, 0, 1, true},
      {"one pin driving, the other not", 0, kReset, 1, true, true, 0, 1, false},
      {"gate 1 low forces mode 2", 1, 1, 0, false, true, 0, 0, true},
      {"gate 2 low forces mode 2", 0, 0, 1, true, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh Super I/O model for each case, so pin levels driven in the previous case are not
    // what the next case finds.
    sio = &sim::InstallSuperIo(board);
    FoundPins(c.found81, c.found83);
    pads->SetPadInput(kGate1, c.gate1);
    pads->SetPadInput(kGate2, c.gate2);
    SetSetup({{SetupSioSwitchMode, c.mode}});
    flags = PadLevelChanged;

    SioSwitch();
    EXPECT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(flags, c.changed ? (PadLevelChanged | SwitchChanged) : PadLevelChanged);
    EXPECT_TRUE(sio->Pin(0x81).isOutput);
    EXPECT_TRUE(sio->Pin(0x83).isOutput);
    EXPECT_EQ(sio->Pin(0x81).level, c.want81);
    EXPECT_EQ(sio->Pin(0x83).level, c.want83);
  }
}

// Keeps only accesses to the level port 0xA07 and the configuration port 0x2E. The first two must
// be level reads, so both pins are sensed before any configuration session is entered.
TEST_F(SwitchTest, SioSwitchSensesBeforeItDrives) {
  FoundPins(1, 1);
  SioSwitch();
  std::vector<Access> io;
  for (const Access& a : board.bus.Log()) {
    if (a.address == 0xA07 || a.address == 0x2E) io.push_back(a);
  }
  ASSERT_GE(io.size(), 3u);
  EXPECT_EQ(io[0], (Access{AccessKind::IoRead, 1, 0xA07, 0x0A}));
  EXPECT_EQ(io[1], (Access{AccessKind::IoRead, 1, 0xA07, 0x0A}));
  EXPECT_EQ(sio->Entries(), 6u) << "two IsOutput checks, two configurations, two read-back checks";
}

// A session opens at a write of 0x87 to 0x2E and closes at the last 0x02 written to 0x2F before
// the next one opens. Level reads are only counted while no session has opened yet.
TEST_F(SwitchTest, SioSwitchSensesThenReadsTheGatesThenDrives0x81Before0x83) {
  // Pins still in their reset function, switch mode 2 (both driven low).
  SetSetup({{SetupSioSwitchMode, 2}});
  SioSwitch();
  const auto& log = board.bus.Log();
  // Configuration sessions: from the entry key's first byte to the exit write.
  std::vector<std::pair<size_t, size_t>> sessions;
  std::vector<size_t> levelReads, gateReads;
  for (size_t i = 0; i < log.size(); ++i) {
    const Access& a = log[i];
    if (a.kind == AccessKind::IoWrite && a.address == 0x2E && a.value == 0x87) sessions.push_back({i, i});
    if (a.kind == AccessKind::IoWrite && a.address == 0x2F && a.value == 0x02 && !sessions.empty()) {
      sessions.back().second = i;
    }
    if (a.kind == AccessKind::IoRead && a.address == 0xA07 && sessions.empty()) levelReads.push_back(i);
    // Gate reads are MMIO reads of dword 0 of either gate pad. Their position relative to the
    // sessions fixes the order: sense, then IsOutput checks, then gates, then drive.
    if (a.kind == AccessKind::MmioRead &&
        (a.address == board_test::PadDword0Address(kGate1) || a.address == board_test::PadDword0Address(kGate2))) {
      gateReads.push_back(i);
    }
  }
  ASSERT_EQ(sessions.size(), 6u) << "two IsOutput checks, two configurations, then two read-back checks";
  EXPECT_EQ(levelReads.size(), 2u) << "both levels read before any configuration session";
  ASSERT_EQ(gateReads.size(), 2u);
  EXPECT_GT(gateReads[0], sessions[1].second) << "gate pads read after the IsOutput checks";
  EXPECT_LT(gateReads[1], sessions[2].first) << "and before the pins are driven";
  EXPECT_EQ(board_test::PadDword0Address(kGate1), log[gateReads[0]].address);
  // The IsOutput sessions only read registers; the configurations set the 0x2B
  // multiplex bit of 0x81 (bit 4) first, then that of 0x83 (bit 5).
  for (int s : {0, 1, 4, 5}) {
    // Skips the first six and the last two accesses of each session, which frame its register
    // traffic. Any data write to 0x2F in between would mean a read-only session changed the chip.
    for (size_t i = sessions[s].first + 6; i < sessions[s].second - 1; ++i) {
      EXPECT_FALSE(log[i].kind == AccessKind::IoWrite && log[i].address == 0x2F) << "session " << s << " wrote";
    }
  }
  // The ninth access of each configuration session is the multiplex data write. 0x10 sets bit 4
  // for 0x81, then 0x30 keeps bit 4 and adds bit 5 for 0x83.
  EXPECT_EQ(log[sessions[2].first + 8], (Access{AccessKind::IoWrite, 1, 0x2F, 0x10}));
  EXPECT_EQ(log[sessions[3].first + 8], (Access{AccessKind::IoWrite, 1, 0x2F, 0x30}));
}

// Mode 3 matches no level pair. Only the two sensing sessions run, flags keep just the bit set
// beforehand, and nothing touches port 0xED.
TEST_F(SwitchTest, OutOfRangeModeProgramsNothingAndIsNoChange) {
  FoundPins(1, 1);
  SetSetup({{SetupSioSwitchMode, 3}});
  SioSwitch();
  EXPECT_EQ(flags, PadLevelChanged);
  EXPECT_EQ(sio->Entries(), 2u) << "only the two IsOutput checks entered configuration mode";
  EXPECT_TRUE(LogIn(0xED, 0xED).empty());
}

// Any nonzero option drives the pad high (options 1 and 5 both give 1). A change is reported only
// when the driven level differs from the level found. Option 1 with found 0 is a change; option 5
// with found 1 is not.
TEST_F(SwitchTest, PadSwitchDrivesTheOptionAndComparesWithTheFoundLevel) {
  struct Case {
    uint8_t option;
    uint32_t found;
    uint32_t level;
    bool changed;
  };
  for (const Case& c : {Case{0, 0, 0, false}, Case{1, 0, 1, true}, Case{5, 1, 1, false}, Case{0, 1, 0, true}}) {
    SCOPED_TRACE(testing::Message() << "option " << int(c.option) << " found " << c.found);
    SetSetup({{SetupPadSwitchEnable, c.option}});
    SetPadOutput(c.found);
    // Cleared here so SwitchChanged is the only bit the pad switch can leave.
    flags = 0;
    PadSwitch();
    EXPECT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(pads->PadDword(kSwitchPad, 0) & 1u, c.level);
    EXPECT_EQ(flags, c.changed ? SwitchChanged : 0);
    const auto configs = PadConfigurations();
    ASSERT_FALSE(configs.empty());
    EXPECT_EQ(configs[0], (board_test::PadConfigured{kSwitchPad, board_test::PadCfgKind::Drive}));
  }
}

// The switch pad's output state locked: the switch counts as changed only
// when the lock could be opened and the new level took. A refused write
// leaves the pad low, and reporting a change would reset every boot.
TEST_F(SwitchTest, LockedSwitchPadChangesOnlyWhenTheLevelTakes) {
  struct Case {
    const char* what;
    bool hidden;
    uint8_t response;
    bool took;
  } cases[] = {{"bridge works", false, 0, true},
               {"bridge hidden", true, 0, false},
               {"bridge answers with an error", false, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bridge model is rebuilt and a new sideband pass started in each case, so one case's
    // hidden or failing bridge does not carry into the next.
    pads->Bridge() = {};
    pads->Bridge().hidden = c.hidden;
    pads->Bridge().response = c.response;
    pads->ResetBridge();
    SidebandStartPass();
    SetSetup({{SetupPadSwitchEnable, 1}});
    SetPadOutput(0);
    pads->SetPadLock(kSwitchPad, false, true);
    flags = 0;
    PadSwitch();
    EXPECT_EQ(pads->PadDword(kSwitchPad, 0) & 1u, c.took ? 1u : 0u);
    EXPECT_EQ(flags, c.took ? SwitchChanged : 0);
  }
}

// A Super I/O chip that does not answer (absent, or strapped to another
// configuration port): the bus reads all ones and drops the writes.
class SilentSuperIoPorts : public sim::Device {
 public:
  // Reads give all ones, as an unanswered bus does. Writes vanish, so nothing the switch code
  // programs can be read back.
  uint32_t Read(sim::Space, uint64_t, unsigned) override { return 0xFF; }
  void Write(sim::Space, uint64_t, unsigned, uint32_t) override {}
};

// Mode 2 asks for 0,0 while the pins keep reading 1,1. The read-back shows the levels did not
// take, so no change is reported and status still succeeds.
TEST_F(SwitchTest, SioSwitchThatDoesNotTakeIsNoChange) {
  SilentSuperIoPorts silent;
  // The modelled chip is detached so the silent device alone answers both the configuration ports
  // and the level range 0xA00 to 0xA08.
  sio->Detach();
  board.bus.Map(sim::Space::Io, 0x2E, 0x2F, silent, "silent super-io config");
  board.bus.Map(sim::Space::Io, 0xA00, 0xA08, silent, "silent super-io levels");
  SetSetup({{SetupSioSwitchMode, 2}});  // asks for 0, 0; the pins read 1, 1
  flags = 0;
  SioSwitch();
  // Unmapped before the checks because silent lives on this test's stack and the bus must not keep
  // referring to it.
  board.bus.Unmap(silent);
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(flags, 0);
}

// With the pad owned elsewhere its level cannot be read, so no change is reported and flags keep
// only the bit set by the fixture.
TEST_F(SwitchTest, UnreadableSwitchPadIsNoChange) {
  SetSetup({{SetupPadSwitchEnable, 1}});
  pads->SetPadOwner(kSwitchPad, 1);
  PadSwitch();
  EXPECT_EQ(flags, PadLevelChanged);
}

// Without the variable PPI both switches return EFI_NOT_FOUND before any bus access, not even the
// sensing reads.
TEST_F(SwitchTest, WithoutVariablePpiNothingIsTouched) {
  board.RemovePpi(gEfiPeiReadOnlyVariable2PpiGuid);
  SioSwitch();
  EXPECT_EQ(status, EFI_NOT_FOUND);
  PadSwitch();
  EXPECT_EQ(status, EFI_NOT_FOUND);
  EXPECT_EQ(flags, PadLevelChanged);
  EXPECT_TRUE(board.bus.Log().empty());
}

// Setup read fails: the pins are still sensed (two sessions) but neither switch is programmed, and
// both keep their found levels.
TEST_F(SwitchTest, OptionsNotDeliveredLeaveSwitchesAsFound) {
  FoundPins(1, 1);
  SetPadOutput(0);
  board.variables.FailWith(SETUP_VARIABLE_NAME, gSetupVariableGuid, EFI_DEVICE_ERROR);
  SioSwitch();
  PadSwitch();
  EXPECT_EQ(flags, PadLevelChanged);
  EXPECT_EQ(sio->Entries(), 2u) << "pins sensed, not configured";
  EXPECT_TRUE(PadConfigurations().empty()) << "switch pad not configured";
  EXPECT_EQ(sio->Pin(0x81).level, 1);
  EXPECT_EQ(sio->Pin(0x83).level, 1);

  // A gate pad low still forces mode 2: the gate does not depend on Setup.
  pads->SetPadInput(kGate2, false);
  SioSwitch();
  EXPECT_EQ(flags, PadLevelChanged | SwitchChanged);
  EXPECT_EQ(sio->Pin(0x81).level, 0);
  EXPECT_EQ(sio->Pin(0x83).level, 0);
}

// The Setup variable ends right after the switch-mode byte. The mode byte is honoured (1,1 becomes
// 0,0, a change), while the pad option past the end counts as not delivered.
TEST_F(SwitchTest, ShortSetupDeliversOnlyTheBytesItHas) {
  FoundPins(1, 1);
  SetPadOutput(1);
  std::vector<uint8_t> setup(SetupSioSwitchMode + 1, 0);
  setup[SetupSioSwitchMode] = 2;
  board.variables.Set(SETUP_VARIABLE_NAME, gSetupVariableGuid, setup);
  SioSwitch();
  PadSwitch();
  EXPECT_EQ(sio->Pin(0x81).level, 0) << "the switch mode byte was delivered";
  EXPECT_EQ(pads->PadDword(kSwitchPad, 0) & 1u, 1u) << "PadSwitchEnable was not: pad left as found";
  EXPECT_EQ(flags, PadLevelChanged | SwitchChanged);
}

}  // namespace
