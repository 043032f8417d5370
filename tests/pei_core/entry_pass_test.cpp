// Module entry and the trigger of the configuration pass.
#include <gtest/gtest.h>

#include "pei/flexio/flexio_config.h"
#include "sim/pei/board_fixture.h"
#include "sim/pei/guid_util.h"

namespace {

using sim::Access;
using sim::AccessKind;

class EntryTest : public sim::BoardTest {};

TEST_F(EntryTest, ReadsSmbusControllerRegisterThenArmsTheTriggerNotification) {
  // The entry is expected to return a status, because it must not trigger a reset.
  sim::RunOutcome out = board.CallEntry(FlexIoPeiEntry);
  ASSERT_TRUE(out.status.has_value());
  EXPECT_EQ(*out.status, EFI_SUCCESS);

  // The only hardware access is one 32-bit configuration read of 0:31.4 register 0x20.
  ASSERT_EQ(board.bus.Log().size(), 1u);
  const Access& probe = board.bus.Log()[0];
  EXPECT_EQ(probe.kind, AccessKind::MmioRead);
  EXPECT_EQ(probe.width, 4);
  EXPECT_EQ(probe.address, 0xE00FC020u);

  // One notify descriptor: callback + end of list, on ConfigTriggerPpi, calling FlexIoConfigure.
  ASSERT_EQ(board.pei.CountCalls("NotifyPpi"), 1u);
  // 0x80000020 is the notify-callback flag combined with terminate-list, so the descriptor is a
  // single entry.
  EXPECT_EQ(gFlexIoNotifyDescriptor.Flags, 0x80000020u);
  EXPECT_TRUE(sim::SameGuid(*gFlexIoNotifyDescriptor.Guid, gConfigTriggerPpiGuid));
  EXPECT_EQ(sim::GuidToString(*gFlexIoNotifyDescriptor.Guid), "6A8BF33A-3CFD-4BA2-81D3-DAD8836CBBC8");
  EXPECT_EQ(gFlexIoNotifyDescriptor.Notify, &FlexIoConfigure);

  // Arming is all the entry does: no pass, no HOB.
  EXPECT_TRUE(board.pei.Notifications().empty());
  EXPECT_TRUE(board.pei.GuidHobs().empty());
}

// The pass runs only on the trigger install: the notification returns EFI_SUCCESS and adds
// accesses beyond the entry's single read. The configuration HOB (120 bytes) comes before the
// census HOB.
TEST_F(EntryTest, PassRunsWhenTheTriggerIsInstalledAndNotBefore) {
  board.CallEntry(FlexIoPeiEntry);
  size_t accessesBeforeTrigger = board.bus.Log().size();
  EXPECT_TRUE(board.pei.GuidHobs().empty());

  sim::RunOutcome out = board.InstallConfigTrigger();
  EXPECT_FALSE(out.reset);
  ASSERT_EQ(board.pei.Notifications().size(), 1u);
  EXPECT_TRUE(board.pei.Notifications()[0].returned);
  EXPECT_EQ(board.pei.Notifications()[0].status, EFI_SUCCESS);
  EXPECT_GT(board.bus.Log().size(), accessesBeforeTrigger);

  // The pass publishes both HOBs, configuration first.
  auto hobs = board.pei.GuidHobs();
  ASSERT_EQ(hobs.size(), 2u);
  EXPECT_TRUE(sim::SameGuid(hobs[0].name, gFlexIoConfigHobGuid));
  EXPECT_EQ(hobs[0].length, 120);
  EXPECT_TRUE(sim::SameGuid(hobs[1].name, gRootPortDeviceHobGuid));
}

TEST_F(EntryTest, NoTriggerMeansNoPass) {
  board.CallEntry(FlexIoPeiEntry);
  // Other PPIs arriving do not start the pass.
  static UINT32 other;
  static EFI_GUID otherGuid = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 5}};
  static EFI_PEI_PPI_DESCRIPTOR descriptor = {
      EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &otherGuid, &other};
  // A PPI under an unrelated GUID fires no notification, and the log still holds only the entry's
  // read.
  board.pei.Install(&descriptor);
  EXPECT_TRUE(board.pei.Notifications().empty());
  EXPECT_EQ(board.bus.Log().size(), 1u);
}

