// Reset on configuration change: every variant of the strap bit, the
// platform-control PPI and its interfaces, and a platform that resets at the
// 0xCF9 write or lets execution continue.
#include <gtest/gtest.h>

#include <vector>

#include "board_side_fixture.h"

namespace {

using sim::PlatformControl;

// Control-register starting value. Its bit 20 is clear (bits 16 to 23 hold 0x0A), so the strap
// path's OR shows up as 0x5A1A5A5A and every other bit must come through unchanged.
constexpr uint32_t kControlGarbage = 0x5A0A5A5A;
// When iface3 is kAbsent, the case removes the whole PPI and iface6 is not consulted; the value is
// only compared inside the table and is never handed to the model.
constexpr EFI_STATUS kAbsent = 0xFFFFFFFF;  // marks "PPI not installed" in the case table

// Each test starts from the garbage control word and a settings block whose bytes are 0x30 to
// 0x3F, so a block that is written back can be checked byte for byte.
class ResetPathTest : public board_test::BoardSideTest {
 protected:
  ResetPathTest() {
    board.control.control = kControlGarbage;
    for (int i = 0; i < 16; ++i) board.platformControl.settings.Bytes[i] = uint8_t(0x30 + i);
  }

  // Runs ResetOnConfigChange under the board's Run. The outcome's reset flag tells whether the
  // pass ended at a reset write, which is how the tests compare it with the expected pass end.
  sim::RunOutcome RunResetPath() {
    return Run([&] { ResetOnConfigChange(board.pei.Services()); });
  }

