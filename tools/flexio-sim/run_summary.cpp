/*
 * Prints the opening lines of a text report from RunBoots's result: the verdict, the reset reasons
 * grouped over consecutive boots, the ports left unresolved and a faults line. ResetLines,
 * UnresolvedPorts and Faults each turn one part of the result into text, and PrintSummary prints
 * them in that order. When the result has outcomes, it adds a line pointing to them at the end.
 * UnresolvedPorts and Faults read the result's top-level "decisions". Where the pass never reached
 * a step, they print its not-reached text or treat its lists as empty.
 */
#include "tools/flexio-sim/run_summary.h"

#include <string>
#include <vector>

#include "tools/flexio-sim/boots.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

namespace {

// "boot 1: ..., boots 2 to 5: ...": the reasons of the boots that reset,
// a run of boots with the same reasons on one line.
std::vector<std::string> ResetLines(const json& boots) {
  std::vector<std::string> lines;
  // i is advanced inside the body, either past a boot with no reset or past the whole run of boots
  // just grouped.
  for (size_t i = 0; i < boots.size();) {
    if (boots[i]["reset"].is_null()) {
      ++i;
      continue;
    }
    size_t last = i;
    // A run grows while the next boot also reset with reasons equal to boot i's; boots 2 to 5 with
    // equal reasons give i = 1 and last = 4, printed from 1 as "boots 2 to 5".
    while (last + 1 < boots.size() && !boots[last + 1]["reset"].is_null() &&
           boots[last + 1]["reasons"] == boots[i]["reasons"]) {
      ++last;
    }
    const std::string which = last == i ? "boot " + std::to_string(i + 1)
                                        : "boots " + std::to_string(i + 1) + " to " + std::to_string(last + 1);
    lines.push_back(which + ": " + ReasonsText(boots[i]["reasons"]));
    i = last + 1;
  }
  return lines;
}

// "0, 1, 3 (no detect pins)", then each other unresolved port with why.
std::string UnresolvedPorts(const json& report) {
  const json& decisions = report["decisions"];
  // A pass that hung before the decisions, or before the ports, leaves a not-reached object whose
  // text stands in for the port list.
  if (IsNotReached(decisions)) return decisions["text"];
  if (IsNotReached(decisions["ports"])) return decisions["ports"]["text"];
  std::string byDesign, others;
  for (const json& p : decisions["ports"]) {
    if (p["code"] == "matched") continue;
    if (p["code"] == "no_detect_pins") {
      byDesign += (byDesign.empty() ? "" : ", ") + p["port"].dump();
    } else {
      others += "; " + p["port"].dump() + " (" + p["why"].get<std::string>() + ")";
    }
  }
  if (!byDesign.empty()) byDesign += " (no detect pins)";
  // Each other port starts with "; ", cut off when no no-detect port precedes it: ports 0 and 1
  // without pins and port 5 with why "x" give "0, 1 (no detect pins); 5 (x)", port 5 alone "5
  // (x)".
  const std::string text = byDesign + (byDesign.empty() && !others.empty() ? others.substr(2) : others);
  return text.empty() ? "none" : text;
}

// Accesses no model owns (every boot), and in the first boot the sideband
// messages and SMBus devices that failed.
std::string Faults(const json& result) {
  // Unowned accesses are the result's own faults plus those of every boot that has a report.
  size_t accesses = result["faults"].size();
  for (const json& b : result["boots"]) {
    if (!b["report"].is_null()) accesses += b["report"]["faults"].size();
  }
  // After a hang, the steps never reached have no messages or devices.
  const json& decisions = result["decisions"];
  const json none = json::object();
  // When the decisions were not reached, an empty object stands in, so listed() finds neither key
  // and both loops below run over an empty array.
  const json& reached = IsNotReached(decisions) ? none : decisions;
  auto listed = [&](const char* key) { return reached.contains(key) && !IsNotReached(reached[key]); };
  size_t timedOut = 0, notApplied = 0;
  for (const json& m : listed("sideband") ? reached["sideband"] : json::array()) {
    const std::string code = m["outcome_code"];
    if (code == "applied") continue;
    // A code starting with "timed_out" counts as a timeout; any other code but "applied" counts as
    // not applied.
    ++(code.rfind("timed_out", 0) == 0 ? timedOut : notApplied);
  }
  std::vector<std::string> parts;
  if (accesses) parts.push_back(std::to_string(accesses) + " accesses no model owns");
  if (timedOut) parts.push_back(std::to_string(timedOut) + " sideband messages timed out");
  if (notApplied) parts.push_back(std::to_string(notApplied) + " sideband messages not applied");
  for (const json& d : listed("smbus") ? reached["smbus"]["devices"] : json::array()) {
    if (d["outcome_code"] == "failed") parts.push_back("SMBus device " + d["device"].get<std::string>() + " " + d["outcome"].get<std::string>());
  }
  // Only the last boot's report decides whether the image hung.
  if (!HungAt(LastBootReport(result)).is_null()) {
    parts.push_back("the image hung");
  }
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
  return text.empty() ? "none" : text;
}

}  // namespace

void PrintSummary(const json& result, std::ostream& out) {
  out << "== summary ==\n";
  out << "  verdict: " << result["verdict"]["text"].get<std::string>() << "\n";
  const std::vector<std::string> resets = ResetLines(result["boots"]);
  if (resets.empty()) out << "  reset reasons: none\n";
  for (const std::string& line : resets) out << "  reset reasons, " << line << "\n";
  out << "  unresolved ports: " << UnresolvedPorts(result) << "\n";
  out << "  faults: " << Faults(result) << "\n";
  // A missing or empty "outcomes" prints no line; one outcome is singular, more are plural.
  if (result.contains("outcomes") && !result["outcomes"].empty()) {
    const size_t count = result["outcomes"].size();
    out << "  to change: " << count
        << (count == 1 ? " outcome, with the inputs that decided it" : " outcomes, with the inputs that decided them")
        << ", at the end\n";
  }
}

}  // namespace flexio_sim
