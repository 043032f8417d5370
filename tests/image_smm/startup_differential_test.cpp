// BoardSmm.efi's start-up chain against the host build: each scenario runs
// on a fresh SMM environment once through the host build's entry point and
// once through the image's. Outcome, pool traffic, PM-timer reads with the
// interrupt flag at each, protocol lookups and the driver state must match.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "sim/image/image_sim.h"
#include "sim/smm/smm_sim.h"

namespace {

// Everything one start-up run leaves behind that the two builds are compared on; Observe fills it,
// and the defaulted operator== compares every field, so a difference in any one of them fails
// ImageMatchesHostBuild.
struct Outcome {
  EFI_STATUS status = 0;
  std::vector<std::string> pool;  // one line per call, blocks as SMRAM offsets
  std::vector<UINT32> timerReads;
  // One entry per timer read, in step with timerReads: the CPU interrupt flag at the moment of
  // that read.
  std::vector<bool> interruptsAtRead;
  bool interruptsAfter = false;
  unsigned locateBase2 = 0, locateAccess2 = 0, getCapabilities = 0;
  UINTN smramRangeCount = 0;
  BOOLEAN inSmm = 0;
  std::vector<std::string> faults;

  bool operator==(const Outcome&) const = default;
};

// Printed by the EXPECT_EQ failure message; timer reads appear only as a count and the per-read
// interrupt flags not at all, so outcomes differing only there print alike.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "status 0x" << std::hex << o.status << std::dec << ", " << o.timerReads.size() << " timer reads, interrupts "
     << (o.interruptsAfter ? "on" : "off") << " after, locates " << o.locateBase2 << "/" << o.locateAccess2
     << ", GetCapabilities " << o.getCapabilities << ", ranges " << o.smramRangeCount << ", InSmm "
     << int(o.inSmm) << "\n  pool:";
  for (const auto& p : o.pool) os << "\n    " << p;
  for (const auto& f : o.faults) os << "\n  fault: " << f;
  return os;
}

// Status and driver state come from the caller because the builds keep DriverState in different
// places: RunHost passes the global, RunImage a copy read out of image memory.
Outcome Observe(sim::SmmEnvironment& env, EFI_STATUS status, const BoardSmmState& state) {
  Outcome o;
  o.status = status;
  const uint64_t smram = env.SmramRegion().CpuStart;
  for (const auto& c : env.PoolCalls()) {
    std::ostringstream line;
    line << sim::PoolServiceName(c.Service) << " type " << c.Type << " size " << c.Size << " block ";
    // Blocks are logged as offsets from the SMRAM region's start, since each run gets its own
    // environment; a block 0x40 bytes in prints as SMRAM+64 in either run.
    if (c.Block == nullptr) line << "none";
    else if (env.IsSmramBlock(c.Block)) line << "SMRAM+" << (reinterpret_cast<uint64_t>(c.Block) - smram);
    else line << "outside SMRAM";
    line << " status 0x" << std::hex << c.Status;
    o.pool.push_back(line.str());
  }
  o.timerReads = env.Timer.Reads;
  o.interruptsAtRead = env.Timer.InterruptsAtRead;
  o.interruptsAfter = env.Cpu.InterruptFlag;
  o.locateBase2 = env.LocateCalls(gEfiSmmBase2ProtocolGuid);
  o.locateAccess2 = env.LocateCalls(gEfiSmmAccess2ProtocolGuid);
  o.getCapabilities = env.GetCapabilitiesCalls();
  o.smramRangeCount = state.SmramRangeCount;
  o.inSmm = state.InSmm;
  o.faults = env.Faults();
  return o;
}

using Setup = std::function<void(sim::SmmEnvironment&)>;

// A fresh environment per call and DriverState cleared before entry keep a previous scenario's
// state out of this one; the outcome is captured before UnloadBoardSmm runs.
Outcome RunHost(const Setup& setup) {
  sim::SmmEnvironment env;
  setup(env);
  DriverState = {};
  EFI_STATUS status = BoardSmmEntry(env.ImageHandle(), env.SystemTable());
  Outcome o = Observe(env, status, DriverState);
  sim::UnloadBoardSmm();
  return o;
}

