/*
 * Turns a simulated run's report into outcomes a board engineer would want changed, each carrying
 * the scenario inputs that decided it. FindOutcomes builds one BoardValues from the scenario, then
 * asks the per-kind builders in turn for outcomes: hang, pass not run, boot reset, refused
 * switches, unresolved ports, SMBus and sideband. Each builder gathers DecidingInputs through Add,
 * which merges entries that share a key. Reached and ResultText re-judge an outcome against a
 * later run by its code and target. OutcomeJson and PrintOutcomes render the outcomes for the
 * report and the console.
 */
#include "tools/flexio-sim/outcomes.h"

#include <algorithm>
#include <optional>

#include "pei/flexio/flexio_config.h"
#include "tools/flexio-sim/boots.h"
#include "tools/flexio-sim/scenario_compose.h"

namespace flexio_sim {

namespace {

// The switch pad's number; its eight-digit form from Hex is the pad's key under chipset.pads.
constexpr uint32_t kSwitchPad = 0x03060003;
// Offsets into the Setup variable's bytes: the switch-mode byte and the byte that asks the switch
// pad's level.
constexpr unsigned kModeOffset = 0x6E4, kPadSwitchOffset = 0x6E7;
constexpr unsigned kStrapResetAtOnce = 0x0004;  // bit 2 of the register at 0xFE001024

// The board as the scenario sets it up, for the values of its inputs; the
// template tells a fault apart from the value that means "no fault".
class BoardValues {
 public:
  // Holds a reference to `scenario`, so that json must outlive this object. The template is parsed
  // once per instance and serves only as the "no fault" baseline for Faults.
  explicit BoardValues(const json& scenario)
      : scenario_(scenario), template_(ParseScenarioText(TemplateScenario())) {
    // A board of its own is loaded just to read the Setup variable and CMOS as the scenario leaves
    // them; the header requires that no other board exist meanwhile.
    sim::Board board;
    LoadScenario(scenario, board);
    // Without a Setup variable, setup_ stays empty and every SetupByte reads null.
    if (const auto* setup = board.variables.Find(SETUP_VARIABLE_NAME, gSetupVariableGuid)) setup_ = *setup;
    cmos68_ = board.cmos.Byte(0x68);
  }

  json SetupByte(unsigned offset) const {
    // Null both when Setup is absent and when it is too short: a Setup of 0x6E0 bytes gives null
    // for offset 0x6E4.
    return setup_ && offset < setup_->size() ? json((*setup_)[offset]) : json(nullptr);
  }
  unsigned Cmos68() const { return cmos68_; }
  const json* Find(const std::string& key) const { return FindKey(scenario_, key); }
  // A number the scenario gives at `key`, or `fallback` (the default board's).
  uint64_t Number(const std::string& key, uint64_t fallback) const {
    const json* v = Find(key);
    // A missing key yields `fallback`; a present key goes through ParseNumber, even when it equals
    // the default.
    return v ? ParseNumber(*v, key, UINT64_MAX) : fallback;
  }
  bool Flag(const std::string& key) const {
    const json* v = Find(key);
    // Only a real JSON boolean true counts: a string "true" or the number 1 reads as false, as
    // does a missing key.
    return v && v->is_boolean() && v->get<bool>();
  }

  // The keys under `path` that the scenario sets to something other than the
  // typical board's value (a key the template lacks is a fault by itself).
  std::vector<std::pair<std::string, json>> Faults(const std::string& path) const {
    std::vector<std::pair<std::string, json>> found;
    if (const json* v = Find(path)) Walk(*v, path, found);
    return found;
  }

 private:
  void Walk(const json& v, const std::string& path, std::vector<std::pair<std::string, json>>& found) const {
    // Recurses only into non-empty objects. Arrays, scalars and empty objects are compared whole
    // as leaves, so one changed array element reports the whole array.
    if (v.is_object() && !v.empty()) {
      for (const auto& item : v.items()) Walk(item.value(), path + "." + item.key(), found);
      return;
    }
    const json* normal = FindKey(template_, path);
    // Example: the scenario sets chipset.bridge.drop to true where the template holds false, so
    // ("chipset.bridge.drop", true) is recorded; a leaf the template lacks is recorded whatever
    // its value.
    if (normal == nullptr || *normal != v) found.push_back({path, v});
  }

