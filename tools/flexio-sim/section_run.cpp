// The run itself: the scenario's description and the outcome of the entry
// and of the configuration pass.
#include "tools/flexio-sim/scenario_options.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

// status is null when the outcome carries no status, which the text shows as "did not return".
// ended_by_reset holds the byte written as two hex digits, or null when no reset happened.
static json OutcomeJson(const sim::RunOutcome& o) {
  json j = json::object();
  j["status"] = o.status ? json(StatusName(*o.status)) : json(nullptr);
  j["ended_by_reset"] = o.reset ? json(Hex(o.resetValue, 2)) : json(nullptr);
  return j;
}

Section RunSection() {
  Section s;
  s.scenarioKey = "description";
  s.reportKey = "pass";
  // The description must be a JSON string; any other type throws ScenarioError at this path.
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    if (!value.is_string()) throw ScenarioError(path, "expected a string");
    Options(board).description = value.get<std::string>();
  };
  s.report = [](const sim::Board& board, const PassRun& run) {
    json j = json::object();
    j["description"] = Options(board).description;
    j["scenario"] = Options(board).origin;
    j["entry"] = OutcomeJson(run.entry);
    j["trigger_installed"] = run.triggerInstalled;
    const auto& notes = board.pei.Notifications();
    // Counts any recorded notification, not only FlexIoConfigure's. callback_status comes from the
    // last one and is null if that callback never returned.
    j["callback_ran"] = !notes.empty();
    j["callback_status"] =
        !notes.empty() && notes.back().returned ? json(StatusName(notes.back().status)) : json(nullptr);
    j["ended_by_reset"] = run.trigger.reset ? json(Hex(run.trigger.resetValue, 2)) : json(nullptr);
    // Where the image hung, and in which step: "entry" (the entry point), or
    // a phase of FlexIoConfigure ("callback" before its first step).
    json built;
    // TimelineOf may build the timeline into `built` and return a reference to it, so `built` has
    // to outlive `timeline`.
    const json& timeline = TimelineOf(board, run, &built);
    // Both hang fields stay null unless the run hung. The phase is read off the timeline by
    // HangPhase.
    j["hung_at"] = run.hungAt.empty() ? json(nullptr) : json(run.hungAt);
    j["hung_in"] = run.hungAt.empty() ? json(nullptr) : json(HangPhase(timeline));
    return j;
  };
  s.text = [](const json& j, std::ostream& out) {
    out << "== pass ==\n";
    if (!j["description"].get<std::string>().empty()) {
      out << "  scenario: " << j["description"].get<std::string>() << "\n";
    }
    if (const json& origin = j["scenario"]; origin.is_object()) {
      out << "  scenario file: " << origin["file"].get<std::string>();
      for (const json& base : origin["bases"]) out << ", on " << base.get<std::string>();
      out << "\n";
      for (const json& set : origin["sets"]) out << "  --set " << set.get<std::string>() << "\n";
    }
    // Empty when the run did not hang. Otherwise the location is wrapped in backticks for the
    // lines below.
    const std::string hungAt = j["hung_at"].is_null() ? "" : "`" + j["hung_at"].get<std::string>() + "`";
    // A hang in the entry point means ConfigTriggerPpi was never reached, so this returns before
    // the entry status and trigger lines are printed.
    if (!hungAt.empty() && j["hung_in"] == "entry") {
      out << "  entry: hung at " << hungAt << "\n  ConfigTriggerPpi: not reached: the pass hung at " << hungAt << "\n";
      return;
    }
    out << "  entry: " << (!j["entry"]["status"].is_null() ? j["entry"]["status"].get<std::string>() : "did not return")
        << "\n";
    // Without the trigger PPI there is no FlexIoConfigure to report on, so nothing after this line
    // prints.
    if (!j["trigger_installed"].get<bool>()) {
      out << "  ConfigTriggerPpi: not installed, the pass did not run\n";
      return;
    }
    out << "  ConfigTriggerPpi: installed\n";
    // Checked in order: a hang, then no callback at all, then a returned status. A callback that
    // ran but did not return, with no hang recorded, prints no FlexIoConfigure line.
    if (!hungAt.empty()) {
      out << "  FlexIoConfigure: hung at " << hungAt << ", in its " << j["hung_in"].get<std::string>() << " step\n";
    } else if (!j["callback_ran"].get<bool>()) {
      out << "  FlexIoConfigure: not called\n";
    } else if (!j["callback_status"].is_null()) {
      out << "  FlexIoConfigure returned " << j["callback_status"].get<std::string>() << "\n";
    }
    if (!j["ended_by_reset"].is_null()) {
      out << "  the pass ended with a platform reset (" << j["ended_by_reset"].get<std::string>()
          << " to port 0xCF9)\n";
    }
  };
  return s;
}

