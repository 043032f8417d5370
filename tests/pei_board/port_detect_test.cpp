// Flexible-port detection and resolution: the board tables, the sampled
// signals and modes per port, FlexIoConfigHob entries, the FlexIoDataRecord,
// unreadable pads, and the output-pad mechanism (exercised with a board
// description that has output pads, since the shipped one has none).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "board_side_fixture.h"

namespace {

using board_test::PadCfgKind;
using board_test::PadConfigured;

// The 0xA5 byte pattern read as a 32-bit field; a HOB field still holding it was never written.
constexpr uint32_t kFill = 0xA5A5A5A5;

class PortDetectTest : public board_test::BoardSideTest {
 protected:
  // Every test starts from a HOB full of 0xA5, so fields that resolution leaves alone show up as
  // kFill.
  PortDetectTest() { std::memset(&hob, 0xA5, sizeof(hob)); }

  // Board levels of the three detect pads.
  void SetInputs(uint32_t pad2a, uint32_t pad2b, uint32_t pad4a, uint32_t pad4b, uint32_t pad5) {
    // Port 2 reads pads 0x030A0000 and 0x030A0001, port 4 pads 0x030A0007 and 0x030A0008, and port
    // 5 pad 0x03040000 alone.
    pads->SetPadInput(0x030A0000, pad2a);
    pads->SetPadInput(0x030A0001, pad2b);
    pads->SetPadInput(0x030A0007, pad4a);
    pads->SetPadInput(0x030A0008, pad4b);
    pads->SetPadInput(0x03040000, pad5);
  }

  // Resolves ports 0 to PORT_COUNT - 1 in one run on the board, each call adding to the same flags
  // byte, and returns what they raised.
  UINT8 ResolveAll() {
    UINT8 flags = 0;
    Run([&] {
      for (UINT8 port = 0; port < PORT_COUNT; ++port) ResolvePort(&hob, port, &flags);
    });
    return flags;
  }

