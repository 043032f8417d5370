// Report "reset_decision": whether the pass took the reset path, why, and
// which route it took. The pass keeps its change flags to itself, so the
// reasons are read back from what it did (see "decisions"): a switch or an
// output pad whose level as found differs from the level it asked for. The
// route follows from what the path touched: the strap register at
// 0xFE001024, PlatformControlPpi and port 0xCF9.
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

namespace {

constexpr uint64_t kStrapRegister = 0xFE001024;

}  // namespace

Section ResetDecisionSection() {
  Section s;
  s.reportKey = "reset_decision";
  s.phase = "reset decision";  // reached only when a level changed, or skipped on the way to the census
  s.title = "reset decision";
  s.report = [](const sim::Board& board, const PassRun& run) -> json {
    json part = json::object();
    if (!run.triggerInstalled) {
      part["reset_path_taken"] = false;
      part["reasons"] = json::array();
      part["strap_bit2"] = nullptr;
      part["decision_code"] = "pass_not_run";
      part["decision"] = "the pass did not run";
      part["reset_writes"] = board.reset.Events().size();
      part["pass_ended_by_reset"] = false;
      part["hung_at"] = nullptr;
      return part;
    }
    // Reasons are the changes the module itself saw: the levels it read as
    // found and the levels it asked for, step by step.
    json builtTimeline, builtDecisions;
    const json& timeline = TimelineOf(board, run, &builtTimeline);
    const json& decisions = DecisionsOf(board, run, &builtDecisions);
    json reasons = json::array();
    std::string refused;  // switches asked to change whose write did not take
    for (const auto& sw : decisions["switches"]["switches"]) {
      if (sw["refused"].get<bool>()) {
        refused += (refused.empty() ? "" : "; ") + sw["switch"].get<std::string>() + " found " + sw["found"].dump() +
                   ", asked " + sw["asked"].dump() + (sw["now"].is_null() ? "" : ", read back " + sw["now"].dump());
      }
      if (!sw["changed"].get<bool>()) continue;
      std::string reason = "SwitchChanged: " + sw["switch"].get<std::string>() + " found " + sw["found"].dump();
      if (!sw["found_note"].get<std::string>().empty()) reason += " (" + sw["found_note"].get<std::string>() + ")";
      reason += ", asked " + sw["asked"].dump();
      reasons.push_back({{"code", "switch_changed"}, {"text", reason}});
    }
    for (const auto& pad : decisions["output_pads"]) {
      reasons.push_back({{"code", "pad_level_changed"},
                         {"text", "PadLevelChanged: output pad " + pad["pad"].get<std::string>() + " found " +
                                      pad["found"].dump() + ", asked " + pad["asked"].dump()}});
    }

    const sim::Access* strapRead = nullptr;
    for (const sim::Access& a : board.bus.Log()) {
      if (a.kind == sim::AccessKind::MmioRead && a.address == kStrapRegister) {
        strapRead = &a;
        break;
      }
    }
    const bool taken = strapRead != nullptr;
    part["reset_path_taken"] = taken;
    part["reasons"] = std::move(reasons);
    part["strap_bit2"] = nullptr;
    const auto& events = board.reset.Events();
    const bool ended = !events.empty() && events.back().endedPass;
    std::string decision, code;
    if (!taken && !refused.empty()) {
      code = "no_reset_write_refused";
      decision = "no reset: the write did not take, so nothing changed (" + refused + ")";
    } else if (!taken) {
      code = "no_reset";
      decision = "no reset: no switch or output level had to change";
    } else {
      bool settingsWritten = false, askedInterface6 = false;
      for (const auto& c : board.platformControl.Calls()) {
        if (c.kind == sim::PlatformControl::CallKind::SettingsWrite) settingsWritten = true;
        if (c.kind == sim::PlatformControl::CallKind::GetInterface && c.index == 6) askedInterface6 = true;
      }
      const bool strap = (strapRead->value & 0x0004) != 0;
      part["strap_bit2"] = strap;
      if (strap) {
        code = "strap_reset_at_once";
        decision = "bit 2 of 0xFE001024 set: command codes, bit 20 of 0xFE001048, full reset on port 0xCF9";
        if (!ended) decision += "; the platform did not reset, so the request also went through PlatformControlPpi";
      } else if (settingsWritten) {
        code = "platform_control_request";
        decision = "bit 2 of 0xFE001024 clear: reset requested through PlatformControlPpi (settings bits 1 and 3)";
      } else if (!askedInterface6) {
        code = "port_cf9_no_platform_control";
        decision = "bit 2 of 0xFE001024 clear and PlatformControlPpi absent: full reset on port 0xCF9";
      } else {
        code = "port_cf9_settings_unavailable";
        decision = "bit 2 of 0xFE001024 clear, PlatformControlPpi settings interface unavailable or unread: "
                   "full reset on port 0xCF9 unless the request went through";
      }
    }
    part["decision_code"] = code;
    part["decision"] = decision;
    part["reset_writes"] = events.size();
    part["pass_ended_by_reset"] = ended;
    part["hung_at"] = HangPhase(timeline) == "reset decision" ? json(HangLocation(timeline)) : json(nullptr);
    return part;
  };
  s.text = [](const json& part, std::ostream& out) {
    out << "== reset decision ==\n";
    out << "  " << part["decision"].get<std::string>() << "\n";
    for (const auto& r : part["reasons"]) out << "  because " << r["text"].get<std::string>() << "\n";
    if (part["reset_path_taken"].get<bool>() && part["reasons"].empty()) {
      out << "  because of a change the record of calls and accesses does not show\n";
    }
    if (!part["hung_at"].is_null()) {
      out << "  the pass hung on the reset path, at `" << part["hung_at"].get<std::string>() << "`\n";
      return;
    }
    out << "  " << (part["pass_ended_by_reset"].get<bool>() ? "the platform reset: the pass ended there"
                                                            : "the pass went on to the root-port census")
        << "\n";
  };
  return s;
}

}  // namespace flexio_sim
