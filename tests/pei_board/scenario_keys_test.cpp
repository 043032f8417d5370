// flexio-sim keys of the board models: values reach the models, and a bad
// value names its key path.
#include <gtest/gtest.h>

#include <string>

#include "board_side_fixture.h"
#include "tools/flexio-sim/scenario.h"

namespace {

using flexio_sim::json;

// One rejected scenario: a name used for the test name and printed output, the JSON text, and the
// dotted key path the error must report.
struct BadKey {
  const char* name;
  const char* scenario;
  const char* key;
};

// Lets googletest print a failing case by its name instead of the struct's raw bytes.
void PrintTo(const BadKey& c, std::ostream* os) { *os << c.name; }

class BoardScenarioKeyTest : public testing::TestWithParam<BadKey> {};

// LoadScenario must throw ScenarioError, and a normal return is a failure. e.key() must equal the
// expected path, with the message printed on a mismatch.
TEST_P(BoardScenarioKeyTest, ErrorNamesTheKey) {
  sim::Board board;
  try {
    flexio_sim::LoadScenario(json::parse(GetParam().scenario), board);
    FAIL() << "accepted";
  } catch (const flexio_sim::ScenarioError& e) {
    EXPECT_EQ(e.key(), GetParam().key) << e.what();
  }
}

// Each case breaks one rule: an unknown key, a port that takes no level, a latch value above 255,
// the select index 0x07 used as a register, a pin bit above seven (0x8A), a driven level above
// one, an address with no device, an unknown device key, and an unknown status name.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardScenarioKeyTest,
    testing::Values(
        BadKey{"UnknownSuperIoKey", R"({"super_io": {"levels": {}}})", "super_io.levels"},
        BadKey{"NotALevelPort", R"({"super_io": {"board_levels": {"0xA09": 1}}})", "super_io.board_levels.0xA09"},
        BadKey{"LatchTooLarge", R"({"super_io": {"latches": {"0xA07": 256}}})", "super_io.latches.0xA07"},
        BadKey{"SelectIndexIsNoRegister", R"({"super_io": {"registers": {"0x07": 1}}})", "super_io.registers.0x07"},
        BadKey{"PinBitAboveSeven", R"({"super_io": {"driving": {"0x8A": 1}}})", "super_io.driving.0x8A"},
        BadKey{"DrivenLevelAboveOne", R"({"super_io": {"driving": {"0x81": 2}}})", "super_io.driving.0x81"},
        BadKey{"NoDeviceThere", R"({"smbus_devices": {"0xF2": {}}})", "smbus_devices.0xF2"},
        BadKey{"UnknownDeviceKey", R"({"smbus_devices": {"0xF4": {"fails": 1}}})", "smbus_devices.0xF4.fails"},
        BadKey{"DeviceStatus", R"({"smbus_devices": {"0xF8": {"fail_status": "EFI_NOPE"}}})",
               "smbus_devices.0xF8.fail_status"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardScenarioTest, KeysReachTheModels) {
  sim::Board board;
  // Values may be given as JSON numbers or as hex strings, and both forms reach the models.
  flexio_sim::LoadScenario(json::parse(R"({
      "super_io": {"registers": {"0xC3": "0x5A"}, "board_levels": {"0xA02": "0x81"},
                   "latches": {"0xA08": 7}, "driving": {"0x22": 1}},
      "smbus_devices": {"0xF0": {"registers": {"3": 9}, "fail_from": 4, "fail_status": "EFI_TIMEOUT"},
                        "0xFC": {"absent": true}}
  })"),
                           board);
  const sim::SuperIo& sio = sim::SuperIoOf(board);
  EXPECT_EQ(sio.GpioRegister(0xC3), 0x5A);
  EXPECT_EQ(sio.BoardLevels(2), 0x81);
  EXPECT_EQ(sio.Latch(8), 7);
  EXPECT_TRUE(sio.Pin(0x22).isOutput);
  EXPECT_EQ(sio.Pin(0x22).level, 1);
  const sim::BoardSmbusDevices& devices = sim::SmbusDevicesOf(board);
  EXPECT_EQ(devices.At(0xF0).registers[3], 9);
  EXPECT_EQ(devices.At(0xF0).failFrom, 4u);
  EXPECT_EQ(devices.At(0xF0).failStatus, EFI_TIMEOUT);
  EXPECT_FALSE(devices.Present(0xFC));
  // The bus is asked with the 7-bit address, 0xFC >> 1 = 0x7E, and an absent device is not
  // attached there.
  EXPECT_EQ(board.smbus.DeviceAt(0xFC >> 1), nullptr);
}

}  // namespace
