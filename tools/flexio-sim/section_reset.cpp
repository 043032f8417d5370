// "reset": whether a reset ends the pass, and the control registers the reset
// path consults. Report "resets": every reset event on port 0xCF9.
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

Section ResetSection() {
  Section s;
  s.scenarioKey = "reset";
  s.reportKey = "resets";
  s.phase = "reset decision";  // only the reset path writes port 0xCF9
  s.title = "reset events";
  // Each of the four keys is optional, and a key that is present overwrites only its own field on
  // the board; ExpectObject is given exactly these four names.
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    ExpectObject(value, path, {"ends_pass", "status_register", "control_register", "registers_answer"});
    if (auto it = value.find("registers_answer"); it != value.end()) {
      board.control.answers = ParseBool(*it, Child(path, "registers_answer"));
    }
    if (auto it = value.find("ends_pass"); it != value.end()) {
      board.reset.endsPass = ParseBool(*it, Child(path, "ends_pass"));
    }
    if (auto it = value.find("status_register"); it != value.end()) {
      // The limit passed to ParseNumber matches the cast width: 0xFFFF for the 16-bit status
      // register and 0xFFFFFFFF for the 32-bit control register below.
      board.control.status = static_cast<uint16_t>(ParseNumber(*it, Child(path, "status_register"), 0xFFFF));
    }
    if (auto it = value.find("control_register"); it != value.end()) {
      board.control.control =
          static_cast<uint32_t>(ParseNumber(*it, Child(path, "control_register"), 0xFFFFFFFFu));
    }
  };
  s.report = [](const sim::Board& board, const PassRun& run) {
    json built;
    const json& timeline = TimelineOf(board, run, &built);
    json events = json::array();
    // One entry per recorded reset event, in recorded order. timeline_index is null when
    // TimelineIndexOfAccess finds no access entry carrying this access index.
    for (const auto& e : board.reset.Events()) {
      json j = json::object();
      j["value"] = Hex(e.value, 2);
      j["access"] = e.accessIndex;
      j["timeline_index"] = TimelineIndexOfAccess(timeline, e.accessIndex);
      j["ended_pass"] = e.endedPass;
      events.push_back(std::move(j));
    }
    return events;
  };
  s.text = [](const json& events, std::ostream& out) {
    out << "== reset events ==\n";
    // An empty list prints "(none)", and the loop below then prints nothing.
    if (events.empty()) out << "  (none)\n";
    for (const auto& e : events) {
      out << "  " << e["value"].get<std::string>() << " written to port 0xCF9 (timeline "
          << e["timeline_index"].dump() << ")"
          << (e["ended_pass"].get<bool>() ? ": the platform reset, the pass ended here"
                                          : ": execution continued")
          << "\n";
    }
  };
  return s;
}

}  // namespace flexio_sim
