// Whole configuration pass, driven by the shipped scenarios: the built-in one
// (the traced typical pass) and each example in docs/scenarios. Each run
// checks the HOBs, the reset outcome and the SMBus operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board_side_fixture.h"
#include "tools/flexio-sim/scenario.h"
#include "tools/flexio-sim/scenario_compose.h"

namespace {

using flexio_sim::json;
using sim::PlatformControl;

constexpr uint32_t U = 0xFFFF;  // unresolved mode / unreadable signal

// FLEXIO_SCENARIO_DIR comes from the build. The file is composed, not just parsed.
json ReadScenario(const std::string& name) {
  return flexio_sim::ComposeScenarioFile(std::string(FLEXIO_SCENARIO_DIR) + "/" + name);
}

class WholePassTest : public board_test::BoardSideTest {
 protected:
  // Loads a scenario onto a board with the typical models and runs entry + trigger.
  void RunScenario(const json& scenario) {
    LoadOnly(scenario);
    run = flexio_sim::RunPass(board);
    report = flexio_sim::BuildReport(board, run, false);
  }
  // Sets the board up as the scenario says, without running anything.
  void LoadOnly(const json& scenario) {
    // Clears any chipset series detected for an earlier board, since the other-series scenario
    // changes what detection must find.
    ResetChipsetSeriesCache();
    flexio_sim::LoadScenario(scenario, board);
    // Loading a scenario installs its own device models, so the fixture's pointers are taken again
    // afterwards.
    pads = &sim::ChipsetPadsOf(board);
    sio = &sim::SuperIoOf(board);
    smbus = &sim::SmbusDevicesOf(board);
    // Cleared so the log holds only accesses made by the pass, not those made while loading the
    // board.
    board.bus.ClearLog();
  }

  // The configuration HOB holds, for each port, four little-endian 32-bit words starting at byte
  // 24 + 16 * port. Port 4's mode word, for example, is at 24 + 64 + 12 = 100.
  std::vector<uint32_t> PortEntry(int port) const {
    auto hobs = board.pei.GuidHobs(gFlexIoConfigHobGuid);
    EXPECT_EQ(hobs.size(), 1u);
    if (hobs.empty()) return {};
    std::vector<uint32_t> out;
    for (int i = 0; i < 4; ++i) {
      const uint8_t* b = hobs[0].bytes.data() + 24 + 16 * port + 4 * i;
      // b[3] is widened before the 24-bit shift so a top byte of 0x80 or more does not overflow
      // int.
      out.push_back(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
    }
    return out;
  }
  // Word 3 of each of the six port entries is its mode; U marks a port left unresolved.
  std::vector<uint32_t> Modes() const {
    std::vector<uint32_t> modes;
    for (int p = 0; p < 6; ++p) modes.push_back(PortEntry(p)[3]);
    return modes;
  }
  // Returns log.size() when the access never happened, so a less-than comparison treats a missing
  // access as coming after everything logged.
  size_t IndexOf(sim::AccessKind kind, uint64_t address) const {
    const auto& log = board.bus.Log();
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i].kind == kind && log[i].address == address) return i;
    }
    return log.size();
  }
  // The reset path is recognised by the MMIO read of 0xFE001024, which the ordering test treats as
  // the strap read.
  bool ResetPathTaken() const { return IndexOf(sim::AccessKind::MmioRead, 0xFE001024) < board.bus.Log().size(); }
  std::vector<SETTINGS_BLOCK> SettingsWrites() const {
    std::vector<SETTINGS_BLOCK> out;
    for (const auto& c : board.platformControl.Calls()) {
      if (c.kind == PlatformControl::CallKind::SettingsWrite) out.push_back(c.block);
    }
    return out;
  }
  // A pass that ran to its end: trigger installed without a reset, exactly one root-port census
  // HOB, and the Super I/O left out of configuration mode.
  void ExpectCompletedPass() {
    EXPECT_TRUE(run.triggerInstalled);
    EXPECT_FALSE(run.trigger.reset);
    EXPECT_EQ(run.trigger.status, EFI_SUCCESS);
    EXPECT_EQ(board.pei.GuidHobs(gRootPortDeviceHobGuid).size(), 1u) << "the census ran";
    EXPECT_FALSE(sio->InConfigMode());
  }

  flexio_sim::PassRun run;
  json report;
};

