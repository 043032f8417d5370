// Scenario settings that belong to the run rather than to a board model.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "sim/pei/board.h"

namespace flexio_sim {

struct ScenarioOptions {
  std::string description;
  // What the scenario was composed from ({"file", "bases", "sets"}), or null
  // for a scenario that was not composed (one built in code).
  nlohmann::ordered_json origin;
  bool installTrigger = true;  // install ConfigTriggerPpi after the entry
  unsigned triggerInstalls = 1;  // how many times the platform installs it
};

// The options attached to the board (created on first use).
inline ScenarioOptions& Options(sim::Board& board) {
  if (auto* o = board.Find<ScenarioOptions>()) return *o;
  return board.Own(std::make_shared<ScenarioOptions>());
}
inline const ScenarioOptions& Options(const sim::Board& board) {
  static const ScenarioOptions defaults;
  auto* o = board.Find<ScenarioOptions>();
  return o ? *o : defaults;
}

}  // namespace flexio_sim