TEST_F(EntryTest, TriggerInstalledBeforeTheEntryRunsThePassFromNotifyPpi) {
  // The trigger is already installed, so NotifyPpi fires the callback at once and the pass runs
  // inside the entry call.
  board.InstallConfigTrigger();
  sim::RunOutcome out = board.CallEntry(FlexIoPeiEntry);
  EXPECT_EQ(*out.status, EFI_SUCCESS);
  ASSERT_EQ(board.pei.Notifications().size(), 1u);
  EXPECT_EQ(board.pei.GuidHobs().size(), 2u);
}

TEST_F(EntryTest, PassWithoutVariablePpiSkipsTheStoredRecordAndGoesOn) {
  board.RemovePpi(gEfiPeiReadOnlyVariable2PpiGuid);
  board.CallEntry(FlexIoPeiEntry);
  board.InstallConfigTrigger();
  EXPECT_TRUE(board.variables.Calls().empty());
  EXPECT_EQ(board.pei.GuidHobs().size(), 2u);
}

TEST_F(EntryTest, PassReadsTheStoredRecordWhole) {
  board.CallEntry(FlexIoPeiEntry);
  board.InstallConfigTrigger();
  bool found = false;
  // Only calls for FlexIoData are checked; any other variable reads the pass makes are skipped.
  for (const auto& call : board.variables.Calls()) {
    if (call.name != u"FlexIoData") continue;
    found = true;
    EXPECT_TRUE(sim::SameGuid(call.guid, gFlexIoDataVariableGuid));
    EXPECT_EQ(call.sizeIn, 332u);
    EXPECT_EQ(call.status, EFI_SUCCESS);
  }
  EXPECT_TRUE(found);
}

// CreateHob failing for the first HOB only, for the second only, or always.
// CreateHob failing for the configuration HOB only, for the census HOB only, or always.
struct HobFailureCase {
  const char* name;
  unsigned failCall;  // the CreateHob call that fails first
  // True selects FailCreateHobOnly, which fails just that one call; false selects
  // FailCreateHobFrom, which fails it and every later call.
  bool onlyThatCall;
  // Whether each HOB is expected to exist after the pass.
  bool configHob;
  bool censusHob;
};

void PrintTo(const HobFailureCase& c, std::ostream* os) { *os << c.name; }


class CreateHobFailureTest : public sim::BoardTest,
                             public ::testing::WithParamInterface<HobFailureCase> {};

TEST_P(CreateHobFailureTest, PassCompletesAndCensusTouchesNoRootPortWithoutItsHob) {
  const HobFailureCase& c = GetParam();
  if (c.onlyThatCall) {
    board.pei.FailCreateHobOnly(c.failCall);
  } else {
    board.pei.FailCreateHobFrom(c.failCall);
  }
  board.CallEntry(FlexIoPeiEntry);
  sim::RunOutcome out = board.InstallConfigTrigger();
  EXPECT_FALSE(out.reset);
  ASSERT_EQ(board.pei.Notifications().size(), 1u);
  EXPECT_EQ(board.pei.Notifications()[0].status, EFI_SUCCESS);

  EXPECT_EQ(board.pei.GuidHobs(gFlexIoConfigHobGuid).size(), c.configHob ? 1u : 0u);
  EXPECT_EQ(board.pei.GuidHobs(gRootPortDeviceHobGuid).size(), c.censusHob ? 1u : 0u);

  bool touchedRootPorts = false;
  bool cmosGate = false;
  for (const Access& a : board.bus.Log()) {
    // 0xE00D8000..0xE00F0000 covers devices 27 to 29 on bus 0, and the second range is bus 0x20.
    // The entry's read at 0xE00FC020 (0:31.4) lies outside both.
    touchedRootPorts |= a.address >= 0xE00D8000u && a.address < 0xE00F0000u;
    touchedRootPorts |= a.address >= 0xE2000000u && a.address < 0xE2100000u;
    cmosGate |= a.kind == AccessKind::IoWrite && a.address == 0x70 && a.value == 0x68;
  }
  // Root ports are touched exactly when the census HOB was created, matching the census test,
  // where a failed CreateHob stops before any configuration access.
  EXPECT_EQ(touchedRootPorts, c.censusHob);
  EXPECT_TRUE(cmosGate) << "the CMOS gate runs whatever happened to the HOBs";
}

// Call 1 creates the configuration HOB and call 2 the census HOB. Always fails both, ConfigHobOnly
// leaves only the census HOB, and CensusHobOnly leaves only the configuration HOB.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateHobFailureTest,
    ::testing::Values(HobFailureCase{"Always", 1, false, false, false},
                      HobFailureCase{"ConfigHobOnly", 1, true, false, true},
                      HobFailureCase{"CensusHobOnly", 2, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