// Services that note, for each call the pass makes, how far the hardware access
// log had got; the variable PPI handed out notes its GetVariable calls the same way.
namespace timeline {
// Shared by the wrapper functions below: the board whose log length is noted, and the real
// services and variable PPI that every call is forwarded to.
sim::Board* board = nullptr;
CONST EFI_PEI_SERVICES** real = nullptr;
const EFI_PEI_READ_ONLY_VARIABLE2_PPI* realVariables = nullptr;
struct Event {
  std::string what;
  size_t at;  // accesses logged before the call
  const void* buffer;  // SetMem and GetVariable
};
std::vector<Event> events;

void Note(const std::string& what, const void* buffer = nullptr) {
  events.push_back({what, board->bus.Log().size(), buffer});
}

// Any name other than Setup is labelled FlexIoData. The data buffer is noted so it can be compared
// with buffers cleared by SetMem.
EFI_STATUS EFIAPI GetVariable(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI*, CONST CHAR16* name, CONST EFI_GUID* guid,
                              UINT32* attributes, UINTN* size, VOID* data) {
  Note(std::u16string(name) == u"Setup" ? "GetVariable Setup" : "GetVariable FlexIoData", data);
  return realVariables->GetVariable(realVariables, name, guid, attributes, size, data);
}
EFI_PEI_READ_ONLY_VARIABLE2_PPI variables = {GetVariable, nullptr};

// Forwards the lookup. When it finds the variable PPI, it keeps the real one and hands out the
// wrapper, so every later GetVariable is timed.
EFI_STATUS EFIAPI LocatePpi(CONST EFI_PEI_SERVICES**, CONST EFI_GUID* guid, UINTN instance,
                            EFI_PEI_PPI_DESCRIPTOR** descriptor, VOID** ppi) {
  EFI_STATUS status = (*real)->LocatePpi(real, guid, instance, descriptor, ppi);
  if (!EFI_ERROR(status) && GuidEqual(*guid, gEfiPeiReadOnlyVariable2PpiGuid)) {
    realVariables = static_cast<const EFI_PEI_READ_ONLY_VARIABLE2_PPI*>(*ppi);
    *ppi = &variables;
  }
  return status;
}
EFI_STATUS EFIAPI CreateHob(CONST EFI_PEI_SERVICES**, UINT16 type, UINT16 length, VOID** hob) {
  Note("CreateHob " + std::to_string(length));
  return (*real)->CreateHob(real, type, length, hob);
}
// Records the size and buffer before forwarding, so the first clear can be told apart from the
// buffer later filled from the stored variable.
VOID EFIAPI SetMem(VOID* buffer, UINTN size, UINT8 value) {
  Note("SetMem " + std::to_string(size), buffer);
  (*real)->SetMem(buffer, size, value);
}
}  // namespace timeline