  // The platform-control call log keeps growing across runs within one test, so callers take this
  // count before and after a run and compare the difference.
  std::vector<SETTINGS_BLOCK> SettingsWrites() const {
    std::vector<SETTINGS_BLOCK> out;
    for (const auto& c : board.platformControl.Calls()) {
      if (c.kind == PlatformControl::CallKind::SettingsWrite) out.push_back(c.block);
    }
    return out;
  }
};

// The fixture is built once for the whole table. Each case therefore sets the strap, control word,
// reset behaviour and PPI state itself, and checks only what its own run added to the logs.
TEST_F(ResetPathTest, EveryVariant) {
  struct Case {
    const char* what;
    bool strap;           // bit 2 of 0xFE001024
    EFI_STATUS iface3;    // GetInterface(3) result, or kAbsent for no PPI at all
    EFI_STATUS iface6;
    bool resetEndsPass;
    std::vector<uint32_t> codes;
    bool bit20;
    size_t resetWrites;
    bool settingsRequest;
    bool passEnded;
  };
  const std::vector<uint32_t> seq = {3, 4, 0, 2};
  // When the platform ignores the reset on the strap path, the code goes on into the request path
  // and sends the sequence a second time.
  const std::vector<uint32_t> twice = {3, 4, 0, 2, 3, 4, 0, 2};
  const Case cases[] = {
      {"strap set: commands, bit 20, reset", true, EFI_SUCCESS, EFI_SUCCESS, true, seq, true, 1, false, true},
      {"strap set, platform ignores the reset: falls through to the request", true, EFI_SUCCESS, EFI_SUCCESS,
       false, twice, true, 1, true, false},
      {"strap set, no PPI: bit 20 and reset", true, kAbsent, kAbsent, true, {}, true, 1, false, true},
      {"strap set, no PPI, reset ignored: second reset write", true, kAbsent, kAbsent, false, {}, true, 2,
       false, false},
      {"strap set, no command interface", true, EFI_NOT_FOUND, EFI_SUCCESS, true, {}, true, 1, false, true},
      {"strap clear: request through the PPI", false, EFI_SUCCESS, EFI_SUCCESS, true, seq, false, 0, true,
       false},
      {"strap clear, no PPI: immediate reset", false, kAbsent, kAbsent, true, {}, false, 1, false, true},
      {"strap clear, no settings interface: immediate reset", false, EFI_SUCCESS, EFI_NOT_FOUND, true, {},
       false, 1, false, true},
      {"strap clear, settings interface fails, reset ignored: pass goes on", false, EFI_SUCCESS,
       EFI_DEVICE_ERROR, false, {}, false, 1, false, false},
      {"strap clear, no command interface: request without codes", false, EFI_NOT_FOUND, EFI_SUCCESS, true,
       {}, false, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 0xFFFF and 0xFFFB differ only in bit 2, so a decision read from any other status bit would
    // give the same result for both.
    board.control.status = c.strap ? 0xFFFF : 0xFFFB;  // every other bit set: only bit 2 decides
    board.control.control = kControlGarbage;
    board.reset.endsPass = c.resetEndsPass;
    if (c.iface3 == kAbsent) {
      board.RemovePpi(gPlatformControlPpiGuid);
    } else {
      // An earlier case may have removed the PPI, so it is installed again before the interface
      // results are set. The map then replaces the statuses of both interface 3 and interface 6.
      if (!board.pei.IsInstalled(gPlatformControlPpiGuid)) board.platformControl.Install(board.pei);
      board.platformControl.interfaceStatus = {{3, c.iface3}, {6, c.iface6}};
    }
    // These are counts taken before the run; the assertions below look only at what the run added.
    const size_t eventsBefore = board.reset.Events().size();
    const size_t callsBefore = board.platformControl.Calls().size();
    const size_t writesBefore = SettingsWrites().size();

    sim::RunOutcome out = RunResetPath();

    EXPECT_EQ(out.reset, c.passEnded);
    EXPECT_EQ(board.reset.Events().size() - eventsBefore, c.resetWrites);
    // Every reset write of this case, whether one or two, must carry 0x0E to the reset port.
    for (size_t i = eventsBefore; i < board.reset.Events().size(); ++i) {
      EXPECT_EQ(board.reset.Events()[i].value, 0x0E);
    }
    // Either exactly bit 20 was ORed in (0x5A0A5A5A becomes 0x5A1A5A5A), or the word stays at its
    // starting value.
    EXPECT_EQ(board.control.control, c.bit20 ? (kControlGarbage | 0x00100000) : kControlGarbage);
    std::vector<uint32_t> codes;
    for (size_t i = callsBefore; i < board.platformControl.Calls().size(); ++i) {
      const auto& call = board.platformControl.Calls()[i];
      if (call.kind == PlatformControl::CallKind::Command) codes.push_back(call.code);
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(SettingsWrites().size() - writesBefore, c.settingsRequest ? 1u : 0u);
  }
}

// With only bit 2 set in status and the default PPI installed, the bus sees exactly four accesses.
// They are a 16-bit status read, a 32-bit read and write of the control word with bit 20 added,
// and then the single byte to port 0xCF9. The PPI command calls do not appear in this log.
TEST_F(ResetPathTest, StrapPathWritesBit20BeforeTheReset) {
  board.control.status = 0x0004;
  RunResetPath();
  ASSERT_EQ(board.reset.Events().size(), 1u);
  const auto& log = board.bus.Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], (sim::Access{sim::AccessKind::MmioRead, 2, 0xFE001024, 0x0004}));
  EXPECT_EQ(log[1], (sim::Access{sim::AccessKind::MmioRead, 4, 0xFE001048, kControlGarbage}));
  EXPECT_EQ(log[2], (sim::Access{sim::AccessKind::MmioWrite, 4, 0xFE001048, kControlGarbage | 0x00100000}));
  EXPECT_EQ(log[3], (sim::Access{sim::AccessKind::IoWrite, 1, 0xCF9, 0x0E}));
}

TEST_F(ResetPathTest, RequestSetsBitsOneAndThreeOfTheThirdWordOnly) {
  // 0xF1 has bits 1 and 3 clear, so the request must turn it into 0xF1 | 0x0A = 0xFB; the other
  // fifteen bytes keep their 0x30 + i pattern.
  board.platformControl.settings.Bytes[8] = 0xF1;
  RunResetPath();
  const std::vector<SETTINGS_BLOCK> writes = SettingsWrites();
  ASSERT_EQ(writes.size(), 1u);
  SETTINGS_BLOCK expected{};
  for (int i = 0; i < 16; ++i) expected.Bytes[i] = uint8_t(0x30 + i);
  expected.Bytes[8] = 0xFB;
  EXPECT_EQ(std::vector<uint8_t>(writes[0].Bytes, writes[0].Bytes + 16),
            std::vector<uint8_t>(expected.Bytes, expected.Bytes + 16));
  // With every interface succeeding, the request path writes nothing to the reset port.
  EXPECT_TRUE(board.reset.Events().empty());
  // The settings interface (6) is fetched before the command interface (3) is
  // used; each entry gets its own interface's context word (the recorded index),
  // and the block is read before it is written.
  using K = PlatformControl::CallKind;
  std::vector<std::pair<K, uint32_t>> calls;
  // Command calls are keyed by their code, and all other calls by the interface index they record.
  for (const auto& c : board.platformControl.Calls()) calls.push_back({c.kind, c.kind == K::Command ? c.code : c.index});
  std::vector<uint32_t> contexts;
  for (const auto& c : board.platformControl.Calls()) {
    if (c.kind != K::GetInterface) contexts.push_back(c.index);
  }
  EXPECT_EQ(calls, (std::vector<std::pair<K, uint32_t>>{{K::GetInterface, 6}, {K::GetInterface, 3}, {K::Command, 3},
                                                       {K::Command, 4}, {K::Command, 0}, {K::Command, 2},
                                                       {K::SettingsRead, 6}, {K::SettingsWrite, 6}}));
  // The four commands carry interface 3's context, and the settings read and write carry interface
  // 6's.
  EXPECT_EQ(contexts, (std::vector<uint32_t>{3, 3, 3, 3, 6, 6}));
}

// A request the settings interface refuses would let the board boot on with
// the changed configuration: the path resets through the port instead. An
// unread block is never written back.
TEST_F(ResetPathTest, RefusedSettingsRequestFallsBackToTheResetPort) {
  // The loop reuses one fixture, so logs are compared as differences. The strap stays at the
  // fixture's default, under which bit 20 is expected to stay untouched.
  struct Case {
    const char* what;
    EFI_STATUS read, write;
    size_t writes;
  };
  // A failed read leaves zero settings writes, while a failed write still counts as one attempted
  // write; both cases end in one reset write.
  for (const Case& c : {Case{"read fails", EFI_DEVICE_ERROR, EFI_SUCCESS, 0},
                        Case{"write fails", EFI_SUCCESS, EFI_DEVICE_ERROR, 1}}) {
    SCOPED_TRACE(c.what);
    board.platformControl.settingsReadStatus = c.read;
    board.platformControl.settingsWriteStatus = c.write;
    const size_t writesBefore = SettingsWrites().size();
    const size_t eventsBefore = board.reset.Events().size();
    sim::RunOutcome out = RunResetPath();
    EXPECT_TRUE(out.reset);
    ASSERT_EQ(board.reset.Events().size() - eventsBefore, 1u);
    EXPECT_EQ(board.reset.Events().back().value, 0x0E);
    EXPECT_EQ(SettingsWrites().size() - writesBefore, c.writes);
    EXPECT_EQ(board.control.control, kControlGarbage) << "the strap path's bit 20 is not touched";
  }
  // Each of the two runs sent the full sequence once before its settings request, giving eight
  // codes in all.
  EXPECT_EQ(board.platformControl.CommandCodes(), (std::vector<uint32_t>{3, 4, 0, 2, 3, 4, 0, 2}));
}

// A broken provider: the PPI itself NULL, or every interface handed out as NULL
// with a success status. Either counts as not available, never as an interface.
EFI_STATUS EFIAPI GetNullInterface(PLATFORM_CONTROL_PPI*, PLATFORM_CONTROL_INTERFACE** Interface, UINT32) {
  *Interface = nullptr;
  // The status is success while the interface is NULL, so the status alone cannot tell the code
  // under test that nothing usable came back.
  return EFI_SUCCESS;
}
PLATFORM_CONTROL_PPI gNullInterfacePpi = {GetNullInterface};

TEST_F(ResetPathTest, NullPpiOrInterfaceCountsAsUnavailable) {
  // Static, so the descriptor's address stays valid across loop passes after it is installed.
  static EFI_PEI_PPI_DESCRIPTOR nullPpi = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                           const_cast<EFI_GUID*>(&gPlatformControlPpiGuid), nullptr};
  static EFI_PEI_PPI_DESCRIPTOR nullInterfaces = {
      EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
      const_cast<EFI_GUID*>(&gPlatformControlPpiGuid), &gNullInterfacePpi};
  for (EFI_PEI_PPI_DESCRIPTOR* provider : {&nullPpi, &nullInterfaces}) {
    for (bool strap : {false, true}) {
      SCOPED_TRACE(testing::Message() << (provider == &nullPpi ? "NULL PPI" : "NULL interfaces") << ", strap "
                                      << strap);
      // Removes whatever descriptor the fixture or the previous pass installed before this one
      // goes in.
      board.RemovePpi(gPlatformControlPpiGuid);
      board.pei.Install(provider);
      board.control.status = strap ? 0x0004 : 0x0000;
      board.control.control = kControlGarbage;
      const size_t eventsBefore = board.reset.Events().size();
      EXPECT_TRUE(RunResetPath().reset) << "falls back to the reset port";
      EXPECT_EQ(board.reset.Events().size() - eventsBefore, 1u);
      EXPECT_EQ(board.control.control, strap ? (kControlGarbage | 0x00100000) : kControlGarbage);
      // Starts at a non-success value, so the check proves the call itself wrote EFI_SUCCESS.
      EFI_STATUS status = 1;
      Run([&] { status = SendControlSequence(board.pei.Services()); });
      EXPECT_EQ(status, EFI_SUCCESS);
    }
  }
  // Neither replacement reaches the fixture's own PPI model, so its call log stays empty.
  EXPECT_TRUE(board.platformControl.Calls().empty());
}

TEST_F(ResetPathTest, ControlSequenceAloneAlwaysSucceeds) {
  EFI_STATUS status = 1;
  Run([&] { status = SendControlSequence(board.pei.Services()); });
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(board.platformControl.CommandCodes(), (std::vector<uint32_t>{3, 4, 0, 2}));
  // With interface 3 failing, and then with no PPI at all, the sequence still reports success but
  // adds no commands, leaving four codes in the log.
  board.platformControl.interfaceStatus[3] = EFI_NOT_FOUND;
  Run([&] { status = SendControlSequence(board.pei.Services()); });
  EXPECT_EQ(status, EFI_SUCCESS);
  board.RemovePpi(gPlatformControlPpiGuid);
  Run([&] { status = SendControlSequence(board.pei.Services()); });
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(board.platformControl.CommandCodes().size(), 4u);
}

}  // namespace
