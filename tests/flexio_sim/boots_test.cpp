// flexio-sim --boots: successive boots, what a reset keeps, and the verdict.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/flexio-sim/boots.h"
#include "tools/flexio-sim/scenario.h"
#include "tools/flexio-sim/scenario_compose.h"

namespace {

using flexio_sim::json;

json BootsOf(const std::string& scenario, unsigned boots) {
  return flexio_sim::RunScenario(flexio_sim::ParseScenarioText(scenario), boots);
}

json ExampleBoots(const std::string& name, unsigned boots) {
  return flexio_sim::RunScenario(flexio_sim::ComposeScenarioFile(std::string(FLEXIO_SCENARIO_DIR) + "/" + name), boots);
}

std::vector<std::string> ResetCodes(const json& result) {
  std::vector<std::string> codes;
  for (const json& b : result["boots"]) codes.push_back(b["reset"].is_null() ? "none" : b["reset"]["code"]);
  return codes;
}

// The typical board resets once: the pins it drives are standby-powered, so
// the second boot finds them as asked and runs quietly.
TEST(BootsTest, TypicalBoardSettlesAfterItsReset) {
  const json result = BootsOf(flexio_sim::BuiltinScenario(), 5);
  EXPECT_EQ(ResetCodes(result), (std::vector<std::string>{"platform_control_request", "none"}));
  EXPECT_EQ(result["verdict"]["code"], "steady");
  EXPECT_EQ(result["verdict"]["text"], "steady after 2 boots");
  EXPECT_TRUE(result["verdict"]["repeats_from_boot"].is_null());
  const json& second = result["boots"][1];
  EXPECT_EQ(second["started_from"]["pins"], json::parse(R"({"0x81": "drives 0", "0x83": "drives 1"})"));
  EXPECT_EQ(second["report"]["decisions"]["switches"]["switches"][0]["found"], 0);
  EXPECT_TRUE(second["report"]["reset_decision"]["reasons"].empty());
  EXPECT_TRUE(result["boots"][0]["report"].is_null()) << "the first boot's report is the top level";
}

// The switch pad's level is a chipset pad register: the reset takes it back
// to its power-on value, so a Setup asking it high resets on every boot.
TEST(BootsTest, BoardThatResetsOnEveryBootIsReportedSo) {
  const json result = ExampleBoots("locked-switch-pad.json", 4);
  EXPECT_EQ(result["boots"].size(), 4u);
  const json& verdict = result["verdict"];
  EXPECT_EQ(verdict["code"], "still_resetting");
  EXPECT_EQ(verdict["text"], "still resetting after 4 boots");
  EXPECT_EQ(verdict["repeats_from_boot"], 1);
  EXPECT_EQ(verdict["state_repeats_at_boot"], 3)
      << "boot 2 starts with the settings block boot 1 wrote, boot 3 exactly as boot 2";
  EXPECT_NE(verdict["why"].get<std::string>().find(
                "reset because SwitchChanged: switch pad 0x03060003 found 0, asked 1"),
            std::string::npos);
}

// One boot of the carry-over table each way: what the first boot changed and
// the second finds again, and what the second finds at power-on values.
TEST(BootsTest, ResetKeepsStandbyAndNonVolatileStateOnly) {
  const json result = ExampleBoots("first-boot.json", 2);
  const json& first = result;
  const json& second = result["boots"][1]["report"];
  // Super I/O pins: standby-powered, as the first boot left them.
  EXPECT_EQ(second["super_io"]["pins"][0]["found"], first["super_io"]["pins"][0]["now"]);
  EXPECT_EQ(second["super_io"]["pins"][1]["found"]["output"], true);
  // The settings block written through the platform-control interface.
  json read;
  for (const json& c : second["platform_control"]) {
    if (c["call"] == "SettingsRead") read = c["block"];
  }
  ASSERT_FALSE(read.is_null());
  EXPECT_EQ(read[8], 0x4A) << "0x40 from the scenario, bits 1 and 3 from the first boot's request";
  // Chipset pads: back to power-on, so the switch pad is found low again.
  EXPECT_EQ(second["decisions"]["switches"]["switches"][2]["found"], 0);
  // HOBs: lost, the second boot's list has only its own two.
  EXPECT_EQ(first["hobs"].size(), 2u);
  EXPECT_EQ(second["hobs"].size(), 2u);
}

TEST(BootsTest, CarryOverTakesAndGivesBackTheSameState) {
  flexio_sim::CarryOver carry;
  {
    sim::Board board;
    flexio_sim::LoadScenario(json::parse(R"({"cmos": {"bytes": {"0x68": 2}},
                                             "variables": {"FlexIoData": {"absent": true},
                                                           "Setup": {"bytes": {"0x6E7": 5}}},
                                             "super_io": {"driving": {"0x81": 1}},
                                             "platform_control": {"settings": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]}})"),
                             board);
    carry = flexio_sim::TakeCarryOver(board);
  }
  sim::Board board;
  flexio_sim::ApplyCarryOver(carry, board);
  EXPECT_EQ(flexio_sim::TakeCarryOver(board), carry);
  EXPECT_FALSE(carry.flexIoData.has_value());
  EXPECT_EQ((*carry.setup)[0x6E7], 5);
  EXPECT_EQ(board.cmos.Byte(0x68), 2);
  EXPECT_EQ(board.platformControl.settings.Bytes[15], 16);
}

TEST(BootsTest, TextHasAHeaderPerBootAndTheVerdict) {
  const json result = BootsOf(flexio_sim::BuiltinScenario(), 3);
  std::ostringstream text;
  flexio_sim::PrintBoots(result, text, false, true);
  const std::string out = text.str();
  const size_t boot1 = out.find("######## boot 1 ########");
  const size_t boot2 = out.find("######## boot 2 ########\n  started from the board as the reset left it: "
                                "pin 0x81 drives 0, pin 0x83 drives 1; settings block 00 00 00 00 00 00 00 00 0A");
  const size_t verdict = out.find("== boots ==\n  boot 1: reset requested through PlatformControlPpi");
  ASSERT_NE(boot1, std::string::npos) << out;
  ASSERT_NE(boot2, std::string::npos) << out;
  ASSERT_NE(verdict, std::string::npos) << out;
  EXPECT_LT(boot1, boot2);
  EXPECT_LT(boot2, verdict);
  EXPECT_NE(out.find("  boot 2: no reset\n  steady after 2 boots\n"), std::string::npos);

  std::ostringstream plain;
  flexio_sim::PrintBoots(result, plain, false, false);
  std::ostringstream single;
  flexio_sim::PrintReport(result, single, false);
  EXPECT_EQ(plain.str(), single.str()) << "one boot asked for: today's report alone";
}

}  // namespace