TEST_F(WholePassTest, StepsRunInTheirFixedOrder) {
  // Pins not yet driving and switch mode 2: the reset path is taken, through the
  // platform-control request, so every step runs.
  SetSetup({{SetupSioSwitchMode, 2}});
  timeline::board = &board;
  timeline::real = board.pei.Services();
  timeline::events.clear();
  // The pass gets a copy of the services table with three members replaced; the board's own table
  // is left unchanged.
  EFI_PEI_SERVICES table = **timeline::real;
  table.LocatePpi = timeline::LocatePpi;
  table.CreateHob = timeline::CreateHob;
  table.SetMem = timeline::SetMem;
  EFI_PEI_SERVICES* services = &table;
  board_test::BoardSideTest::Run([&] { FlexIoConfigure(&services, &gFlexIoNotifyDescriptor, nullptr); });

  std::vector<std::string> calls;
  std::map<std::string, std::vector<size_t>> at;
  for (const auto& e : timeline::events) {
    // SetMem calls are left out of the ordered call list but still recorded with their log
    // positions.
    if (e.what.rfind("SetMem", 0) != 0) calls.push_back(e.what);
    at[e.what].push_back(e.at);
  }
  // Setup is read once by each switch step, then the stored record, then a 120-byte HOB and
  // finally a 44-byte one.
  ASSERT_EQ(calls, (std::vector<std::string>{"GetVariable Setup", "GetVariable Setup", "GetVariable FlexIoData",
                                             "CreateHob 120", "CreateHob 44"}));
  ASSERT_FALSE(timeline::events.empty());
  // Event positions are log lengths at call time, so 0 means the clear happened before any
  // hardware access.
  EXPECT_EQ(timeline::events[0].what, "SetMem 332") << "the current record is cleared first";
  EXPECT_EQ(timeline::events[0].at, 0u);
  const timeline::Event* storedRead = nullptr;
  for (const auto& e : timeline::events) {
    if (e.what == "GetVariable FlexIoData") storedRead = &e;
  }
  ASSERT_NE(storedRead, nullptr);
  EXPECT_NE(timeline::events[0].buffer, storedRead->buffer) << "the record cleared first is not the stored one";

  // Pad dword 0 writes: detect pins, the switch pad, then the board pins.
  const auto& log = board.bus.Log();
  std::vector<size_t> switchPad, otherPads;
  size_t firstSio = log.size(), lastSio = 0, strap = log.size(), firstCensus = log.size(), lastCensus = 0,
         cmos = log.size();
  for (size_t i = 0; i < log.size(); ++i) {
    const sim::Access& a = log[i];
    if (a.kind == sim::AccessKind::MmioWrite) {
      for (uint32_t pad : board_test::kBoardPads) {
        // 0x03060003 is the switch pad; every other board pad write counts as a detection or
        // board-pin write.
        if (a.address == board_test::PadDword0Address(pad)) (pad == 0x03060003 ? switchPad : otherPads).push_back(i);
      }
    }
    if (a.address == 0x2E || a.address == 0xA07) firstSio = std::min(firstSio, i), lastSio = i;
    if (a.address == 0xFE001024) strap = std::min(strap, i);
    const uint64_t page = a.address & ~0xFFFull;  // root ports 0:29.0, 0:27.0, 0:27.4 and bus 0x20
    if (page == 0xE00E8000 || page == 0xE00D8000 || page == 0xE00DC000 || page == 0xE2000000) firstCensus = std::min(firstCensus, i), lastCensus = i;
    if (a.kind == sim::AccessKind::IoWrite && a.address == 0x70) cmos = std::min(cmos, i);
  }
  // The first 9 of these writes belong to early detection and the remaining 21 to the board pins,
  // which is why index 8 and index 9 mark the boundary below.
  ASSERT_EQ(otherPads.size(), 9u + 21u);
  ASSERT_FALSE(switchPad.empty());
  // An access at log index i came before a call noted at position p exactly when i < p.
  const size_t setup1 = at["GetVariable Setup"][0], setup2 = at["GetVariable Setup"][1];
  const size_t stored = at["GetVariable FlexIoData"][0];
  EXPECT_LT(otherPads[8], setup1) << "early detection before the switch steps";
  EXPECT_LE(setup1, firstSio);
  EXPECT_LT(lastSio, setup2) << "the Super I/O switch before the pad switch";
  EXPECT_LE(setup2, switchPad.front());
  EXPECT_LT(switchPad.back(), stored) << "the stored record is read after the switches";
  EXPECT_GE(otherPads[9], stored) << "board pins after the stored record";
  EXPECT_LE(otherPads.back() + 1, at["CreateHob 120"][0]) << "the configuration HOB after the board pins";
  EXPECT_LT(at["CreateHob 120"][0], strap) << "ports resolved into the HOB before the reset decision";
  EXPECT_LT(strap, at["CreateHob 44"][0]) << "the census after the reset path";
  EXPECT_LE(at["CreateHob 44"][0], firstCensus);
  EXPECT_LT(lastCensus, cmos) << "the CMOS gate last";
  EXPECT_LT(cmos, log.size());
}

