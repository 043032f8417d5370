// A pass the image did not finish: where it hung, in which phase, and which
// parts of the report it never got to.
#include <algorithm>
#include <iterator>

#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

namespace {

// The phases in the order the pass runs them.
constexpr const char* kPhaseOrder[] = {"entry",          "callback", "sense",  "switches", "stored record", "pads",
                                       "HOB", "reset decision", "census", "SMBus"};

size_t PhaseOrder(const std::string& phase) {
  const auto* at = std::find(std::begin(kPhaseOrder), std::end(kPhaseOrder), phase);
  return static_cast<size_t>(at - std::begin(kPhaseOrder));
}

bool IsPassStart(const json& e) {
  return IsText(e["kind"], "callback") && IsText(e["name"], "FlexIoConfigure") && IsText(e["note"], "entered");
}

// Index of the hang entry, or the timeline's size when the run did not hang.
// The timeline ends with that entry: nothing after it ran.
size_t HangIndex(const json& timeline) {
  return !timeline.empty() && IsText(timeline.back()["kind"], "hang") ? timeline.size() - 1 : timeline.size();
}

}  // namespace

std::string HangLocation(const json& timeline) {
  const size_t hang = HangIndex(timeline);
  return hang < timeline.size() ? timeline[hang]["args"]["where"].get<std::string>() : "";
}

std::string HangPhase(const json& timeline) {
  const size_t hang = HangIndex(timeline);
  if (hang == timeline.size()) return "";
  std::string phase = "entry";
  for (size_t i = 0; i < hang; ++i) {
    if (IsPassStart(timeline[i])) phase = "callback";
    if (IsText(timeline[i]["kind"], "phase") && phase != "entry") phase = timeline[i]["name"].get<std::string>();
  }
  return phase;
}

bool PhaseReached(const json& timeline, const std::string& phase) {
  const std::string hungIn = HangPhase(timeline);
  if (hungIn.empty()) return true;
  size_t passes = 0;
  for (const json& e : timeline) passes += IsPassStart(e);
  return passes > 1 || PhaseOrder(phase) <= PhaseOrder(hungIn);
}

json NotReachedJson(const std::string& where) {
  return {{"code", "not_reached"}, {"hung_at", where}, {"text", "not reached: the pass hung at `" + where + "`"}};
}

bool IsNotReached(const json& part) {
  return part.is_object() && part.contains("code") && IsText(part["code"], "not_reached");
}

}  // namespace flexio_sim
