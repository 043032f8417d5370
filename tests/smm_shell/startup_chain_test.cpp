#include <array>
#include <cstring>
#include <vector>

#include "tests/smm_shell/smm_fixture.h"

namespace {

using ::testing::Each;
using ::testing::Values;

// --- GUIDs ---

struct GuidBytesCase {
  const char* Name;
  const EFI_GUID* Guid;
  std::array<UINT8, 16> Bytes;
};

class GuidBytesTest : public ::testing::TestWithParam<GuidBytesCase> {};

// The simulated platform is built from the same constants, so only their
// bytes in memory can show a wrong digit.
TEST_P(GuidBytesTest, ConstantHoldsTheRegistryFormBytes) {
  std::array<UINT8, 16> bytes;
  std::memcpy(bytes.data(), GetParam().Guid, bytes.size());
  EXPECT_EQ(bytes, GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Constants, GuidBytesTest,
    Values(GuidBytesCase{"SmmBase2Protocol", &gEfiSmmBase2ProtocolGuid,
                         {0xB7, 0xBF, 0xCC, 0xF4, 0xE0, 0xF6, 0xFD, 0x47, 0x9D, 0xD4, 0x10, 0xA8, 0xF1, 0x50, 0xC1, 0x91}},
           GuidBytesCase{"SmmAccess2Protocol", &gEfiSmmAccess2ProtocolGuid,
                         {0x74, 0x2B, 0x70, 0xC2, 0x0C, 0x80, 0x31, 0x41, 0x87, 0x46, 0x8F, 0xB5, 0xB8, 0x9C, 0xE4, 0xAC}},
           GuidBytesCase{"HobList", &gEfiHobListGuid,
                         {0x4C, 0xF2, 0x39, 0x77, 0xD7, 0x93, 0xD4, 0x11, 0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}},
           GuidBytesCase{"TimerInfoHob", &gTimerInfoHobGuid,
                         {0xF6, 0x54, 0xCA, 0x3F, 0xA2, 0xE1, 0x20, 0x4B, 0xBE, 0x76, 0x92, 0x6B, 0x4B, 0x48, 0xBF, 0xAA}}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- HOB list ---

TEST_F(SmmShellTest, FindHobListTakesTheEntryWithTheFullHobListGuid) {
  // The table holds another vendor entry and two whose GUIDs match in only
  // one half (first, then second) before the HOB list entry.
  DriverState.SystemTable = env.SystemTable();
  EXPECT_EQ(FindHobList(), env.HobList());
  EXPECT_EQ(DriverState.HobList, env.HobList());
}

TEST_F(SmmShellTest, FindHobListServesASecondCallFromItsCache) {
  DriverState.SystemTable = env.SystemTable();
  VOID* first = FindHobList();
  ASSERT_NE(first, nullptr);
  // A scan now would find nothing: the table is empty and its entries gone.
  env.SystemTable()->NumberOfTableEntries = 0;
  env.SystemTable()->ConfigurationTable = nullptr;
  EXPECT_EQ(FindHobList(), first);
}

TEST_F(SmmShellTest, FindHobListWithoutEntryFindsNothingAndCachesNothing) {
  env.SetHobList({.Present = false});
  DriverState.SystemTable = env.SystemTable();
  EXPECT_EQ(FindHobList(), nullptr);
  EXPECT_EQ(DriverState.HobList, nullptr);
  env.SetHobList({.Present = true});
  EXPECT_EQ(FindHobList(), env.HobList()) << "a later call scans again";
  env.SystemTable()->NumberOfTableEntries = 0;
  DriverState.HobList = nullptr;
  EXPECT_EQ(FindHobList(), nullptr);
}

TEST_F(SmmShellTest, HobWalkMatchesOnlyAGuidHobWithTheWholeName) {
  // The list carries the TimerInfoHob GUID in a non-GUID HOB and GUID HOBs
  // whose names differ in the last byte or in the first; none counts.
  env.SetHobList({.TimerInfoHob = false});
  EXPECT_FALSE(HobListHasGuidHob(env.HobList(), &gTimerInfoHobGuid));
  env.SetHobList({.TimerInfoHob = true});
  EXPECT_TRUE(HobListHasGuidHob(env.HobList(), &gTimerInfoHobGuid));
}

// A HOB of a broken list: header, then Length - 8 bytes (a name first when
// one is given). Length may be less than a header.
struct RawHob {
  UINT16 Type;
  UINT16 Length;
  const EFI_GUID* Name;
};

struct BrokenListCase {
  const char* Name;
  std::vector<RawHob> Hobs;
  bool Found;
};

class HobWalkBrokenListTest : public SmmShellTest, public ::testing::WithParamInterface<BrokenListCase> {};

// The list sits in a heap buffer that ends where the list does, so a read past
// its end stops the test (ASan), and so does an unaligned header read (UBSan).
TEST_P(HobWalkBrokenListTest, StaysInsideTheListAndEndsTheWalk) {
  std::vector<UINT8> list;
  for (const RawHob& hob : GetParam().Hobs) {
    const size_t at = list.size();
    list.resize(at + (hob.Length < sizeof(EFI_HOB_GENERIC_HEADER) ? 24 : hob.Length), 0);
    const EFI_HOB_GENERIC_HEADER header = {hob.Type, hob.Length, 0};
    std::memcpy(&list[at], &header, sizeof(header));
    if (hob.Name != nullptr) {
      std::memcpy(&list[at + sizeof(header)], hob.Name, sizeof(EFI_GUID));
    }
  }
  EXPECT_EQ(HobListHasGuidHob(list.data(), &gTimerInfoHobGuid), GetParam().Found);
}

constexpr UINT16 ResourceHob = 0x0003;

INSTANTIATE_TEST_SUITE_P(
    Lists, HobWalkBrokenListTest,
    Values(BrokenListCase{"HobShorterThanItsHeader", {{EFI_HOB_TYPE_MEMORY_ALLOCATION, 0, nullptr}}, false},
           BrokenListCase{"LengthNotAMultipleOf4",
                          {{ResourceHob, 10, nullptr}, {EFI_HOB_TYPE_END_OF_HOB_LIST, 8, nullptr}},
                          false},
           BrokenListCase{"NamedHobAfterAnUnalignedOne",
                          {{ResourceHob, 10, nullptr},
                           {EFI_HOB_TYPE_GUID_EXTENSION, 24, &gTimerInfoHobGuid},
                           {EFI_HOB_TYPE_END_OF_HOB_LIST, 8, nullptr}},
                          true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SmmShellTest, HobWalkReadsNoNameFromAGuidHobTooShortToHoldOne) {
  // A GUID HOB of a bare header, then a HOB whose header and first data bytes
  // happen to spell the TimerInfoHob GUID: no GUID HOB carries that name.
  const UINT16 spelledLength = static_cast<UINT16>(gTimerInfoHobGuid.Data1 >> 16);
  std::vector<UINT8> list(8 + spelledLength + 8, 0);
  const EFI_HOB_GENERIC_HEADER bare = {EFI_HOB_TYPE_GUID_EXTENSION, 8, 0};
  const EFI_HOB_GENERIC_HEADER end = {EFI_HOB_TYPE_END_OF_HOB_LIST, 8, 0};
  std::memcpy(&list[0], &bare, sizeof(bare));
  std::memcpy(&list[8], &gTimerInfoHobGuid, sizeof(EFI_GUID));
  std::memcpy(&list[8 + spelledLength], &end, sizeof(end));
  EXPECT_FALSE(HobListHasGuidHob(list.data(), &gTimerInfoHobGuid));
}

// --- Timer step ---

// Ticks of the 24-bit count from Start to Value.
UINT32 Elapsed(UINT32 Start, UINT32 Value) { return (Value - Start) & 0xFFFFFF; }

TEST_F(SmmShellTest, TimerStepWithTimerInfoHobDoesNotWait) {
  env.SetHobList({.TimerInfoHob = true});
  env.Cpu.InterruptFlag = true;
  DriverState.SystemTable = env.SystemTable();
  RunTimerStep();
  EXPECT_TRUE(env.Timer.Reads.empty());
  EXPECT_EQ(env.Cpu.Pauses, 0u);
  EXPECT_TRUE(env.Cpu.InterruptFlag);
}

struct WaitCase {
  const char* Name;
  UINT32 Start;
  UINT32 Step;
  bool HobListPresent;
  UINT32 ReadsPerStep = 1;
};

class TimerWaitTest : public SmmShellTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(TimerWaitTest, WaitsUntilMoreThan363TicksHavePassed) {
  const WaitCase& c = GetParam();
  env.SetHobList({.Present = c.HobListPresent, .TimerInfoHob = false});
  env.Timer.Count = c.Start;
  env.Timer.Step = c.Step;
  env.Timer.ReadsPerStep = c.ReadsPerStep;
  DriverState.SystemTable = env.SystemTable();

  RunTimerStep();

  const std::vector<UINT32>& reads = env.Timer.Reads;
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads.front(), c.Start);
  for (size_t i = 1; i + 1 < reads.size(); i++) {
    EXPECT_LE(Elapsed(c.Start, reads[i]), StartupWaitTicks) << "read " << i;
  }
  EXPECT_GT(Elapsed(c.Start, reads.back()), StartupWaitTicks);
  EXPECT_EQ(env.Cpu.Pauses, reads.size() - 2) << "one pause between polls";
  EXPECT_THAT(env.Timer.InterruptsAtRead, Each(false));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, TimerWaitTest,
    Values(WaitCase{"Plain", 0x000100, 1, true}, WaitCase{"WrapDuringWait", 0xFFFF00, 1, true},
           WaitCase{"WrapAtFirstPoll", 0xFFFFFF, 1, true}, WaitCase{"CoarseSteps", 0xFFFE80, 97, true},
           WaitCase{"NoHobList", 0x400000, 5, false},
           // Each tick seen only after one read short of the stall bound: a
           // slow timer is still waited for in full.
           WaitCase{"SlowestTimerTakenForTicking", 0x000100, 0x100, true, PmTimerStallReads}),
    [](const auto& info) { return std::string(info.param.Name); });

// A timer that never ticks (disabled, decoded elsewhere, or reading all ones)
// must not hold the processor in SMM for ever with interrupts off.
TEST_F(SmmShellTest, TimerThatNeverTicksEndsTheWaitAfterTheStallBound) {
  DriverState.SystemTable = env.SystemTable();
  for (UINT32 stuckAt : {0x123456u, 0xFFFFFFu}) {
    SCOPED_TRACE(stuckAt);
    env.Timer.Reads.clear();
    env.Timer.InterruptsAtRead.clear();
    env.Timer.Count = stuckAt;
    env.Timer.Step = 0;
    env.Cpu.InterruptFlag = true;

    RunTimerStep();

    EXPECT_EQ(env.Timer.Reads.size(), 1u + PmTimerStallReads);
    EXPECT_THAT(env.Timer.InterruptsAtRead, Each(false));
    EXPECT_TRUE(env.Cpu.InterruptFlag) << "interrupts enabled again after giving up";
  }
}

TEST_F(SmmShellTest, TimerWaitAcrossTheWrapEndsAtCount0x6C) {
  env.Timer.Count = 0xFFFF00;
  env.Timer.Step = 1;
  DriverState.SystemTable = env.SystemTable();
  RunTimerStep();
  EXPECT_EQ(env.Timer.Reads.back(), 0x6Cu);
  EXPECT_EQ(env.Timer.Reads.size(), 1u + 364u);
}

TEST_F(SmmShellTest, TimerStepRestoresTheInterruptFlag) {
  DriverState.SystemTable = env.SystemTable();
  for (bool enabled : {true, false}) {
    env.Cpu.InterruptFlag = enabled;
    RunTimerStep();
    EXPECT_EQ(env.Cpu.InterruptFlag, enabled) << "interrupts were " << (enabled ? "on" : "off");
  }
}

// --- SMRAM ranges ---

struct RangeCountCase {
  size_t Descriptors;
  size_t ExtraBytes;
  UINTN Count;
};

class SmramRangeCountTest : public SmmShellTest, public ::testing::WithParamInterface<RangeCountCase> {};

TEST_P(SmramRangeCountTest, IsTheReportedSizeDividedBy32RoundingDown) {
  // The pool's own region first, so that the range list can be given back.
  std::vector<EFI_SMRAM_DESCRIPTOR> map = {env.SmramRegion()};
  for (size_t i = 1; i < GetParam().Descriptors; i++) {
    map.push_back({0x10000 * i, 0x10000 * i + 0x1000, 0x800, i});
  }
  env.SetSmramMap(map, GetParam().ExtraBytes);
  Load();
  EXPECT_EQ(DriverState.SmramRangeCount, GetParam().Count);
  ASSERT_NE(DriverState.SmramRanges, nullptr);
  EXPECT_EQ(env.LiveBlockSize(DriverState.SmramRanges), map.size() * 32 + GetParam().ExtraBytes);
  EXPECT_EQ(std::memcmp(DriverState.SmramRanges, map.data(), map.size() * 32), 0);
  EXPECT_EQ(env.GetCapabilitiesCalls(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmramRangeCountTest,
                         Values(RangeCountCase{1, 0, 1}, RangeCountCase{3, 0, 3}, RangeCountCase{2, 31, 2},
                                RangeCountCase{2, 1, 2}, RangeCountCase{1, 31, 1}));

struct UnusableMapCase {
  const char* Name;
  bool WithRegion;    // the map holds the pool's own region
  size_t ExtraBytes;  // reported after the descriptors
  bool Grows;         // a second descriptor appears after the size query
};

class UnusableSmramMapTest : public SmmShellTest, public ::testing::WithParamInterface<UnusableMapCase> {};

// A buffer that no cached range covers could only be routed to the wrong
// pool later: it goes straight back to the SMM pool and no ranges are kept.
TEST_P(UnusableSmramMapTest, LeavesNoRangesAndGivesTheBufferBack) {
  const UnusableMapCase& c = GetParam();
  std::vector<EFI_SMRAM_DESCRIPTOR> map;
  if (c.WithRegion) {
    map.push_back(env.SmramRegion());
  }
  env.SetSmramMap(map, c.ExtraBytes);
  if (c.Grows) {
    map.push_back({0x1000, 0x1000, 0x1000, 0});
    env.SetSmramMapAfterFirstQuery(map);
  }
  Load();
  EXPECT_EQ(DriverState.SmramRanges, nullptr);
  EXPECT_EQ(DriverState.SmramRangeCount, 0u);
  // The buffer went back to the SMM pool (the fixture checks leaks and the
  // pool each block is given back to).
  EXPECT_EQ(env.GetCapabilitiesCalls(), 2u);
  const std::vector<sim::PoolCall>& calls = env.PoolCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Service, sim::PoolService::SmmAllocatePool);
  EXPECT_EQ(calls[1].Service, sim::PoolService::SmmFreePool);
  EXPECT_EQ(calls[1].Block, calls[0].Block);
}

INSTANTIATE_TEST_SUITE_P(Maps, UnusableSmramMapTest,
                         Values(UnusableMapCase{"GrowsAfterTheSizeQuery", true, 0, true},
                                UnusableMapCase{"Empty", false, 0, false},
                                UnusableMapCase{"ShorterThanOneDescriptor", false, 31, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Start-up chain ---

TEST_F(SmmShellTest, StartupChainFillsTheDriverState) {
  env.SetInSmm(TRUE);
  Load();
  EXPECT_EQ(DriverState.SystemTable, env.SystemTable());
  EXPECT_EQ(DriverState.BootServices, env.BootServices());
  EXPECT_EQ(DriverState.Smst, env.Smst());
  EXPECT_EQ(DriverState.SmramRangeCount, 1u);
  EXPECT_EQ(DriverState.HobList, env.HobList());
  EXPECT_EQ(DriverState.SmmBase2, env.SmmBase2());
  EXPECT_EQ(DriverState.InSmm, TRUE);
  EXPECT_FALSE(env.Timer.Reads.empty()) << "no TimerInfoHob: the chain waits";
  // Step 6 looks the protocol up again rather than reuse step 2's answer.
  EXPECT_EQ(env.LocateCalls(gEfiSmmBase2ProtocolGuid), 2u);
  EXPECT_EQ(env.LocateCalls(gEfiSmmAccess2ProtocolGuid), 1u);
}

TEST_F(SmmShellTest, SmmStateStepRecordsTheAnswerAndReusesItsPointer) {
  env.SetInSmm(FALSE);
  Load();
  EXPECT_EQ(DriverState.InSmm, FALSE);
  env.SetInSmm(TRUE);
  EXPECT_TRUE(QuerySmmState());
  EXPECT_EQ(DriverState.InSmm, TRUE);
  EXPECT_EQ(env.LocateCalls(gEfiSmmBase2ProtocolGuid), 2u) << "the cached pointer is used";
}

struct AbsentCase {
  const char* Name;
  bool Base2;
  bool Access2;
  size_t AllocationsAllowed;
  bool SmstKnown;
  unsigned GetCapabilitiesCalls;
};

class AbsentPlatformTest : public SmmShellTest, public ::testing::WithParamInterface<AbsentCase> {};

// The simulator records a fault for any call with a wrong This, and an absent
// interface would crash: the chain must skip what it cannot reach.
TEST_P(AbsentPlatformTest, ChainSkipsWhatIsMissingAndTheEntryStillSucceeds) {
  const AbsentCase& c = GetParam();
  env.SetProtocolInstalled(gEfiSmmBase2ProtocolGuid, c.Base2);
  env.SetProtocolInstalled(gEfiSmmAccess2ProtocolGuid, c.Access2);
  env.FailSmmAllocationsAfter(c.AllocationsAllowed);

  EXPECT_EQ(BoardSmmEntry(env.ImageHandle(), env.SystemTable()), EFI_SUCCESS);

  EXPECT_EQ(DriverState.Smst != nullptr, c.SmstKnown);
  EXPECT_EQ(DriverState.SmramRanges, nullptr);
  EXPECT_EQ(DriverState.SmramRangeCount, 0u);
  EXPECT_EQ(env.GetCapabilitiesCalls(), c.GetCapabilitiesCalls);
  EXPECT_EQ(DriverState.InSmm, c.Base2 ? TRUE : FALSE);
  EXPECT_EQ(DriverState.HobList, env.HobList()) << "the steps after the gap still run";
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, AbsentPlatformTest,
    Values(AbsentCase{"NoSmmBase2", false, true, SIZE_MAX, false, 1},
           AbsentCase{"NoSmmAccess2", true, false, SIZE_MAX, true, 0},
           AbsentCase{"AllocationRefused", true, true, 0, true, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