// The built-in scenario leaves 0x81 and 0x83 driving 1 and 1 and sets switch mode 1, so 0x81
// changes and the reset path runs through platform control.
TEST_F(WholePassTest, BuiltinScenarioIsTheTracedTypicalPass) {
  RunScenario(json::parse(flexio_sim::BuiltinScenario()));
  ExpectCompletedPass();

  // Port 4's detect pads get the sense configuration during early detection.
  const auto configs = PadConfigurations();
  ASSERT_GE(configs.size(), 6u);
  EXPECT_EQ(std::vector<board_test::PadConfigured>(configs.begin() + 3, configs.begin() + 6),
            (std::vector<board_test::PadConfigured>{{0x030A0007, board_test::PadCfgKind::Sense},
                                                    {0x030A0008, board_test::PadCfgKind::Sense},
                                                    {0x030A0008, board_test::PadCfgKind::Sense}}));
  // Switch mode 1: 0x81 low, 0x83 high; they drove 1 and 1 before.
  EXPECT_TRUE(sio->InitialPin(0x81).isOutput && sio->InitialPin(0x81).level == 1);
  EXPECT_TRUE(sio->Pin(0x81).isOutput && sio->Pin(0x81).level == 0);
  EXPECT_TRUE(sio->Pin(0x83).isOutput && sio->Pin(0x83).level == 1);
  // Port 4 senses (0, 0, 0): mode 2.
  EXPECT_EQ(PortEntry(4), (std::vector<uint32_t>{0, 0, 0, 2}));
  EXPECT_EQ(Modes(), (std::vector<uint32_t>{U, U, 0, U, 2, 3}));
  // Reset path: strap bit clear, interface 6, codes 3, 4, 0, 2, bits 1 and 3 of the third word.
  EXPECT_TRUE(board.reset.Events().empty());
  const auto& calls = board.platformControl.Calls();
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[0].kind, PlatformControl::CallKind::GetInterface);
  EXPECT_EQ(calls[0].index, 6u);
  EXPECT_EQ(board.platformControl.CommandCodes(), (std::vector<uint32_t>{3, 4, 0, 2}));
  ASSERT_EQ(SettingsWrites().size(), 1u);
  // 0x0A is bits 1 and 3 (0x02 | 0x08), written into a block that held 0 there.
  EXPECT_EQ(SettingsWrites()[0].Bytes[8], 0x0A);
  // The census comes after the reset decision; CMOS 0x68 holds 0, so no SMBus traffic.
  EXPECT_LT(IndexOf(sim::AccessKind::MmioRead, 0xFE001024), IndexOf(sim::AccessKind::MmioRead, 0xE00E8000));
  EXPECT_TRUE(board.smbus.Operations().empty());
  EXPECT_TRUE(report["reset_decision"]["reset_path_taken"].get<bool>());
}

TEST_F(WholePassTest, FirstBootRequestsTheResetThroughPlatformControl) {
  RunScenario(ReadScenario("first-boot.json"));
  ExpectCompletedPass();
  // Port 2 senses (1, 0, 0), which resolves to mode 3 in this scenario.
  EXPECT_EQ(Modes(), (std::vector<uint32_t>{U, U, 3, U, 0, 3}));
  EXPECT_EQ(PortEntry(2), (std::vector<uint32_t>{1, 0, 0, 3}));
  EXPECT_EQ(sio->Pin(0x81).level, 0);
  EXPECT_EQ(sio->Pin(0x83).level, 0);
  EXPECT_EQ(pads->PadDword(0x03060003, 0) & 1u, 1u);
  EXPECT_TRUE(ResetPathTaken());
  EXPECT_TRUE(board.reset.Events().empty()) << "the platform-control route, not port 0xCF9";
  EXPECT_EQ(board.platformControl.CommandCodes(), (std::vector<uint32_t>{3, 4, 0, 2}));
  ASSERT_EQ(SettingsWrites().size(), 1u);
  // 0x4A is 0x40 already in the block plus 0x0A.
  EXPECT_EQ(SettingsWrites()[0].Bytes[8], 0x4A) << "bits 1 and 3 added to what the block held";
  EXPECT_TRUE(board.smbus.Operations().empty());
  EXPECT_EQ(report["reset_decision"]["reasons"].size(), 3u);
}

TEST_F(WholePassTest, SteadyStateAsksForNoReset) {
  RunScenario(ReadScenario("steady-state.json"));
  ExpectCompletedPass();
  EXPECT_EQ(Modes(), (std::vector<uint32_t>{U, U, 3, U, 2, 3}));
  EXPECT_EQ(PortEntry(2), (std::vector<uint32_t>{0, 1, 1, 3}));
  EXPECT_FALSE(ResetPathTaken());
  EXPECT_TRUE(board.platformControl.Calls().empty());
  EXPECT_TRUE(board.reset.Events().empty());
  EXPECT_TRUE(board.smbus.Operations().empty());
  EXPECT_FALSE(report["reset_decision"]["reset_path_taken"].get<bool>());
}

