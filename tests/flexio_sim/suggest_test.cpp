// What to change: the outcomes of a run with the inputs that decided them,
// and the changes the search proposes, each run again here to check it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/flexio-sim/outcomes.h"
#include "tools/flexio-sim/scenario_compose.h"
#include "tools/flexio-sim/suggest.h"

namespace {

using flexio_sim::json;
using flexio_sim::Outcome;

json Example(const std::string& name) {
  return flexio_sim::ComposeScenarioFile(std::string(FLEXIO_SCENARIO_DIR) + "/" + name);
}

json WithSets(json scenario, const std::vector<std::string>& sets) {
  for (const std::string& text : sets) {
    flexio_sim::ScenarioSetting setting;
    EXPECT_TRUE(flexio_sim::ParseSetting(text, setting)) << text;
    flexio_sim::ApplySetting(scenario, setting);
  }
  return scenario;
}

struct Search {
  json scenario;
  unsigned boots;
  json result;
  std::vector<Outcome> outcomes;
  std::vector<json> suggestions;
  flexio_sim::SearchFigures figures;

  Search(json board, unsigned n) : scenario(std::move(board)), boots(n) {
    result = flexio_sim::RunScenario(scenario, boots);
    outcomes = flexio_sim::FindOutcomes(scenario, result, boots);
    suggestions = flexio_sim::Suggest(scenario, outcomes, boots, &figures);
  }
  // The outcome of `code`, and its suggestions.
  size_t Index(const std::string& code) const {
    for (size_t i = 0; i < outcomes.size(); ++i) {
      if (outcomes[i].code == code) return i;
    }
    ADD_FAILURE() << "no outcome " << code;
    return 0;
  }
};

const flexio_sim::DecidingInput* InputOf(const Outcome& o, const std::string& key) {
  for (const auto& in : o.inputs) {
    if (in.key == key) return &in;
  }
  return nullptr;
}

std::vector<std::string> Codes(const std::vector<Outcome>& outcomes) {
  std::vector<std::string> codes;
  for (const Outcome& o : outcomes) codes.push_back(o.code);
  return codes;
}

// The inputs are named as scenario keys with their values on this board, and
// only those a board engineer sets are settable: the state a previous boot
// left and the platform's locks are not.
TEST(OutcomesTest, NameTheInputsThatDecidedThem) {
  const json typical = flexio_sim::ParseScenarioText(flexio_sim::BuiltinScenario());
  const json result = flexio_sim::RunScenario(typical);
  const std::vector<Outcome> outcomes = flexio_sim::FindOutcomes(typical, result, 1);
  EXPECT_EQ(Codes(outcomes), (std::vector<std::string>{"reset", "port_unresolved", "smbus_not_tuned"}));
  const Outcome& reset = outcomes[0];
  struct Expected {
    const char* key;
    json value;
    const char* kind;
    bool settable;
  };
  for (const Expected& e : {Expected{"variables.Setup.bytes.0x6E4", 1, "option", true},
                            Expected{"chipset.pads.0x0302000E.input", 1, "strap", true},
                            Expected{"super_io.driving.0x81", 1, "state", false}}) {
    const auto* in = InputOf(reset, e.key);
    ASSERT_NE(in, nullptr) << e.key;
    EXPECT_EQ(in->value, e.value) << e.key;
    EXPECT_EQ(in->kind, e.kind) << e.key;
    EXPECT_EQ(in->Settable(), e.settable) << e.key;
  }
  EXPECT_EQ(InputOf(outcomes[2], "cmos.bytes.0x68")->value, 0);
  EXPECT_NE(outcomes[1].unchangeable.find("no detect pins"), std::string::npos);

  // Across boots, the reasons of the boots that keep resetting decide.
  const json locked = Example("locked-switch-pad.json");
  const Outcome still = flexio_sim::FindOutcomes(locked, flexio_sim::RunScenario(locked, 3), 3)[0];
  EXPECT_EQ(still.code, "still_resetting");
  EXPECT_EQ(InputOf(still, "variables.Setup.bytes.0x6E7")->value, 1);
  EXPECT_EQ(InputOf(still, "chipset.pads.0x03060003.dw0")->value, "0x00000000");
  EXPECT_FALSE(InputOf(still, "chipset.pads.0x03060003.tx_lock")->Settable());
}

// Every proposal for the example boards that never settle, run again here
// with its changes, reaches what its outcome wants and changes only settable
// inputs; among them is a change that settles the board.
TEST(SuggestTest, ProposalsHoldWhenRunAgain) {
  for (const char* name : {"first-boot.json", "locked-switch-pad.json"}) {
    SCOPED_TRACE(name);
    const Search search(Example(name), 3);
    for (size_t i = 0; i < search.outcomes.size(); ++i) {
      const Outcome& o = search.outcomes[i];
      for (const json& p : search.suggestions[i]["proposals"]) {
        std::vector<std::string> sets;
        for (const json& c : p["changes"]) {
          const auto* in = InputOf(o, c["key"]);
          ASSERT_TRUE(in != nullptr && in->Settable()) << c.dump();
          sets.push_back(c["key"].get<std::string>() + "=" + (c["to"].is_string() ? c["to"].get<std::string>() : c["to"].dump()));
        }
        EXPECT_EQ(p["set"], json(sets));
        const json again = flexio_sim::RunScenario(WithSets(search.scenario, sets), o.acrossBoots ? 3 : 1);
        EXPECT_TRUE(flexio_sim::Reached(o, again)) << o.code << ": " << p.dump();
      }
    }
    EXPECT_FALSE(search.suggestions[search.Index("still_resetting")]["proposals"].empty());
  }
}

// The smallest changes: when one input is not enough, the proposals hold the
// fewest changes that are. With both gate pads low, no single change stops
// the pins from changing; both gates high and a mode that keeps them does.
TEST(SuggestTest, ProposesTheFewestChangesThatReachIt) {
  const Search search(Example("absent-root-port.json"), 1);
  const json& proposals = search.suggestions[search.Index("reset")]["proposals"];
  ASSERT_FALSE(proposals.empty());
  for (const json& p : proposals) EXPECT_EQ(p["changes"].size(), 3u) << p.dump();
  EXPECT_EQ(proposals[0]["set"], json({"variables.Setup.bytes.0x6E4=0", "chipset.pads.0x03020014.input=1",
                                       "chipset.pads.0x0302000E.input=1"}));
}

// A stuck bridge and a locked switch pad: no board input keeps the module from
// sending the unlock, and the search says so without waiting out the bridge
// once (every candidate ran with the stalls cut short).
TEST(SuggestTest, StuckBridgeSaysWhatCannotBeChangedAndWhy) {
  const Search search(Example("locked-pads-stuck-bridge.json"), 1);
  EXPECT_EQ(search.figures.runs, 0u);
  EXPECT_GT(search.figures.probes, 0u);

  const json& timeouts = search.suggestions[search.Index("sideband_timed_out")];
  EXPECT_TRUE(timeouts["proposals"].empty());
  ASSERT_FALSE(timeouts["tried"].empty());
  for (const json& t : timeouts["tried"]) EXPECT_TRUE(t["checked"].get<bool>() && !t["reached"].get<bool>()) << t.dump();
  EXPECT_NE(timeouts["conclusion"].get<std::string>().find("chipset.bridge.busy_reads_after = stuck"), std::string::npos)
      << timeouts["conclusion"];

  const json& refused = search.suggestions[search.Index("switch_refused")];
  EXPECT_TRUE(refused["proposals"].empty());
  EXPECT_EQ(refused["conclusion"].get<std::string>().rfind("not checked", 0), 0u) << refused["conclusion"];
  EXPECT_FALSE(InputOf(search.outcomes[search.Index("switch_refused")], "variables.Setup.bytes.0x6E7")->candidates.size())
      << "the Setup byte asks for what is wanted: changing it is no fix";
}

// Faults of the board and its services are named as the cause, never tried.
TEST(SuggestTest, FaultsAreNamedNotProposed) {
  const json board =
      WithSets(flexio_sim::ParseScenarioText(flexio_sim::BuiltinScenario()),
               {"cmos.bytes.0x68=1", "smbus_devices.0xF4.absent=true", "variables.Setup.bytes.0x6E4=0"});
  const Search search(board, 1);
  EXPECT_EQ(Codes(search.outcomes), (std::vector<std::string>{"port_unresolved", "smbus_not_tuned"}));
  const Outcome& smbus = search.outcomes[1];
  const auto* absent = InputOf(smbus, "smbus_devices.0xF4.absent");
  ASSERT_NE(absent, nullptr);
  EXPECT_EQ(absent->kind, "fault");
  EXPECT_FALSE(smbus.unchangeable.empty());
  EXPECT_TRUE(search.suggestions[1]["tried"].empty());
  EXPECT_EQ(search.figures.runs, 0u);

  // A pass the platform never ran is the one outcome, whatever else the board holds.
  const json withheld = WithSets(board, {"ppis.config_trigger=false"});
  const std::vector<Outcome> none = flexio_sim::FindOutcomes(withheld, flexio_sim::RunScenario(withheld), 1);
  ASSERT_EQ(Codes(none), std::vector<std::string>{"pass_not_run"});
  EXPECT_EQ(InputOf(none[0], "ppis.config_trigger")->kind, "fault");
}

}  // namespace