// "composed_from": what a composed scenario was composed from, for the
// report to name (see ComposeScenario).
Section OriginSection() {
  // Only a loader: the origin it stores is reported through RunSection's "scenario" field.
  Section s;
  s.scenarioKey = "composed_from";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    ExpectObject(value, path, {"file", "bases", "sets"});
    // A missing key yields an empty list. A value that is not an array, or any element that is not
    // a string, throws at that key's path.
    auto names = [&](const char* key) {
      const json list = value.value(key, json::array());
      if (!list.is_array()) throw ScenarioError(Child(path, key), "expected a list of names");
      for (const json& name : list) {
        if (!name.is_string()) throw ScenarioError(Child(path, key), "expected a list of names, got " + Excerpt(name));
      }
      return list;
    };
    // "file" is the one required key and must be a string.
    if (!value.contains("file") || !value["file"].is_string()) {
      throw ScenarioError(Child(path, "file"), "expected the name of the scenario file");
    }
    // Stored as an object with file, bases and sets, which is the shape RunSection's text expects
    // when it prints the origin.
    Options(board).origin = {{"file", value["file"]}, {"bases", names("bases")}, {"sets", names("sets")}};
  };
  return s;
}

Section PpiSection() {
  Section s;
  s.scenarioKey = "ppis";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    ExpectObject(value, path, {"variable", "smbus", "platform_control", "config_trigger", "notify_status",
                               "trigger_installs"});
    // A PPI is installed (true), left out (false), handed out as NULL with
    // success ("null"), or located with a failing status (a status name).
    auto apply = [&](const char* key, const EFI_GUID& guid) {
      auto it = value.find(key);
      if (it == value.end()) return;
      const std::string p = Child(path, key);
      // true leaves the PPI as the board installed it; only false removes it.
      if (it->is_boolean()) {
        if (!it->get<bool>()) board.RemovePpi(guid);
      } else if (it->is_string() && it->get<std::string>() == "null") {
        board.pei.HandOutNull(guid);
      } else if (it->is_string() && it->get<std::string>().rfind("EFI_", 0) == 0) {
        board.pei.FailLocate(guid, ParseStatus(*it, p));
      } else {
        throw ScenarioError(p, "expected true, false, \"null\" (located with success but NULL) or a status name "
                               "LocatePpi fails with (\"EFI_NOT_FOUND\"), got " + Excerpt(*it));
      }
    };
    // Only these three PPIs can be removed, handed out as NULL or made to fail; the trigger PPI is
    // controlled separately through config_trigger.
    apply("variable", gEfiPeiReadOnlyVariable2PpiGuid);
    apply("smbus", gEfiPeiSmbus2PpiGuid);
    apply("platform_control", gPlatformControlPpiGuid);
    if (auto it = value.find("config_trigger"); it != value.end()) {
      Options(board).installTrigger = ParseBool(*it, Child(path, "config_trigger"));
    }
    if (auto it = value.find("notify_status"); it != value.end()) {
      board.pei.notifyStatus = ParseStatus(*it, Child(path, "notify_status"));
    }
    if (auto it = value.find("trigger_installs"); it != value.end()) {
      // ParseOrdinal is given a limit of 3 here.
      Options(board).triggerInstalls = static_cast<unsigned>(ParseOrdinal(*it, Child(path, "trigger_installs"), 3));
    }
  };
  return s;
}

}  // namespace flexio_sim