// 8 operations on control registers, then 16 for each device group's registers 3 to 6. The second
// group starts at index 24 with device 0x7C and ends at 39 with a read of register 6 on 0x7E.
TEST_F(WholePassTest, SmbusTuningOverridesBothGroups) {
  RunScenario(ReadScenario("smbus-tuning.json"));
  ExpectCompletedPass();
  EXPECT_EQ(Modes(), (std::vector<uint32_t>{U, U, 0, U, 2, 3}));
  EXPECT_FALSE(ResetPathTaken());
  const auto& ops = board.smbus.Operations();
  ASSERT_EQ(ops.size(), 8u + 16u + 16u);
  EXPECT_EQ(ops[0].address, 0x78u);
  EXPECT_EQ(ops[0].operation, EfiSmbusReadByte);
  EXPECT_EQ(ops[1].operation, EfiSmbusWriteByte);
  EXPECT_EQ(ops[1].value, 0xA5);
  EXPECT_EQ(ops[8].address, 0x78u);
  EXPECT_EQ(ops[8].command, 3u);
  EXPECT_EQ(ops[8].value, 0x1B);
  EXPECT_EQ(ops[24].address, 0x7Cu);
  EXPECT_EQ(ops[24].value, 0x0D);
  EXPECT_EQ(ops[39].address, 0x7Eu);
  EXPECT_EQ(ops[39].command, 6u);
  EXPECT_EQ(ops[39].operation, EfiSmbusReadByte);
  const uint8_t control[4] = {0xA5, 0x81, 0x01, 0xFF};
  for (int d = 0; d < 4; ++d) {
    const auto& regs = smbus->At(sim::BoardSmbusDevices::kAddresses[d]).registers;
    EXPECT_EQ(regs[2], control[d]);
    // The first two devices get 0x1B in registers 3 to 6, the last two 0x0D.
    for (int r = 3; r <= 6; ++r) EXPECT_EQ(regs[r], d < 2 ? 0x1B : 0x0D);
  }
}

// A board description whose port 4 drives an output pad: on the steady-state
// board nothing but that pad's level has to change, and that alone takes the
// reset path.
TEST_F(WholePassTest, OutputLevelChangeAloneTakesTheResetPath) {
  constexpr uint32_t kOut = 0x03040001;
  // One signal row for port 4. Each list ends with a record whose first field is 0xFF.
  static const SignalRow rows[] = {{0, 0, 0, 2, {1, 1, 1, 1}}, {0xFF, 0xFF, 0xFF, 0xFF, {}}};
  static const PortTableEntry ports[] = {{4, rows}};
  static const DetectPinRecord pins[] = {{4, {0x030A0007, 0x030A0008, 0x030A0008}}, {0xFF, {}}};
  static const OutputPadRecord outputs[] = {{4, {kOut, kOut, kOut, kOut}}, {0xFF, {}}};
  static const BoardPinRecord boardPins[] = {{0xFF, {}}};
  const BoardTables tables = {ports, 1, pins, outputs, boardPins};
  LoadOnly(ReadScenario("steady-state.json"));
  // The output pad starts low, so the pass must raise it; no other part of the steady-state board
  // has to change.
  ASSERT_EQ(pads->PadDword(kOut, 0) & 1u, 0u);

  // board.Run reports whether a reset ended the pass; here the pass is run with these tables
  // rather than the board's own.
  sim::RunOutcome out = board.Run([&] {
    RunConfigurationPassIn(&tables, board.pei.Services());
    return EFI_SUCCESS;
  });
  EXPECT_FALSE(out.reset);
  EXPECT_EQ(pads->PadDword(kOut, 0) & 1u, 1u);
  EXPECT_TRUE(sio->Pin(0x81).isOutput && sio->Pin(0x81).level == 0) << "switches as found";
  EXPECT_TRUE(sio->Pin(0x83).isOutput && sio->Pin(0x83).level == 1);
  EXPECT_EQ(pads->PadDword(0x03060003, 0) & 1u, 0u);
  EXPECT_TRUE(ResetPathTaken());
  ASSERT_EQ(SettingsWrites().size(), 1u);
  // Masked with 0x0A so only bits 1 and 3 are checked, whatever else the block held.
  EXPECT_EQ(SettingsWrites()[0].Bytes[8] & 0x0A, 0x0A);
}

TEST_F(WholePassTest, OtherSeriesChipsetLeavesPortsUnresolvedWithoutReset) {
  RunScenario(ReadScenario("other-series.json"));
  ExpectCompletedPass();
  EXPECT_EQ(pads->Series(), 2);
  EXPECT_EQ(Modes(), (std::vector<uint32_t>{U, U, U, U, U, U}));
  EXPECT_EQ(PortEntry(5), (std::vector<uint32_t>{U, U, U, U}));
  // On series 2 the pass touches no pad at all, and the switch pins keep 0 and 1.
  EXPECT_TRUE(pads->TouchedPads().empty()) << "no pad of chipset id 3 exists on this series";
  EXPECT_EQ(sio->Pin(0x81).level, 0);
  EXPECT_EQ(sio->Pin(0x83).level, 1);
  EXPECT_FALSE(ResetPathTaken());
  EXPECT_TRUE(board.smbus.Operations().empty());
}