// The harness is constructed after setup, so the image starts on the configured environment;
// DriverState is copied out at its symbol's address, and figures are handed back only when asked
// for.
Outcome RunImage(const Setup& setup, std::vector<sim::image::CallFigures>* figures = nullptr) {
  sim::SmmEnvironment env;
  setup(env);
  sim::image::SmmImageHarness image(env, BOARD_SMM_IMAGE);
  EFI_STATUS status = image.CallEntry();
  BoardSmmState state;
  std::memcpy(&state, image.Bytes(image.Address("DriverState"), sizeof state).data(), sizeof state);
  if (figures) *figures = image.Figures();
  return Observe(env, status, state);
}

struct Scenario {
  const char* name;
  Setup setup;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class StartupDifferentialTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(StartupDifferentialTest, ImageMatchesHostBuild) {
  Outcome host = RunHost(GetParam().setup);
  Outcome image = RunImage(GetParam().setup);
  EXPECT_EQ(host, image) << "host: " << host << "\nimage: " << image;
}

// Each Setup only configures the environment; the last argument names each generated test after
// its scenario.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, StartupDifferentialTest,
    ::testing::Values(
        Scenario{"NoTimerHobWaits", [](sim::SmmEnvironment&) {}},
        Scenario{"TimerHobSkipsTheWait", [](sim::SmmEnvironment& env) { env.SetHobList({true, true}); }},
        Scenario{"NoHobList", [](sim::SmmEnvironment& env) { env.SetHobList({false, false}); }},
        Scenario{"TimerWrapsDuringTheWait",
                 [](sim::SmmEnvironment& env) {
                   // At step 7 from 0xFFFF00 the count passes 0x1000000 within 37 reads (0x100 / 7
                   // rounded up).
                   env.Timer.Count = 0xFFFF00;
                   env.Timer.Step = 7;
                 }},
        Scenario{"InterruptsOffOnEntryStayOff", [](sim::SmmEnvironment& env) { env.Cpu.InterruptFlag = false; }},
        Scenario{"NoSmmBase2Protocol",
                 [](sim::SmmEnvironment& env) { env.SetProtocolInstalled(gEfiSmmBase2ProtocolGuid, false); }},
        Scenario{"NoSmmAccess2Protocol",
                 [](sim::SmmEnvironment& env) { env.SetProtocolInstalled(gEfiSmmAccess2ProtocolGuid, false); }},
        Scenario{"RangeAllocationFails", [](sim::SmmEnvironment& env) { env.FailSmmAllocationsAfter(0); }},
        Scenario{"NotInSmm", [](sim::SmmEnvironment& env) { env.SetInSmm(FALSE); }},
        Scenario{"TwoRangesAndPadding",
                 [](sim::SmmEnvironment& env) {
                   // The first range covers the region's first 1 MiB and the second the rest, so
                   // together they span exactly PhysicalSize bytes.
                   const uint64_t size = env.SmramRegion().PhysicalSize;
                   env.SetSmramMap({env.SmramRegionPart(0, 1 << 20), env.SmramRegionPart(1 << 20, size - (1 << 20))},
                                   31);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A PM timer that never advances keeps the timer step waiting for ever; in
// the image that is a reported hang, not a stuck test.
TEST(StartupHangTest, StoppedTimerIsReportedAsAHang) {
  // Step 0 makes every read return the same count; the budget of 200000 instructions bounds the
  // run, which must end in an ImageFault naming a hang.
  sim::SmmEnvironment env;
  env.Timer.Step = 0;
  sim::image::SmmImageHarness image(env, BOARD_SMM_IMAGE, {.instructionBudget = 200'000});
  EXPECT_THAT([&] { image.CallEntry(); },
              ::testing::ThrowsMessage<sim::image::ImageFault>(::testing::HasSubstr("hang")));
}

// The figures of the start-up chain, for the record; the run must stay well
// inside its budget.
TEST(StartupFiguresTest, EntryRunsWellInsideTheBudget) {
  std::vector<sim::image::CallFigures> figures;
  RunImage([](sim::SmmEnvironment&) {}, &figures);
  ASSERT_EQ(figures.size(), 1u);
  EXPECT_GT(figures[0].instructions, 363u);  // at least one instruction per timer tick waited
  EXPECT_LT(figures[0].instructions, 1'000'000u);
  EXPECT_GT(figures[0].stackBytes, 0u);
  // RecordProperty puts both figures into the test report.
  RecordProperty("BoardSmmEntry_instructions", std::to_string(figures[0].instructions));
  RecordProperty("BoardSmmEntry_stack_bytes", std::to_string(figures[0].stackBytes));
}

}  // namespace
