// Pad identifiers, series detection, group tables and validity rules.
#include <sstream>

#include "tests/pei_gpio/gpio_fixture.h"

namespace gpio_test {
namespace {

// Address the series detection reads its 16-bit chipset identifier from. Counting log entries at
// exactly this address shows how often detection goes to the hardware.
constexpr uint64_t kDeviceIdAddress = 0xE00F8002;

class PadIdsTest : public PadTest {
 protected:
  // LogIn is given the same address as both bounds, so it keeps only accesses to this one
  // register.
  size_t DeviceIdReads() const { return LogIn(kDeviceIdAddress, kDeviceIdAddress).size(); }
};

// Bits 4:0 of the identifier are ignored. 0x0280 through 0x029F all give series 2. 0x02A0 sets bit
// 5 and gives 0xFF, as do 0x0260 and the all-zero and all-one values. An unrecognised chipset
// still gets table 1.
TEST_F(PadIdsTest, DetectsSeriesFromDeviceIdIgnoringLowFiveBits) {
  struct Case {
    uint16_t device_id;
    ChipsetSeries series;
  } cases[] = {
      {0x0280, 2}, {0x029F, 2}, {0x9D80, 2}, {0x9D9F, 2},
      {0x0680, 1}, {0x069F, 1}, {0xA300, 1}, {0xA31F, 1},
      {0x02A0, 0xFF}, {0x0260, 0xFF}, {0x9DA0, 0xFF}, {0xA320, 0xFF}, {0x0000, 0xFF}, {0xFFFF, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "device id 0x" << std::hex << c.device_id);
    UseChipset(c.device_id);
    EXPECT_EQ(DetectChipsetSeries(), c.series);
    UINT32 rows = 0;
    const PadGroupDesc* table = SelectGroupTable(&rows);
    bool series2 = c.series == 2;
    EXPECT_EQ(IsSeries2(), series2 ? TRUE : FALSE);
    // Only series 2 selects the second table. Series 1 and an unknown chipset (0xFF) both fall
    // back to the first table.
    EXPECT_EQ(table, series2 ? GroupTable2 : GroupTable1);
    EXPECT_EQ(rows, series2 ? 15u : 17u);
    // The first group ID is the series base, and the last is that base plus rows minus one. For
    // example, 0x300 + 17 - 1 = 0x310 and 0x400 + 15 - 1 = 0x40E.
    EXPECT_EQ(GroupIdOf(0), series2 ? 0x400u : 0x300u);
    EXPECT_EQ(LastGroupId(), series2 ? 0x40Eu : 0x310u);
  }
}

// A recognised series is cached after its first read. A later identifier change and a later pad
// check both cause no new read, so the log holds one 16-bit read returning 0xA31F.
TEST_F(PadIdsTest, RecognisedSeriesIsReadOnceAndKept) {
  UseChipset(0xA31F);
  EXPECT_EQ(DetectChipsetSeries(), 1);
  board.SetChipsetDeviceId(0x9D80);  // a later change is not seen
  EXPECT_EQ(DetectChipsetSeries(), 1);
  EXPECT_TRUE(PadIsValid(PadId(3, 0, 0)));
  EXPECT_EQ(DeviceIdReads(), 1u);
  EXPECT_EQ(board.bus.Log().front(), Read16(kDeviceIdAddress, 0xA31F));
}

// The 0xFF answer is never cached, so each call reads the identifier again. The first answer that
// names a known series is cached like any other.
TEST_F(PadIdsTest, UnknownChipsetIsDetectedAgainOnEveryCallAndUsesSeries1Rules) {
  UseChipset(0x1234);
  EXPECT_EQ(DetectChipsetSeries(), 0xFF);
  EXPECT_EQ(DetectChipsetSeries(), 0xFF);
  EXPECT_EQ(DeviceIdReads(), 2u);
  // With an unknown series, pads are checked against table 1: prefix 3 is accepted and prefix 4 is
  // refused.
  EXPECT_TRUE(PadIsValid(PadId(3, 6, 7)));
  EXPECT_FALSE(PadIsValid(PadId(4, 6, 7)));
  // Once the identifier reads as a known chipset, that answer is kept.
  board.SetChipsetDeviceId(0x0285);
  EXPECT_EQ(DetectChipsetSeries(), 2);
  size_t reads = DeviceIdReads();
  EXPECT_EQ(DetectChipsetSeries(), 2);
  EXPECT_EQ(DeviceIdReads(), reads);
}

// A pad is valid only if its prefix matches the series, its row exists, and its pad number is
// below that row's PadCount. For example, table 1 row 6 has 8 pads, so pad 7 passes and pad 8
// fails. Row 16 has 9 pads and row 17 does not exist. Under series 2, row 14 has 6 pads and prefix
// 3 is refused.
TEST_F(PadIdsTest, PadValidityChecksChipsetIdGroupAndPadNumber) {
  struct Case {
    uint16_t device_id;
    uint32_t pad;
    bool valid;
  } cases[] = {
      {kSeries1DeviceId, PadId(3, 6, 7), true},   {kSeries1DeviceId, PadId(3, 6, 8), false},
      {kSeries1DeviceId, PadId(4, 6, 7), false},  {kSeries1DeviceId, PadId(3, 17, 0), false},
      {kSeries1DeviceId, PadId(3, 0, 24), true},  {kSeries1DeviceId, PadId(3, 0, 25), false},
      {kSeries1DeviceId, PadId(3, 12, 39), true}, {kSeries1DeviceId, PadId(3, 16, 8), true},
      {kSeries1DeviceId, PadId(3, 16, 9), false}, {kSeries1DeviceId, PadId(3, 6, 0x107), false},
      {kSeries2DeviceId, PadId(4, 14, 5), true},  {kSeries2DeviceId, PadId(4, 14, 6), false},
      {kSeries2DeviceId, PadId(4, 15, 0), false}, {kSeries2DeviceId, PadId(3, 0, 0), false},
      {kSeries2DeviceId, PadId(4, 9, 39), true},  {kSeries2DeviceId, PadId(4, 9, 40), false},
      {kSeries2DeviceId, PadId(4, 8, 15), true},  {kSeries2DeviceId, PadId(5, 8, 15), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pad 0x" << std::hex << c.pad);
    UseChipset(c.device_id);
    EXPECT_EQ(PadIsValid(c.pad), c.valid ? TRUE : FALSE);
  }
}

// The index must be below the number of 32-pad registers the row needs, rounded up. Row 12 of
// table 1 has 40 pads, so indices 0 and 1 pass and 2 fails. Row 0 has 25 pads and allows only 0.
// Group IDs outside base..last, or from the other series, fail.
TEST_F(PadIdsTest, GroupRegisterIndexBoundaries) {
  struct Case {
    uint16_t device_id;
    uint32_t group;
    uint32_t index;
    bool ok;
  } cases[] = {
      {kSeries1DeviceId, 0x30C, 1, true},  {kSeries1DeviceId, 0x30C, 2, false},
      {kSeries1DeviceId, 0x300, 0, true},  {kSeries1DeviceId, 0x300, 1, false},
      {kSeries1DeviceId, 0x310, 0, true},  {kSeries1DeviceId, 0x311, 0, false},
      {kSeries1DeviceId, 0x2FF, 0, false}, {kSeries1DeviceId, 0x400, 0, false},
      {kSeries2DeviceId, 0x409, 1, true},  {kSeries2DeviceId, 0x409, 2, false},
      {kSeries2DeviceId, 0x40E, 0, true},  {kSeries2DeviceId, 0x40F, 0, false},
      {kSeries2DeviceId, 0x400, 0, true},  {kSeries2DeviceId, 0x30C, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "group 0x" << std::hex << c.group << " index " << c.index);
    UseChipset(c.device_id);
    EXPECT_EQ(GroupRegIndexOk(c.group, c.index), c.ok ? TRUE : FALSE);
  }
}

// Only the low byte is used as the row number. So under series 2, 0x309 returns row 9's 40 pads. A
// row past the table end returns 0.
TEST_F(PadIdsTest, GroupPadCountTakesTheRowWithoutComparingChipsetId) {
  UseChipset(kSeries2DeviceId);
  EXPECT_EQ(GroupPadCount(0x405), 24u);
  EXPECT_EQ(GroupPadCount(0x309), 40u);  // row 9 of the series-2 table
  EXPECT_EQ(GroupPadCount(0x40F), 0u);
  UseChipset(kSeries1DeviceId);
  EXPECT_EQ(GroupPadCount(0x315), 0u);
  EXPECT_EQ(GroupPadCount(0x310), 9u);
  // Table 1 row 6 has SMI blocks but its NMI bases are 0xFFFF. Row 0 has no SMI blocks, and row 1
  // has NMI blocks.
  EXPECT_TRUE(GroupHasSmi(0x306));
  EXPECT_FALSE(GroupHasNmi(0x306));
  EXPECT_FALSE(GroupHasSmi(0x300));
  EXPECT_TRUE(GroupHasNmi(0x301));
}

// The address is 0xFD000000 | port << 16 | offset, with the port cut to 8 bits and the offset to
// 16 bits. So 0x16D becomes 0x6D and 0x1FFFC becomes 0xFFFC, giving 0xFD6DFFFC.
TEST_F(PadIdsTest, CommunityAddressWrapsOffsetAndPortToTheirWidths) {
  EXPECT_EQ(PcrAddress(0x6E, 0x600), 0xFD6E0600u);
  EXPECT_EQ(PcrAddress(0x16D, 0x1FFFC), 0xFD6DFFFCu);
}

// The group tables exactly as the chipset documents them, one row per line:
// PortId OwnerBase HostOwnBase IrqStatus IrqEnable GpeStatus GpeEnable
// SmiStatus SmiEnable NmiStatus NmiEnable CfgLock TxLock PadCfgBase
// (hexadecimal) and PadCount (decimal).
constexpr const char* kTable1Text = R"(
6E 20 C0 100 120 140 160 FFFF FFFF FFFF FFFF 80 84 600 25
6E 30 C4 104 124 144 164 184 1A4 1C4 1E4 88 8C 790 26
6D 20 C0 100 120 140 160 180 1A0 1C0 1E0 80 84 600 24
6D 2C C4 104 124 144 164 184 1A4 1C4 1E4 88 8C 780 24
6B 38 C8 108 128 148 168 188 1A8 1C8 1E8 90 94 900 13
6B 40 CC 10C 12C 14C 16C FFFF FFFF FFFF FFFF 98 9C 9D0 24
6D 38 C8 108 128 148 168 188 1A8 FFFF FFFF 90 94 900 8
6B 2C C4 104 124 144 164 FFFF FFFF FFFF FFFF 88 8C 780 24
6A 30 C8 108 128 148 168 188 1A8 1C8 1E8 90 94 740 18
6A 3C CC 10C 12C 14C 16C FFFF FFFF FFFF FFFF 98 9C 860 12
6B 20 C0 100 120 140 160 FFFF FFFF FFFF FFFF 80 84 600 24
6C 20 B0 100 120 140 160 FFFF FFFF FFFF FFFF 80 84 600 16
6D 40 D0 110 130 150 170 FFFF FFFF FFFF FFFF A0 A4 A00 40
6B 4C D0 FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF A0 A4 B50 9
6D 3C CC FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF 98 9C 980 8
6A 20 C0 FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF 80 84 600 11
6A 28 C4 FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF 88 8C 6B0 9
)";
// Table 2 has 15 rows, matching the row count expected for series 2 above.
constexpr const char* kTable2Text = R"(
6E 20 B0 100 120 140 160 FFFF FFFF FFFF FFFF 80 84 600 25
6E 30 B4 104 124 144 164 184 1A4 1C4 1E4 88 8C 790 26
6A 20 B0 100 120 140 160 180 1A0 1C0 1E0 80 84 600 24
6D 20 B0 100 120 140 160 180 1A0 1C0 1E0 80 84 600 24
6A 2C B4 104 124 144 164 184 1A4 1C4 1E4 88 8C 780 24
6D 30 B4 104 124 144 164 FFFF FFFF FFFF FFFF 88 8C 790 24
6E 40 B8 108 128 148 168 FFFF FFFF FFFF FFFF 90 94 930 8
6D 3C B8 108 128 148 168 FFFF FFFF FFFF FFFF 90 94 910 24
6C 20 B0 100 120 140 160 FFFF FFFF FFFF FFFF 80 84 600 16
6D 48 BC 10C 12C 14C 16C FFFF FFFF FFFF FFFF 98 9C A90 40
6E 44 BC 10C 12C 14C 16C FFFF FFFF FFFF FFFF 98 9C 9B0 9
6B 20 B0 100 120 140 160 FFFF FFFF FFFF FFFF 80 84 600 8
6B 24 B4 FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF 88 8C 680 11
6A 38 B8 FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF 90 94 900 9
6A 40 BC 10C 12C 14C 16C FFFF FFFF FFFF FFFF 98 9C 990 6
)";

// Compares each table row with one text line: 14 hex fields, then a decimal pad count. It then
// checks that the paired status and enable blocks are both present or both absent. Finally it
// checks that no text is left over.
void ExpectTableMatches(const PadGroupDesc* table, unsigned rows, const char* text) {
  std::istringstream in(text);
  for (unsigned row = 0; row < rows; ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    // Treats the row as an array of UINT16 starting at PortId. This relies on the fields being
    // declared in text order with nothing between them.
    const UINT16* fields = &table[row].PortId;
    for (int f = 0; f < 14; ++f) {
      // The stream's base setting persists between reads, so each field read sets hex again after
      // the decimal pad count. Read as hex, a pad count of 25 would become 37.
      unsigned expected = 0;
      in >> std::hex >> expected;
      EXPECT_EQ(fields[f], expected) << "field " << f;
    }
    unsigned pads = 0;
    in >> std::dec >> pads;
    EXPECT_EQ(table[row].PadCount, pads);
    // Blocks that come in sets are present or absent together.
    EXPECT_EQ(table[row].IrqStatusBase == 0xFFFF, table[row].GpeEnableBase == 0xFFFF);
    EXPECT_EQ(table[row].SmiStatusBase == 0xFFFF, table[row].SmiEnableBase == 0xFFFF);
    EXPECT_EQ(table[row].NmiStatusBase == 0xFFFF, table[row].NmiEnableBase == 0xFFFF);
  }
  // Once every row has been read, only whitespace remains. Any further extraction should fail, and
  // a success means the text has surplus rows.
  unsigned extra;
  EXPECT_FALSE(in >> extra) << "table text has more rows than the table";
}

TEST(GroupTables, MatchTheChipsetLayoutRowForRow) {
  static_assert(sizeof(PadGroupDesc) == 15 * sizeof(UINT16));
  ExpectTableMatches(GroupTable1, GroupTable1Rows, kTable1Text);
  ExpectTableMatches(GroupTable2, GroupTable2Rows, kTable2Text);
}

// The address is 0xFD000000 | port << 16 | base + step × index, where the step is 8 for the two
// lock kinds and 4 for the rest. Example: group 0x30C is table 1 row 12, port 0x6D. Its CfgLock
// base 0xA0 plus 8 gives 0xA8, and its GpeEnable base 0x170 plus 4 gives 0x174.
TEST_F(PadIdsTest, GroupRegistersAreReadAtTheirTableOffsets) {
  struct Case {
    uint16_t device_id;
    RegKind kind;
    uint32_t group;
    uint32_t index;
    uint64_t address;
  } cases[] = {
      {kSeries1DeviceId, RegKind::CfgLock, 0x30C, 1, 0xFD6D00A8},
      {kSeries1DeviceId, RegKind::GpeEnable, 0x30C, 1, 0xFD6D0174},
      {kSeries1DeviceId, RegKind::HostOwn, 0x30B, 0, 0xFD6C00B0},
      {kSeries1DeviceId, RegKind::SmiEnable, 0x308, 0, 0xFD6A01A8},
      {kSeries1DeviceId, RegKind::NmiEnable, 0x304, 0, 0xFD6B01E8},
      {kSeries1DeviceId, RegKind::TxLock, 0x310, 0, 0xFD6A008C},
      {kSeries1DeviceId, RegKind::GpeStatus, 0x309, 0, 0xFD6A014C},
      {kSeries1DeviceId, RegKind::SmiStatus, 0x306, 0, 0xFD6D0188},
      {kSeries2DeviceId, RegKind::HostOwn, 0x409, 1, 0xFD6D00C0},
      {kSeries2DeviceId, RegKind::TxLock, 0x409, 1, 0xFD6D00A4},
      {kSeries2DeviceId, RegKind::GpeEnable, 0x40E, 0, 0xFD6A016C},
      {kSeries2DeviceId, RegKind::SmiEnable, 0x402, 0, 0xFD6A01A0},
      {kSeries2DeviceId, RegKind::CfgLock, 0x40C, 0, 0xFD6B0088},
      {kSeries2DeviceId, RegKind::NmiEnable, 0x403, 0, 0xFD6D01E0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "group 0x" << std::hex << c.group << " kind "
                                    << static_cast<unsigned>(c.kind));
    UseChipset(c.device_id);
    // Detection runs before the log is cleared, so its identifier read is not counted as the
    // register access.
    DetectChipsetSeries();
    board.bus.ClearLog();
    GroupRegRead(c.kind, c.group, c.index);
    auto log = CommunityLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].address, c.address);
  }
}

// A kind whose table base is 0xFFFF, such as SMI in row 0, NMI in row 6 or GPE in row 13, returns
// 0 without a bus access. So does a kind value with no register.
TEST_F(PadIdsTest, AbsentBlocksAndUnknownKindsReadZeroWithoutAccess) {
  DetectChipsetSeries();
  board.bus.ClearLog();
  EXPECT_EQ(GroupRegRead(RegKind::SmiEnable, 0x300, 0), 0u);
  EXPECT_EQ(GroupRegRead(RegKind::NmiEnable, 0x306, 0), 0u);
  EXPECT_EQ(GroupRegRead(RegKind::GpeEnable, 0x30D, 0), 0u);
  EXPECT_EQ(GroupRegRead(static_cast<RegKind>(8), 0x301, 0), 0u);
  EXPECT_TRUE(CommunityLog().empty());
}

}  // namespace
}  // namespace gpio_test