TEST_F(WholePassTest, WithoutVariablePpiSwitchesAndSmbusAreSkippedTheRestRuns) {
  RunScenario(json::parse(R"({
      "ppis": {"variable": false},
      "super_io": {"driving": {"0x81": 1, "0x83": 1}},
      "chipset": {"pads": {"0x030A0007": {"input": 1}, "0x030A0008": {"input": 1}}},
      "cmos": {"bytes": {"0x68": 1}}
  })"));
  ExpectCompletedPass();
  // Unlike a failed Setup read, a missing PPI skips even the sensing of the switch pins.
  EXPECT_EQ(sio->Entries(), 0u) << "no switch pin sensed or programmed";
  EXPECT_EQ(Modes(), (std::vector<uint32_t>{U, U, 0, U, 0, 3}));
  EXPECT_FALSE(ResetPathTaken());
  EXPECT_TRUE(board.smbus.Operations().empty()) << "CMOS asks for tuning, but Setup cannot be read";
}

// With the bridge stuck while pads are locked, every lock change of the pass
// would otherwise wait a whole poll budget of its own.
TEST_F(WholePassTest, StuckSidebandBridgeCostsOnePollBudgetPerPass) {
  // The bridge never stops reporting busy. The whole pass spends exactly one poll budget and sends
  // no message, instead of one budget per lock change.
  json scenario = ReadScenario("locked-pads.json");
  scenario["chipset"]["bridge"] = json::parse(R"({"busy_reads_before": "stuck"})");
  RunScenario(scenario);
  ExpectCompletedPass();
  EXPECT_EQ(pads->BusyPolls(), uint64_t{SidebandBusyPollLimit});
  EXPECT_TRUE(pads->Messages().empty());

  // The next pass tries the bridge again.
  pads->Bridge() = {};
  pads->ResetBridge();
  board.bus.ClearLog();
  board.Run([&] {
    return FlexIoConfigure(const_cast<EFI_PEI_SERVICES**>(board.pei.Services()), &gFlexIoNotifyDescriptor, nullptr);
  });
  EXPECT_FALSE(pads->Messages().empty());
}

// The switch pad asked high while its output state is locked and the bridge
// is hidden: the level cannot change, so asking for a reset would repeat on
// every boot.
TEST_F(WholePassTest, SwitchPadThatCannotBeUnlockedAsksForNoReset) {
  json scenario = ReadScenario("steady-state.json");
  // The Setup byte asks the switch pad high while its output state is locked and the bridge
  // hidden. The pad stays low, so no reset is requested.
  scenario["variables"]["Setup"]["bytes"]["0x6E7"] = 1u;
  scenario["chipset"]["pads"]["0x03060003"]["tx_lock"] = true;
  scenario["chipset"]["bridge"] = json::parse(R"({"hidden": true})");
  RunScenario(scenario);
  ExpectCompletedPass();
  EXPECT_EQ(pads->PadDword(0x03060003, 0) & 1u, 0u);
  EXPECT_FALSE(ResetPathTaken());
}

TEST_F(WholePassTest, StrapBitResetEndsThePassBeforeTheCensus) {
  json scenario = json::parse(flexio_sim::BuiltinScenario());
  // The strap status ends the pass at the reset. The configuration HOB exists and the
  // platform-control codes were sent, but neither the census nor the SMBus tuning that CMOS 0x68 =
  // 1 would ask for runs.
  scenario["reset"] = json::parse(R"({"status_register": "0x0004"})");
  scenario["cmos"] = json::parse(R"({"bytes": {"0x68": 1}})");
  RunScenario(scenario);
  EXPECT_TRUE(run.trigger.reset);
  ASSERT_EQ(board.reset.Events().size(), 1u);
  EXPECT_TRUE(board.reset.Events()[0].endedPass);
  EXPECT_EQ(board.control.control & 0x00100000u, 0x00100000u);
  EXPECT_EQ(board.platformControl.CommandCodes(), (std::vector<uint32_t>{3, 4, 0, 2}));
  EXPECT_EQ(board.pei.GuidHobs(gFlexIoConfigHobGuid).size(), 1u);
  EXPECT_TRUE(board.pei.GuidHobs(gRootPortDeviceHobGuid).empty()) << "nothing after the reset runs";
  EXPECT_TRUE(board.smbus.Operations().empty());
  EXPECT_TRUE(report["reset_decision"]["pass_ended_by_reset"].get<bool>());
}

}  // namespace
