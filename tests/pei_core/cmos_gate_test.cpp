// CMOS gate of the SMBus device step: byte 0x68 selected once, then up to
// three reads of the data port.
#include <gtest/gtest.h>

#include <vector>

#include "pei/flexio/flexio_config.h"
#include "sim/pei/board_fixture.h"

namespace {

using sim::AccessKind;

struct GateCase {
  const char* name;
  std::vector<uint8_t> reads;  // values the data port returns, in order
  bool tune;
  unsigned dataReads;  // reads of port 0x71 the gate makes
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }


class CmosGateTest : public sim::BoardTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(CmosGateTest, DecidesFromTheSecondOrThirdRead) {
  const GateCase& c = GetParam();
  board.cmos.ScriptReads(0x68, c.reads);
  BOOLEAN tune = FALSE;
  board.Run([&] {
    tune = SmbusTuningRequested();
    return EFI_SUCCESS;
  });
  EXPECT_EQ(tune != 0, c.tune);

  const auto& log = board.bus.Log();
  ASSERT_EQ(log.size(), 1 + c.dataReads);
  EXPECT_EQ(log[0].kind, AccessKind::IoWrite);
  EXPECT_EQ(log[0].address, 0x70u);
  EXPECT_EQ(log[0].value, 0x68u);
  for (unsigned i = 1; i < log.size(); ++i) {
    EXPECT_EQ(log[i].kind, AccessKind::IoRead);
    EXPECT_EQ(log[i].address, 0x71u);
    EXPECT_EQ(log[i].width, 1);
  }
}

TEST_P(CmosGateTest, WholePassTunesTheSmbusDevicesOnlyWhenAsked) {
  const GateCase& c = GetParam();
  board.cmos.ScriptReads(0x68, c.reads);
  board.CallEntry(FlexIoPeiEntry);
  sim::RunOutcome out = board.InstallConfigTrigger();
  EXPECT_FALSE(out.reset);
  EXPECT_EQ(!board.smbus.Operations().empty(), c.tune);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, CmosGateTest,
    ::testing::Values(
        // A stable byte: 1 and 2 ask for tuning, anything else does not.
        GateCase{"Holds0", {0, 0, 0}, false, 3}, GateCase{"Holds1", {1, 1, 1}, true, 2},
        GateCase{"Holds2", {2, 2, 2}, true, 3}, GateCase{"Holds3", {3, 3, 3}, false, 3},
        GateCase{"HoldsFF", {0xFF, 0xFF, 0xFF}, false, 3},
        // The first read is thrown away whatever it gives.
        GateCase{"FirstReadIgnored", {1, 0, 0}, false, 3},
        // Second and third reads that differ: each is judged on its own.
        GateCase{"SecondOneThirdOther", {0, 1, 2}, true, 2},
        GateCase{"SecondZeroThirdTwo", {0, 0, 2}, true, 3},
        GateCase{"SecondTwoThirdOne", {0, 2, 1}, false, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CmosGatePassTest, GateRunsAfterTheCensusAtTheEndOfThePass) {
  sim::Board board;
  board.CallEntry(FlexIoPeiEntry);
  board.InstallConfigTrigger();
  const auto& log = board.bus.Log();
  ASSERT_GE(log.size(), 4u);
  // The pass ends with the gate: index write and three data reads of a zero byte.
  EXPECT_EQ(log[log.size() - 4].address, 0x70u);
  for (size_t i = log.size() - 3; i < log.size(); ++i) EXPECT_EQ(log[i].address, 0x71u);
  EXPECT_TRUE(board.bus.Faults().empty());
}

}  // namespace
