// The run itself: the scenario's description and the outcome of the entry
// and of the configuration pass.
#include "tools/flexio-sim/scenario_options.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

static json OutcomeJson(const sim::RunOutcome& o) {
  json j = json::object();
  if (o.status) j["status"] = StatusName(*o.status);
  if (o.reset) j["ended_by_reset"] = Hex(o.resetValue, 2);
  return j;
}

Section RunSection() {
  Section s;
  s.scenarioKey = "description";
  s.reportKey = "pass";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    if (!value.is_string()) throw ScenarioError(path, "expected a string");
    Options(board).description = value.get<std::string>();
  };
  s.report = [](const sim::Board& board, const PassRun& run) {
    json j = json::object();
    if (!Options(board).description.empty()) j["description"] = Options(board).description;
    j["entry"] = OutcomeJson(run.entry);
    j["trigger_installed"] = run.triggerInstalled;
    const auto& notes = board.pei.Notifications();
    j["callback_ran"] = !notes.empty();
    if (!notes.empty() && notes.back().returned) j["callback_status"] = StatusName(notes.back().status);
    if (run.trigger.reset) j["ended_by_reset"] = Hex(run.trigger.resetValue, 2);
    return j;
  };
  s.text = [](const json& j, std::ostream& out) {
    out << "== pass ==\n";
    if (j.contains("description")) out << "  scenario: " << j["description"].get<std::string>() << "\n";
    out << "  entry: " << (j["entry"].contains("status") ? j["entry"]["status"].get<std::string>() : "did not return")
        << "\n";
    if (!j["trigger_installed"].get<bool>()) {
      out << "  ConfigTriggerPpi: not installed, the pass did not run\n";
      return;
    }
    out << "  ConfigTriggerPpi: installed\n";
    if (!j["callback_ran"].get<bool>()) {
      out << "  FlexIoConfigure: not called\n";
    } else if (j.contains("callback_status")) {
      out << "  FlexIoConfigure returned " << j["callback_status"].get<std::string>() << "\n";
    }
    if (j.contains("ended_by_reset")) {
      out << "  the pass ended with a platform reset (" << j["ended_by_reset"].get<std::string>()
          << " to port 0xCF9)\n";
    }
  };
  return s;
}

Section PpiSection() {
  Section s;
  s.scenarioKey = "ppis";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    ExpectObject(value, path, {"variable", "smbus", "platform_control", "config_trigger"});
    auto installed = [&](const char* key) {
      auto it = value.find(key);
      return it == value.end() || ParseBool(*it, Child(path, key));
    };
    if (!installed("variable")) board.RemovePpi(gEfiPeiReadOnlyVariable2PpiGuid);
    if (!installed("smbus")) board.RemovePpi(gEfiPeiSmbus2PpiGuid);
    if (!installed("platform_control")) board.RemovePpi(gPlatformControlPpiGuid);
    Options(board).installTrigger = installed("config_trigger");
  };
  return s;
}

}  // namespace flexio_sim