  FlexIoConfigHob hob;
};

// A plain test without the fixture: these lookups read tables only and run no board.
TEST(BoardTablesTest, LookupsFollowTheShippedTables) {
  ASSERT_NE(FindSignalTable(4), nullptr);
  EXPECT_EQ(FindSignalTable(4)[1].Mode, 2u);
  EXPECT_EQ(FindSignalTable(0)[0].Mode, 0xFFu) << "ports without rows have a terminator-only table";
  EXPECT_EQ(FindSignalTable(6), nullptr);
  ASSERT_NE(FindDetectPins(5), nullptr);
  EXPECT_EQ(FindDetectPins(5)->Pin[2], 0x03040000u);
  EXPECT_EQ(FindDetectPins(3), nullptr);
  EXPECT_EQ(FindDetectPins(0xFF), nullptr) << "the end marker is not a record";
  for (UINT8 port = 0; port < 8; ++port) EXPECT_EQ(FindOutputPads(port), nullptr);

  // Port numbers are compared as 8 bits; the first matching record wins.
  static const SignalRow rows[] = {{0, 0, 0, 7, {}}, {0xFF, 0xFF, 0xFF, 0xFF, {}}};
  // 0x102 cut to 8 bits is 2, so this entry is found for port 2; of the two port-2 pin records the
  // first, with pin 1, is returned.
  static const PortTableEntry ports[] = {{0x102, rows}};
  static const DetectPinRecord pins[] = {{2, {1, 2, 3}}, {2, {4, 5, 6}}, {0xFF, {}}};
  static const OutputPadRecord outputs[] = {{0xFF, {}}};
  static const BoardPinRecord boardPins[] = {{0xFF, {}}};
  const BoardTables tables = {ports, 1, pins, outputs, boardPins};
  EXPECT_EQ(FindSignalTableIn(&tables, 2), rows);
  EXPECT_EQ(FindDetectPinsIn(&tables, 2)->Pin[0], 1u);
}

TEST_F(PortDetectTest, ResolvesEveryPortIntoTheHob) {
  struct Case {
    uint32_t in2a, in2b, in4a, in4b, in5;
    uint32_t mode2, mode4, mode5;
  };
  // Each case gives the five pad levels, then the modes expected for ports 2, 4 and 5; in the
  // first, 1,0 on port 2 selects mode 3 and 0,0 on port 4 mode 2.
  for (const Case& c : {Case{1, 0, 0, 0, 0, 3, 2, 3}, Case{0, 0, 1, 1, 1, 0, 0, 3},
                        Case{0, 1, 0, 1, 0, 3, 3, 3}, Case{1, 1, 1, 0, 1, 3, 0, 3}}) {
    SCOPED_TRACE(testing::Message() << c.in2a << c.in2b << " " << c.in4a << c.in4b << " " << c.in5);
    SetInputs(c.in2a, c.in2b, c.in4a, c.in4b, c.in5);
    // Refilled per case, so values left by the previous case cannot make an unwritten field look
    // written.
    std::memset(&hob, 0xA5, sizeof(hob));
    EXPECT_EQ(ResolveAll(), 0) << "no output pads, so no level change";

    // Rows are ports 0 to 5, columns Signal0, Signal1, Signal2 and Mode; ports 2 and 4 read their
    // second pad twice and port 5 its one pad three times, and ports without detect pins keep
    // kFill signals but get Mode 0xFFFF.
    const uint32_t expected[6][4] = {{kFill, kFill, kFill, 0xFFFF},
                                     {kFill, kFill, kFill, 0xFFFF},
                                     {c.in2a, c.in2b, c.in2b, c.mode2},
                                     {kFill, kFill, kFill, 0xFFFF},
                                     {c.in4a, c.in4b, c.in4b, c.mode4},
                                     {c.in5, c.in5, c.in5, c.mode5}};
    for (int p = 0; p < 6; ++p) {
      const PortEntry& e = hob.Port[p];
      EXPECT_EQ((std::vector<uint32_t>{e.Signal0, e.Signal1, e.Signal2, e.Mode}),
                (std::vector<uint32_t>(expected[p], expected[p] + 4)))
          << "port " << p;
    }
    EXPECT_TRUE(PadConfigurations().empty()) << "resolution only reads the detect pads";
  }
}

TEST_F(PortDetectTest, UnreadablePadGivesFfffAndLeavesThePortUnresolved) {
  SetInputs(1, 0, 0, 0, 0);
  pads->SetPadOwner(0x030A0008, 1);  // owned by another agent: reads fail
  ResolveAll();
  // Signal0 comes from the readable pad 0x030A0007 at level 0; both reads of the unreadable pad
  // give 0xFFFF, and Mode is 0xFFFF too.
  EXPECT_EQ(hob.Port[4].Signal0, 0u);
  EXPECT_EQ(hob.Port[4].Signal1, 0xFFFFu);
  EXPECT_EQ(hob.Port[4].Signal2, 0xFFFFu);
  EXPECT_EQ(hob.Port[4].Mode, 0xFFFFu);
  EXPECT_EQ(hob.Port[2].Mode, 3u) << "other ports are unaffected";

  FlexIoDataRecord record{};
  Run([&] { DetectPort(4, &record); });
  EXPECT_EQ(record.Mode[4], 0u) << "no row matched, so the record keeps its value";
}

TEST_F(PortDetectTest, DetectConfiguresPinsInOrderAndFillsTheRecord) {
  SetInputs(1, 0, 0, 0, 1);
  FlexIoDataRecord record;
  std::memset(&record, 0x5A, sizeof(record));
  Run([&] {
    for (UINT8 port = 0; port < PORT_COUNT; ++port) DetectPort(port, &record);
  });
  // Port 2's and port 4's pads are set to sense in their records' order, the repeated pad
  // configured again, and port 5's single pad gets the group configuration all three times.
  EXPECT_EQ(PadConfigurations(), (std::vector<PadConfigured>{
                                     {0x030A0000, PadCfgKind::Sense},
                                     {0x030A0001, PadCfgKind::Sense},
                                     {0x030A0001, PadCfgKind::Sense},
                                     {0x030A0007, PadCfgKind::Sense},
                                     {0x030A0008, PadCfgKind::Sense},
                                     {0x030A0008, PadCfgKind::Sense},
                                     {0x03040000, PadCfgKind::Group},
                                     {0x03040000, PadCfgKind::Group},
                                     {0x03040000, PadCfgKind::Group},
                                 }));
  EXPECT_EQ(record.Mode[2], 3u);
  EXPECT_EQ(record.Mode[4], 2u);
  EXPECT_EQ(record.Mode[5], 3u);
  // Ports 0, 1 and 3 have no detect pins, so their modes keep the 0x5A fill; output levels and
  // detect codes keep it for every port.
  for (int p : {0, 1, 3}) EXPECT_EQ(record.Mode[p], 0x5A5A5A5Au) << "port " << p;
  for (int p = 0; p < 6; ++p) {
    EXPECT_EQ(record.Port[p].Level[0], 0x5A5A5A5Au) << "no port has output pads";
    EXPECT_EQ(record.DetectCode[p], 0x5A);
  }
}

TEST_F(PortDetectTest, PortNumbersBeyondTheBoardTouchNothing) {
  // A HOB of exactly its size on the heap, so a write past entry 5 is caught.
  auto exact = std::make_unique<uint8_t[]>(sizeof(FlexIoConfigHob));
  std::memset(exact.get(), 0xA5, sizeof(FlexIoConfigHob));
  auto* target = reinterpret_cast<FlexIoConfigHob*>(exact.get());
  // A description that does list port 6, with a row its pads match.
  static const SignalRow rows[] = {{0, 0, 0, 1, {}}, {0xFF, 0xFF, 0xFF, 0xFF, {}}};
  static const PortTableEntry ports[] = {{6, rows}};
  static const DetectPinRecord pins[] = {{6, {0x030A0007, 0x030A0008, 0x030A0008}}, {0xFF, {}}};
  static const OutputPadRecord outputs[] = {{6, {0x03060003, 0x03060003, 0x03060003, 0x03060003}}, {0xFF, {}}};
  static const BoardPinRecord boardPins[] = {{0xFF, {}}};
  const BoardTables tables = {ports, 1, pins, outputs, boardPins};
  SetInputs(0, 0, 0, 0, 0);
  FlexIoDataRecord record;
  std::memset(&record, 0x5A, sizeof(record));
  UINT8 flags = 0;
  Run([&] {
    // Each out-of-range port goes through the shipped and the explicit-table form of all three
    // calls; the explicit table does list port 6 with a row its zero-level pads match, so the
    // empty log and unchanged bytes below show the port number alone stops them.
    for (UINT8 port : {UINT8(6), UINT8(7), UINT8(0xFF)}) {
      ResolvePort(target, port, &flags);
      ResolvePortIn(&tables, target, port, &flags);
      DetectPortIn(&tables, port, &record);
    }
  });
  EXPECT_TRUE(board.bus.Log().empty());
  EXPECT_EQ(flags, 0);
  for (size_t i = 0; i < sizeof(FlexIoConfigHob); ++i) ASSERT_EQ(exact[i], 0xA5) << "HOB byte " << i;
  for (size_t i = 0; i < sizeof(record); ++i) {
    ASSERT_EQ(reinterpret_cast<const uint8_t*>(&record)[i], 0x5A) << "record byte " << i;
  }
}

// A board description whose port 4 drives four output pads: the (0,0,0) row
// asks for levels 1, 0, 2, 1.
class OutputPadTest : public PortDetectTest {
 protected:
  // All four pads are in kBoardPads, so PadConfigurations and PadDword0Address cover their writes.
  static constexpr uint32_t kOut[4] = {0x03060003, 0x03040001, 0x03040002, 0x03050001};
  // The single row matches signals 0,0,0, gives mode 2 and asks for levels 1, 0, 2 and 1 on the
  // pads in kOut order.
  static inline const SignalRow kRows[] = {{0, 0, 0, 2, {1, 0, 2, 1}}, {0xFF, 0xFF, 0xFF, 0xFF, {}}};
  static inline const PortTableEntry kPorts[] = {{4, kRows}};
  static inline const DetectPinRecord kPins[] = {{4, {0x030A0007, 0x030A0008, 0x030A0008}}, {0xFF, {}}};
  static inline const OutputPadRecord kOutputs[] = {{4, {kOut[0], kOut[1], kOut[2], kOut[3]}}, {0xFF, {}}};
  static inline const BoardPinRecord kBoardPins[] = {{0xFF, {}}};
  const BoardTables tables = {kPorts, 1, kPins, kOutputs, kBoardPins};

