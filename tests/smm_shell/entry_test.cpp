/*
 * Runs the BoardSmm entry point and its RunEntryInContext wrapper in the simulated environment.
 * Each test checks the status returned, the DriverState fields left behind, and whether the cached
 * SMRAM range list survives. Each body either returns a status or leaves through ResumeJumpContext
 * from several frames down.
 */
#include "tests/smm_shell/smm_fixture.h"

namespace {

using sim::PoolService;
using ::testing::Values;

TEST_F(SmmShellTest, EntryReturnsSuccessAndKeepsTheSmramRanges) {
  // With a TimerInfoHob in the list, the start-up wait is skipped, so the last check expects no
  // timer reads at all.
  env.SetHobList({.TimerInfoHob = true});
  EXPECT_EQ(BoardSmmEntry(env.ImageHandle(), env.SystemTable()), EFI_SUCCESS);
  EXPECT_EQ(DriverState.DriverStatus, EFI_SUCCESS);
  ASSERT_NE(DriverState.SmramRanges, nullptr);
  EXPECT_EQ(env.LiveBlockSize(DriverState.SmramRanges), sizeof(EFI_SMRAM_DESCRIPTOR));
  EXPECT_EQ(DriverState.InSmm, TRUE);
  EXPECT_TRUE(env.Timer.Reads.empty());
}

// Bodies that report each kind of status, and one that leaves from deep
// inside without reporting at all.
EFI_STATUS ReportSuccess(EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; }
EFI_STATUS ReportWarning(EFI_HANDLE, EFI_SYSTEM_TABLE*) { return 4; }
EFI_STATUS ReportDeviceError(EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_DEVICE_ERROR; }

// Recurses Depth times, each level with a live volatile array so the frames are real, then resumes
// the entry's saved context with all ones from the bottom; noinline keeps the recursion from being
// folded away.
[[noreturn]] __attribute__((noinline)) void LeaveFromDepth(int Depth) {
  volatile UINT64 frame[8];
  frame[Depth % 8] = static_cast<UINT64>(Depth);
  if (Depth == 0) {
    ResumeJumpContext(&DriverState.EntryContext, ~UINTN{0});
  }
  LeaveFromDepth(Depth - 1);
}

// Needs no return statement, because LeaveFromDepth never returns. The case table expects
// EFI_LOAD_ERROR as the entry's result here, not the all-ones value handed to the resume.
EFI_STATUS LeaveWithoutReporting(EFI_HANDLE, EFI_SYSTEM_TABLE*) { LeaveFromDepth(6); }

struct BodyCase {
  const char* Name;
  EntryBody Body;
  EFI_STATUS Expected;
  bool RangesReleased;
};

class EntryStatusTest : public SmmShellTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(EntryStatusTest, BodyStatusBecomesTheResultAndAnErrorReleasesTheRanges) {
  Load();
  // Kept in a local because a released list leaves DriverState.SmramRanges null.
  VOID* ranges = DriverState.SmramRanges;
  ASSERT_NE(ranges, nullptr);

  EXPECT_EQ(RunEntryInContext(GetParam().Body, env.ImageHandle(), env.SystemTable()), GetParam().Expected);

  EXPECT_EQ(DriverState.DriverStatus, GetParam().Expected);
  // has_value is true only while the block is still live in the simulated pool.
  EXPECT_EQ(env.LiveBlockSize(ranges).has_value(), !GetParam().RangesReleased);
  if (GetParam().RangesReleased) {
    EXPECT_EQ(LastService(), PoolService::SmmFreePool);
    EXPECT_EQ(env.PoolCalls().back().Block, ranges);
    EXPECT_EQ(DriverState.SmramRanges, nullptr);
    EXPECT_EQ(DriverState.SmramRangeCount, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, EntryStatusTest,
    Values(BodyCase{"Success", ReportSuccess, EFI_SUCCESS, false}, BodyCase{"Warning", ReportWarning, 4, false},
           BodyCase{"Error", ReportDeviceError, EFI_DEVICE_ERROR, true},
           BodyCase{"LeavesWithoutReporting", LeaveWithoutReporting, EFI_LOAD_ERROR, true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
