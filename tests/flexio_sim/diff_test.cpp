// flexio-sim --diff: exactly what two runs decided differently.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/flexio-sim/report_diff.h"
#include "tools/flexio-sim/scenario_compose.h"

namespace {

using flexio_sim::json;

json RunOf(const std::string& example, const std::vector<std::string>& sets = {}, unsigned boots = 1) {
  json scenario = flexio_sim::ComposeScenarioFile(std::string(FLEXIO_SCENARIO_DIR) + "/" + example);
  for (const std::string& text : sets) {
    flexio_sim::ScenarioSetting setting;
    EXPECT_TRUE(flexio_sim::ParseSetting(text, setting));
    flexio_sim::ApplySetting(scenario, setting);
  }
  return flexio_sim::RunScenario(scenario, boots);
}

std::string Text(const json& diff) {
  std::ostringstream out;
  flexio_sim::PrintDiff(diff, out);
  return out.str();
}

// The typical board against a first boot, line for line (the expected text
// is typical-vs-first-boot.diff beside this test).
TEST(DiffTest, TypicalBoardAgainstFirstBoot) {
  const json diff = flexio_sim::DiffRuns(RunOf("typical-pass.json"), "docs/scenarios/typical-pass.json",
                                         RunOf("first-boot.json"), "docs/scenarios/first-boot.json");
  std::ifstream expected(std::string(FLEXIO_TEST_DIR) + "/typical-vs-first-boot.diff");
  std::stringstream text;
  text << expected.rdbuf();
  EXPECT_EQ(Text(diff), text.str());
}

// A change that only moves things in time (the bridge busy for longer) or
// nothing at all shows no difference; a saved report compares as the run.
TEST(DiffTest, NothingButWhatWasDecidedDifferently) {
  const json locked = RunOf("locked-pads.json");
  EXPECT_EQ(flexio_sim::DiffRuns(locked, "a", RunOf("locked-pads.json", {"chipset.bridge.busy_reads_after=7"}),
                                 "b")["differences"],
            json::array());
  const json saved = json::parse(locked.dump());
  ASSERT_TRUE(flexio_sim::IsSavedReport(saved));
  EXPECT_FALSE(flexio_sim::IsSavedReport(flexio_sim::ParseScenarioText(flexio_sim::BuiltinScenario())));
  EXPECT_EQ(flexio_sim::DiffRuns(saved, "a", locked, "b")["differences"], json::array());
}

// Boots line up one by one; a boot only one run has shows against nothing.
TEST(DiffTest, BootsLineUp) {
  const json diff = flexio_sim::DiffRuns(RunOf("typical-pass.json"), "a",
                                         RunOf("typical-pass.json", {"chipset.pads.0x0302000E.input=0"}, 3), "b");
  const std::string text = Text(diff);
  EXPECT_NE(text.find("\nboot 1: decisions.switches.mode: 1 -> 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nboot 2: decisions.switches.mode: (none) -> 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nverdict: still resetting after 1 boot -> steady after 2 boots\n"), std::string::npos) << text;
}

}  // namespace