  // Changes only bit 0 of dword 0, the bit Output reads back, and keeps the rest of the
  // configuration.
  void SetOutput(int j, uint32_t level) {
    pads->SetPadDword(kOut[j], 0, (pads->PadDword(kOut[j], 0) & ~1u) | level);
  }
  uint32_t Output(int j) const { return pads->PadDword(kOut[j], 0) & 1u; }

  // Target may be nullptr; the output pads are driven all the same.
  UINT8 Resolve(FlexIoConfigHob* target) {
    UINT8 flags = 0;
    Run([&] { ResolvePortIn(&tables, target, 4, &flags); });
    return flags;
  }
};

TEST_F(OutputPadTest, DrivesDifferingLevelsAndRaisesPadLevelChanged) {
  SetInputs(0, 0, 0, 0, 0);
  // All four start at 0: pads 0 and 3 must change to 1, pad 1 already holds 0, and pad 2 asks for
  // 2, which is not written, so it stays 0.
  for (int j = 0; j < 4; ++j) SetOutput(j, 0);
  EXPECT_EQ(Resolve(&hob), PadLevelChanged);
  EXPECT_EQ(hob.Port[4].Mode, 2u);
  EXPECT_EQ(Output(0), 1u);
  EXPECT_EQ(Output(1), 0u);
  EXPECT_EQ(Output(2), 0u);
  unsigned pad2Writes = 0;
  for (const PadConfigured& c : PadConfigurations()) pad2Writes += c.pad == kOut[2];
  EXPECT_EQ(pad2Writes, 1u) << "only its drive configuration: a wanted level other than 0 or 1 is not written";
  EXPECT_EQ(Output(3), 1u);
  // All four pads get the drive configuration before any level is written.
  const auto configs = PadConfigurations();
  ASSERT_GE(configs.size(), 4u);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(configs[j], (PadConfigured{kOut[j], PadCfgKind::Drive}));
  // Reads of dword 0 after its last write: the level check, and for a level
  // that differed one more read once it was written (or, for level 2, found
  // to differ).
  const unsigned readsAfterLastWrite[4] = {1, 1, 2, 1};
  for (int j = 0; j < 4; ++j) {
    unsigned reads = 0;
    for (const sim::Access& a : board.bus.Log()) {
      if (a.address != board_test::PadDword0Address(kOut[j])) continue;
      // A write resets the count, so what remains is the number of reads after this pad's last
      // dword 0 write.
      reads = a.IsWrite() ? 0 : reads + 1;
    }
    EXPECT_EQ(reads, readsAfterLastWrite[j]) << "output pad " << j;
  }

  FlexIoDataRecord record{};
  Run([&] { DetectPortIn(&tables, 4, &record); });
  // The record keeps the wanted levels as the row gives them, 2 included, not the levels read
  // back.
  EXPECT_EQ((std::vector<uint32_t>(record.Port[4].Level, record.Port[4].Level + 4)),
            (std::vector<uint32_t>{1, 0, 2, 1}));
}

TEST_F(OutputPadTest, MatchingOrUnreadableLevelsAreNoChange) {
  SetInputs(0, 0, 0, 0, 0);
  // Pads 0, 1 and 3 already hold their wanted levels and pad 2 cannot be read, so nothing differs
  // and no flag is raised.
  SetOutput(0, 1);
  SetOutput(1, 0);
  SetOutput(3, 1);
  pads->SetPadOwner(kOut[2], 1);  // level 2 is never read back as such; this pad is unreadable
  EXPECT_EQ(Resolve(&hob), 0);

  // Pad 3 at 0 now differs from its wanted 1.
  SetOutput(3, 0);
  EXPECT_EQ(Resolve(nullptr), PadLevelChanged) << "no HOB: output pads are still driven";
  EXPECT_EQ(Output(3), 1u);
}

}  // namespace