  const json& scenario_;
  json template_;
  std::optional<std::vector<uint8_t>> setup_;
  unsigned cmos68_ = 0;
};

std::string PadKey(const std::string& pad, const char* field) { return "chipset.pads." + pad + "." + field; }

// Keeps one entry per key. A later input with the same key keeps the first entry's value and kind,
// appends its role after "; " unless that text is already contained, and adds only candidates not
// yet present, in order.
void Add(std::vector<DecidingInput>& inputs, DecidingInput input) {
  for (DecidingInput& known : inputs) {
    if (known.key != input.key) continue;
    // The check is a substring test, so a role that is a part of the existing role text is not
    // added again.
    if (known.role.find(input.role) == std::string::npos) known.role += "; " + input.role;
    for (const json& c : input.candidates) {
      if (std::find(known.candidates.begin(), known.candidates.end(), c) == known.candidates.end()) {
        known.candidates.push_back(c);
      }
    }
    return;
  }
  inputs.push_back(std::move(input));
}

void AddFaults(std::vector<DecidingInput>& inputs, const BoardValues& board, const std::string& path,
               const std::string& role) {
  // Fault inputs carry no candidates and kind "fault", so they are never settable and are never
  // proposed.
  for (auto& [key, value] : board.Faults(path)) Add(inputs, {key, value, "fault", role, {}});
}

// Null prints as "?"; anything else prints as its JSON text, so a string level keeps its quotes.
std::string LevelText(const json& v) { return v.is_null() ? "?" : v.dump(); }

// The Setup mode byte and the gate pads: what picks the levels of pins 0x81
// and 0x83.
void ModeInputs(const json& switches, const BoardValues& board, std::vector<DecidingInput>& inputs) {
  // The current mode byte may be null when Setup is missing or short, and then all four modes
  // become candidates.
  const json mode = board.SetupByte(kModeOffset);
  std::vector<json> modes;
  for (unsigned m = 0; m <= 3; ++m) {
    // Candidates are the modes 0 to 3 other than the current one. For example, a mode of 1 gives
    // [0, 2, 3].
    if (mode != json(m)) modes.push_back(m);
  }
  // When a gate pad read low, the mode byte decides nothing until both gates read high, so its
  // role text says so instead of naming the current mode.
  const bool gateLow = switches["why_code"] == "gate_pad_low";
  Add(inputs, {"variables.Setup.bytes.0x6E4", mode, "option",
               gateLow ? "the switch mode once both gate pads read high (0: pins 1 1, 1: 0 1, 2: 0 0, 3: none)"
                       : "switch mode " + LevelText(mode) + " (0: pins 1 1, 1: 0 1, 2: 0 0, 3: none programmed)",
               modes});
  for (const json& gate : switches["gate_pads"]) {
    // A gate pad whose level the report leaves null is not named at all.
    if (gate["level"].is_null()) continue;
    const unsigned level = gate["level"].get<unsigned>();
    Add(inputs, {PadKey(gate["pad"].get<std::string>(), "input"), level, "strap",
                 level == 0 ? "gate pad low: forces switch mode 2" : "gate pad high (either gate low forces mode 2)",
                 {level == 0 ? 1u : 0u}});
  }
}

// The platform's locks on a pad, set before the module runs.
void LockInputs(const std::string& pad, const BoardValues& board, std::vector<DecidingInput>& inputs) {
  for (const char* lock : {"tx_lock", "cfg_lock"}) {
    // Only locks the scenario sets to boolean true are named. They are kind "lock" with no
    // candidates, so they explain a cause but are never proposed.
    if (!board.Flag(PadKey(pad, lock))) continue;
    Add(inputs, {PadKey(pad, lock), true, "lock",
                 std::string("the platform locked the pad's ") +
                     (std::string(lock) == "tx_lock" ? "output state" : "configuration") +
                     ": the module opens it with a message over the sideband bridge for each change",
                 {}});
  }
}

// A pad's output level as the board powers it on (a candidate: powering it
// on at the level asked), and the locks on it.
void PowerOnLevelInputs(const std::string& pad, const json& asked, const BoardValues& board,
                        std::vector<DecidingInput>& inputs) {
  const std::string dw0Key = PadKey(pad, "dw0");
  // A pad the scenario does not give dword 0 for is treated as 0, which powers on at level 0.
  const uint64_t dw0 = board.Number(dw0Key, 0);
  std::vector<json> candidates;
  // A candidate is offered only when the asked level is a number and differs from bit 0. For
  // example, dw0 0x44000300 asked at 1 gives candidate 0x44000301 and keeps every other bit.
  if (asked.is_number() && (dw0 & 1) != asked.get<uint64_t>()) {
    candidates.push_back(Hex((dw0 & ~1ull) | asked.get<uint64_t>(), 8));
  }
  Add(inputs, {dw0Key, Hex(dw0, 8), "pad_power_on",
               "the pad powers on at level " + std::to_string(dw0 & 1) + " after every reset (dword 0 bit 0)",
               candidates});
  LockInputs(pad, board, inputs);
}

// The switch pad: Setup byte 0x6E7 asks its level, its power-on level is
// what a boot finds.
void SwitchPadInputs(const json& asked, const BoardValues& board, std::vector<DecidingInput>& inputs) {
  const json setupPad = board.SetupByte(kPadSwitchOffset);
  // The candidate is the other value of the byte: 0 when it is a non-zero number, otherwise 1,
  // which includes a missing byte.
  Add(inputs, {"variables.Setup.bytes.0x6E7", setupPad, "option", "asks the switch pad for " + LevelText(asked),
               {json(setupPad.is_number() && setupPad.get<unsigned>() != 0 ? 0u : 1u)}});
  // The switch pad's lock flags are added here as well, through PowerOnLevelInputs.
  PowerOnLevelInputs(Hex(kSwitchPad, 8), asked, board, inputs);
}

// The inputs behind each switch or output pad a boot changed (its reset
// reasons). `firstBoot`: the found levels come from the scenario, not from a
// boot before.
std::vector<DecidingInput> ChangeInputs(const json& report, const BoardValues& board, bool firstBoot) {
  std::vector<DecidingInput> inputs;
  const json& switches = report["decisions"]["switches"];
  for (const json& s : switches["switches"]) {
    // Only switches the boot changed explain a reset; switches that were refused or already at
    // their level are skipped here.
    if (s["code"] != "changed") continue;
    const std::string name = s["switch"].get<std::string>();
    if (name.rfind("Super I/O pin ", 0) == 0) {
      // ModeInputs runs once per changed Super I/O pin. Add merges the repeats, so the mode byte
      // and gate pads appear once.
      ModeInputs(switches, board, inputs);
      const std::string pin = name.substr(std::string("Super I/O pin ").size());
      // On later boots the found level came from the boot before, which no scenario key sets, so
      // the driving state is named only for a first boot.
      if (firstBoot) {
        const json* driving = board.Find("super_io.driving." + pin);
        // A pin the scenario gives no driving entry for is shown as false. The state kind carries
        // no candidates.
        Add(inputs, {"super_io.driving." + pin, driving ? *driving : json(false), "state",
                     "what the previous boot left on the pin: found " + LevelText(s["found"]) + " (" +
                         s["found_note"].get<std::string>() + ")",
                     {}});
      }
      continue;
    }
    // Every changed switch without the Super I/O prefix is taken to be the switch pad.
    SwitchPadInputs(s["asked"], board, inputs);
  }
  for (const json& p : report["decisions"]["output_pads"]) {
    PowerOnLevelInputs(p["pad"].get<std::string>(), p["asked"], board, inputs);
  }
  return inputs;
}

std::optional<Outcome> BootOutcome(const json& result, const BoardValues& board, unsigned boots) {
  const json& verdict = result["verdict"];
  const json& first = result["boots"][0];
  // Still resetting is reported only when the run allowed at least two boots. It is judged across
  // boots, so acrossBoots is true.
  if (verdict["code"] == "still_resetting" && boots >= 2) {
    const json& last = LastBootReport(result);
    Outcome o{"still_resetting", "board", verdict["text"].get<std::string>() + ": " + verdict["why"].get<std::string>(),
              "steady within " + std::to_string(boots) + " boots", true, nullptr, {}, ""};
    // Inputs come from the last boot's report. When LastBootReport returns the result object
    // itself, its found levels came from the scenario, so it is treated as a first boot.
    o.inputs = ChangeInputs(last, board, &last == &result);
    return o;
  }
  // No outcome when boot 1 ends without a reset. A hung verdict yields none either, because the
  // hang outcome or the report's hang stands for it.
  if (first["reset"].is_null() || verdict["code"] == "hung") return std::nullopt;
  // The steady verdict's text is appended, so the reader sees that the resets settled later in the
  // run.
  Outcome o{"reset", "boot 1",
            "boot 1 ends in a reset because " + ReasonsText(first["reasons"]) +
                (verdict["code"] == "steady" ? " (" + verdict["text"].get<std::string>() + ")" : ""),
            "no reset on boot 1", false, nullptr, {}, ""};
  o.inputs = ChangeInputs(result, board, true);
  return o;
}

// A switch asked to change whose write did not take: the level asked is
// what is wanted, so the option that asked for it is named, not proposed.
Outcome RefusedSwitch(const json& s, const BoardValues& board) {
  // The target pairs the switch name with the asked level, which Reached compares with the
  // switch's "now" level in a later run.
  const std::string name = s["switch"].get<std::string>();
  Outcome o{"switch_refused", name,
            name + ": found " + LevelText(s["found"]) + ", asked " + LevelText(s["asked"]) +
                ", the write did not take" + (s["now"].is_null() ? "" : " (read back " + s["now"].dump() + ")"),
            name + " at " + LevelText(s["asked"]) + " after the pass", false,
            {{"switch", name}, {"level", s["asked"]}}, {}, ""};
  if (name.rfind("Super I/O pin ", 0) == 0) {
    // For a Super I/O pin only the injected chip faults are named, and the outcome is marked
    // unchangeable at once.
    AddFaults(o.inputs, board, "super_io.chip", "the Super I/O chip does not take the write: a fault of the board");
    o.unchangeable = "the Super I/O chip drops the write; no board input makes it take one";
    return o;
  }
  // The Setup byte is named with no candidates, since it already asks for the wanted level. The
  // pad's power-on dword and locks, added next, may still carry a candidate.
  Add(o.inputs, {"variables.Setup.bytes.0x6E7", board.SetupByte(kPadSwitchOffset), "option",
                 "asks the switch pad for " + LevelText(s["asked"]) + " (what is wanted)", {}});
  PowerOnLevelInputs(Hex(kSwitchPad, 8), s["asked"], board, o.inputs);
  AddFaults(o.inputs, board, "chipset.bridge", "the sideband bridge that carries the unlock: a fault of the board");
  return o;
}

// Ports unresolved for one reason that no input of theirs changes: the
// board gives them no detect pins, or no FlexIoConfigHob records any port.
Outcome PortsTogether(const std::vector<unsigned>& ports, const std::string& code, const BoardValues& board) {
  std::string list;
  // Joins the port numbers with ", ": ports {1, 3} give "ports 1, 3", and a single port 2 gives
  // "port 2".
  for (unsigned p : ports) list += (list.empty() ? "" : ", ") + std::to_string(p);
  const std::string subject = (ports.size() > 1 ? "ports " : "port ") + list;
  // The target becomes the JSON array of these port numbers, which Reached and ResultText use as
  // indexes into the next run's port list.
  Outcome o{"port_unresolved", subject, subject + " unresolved", subject + " resolved to a mode", false, ports, {}, ""};
  // Only the two codes grouped by FindOutcomes reach here, so any code other than no_hob is the
  // no-detect-pins case.
  if (code == "no_hob") {
    o.text += ": no FlexIoConfigHob records them";
    AddFaults(o.inputs, board, "hob_faults", "CreateHob fails: a fault of the PEI services");
    o.unchangeable = "FlexIoConfigHob was not created, so no port is recorded";
  } else {
    o.unchangeable = "the board gives " + subject + " no detect pins, so no input resolves " +
                     (ports.size() > 1 ? "them" : "it");
  }
  return o;
}

Outcome UnresolvedPort(const json& port, const json& report, const BoardValues& board) {
  const std::string subject = "port " + port["port"].dump();
  Outcome o{"port_unresolved", subject, subject + " unresolved: " + port["why"].get<std::string>(),
            subject + " resolved to a mode", false, json::array({port["port"]}), {}, ""};
  // Here the pads read, but no table row took the levels: the signals are named as kind "signal",
  // which is not settable, and the outcome is always unchangeable.
  if (port["code"] == "no_row_matches") {
    for (const json& pin : port["pins"]) {
      const std::string pad = pin["pad"];
      Add(o.inputs, {PadKey(pad, "input"), pin["level"], "signal",
                     "the detect signal the device in the port drives", {}});
      AddFaults(o.inputs, board, PadKey(pad, "input_reads"), "a signal that changes between reads");
    }
    o.unchangeable = "the signals come from the device in the port, and no row of the port's table takes them";
  } else {  // pad_unreadable: the module refused to read the pad
    for (const json& pin : port["pins"]) {
      // Only pins the module left unread (read is null) are examined for ownership and chipset
      // mismatch.
      if (!pin["read"].is_null()) continue;
      const std::string pad = pin["pad"];
      for (const char* field : {"owner", "owner_nibble"}) {
        const std::string key = PadKey(pad, field);
        // Number falls back to 0 when the key is absent, so a non-zero result means Find succeeds
        // and the dereference below has a value.
        if (board.Number(key, 0) != 0) {
          Add(o.inputs, {key, *board.Find(key), "pad_power_on",
                         "the pad is owned by another agent, so the module may not read it", {0}});
        }
      }
      // The pad's top byte, less 2, gives its series. For example, a pad whose top byte is 0x04
      // gives series 2, and the role text prints the chipset id as 4.
      const unsigned padSeries = (std::stoul(pad, nullptr, 16) >> 24) - 2;
      if (report["chipset"]["series"] != padSeries) {
        Add(o.inputs, {"chipset.device_id", report["chipset"]["device_id"], "board",
                       "a chipset of series " + report["chipset"]["series"].dump() + ": the board's pads (chipset id " +
                           std::to_string(padSeries + 2) + ") do not exist on it",
                       {}});
      }
    }
    AddFaults(o.inputs, board, "chipset.silent_communities", "pad communities that do not answer: a fault");
    // The outcome is unchangeable only when no input here has a settable kind. FindOutcomes later
    // applies a stricter test that also requires candidates.
    bool settable = false;
    for (const DecidingInput& in : o.inputs) settable = settable || in.Settable();
    if (!settable) o.unchangeable = "the board's detect pads cannot be read on this chipset";
  }
  return o;
}

// The CMOS byte that gates tuning: its stored value, or the read script
// that replaces it.
void CmosGateInput(const BoardValues& board, std::vector<DecidingInput>& inputs) {
  // A read script replaces the stored byte, so only the script is named. Its candidate [0, 1]
  // makes the second read give 1, which asks for tuning.
  if (const json* script = board.Find("cmos.reads.0x68")) {
    Add(inputs, {"cmos.reads.0x68", *script, "cmos",
                 "the reads of CMOS 0x68: tuning when the second gives 1 or the third 2", {json::array({0, 1})}});
    return;
  }
  const unsigned v = board.Cmos68();
  std::vector<json> candidates;
  // Candidates are the tuning values 1 and 2 other than the stored one: 0 gives [1, 2], and 1
  // gives [2].
  for (unsigned c : {1u, 2u}) {
    if (c != v) candidates.push_back(c);
  }
  Add(inputs, {"cmos.bytes.0x68", v, "cmos", "CMOS 0x68 holds " + std::to_string(v) + " (1 or 2 ask for tuning)",
               candidates});
}

std::optional<Outcome> SmbusOutcome(const json& report, const BoardValues& board) {
  const json& smbus = report["decisions"]["smbus"];
  const json* first = nullptr;
  // Only the first device not tuned shapes the text and inputs; devices after it are not examined.
  for (const json& d : smbus["devices"]) {
    if (d["outcome_code"] != "tuned") {
      first = &d;
      break;
    }
  }
  if (first == nullptr) return std::nullopt;
  Outcome o{"smbus_not_tuned", "SMBus", "", "all four SMBus devices tuned", false, nullptr, {}, ""};
  const std::string code = (*first)["outcome_code"];
  const json& reads = smbus["gate_reads"];
  // The gate asks for tuning when the second read gives 1 or the third gives 2. Shorter read lists
  // count as not asked.
  const bool gateAsked = (reads.size() > 1 && reads[1] == 1) || (reads.size() > 2 && reads[2] == 2);
  if (code == "pass_ended_by_reset") {
    o.text = "SMBus not tuned: the pass ended with the reset before the SMBus step";
    const json& decision = report["reset_decision"];
    // The reset-at-once strap is named only when the reset decision reports bit 2. Its candidate
    // clears only that bit, for example 0x0006 to 0x0002.
    if (decision["strap_bit2"] == true) {
      const uint64_t strap = board.Number("reset.status_register", 0);
      Add(o.inputs, {"reset.status_register", Hex(strap, 4), "strap",
                     "bit 2 set: the module resets at once on port 0xCF9", {Hex(strap & ~kStrapResetAtOnce, 4)}});
    }
    AddFaults(o.inputs, board, "ppis.platform_control", "the platform-control PPI: without it the module resets at once");
    AddFaults(o.inputs, board, "platform_control", "the platform-control interfaces as the platform gives them");
    // The reset came from the switch changes, so their inputs are merged in through Add like any
    // other.
    for (DecidingInput& in : ChangeInputs(report, board, true)) Add(o.inputs, std::move(in));
    CmosGateInput(board, o.inputs);
  } else if (code == "not_tuned" && !gateAsked) {
    o.text = "SMBus not tuned: CMOS 0x68 did not ask for it";
    CmosGateInput(board, o.inputs);
  } else if (code == "not_tuned") {
    o.text = "SMBus not tuned: CMOS 0x68 asked, but the step ended before any transfer (Setup unreadable or no "
             "SMBus PPI)";
    AddFaults(o.inputs, board, "ppis.smbus", "the SMBus PPI as the platform installs it");
    AddFaults(o.inputs, board, "ppis.variable", "the variable PPI as the platform installs it");
    AddFaults(o.inputs, board, "variables.Setup", "the Setup variable as the store hands it out");
    o.unchangeable = "the SMBus step needs the SMBus PPI and a readable Setup of full size; neither is a board input";
  } else {
    const std::string device = (*first)["device"];
    o.text = "SMBus not tuned: device " + device + " " + (*first)["outcome"].get<std::string>();
    AddFaults(o.inputs, board, "smbus_devices." + device, "device " + device + " as the board has it: a fault");
    AddFaults(o.inputs, board, "ppis.smbus", "the SMBus PPI as the platform installs it");
    o.unchangeable = "device " + device + " fails its transfers; no board input makes it answer";
  }
  return o;
}

// Any outcome code beginning with "timed_out" counts as a timeout.
bool TimedOut(const json& message) { return message["outcome_code"].get<std::string>().rfind("timed_out", 0) == 0; }

std::vector<Outcome> SidebandOutcomes(const json& report, const BoardValues& board) {
  std::vector<Outcome> found;
  const json& messages = report["decisions"]["sideband"];
  // Two passes: timeouts first, then every other message not applied. Each class with at least one
  // message becomes its own outcome, and its target holds the class as a bool.
  for (const bool timeouts : {true, false}) {
    size_t count = 0;
    const json* first = nullptr;
    for (const json& m : messages) {
      if (m["outcome_code"] == "applied" || TimedOut(m) != timeouts) continue;
      // Counts the messages in this class and keeps a pointer to the first one for the text.
      if (count++ == 0) first = &m;
    }
    if (first == nullptr) continue;
    Outcome o{timeouts ? "sideband_timed_out" : "sideband_refused", "sideband",
              std::to_string(count) + " of " + std::to_string(messages.size()) + " sideband messages " +
                  (timeouts ? "timed out" : "not applied") + "; the first: " +
                  ((*first)["why"].get<std::string>().empty() ? "" : (*first)["why"].get<std::string>() + ": ") +
                  (*first)["outcome"].get<std::string>(),
              timeouts ? "no sideband message times out" : "every sideband message applied", false, timeouts,
              {}, ""};
    AddFaults(o.inputs, board, "chipset.bridge", "the sideband bridge: a fault of the board, the cause");
    // The messages open and close the locks of pads the module changes; the
    // switch pad is the one whose writes Setup and its power-on level decide.
    if (const json* pads = board.Find("chipset.pads"); pads != nullptr && pads->is_object()) {
      // Every locked pad in the scenario is named, since the sideband messages are what open those
      // locks.
      for (const auto& item : pads->items()) LockInputs(item.key(), board, o.inputs);
    }
    const std::string pad = Hex(kSwitchPad, 8);
    // The switch pad's Setup byte and power-on level are added only when one of its locks is set.
    if (board.Flag(PadKey(pad, "tx_lock")) || board.Flag(PadKey(pad, "cfg_lock"))) {
      SwitchPadInputs(report["decisions"]["switches"]["switches"][2]["asked"], board, o.inputs);
    }
    found.push_back(std::move(o));
  }
  return found;
}

const json* SwitchNamed(const json& run, const std::string& name) {
  // Linear search by display name. It returns the first match or null, and callers handle null.
  for (const json& s : run["decisions"]["switches"]["switches"]) {
    if (s["switch"] == name) return &s;
  }
  return nullptr;
}

}  // namespace

bool DecidingInput::Settable() const {
  // Only these four kinds can be proposed. Fault, lock, state, board and signal inputs explain a
  // cause but are never changed by a search.
  return kind == "option" || kind == "pad_power_on" || kind == "cmos" || kind == "strap";
}

std::vector<Outcome> FindOutcomes(const json& scenario, const json& result, unsigned boots) {
  const BoardValues board(scenario);
  std::vector<Outcome> outcomes;
  // A pass cut short by the instruction budget never made its later
  // decisions: the hang is the one outcome, and no board input changes it.
  if (const json hungAt = HungAt(LastBootReport(result)); !hungAt.is_null()) {
    Outcome o{"image_hung", "image", "the image hung at `" + hungAt.get<std::string>() + "`",
              "the pass runs to its end", false, nullptr, {}, ""};
    o.unchangeable = "the image ran past its instruction budget (--budget): a larger budget lets a long pass "
                     "finish; a pass that never ends is a fault of the module";
    outcomes.push_back(std::move(o));
    return outcomes;
  }
  // Compared with false, so a report lacking callback_ran does not take this branch.
  if (result["pass"]["callback_ran"] == false) {
    // Nothing of the pass happened: that is the one outcome.
    Outcome o{"pass_not_run", "pass", "the configuration pass did not run", "the pass runs", false, nullptr, {}, ""};
    AddFaults(o.inputs, board, "ppis", "the PPIs as the platform installs them");
    o.unchangeable = "the platform never ran the pass (no trigger, or its notification refused)";
    outcomes.push_back(std::move(o));
    return outcomes;
  }
  // The order below fixes the report's order: boot, refused switches, grouped ports, other
  // unresolved ports, SMBus, then sideband.
  if (auto o = BootOutcome(result, board, boots)) outcomes.push_back(std::move(*o));
  for (const json& s : result["decisions"]["switches"]["switches"]) {
    if (s["code"] == "refused") outcomes.push_back(RefusedSwitch(s, board));
  }
  // Ports with the same reason are grouped into one outcome per reason, since no per-port input
  // changes them.
  for (const char* together : {"no_detect_pins", "no_hob"}) {
    std::vector<unsigned> ports;
    for (const json& port : result["decisions"]["ports"]) {
      if (port["code"] == together) ports.push_back(port["port"].get<unsigned>());
    }
    if (!ports.empty()) outcomes.push_back(PortsTogether(ports, together, board));
  }
  for (const json& port : result["decisions"]["ports"]) {
    const std::string code = port["code"];
    // Every remaining port not matched gets its own outcome, which covers both no_row_matches and
    // pad_unreadable.
    if (code != "matched" && code != "no_detect_pins" && code != "no_hob") {
      outcomes.push_back(UnresolvedPort(port, result, board));
    }
  }
  if (auto o = SmbusOutcome(result, board)) outcomes.push_back(std::move(*o));
  for (Outcome& o : SidebandOutcomes(result, board)) outcomes.push_back(std::move(o));
  for (Outcome& o : outcomes) {
    bool settable = false;
    // An outcome counts as changeable only when some input is both of a settable kind and has
    // candidates to try.
    for (const DecidingInput& in : o.inputs) settable = settable || (in.Settable() && !in.candidates.empty());
    // An unchangeable text already set by a builder is kept; only outcomes still without one get
    // this generic text.
    if (!settable && o.unchangeable.empty()) o.unchangeable = "no input a board engineer sets decides it";
  }
  return outcomes;
}

bool Reached(const Outcome& o, const json& run) {
  // Each branch mirrors the wanted text its builder set, judged on the new run.
  if (o.code == "pass_not_run") return run["pass"]["callback_ran"] == true;
  if (o.code == "reset") return run["boots"][0]["reset"].is_null();
  if (o.code == "still_resetting") return run["verdict"]["code"] == "steady";
  if (o.code == "switch_refused") {
    const json* s = SwitchNamed(run, o.target["switch"]);
    return s != nullptr && (*s)["now"] == o.target["level"];
  }
  if (o.code == "port_unresolved") {
    // The target's port numbers are used as indexes into the run's port list, and every listed
    // port must be matched.
    for (const json& port : o.target) {
      if (run["decisions"]["ports"][port.get<size_t>()]["code"] != "matched") return false;
    }
    return true;
  }
  if (o.code == "smbus_not_tuned") {
    for (const json& d : run["decisions"]["smbus"]["devices"]) {
      if (d["outcome_code"] != "tuned") return false;
    }
    return true;
  }
  // The remaining codes are the sideband ones. The run reaches the outcome when no message outside
  // "applied" falls in the class named by the target's bool.
  for (const json& m : run["decisions"]["sideband"]) {
    if (m["outcome_code"] != "applied" && TimedOut(m) == o.target.get<bool>()) return false;
  }
  return true;
}

std::string ResultText(const Outcome& o, const json& run) {
  if (o.code == "pass_not_run") return run["pass"]["callback_ran"] == true ? "the pass ran" : "the pass did not run";
  if (o.code == "reset") {
    return run["boots"][0]["reset"].is_null() ? "no reset on boot 1"
                                                : "boot 1 still resets because " + ReasonsText(run["boots"][0]["reasons"]);
  }
  if (o.code == "still_resetting") return run["verdict"]["text"];
  if (o.code == "switch_refused") {
    const json* s = SwitchNamed(run, o.target["switch"]);
    // A switch missing from the run prints "?" as its level.
    return o.target["switch"].get<std::string>() + " ends at " + (s ? LevelText((*s)["now"]) : "?");
  }
  if (o.code == "port_unresolved") {
    std::string text;
    for (const json& port : o.target) {
      const json& p = run["decisions"]["ports"][port.get<size_t>()];
      text += (text.empty() ? "port " : ", port ") + p["port"].dump() + ": " + p["mode_name"].get<std::string>();
    }
    return text;
  }
  if (o.code == "smbus_not_tuned") {
    std::string text;
    for (const json& d : run["decisions"]["smbus"]["devices"]) {
      text += (text.empty() ? "" : ", ") + d["device"].get<std::string>() + " " + d["outcome"].get<std::string>();
    }
    // The per-device text is built even when every device is tuned; in that case the fixed
    // sentence is returned instead.
    return Reached(o, run) ? "all four SMBus devices tuned" : text;
  }
  size_t failed = 0;
  // Counts every message not applied, timeouts and refusals alike, whichever class the outcome is
  // about.
  for (const json& m : run["decisions"]["sideband"]) failed += m["outcome_code"] != "applied";
  return failed == 0 ? "every sideband message applied (" + std::to_string(run["decisions"]["sideband"].size()) + ")"
                     : std::to_string(failed) + " sideband messages not applied";
}

json OutcomeJson(const Outcome& o) {
  json inputs = json::array();
  // Candidates, acrossBoots and target stay internal and are not written. Settable is computed
  // here from the kind.
  for (const DecidingInput& in : o.inputs) {
    inputs.push_back({{"key", in.key}, {"value", in.value}, {"kind", in.kind}, {"settable", in.Settable()},
                      {"role", in.role}});
  }
  return {{"code", o.code},
          {"subject", o.subject},
          {"text", o.text},
          {"wanted", o.wanted},
          {"decided_by", std::move(inputs)},
          {"unchangeable", o.unchangeable.empty() ? json(nullptr) : json(o.unchangeable)},
          {"suggestions", nullptr}};
}

void PrintOutcomes(const json& outcomes, std::ostream& out) {
  out << "== what to change ==\n";
  // The empty-list line is printed and the loop below then does nothing.
  if (outcomes.empty()) out << "  nothing: no reset, every switch took, every port resolved, SMBus tuned\n";
  bool searched = false;
  for (const json& o : outcomes) {
    out << "  " << o["text"].get<std::string>() << "\n";
    // A string value prints without quotes and any other value prints as JSON, so Hex values show
    // bare.
    for (const json& in : o["decided_by"]) {
      out << "    " << in["key"].get<std::string>() << " = "
          << (in["value"].is_string() ? in["value"].get<std::string>() : in["value"].dump()) << " ("
          << in["kind"].get<std::string>() << "): " << in["role"].get<std::string>() << "\n";
    }
    if (!o["unchangeable"].is_null()) {
      out << "    cannot be changed by a board input: " << o["unchangeable"].get<std::string>() << "\n";
    }
    const json& s = o["suggestions"];
    // Records that a search ran even when it tried nothing, which suppresses the hint at the end.
    searched = searched || !s.is_null();
    // Without tried entries there is nothing to report for this outcome, not even its wanted line.
    if (s.is_null() || s["tried"].empty()) continue;
    out << "    wanted: " << o["wanted"].get<std::string>() << "\n";
    for (const json& p : s["proposals"]) {
      std::string changes;
      for (const json& c : p["changes"]) {
        changes += (changes.empty() ? "" : " and ") + c["key"].get<std::string>() + " to " +
                   (c["to"].is_string() ? c["to"].get<std::string>() : c["to"].dump());
      }
      // Each proposal joins its changes with " and ", for example "set variables.Setup.bytes.0x6E7
      // to 1 -> steady (checked)".
      out << "    set " << changes << " -> " << p["result"].get<std::string>() << " (checked)\n";
    }
    if (s["proposals"].empty()) out << "    " << s["conclusion"].get<std::string>() << "\n";
    for (const json& t : s["tried"]) {
      // Entries already checked appear as proposals above; only unchecked ones print their --set
      // arguments.
      if (t["checked"].get<bool>()) continue;
      out << "    not checked:";
      for (const json& set : t["set"]) out << " --set " << set.get<std::string>();
      out << "\n";
    }
  }
  bool changeable = false;
  for (const json& o : outcomes) changeable = changeable || o["unchangeable"].is_null();
  // The hint appears only when some outcome has no unchangeable text and no outcome carries
  // suggestions.
  if (changeable && !searched) {
    out << "  (flexio-sim --suggest searches these inputs for changes that help, on the host build)\n";
  }
}

}  // namespace flexio_sim
