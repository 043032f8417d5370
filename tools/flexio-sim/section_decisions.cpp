// Report "decisions": what the pass decided and why, read back from the
// timeline, that is from what the module read and wrote, never from the
// hardware's end state. A locked pad that refuses a write still shows the
// level the module asked for.
//
// - switches: the switch mode and what chose it (a gate pad read low, or the
//   Setup byte), and for pins 0x81/0x83 and the switch pad the level found
//   and the level asked for;
// - output_pads: port output pads whose level the pass found wrong;
// - sideband: every message started, with its outcome (applied, refused with
//   a response, or timed out with the bridge still busy);
// - smbus: the CMOS gate reads, whether tuning ran, each device's outcome;
// - variables: every GetVariable with its status.
#include <algorithm>
#include <map>
#include <optional>

#include "pei/flexio/flexio_config.h"
#include "sim/pei/chipset_pads.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

namespace {

constexpr uint32_t kSwitchPad = 0x03060003;
constexpr const char* kGatePads[] = {"0x03020014", "0x0302000E"};

uint64_t Value(const json& e) { return std::stoull(e["args"]["value"].get<std::string>(), nullptr, 16); }
bool IsAccess(const json& e, const char* op, const char* address) {
  return e["kind"] == "access" && e["name"] == op && e["args"]["address"] == address;
}
bool IsCall(const json& e, const char* name) { return e["kind"] == "call" && e["name"] == name; }
bool NoteIs(const json& e, const std::string& note) { return e["note"].get<std::string>() == note; }

// [first, last) of a phase's entries; empty when the phase is not there.
std::pair<size_t, size_t> PhaseRange(const json& timeline, const char* phase) {
  size_t first = timeline.size();
  for (size_t i = 0; i < timeline.size(); ++i) {
    if (timeline[i]["kind"] == "phase" && timeline[i]["name"] == phase) {
      first = i + 1;
      break;
    }
  }
  size_t last = first;
  while (last < timeline.size() && timeline[last]["kind"] != "phase") ++last;
  return {first, last};
}

// Reads and writes of one pad's dword 0 within a range, in order.
struct PadOp {
  bool write;
  uint64_t value;
};
std::vector<PadOp> Dword0Ops(const json& timeline, std::pair<size_t, size_t> range, const std::string& pad) {
  std::vector<PadOp> ops;
  const std::string note = "pad " + pad + " dw0";
  for (size_t i = range.first; i < range.second; ++i) {
    const json& e = timeline[i];
    if (e["kind"] != "access" || !NoteIs(e, note)) continue;
    for (uint64_t k = 0; k < e["args"]["count"].get<uint64_t>(); ++k) ops.push_back({e["name"] == "mmio-write", Value(e)});
  }
  return ops;
}

// An output level is set by configuring the pad (read, write), reading its
// level, then writing the level (read, write) when it is wrong. The level
// found is what the read before that last write saw, the level asked for is
// what the last write carries; a pad written once was only configured. A read
// after that write is the module checking that the level took.
struct LevelChange {
  std::optional<uint64_t> found;
  std::optional<uint64_t> asked;
  std::optional<uint64_t> now;  // read back after the write; absent when not read back
};
LevelChange OutputLevelChange(const std::vector<PadOp>& ops) {
  LevelChange change;
  size_t writes = 0;
  for (const PadOp& op : ops) writes += op.write;
  if (writes < 2) return change;
  for (size_t i = ops.size(); i-- > 0;) {
    if (!ops[i].write) continue;
    change.asked = ops[i].value & 1;
    for (size_t k = i + 1; k < ops.size(); ++k) {
      if (!ops[k].write) {
        change.now = ops[k].value & 1;
        break;
      }
    }
    for (size_t k = i; k-- > 0;) {
      if (!ops[k].write) {
        change.found = ops[k].value & 1;
        break;
      }
    }
    break;
  }
  return change;
}

json Level(std::optional<uint64_t> level) { return level ? json(*level) : json(nullptr); }

// A switch counts as changed, as the module counts it, when the level asked
// for differs from the one found and the read-back shows it took; a write the
// hardware refused (a lock that stayed closed, a chip that ignores writes)
// changes nothing and asks for no reset.
void JudgeSwitch(json& s, std::optional<uint64_t> found, std::optional<uint64_t> asked, std::optional<uint64_t> now) {
  const bool differs = found && asked && *found != *asked;
  const bool took = now && asked && *now == *asked;
  s["now"] = Level(now);
  s["changed"] = differs && took;
  s["refused"] = differs && !took;
}

json SwitchDecisions(const sim::Board& board, const json& timeline) {
  const auto range = PhaseRange(timeline, "switches");
  json part = json::object();

  // Setup as the switch step read it.
  json setupStatus = nullptr;
  for (size_t i = range.first; i < range.second; ++i) {
    if (IsCall(timeline[i], "GetVariable") && timeline[i]["args"]["name"] == "Setup") {
      setupStatus = timeline[i]["status"];
      break;
    }
  }
  std::optional<uint64_t> setupMode, setupPad;
  const auto* setup = board.variables.Find(SETUP_VARIABLE_NAME, gSetupVariableGuid);
  if (setupStatus == "EFI_SUCCESS" && setup) {
    if (setup->size() > 0x6E4) setupMode = (*setup)[0x6E4];
    if (setup->size() > 0x6E7) setupPad = (*setup)[0x6E7];
  }

  // Pins 0x81 (bit 1) and 0x83 (bit 3) of level port 0xA07: the level reads
  // before the chip is configured, the GPIO registers read while checking
  // whether each pin drives, then the level writes that program them.
  std::vector<uint64_t> levelReads, levelWrites;
  std::vector<uint64_t> regReads;  // 0x2B, 0xC7, 0xCF for 0x81, then for 0x83
  // The same reads once more after the last level write: the module's check
  // of what the pins drive now.
  std::vector<uint64_t> levelReadBack, regReadBack;
  uint8_t index = 0;
  bool configuring = false;
  std::map<std::string, uint64_t> gates;
  for (size_t i = range.first; i < range.second; ++i) {
    const json& e = timeline[i];
    if (e["kind"] != "access") continue;
    const uint64_t count = e["args"]["count"].get<uint64_t>();
    if (IsAccess(e, "io-write", "0x00ED")) configuring = true;
    if (IsAccess(e, "io-write", "0x002E")) index = static_cast<uint8_t>(Value(e));
    if (IsAccess(e, "io-read", "0x0A07") && !configuring) levelReads.insert(levelReads.end(), count, Value(e));
    if (IsAccess(e, "io-write", "0x0A07")) {
      levelWrites.push_back(Value(e));
      levelReadBack.clear();
      regReadBack.clear();
    }
    if (!levelWrites.empty() && IsAccess(e, "io-read", "0x0A07")) levelReadBack.insert(levelReadBack.end(), count, Value(e));
    if (!levelWrites.empty() && IsAccess(e, "io-read", "0x002F") && (index == 0x2B || index == 0xC7 || index == 0xCF)) {
      regReadBack.push_back(Value(e));
    }
    if (IsAccess(e, "io-read", "0x002F") && !configuring && (index == 0x2B || index == 0xC7 || index == 0xCF)) {
      regReads.push_back(Value(e));
    }
    for (const char* gate : kGatePads) {
      if (e["name"] == "mmio-read" && NoteIs(e, std::string("pad ") + gate + " dw0") && !gates.contains(gate)) {
        gates[gate] = (Value(e) >> 1) & 1;
      }
    }
  }

  json gateList = json::array();
  bool gateLow = false;
  std::string lowGate;
  for (const char* gate : kGatePads) {
    json g = json::object();
    g["pad"] = gate;
    g["level"] = gates.contains(gate) ? json(gates[gate]) : json(nullptr);
    g["note"] = gates.contains(gate) ? "" : "not read: counts as high";
    if (gates.contains(gate) && gates[gate] == 0 && !gateLow) gateLow = true, lowGate = gate;
    gateList.push_back(std::move(g));
  }
  part["setup_read"] = setupStatus;
  part["setup_mode"] = Level(setupMode);
  part["gate_pads"] = std::move(gateList);
  const bool ranSwitches = range.first < range.second;
  std::optional<uint64_t> mode = gateLow ? std::optional<uint64_t>(2) : setupMode;
  part["mode"] = Level(ranSwitches ? mode : std::nullopt);
  std::string why;
  if (!ranSwitches) {
    why = "the switch step did not run";
  } else if (setupStatus.is_null()) {
    why = "Setup was not read (no variable PPI): no switch is touched";
  } else if (gateLow) {
    why = "gate pad " + lowGate + " read low: mode forced to 2";
  } else if (setupMode) {
    why = std::string(gates.size() == 2 ? "both gate pads high" : "gate pads high or unreadable (counted as high)") +
          ": Setup byte 0x6E4 holds " + std::to_string(*setupMode);
  } else {
    why = "Setup could not be read (" + setupStatus.get<std::string>() + "): the option bytes are undefined";
  }
  part["why"] = why;

  json switches = json::array();
  for (int pin = 0; pin < 2; ++pin) {
    const unsigned bit = pin == 0 ? 1 : 3;
    json s = json::object();
    s["switch"] = pin == 0 ? "Super I/O pin 0x81" : "Super I/O pin 0x83";
    const uint8_t muxMask = pin == 0 ? 0x10 : 0x20, mask = static_cast<uint8_t>(1u << bit);
    // The level a pin drives by its level read and its three GPIO register
    // reads; a pin that is not a driving GPIO counts as 1.
    auto drivenLevel = [&](const std::vector<uint64_t>& levels, const std::vector<uint64_t>& regs,
                           std::string* note) -> std::optional<uint64_t> {
      if (levels.size() <= static_cast<size_t>(pin) || regs.size() < static_cast<size_t>(3 * pin + 3)) return {};
      const bool drives = (regs[3 * pin] & muxMask) && (regs[3 * pin + 1] & mask) && (regs[3 * pin + 2] & mask);
      if (note) {
        *note = drives ? "a driving GPIO"
                       : "not a driving GPIO: counts as 1 (its level bit reads " +
                             std::to_string((levels[pin] >> bit) & 1) + ")";
      }
      return drives ? (levels[pin] >> bit) & 1 : 1;
    };
    std::string note;
    const std::optional<uint64_t> found = drivenLevel(levelReads, regReads, &note);
    const std::optional<uint64_t> now = drivenLevel(levelReadBack, regReadBack, nullptr);
    std::optional<uint64_t> asked;
    if (levelWrites.size() > static_cast<size_t>(pin)) asked = (levelWrites[pin] >> bit) & 1;
    s["found"] = Level(found);
    s["found_note"] = note;
    s["asked"] = Level(asked);
    JudgeSwitch(s, found, asked, now);
    switches.push_back(std::move(s));
  }
  {
    // Configure (read, write), read the output, write it (read, write).
    const LevelChange level = OutputLevelChange(Dword0Ops(timeline, range, Hex(kSwitchPad, 8)));
    const std::optional<uint64_t> found = level.found, asked = level.asked;
    json s = json::object();
    s["switch"] = "switch pad " + Hex(kSwitchPad, 8);
    s["found"] = Level(found);
    s["found_note"] = found ? "" : "output level not read or not written: counts as right";
    s["asked"] = Level(asked);
    JudgeSwitch(s, found, asked, level.now);
    switches.push_back(std::move(s));
  }
  part["switches"] = std::move(switches);
  part["setup_pad_switch"] = Level(setupPad);
  return part;
}

// Port output pads whose level the pass found different from the one its
// signal row wants. (A wanted level above 1 is never written, so such a
// change does not show here.)
json OutputPadDecisions(const sim::Board& board, const json& timeline) {
  const auto range = PhaseRange(timeline, "HOB");
  std::vector<std::string> pads;
  for (size_t i = range.first; i < range.second; ++i) {
    const std::string note = timeline[i]["note"].get<std::string>();
    if (note.rfind("pad 0x", 0) == 0 && note.size() > 4 && note.substr(note.size() - 4) == " dw0" &&
        std::find(pads.begin(), pads.end(), note.substr(4, 10)) == pads.end()) {
      pads.push_back(note.substr(4, 10));
    }
  }
  json list = json::array();
  for (const std::string& pad : pads) {
    const LevelChange level = OutputLevelChange(Dword0Ops(timeline, range, pad));
    if (!level.asked) continue;  // only configured: its level was right
    json p = json::object();
    p["pad"] = pad;
    p["found"] = Level(level.found);
    p["asked"] = Level(level.asked);
    json now = nullptr;
    if (const auto* model = board.Find<sim::ChipsetPads>()) {
      try {
        now = model->PadDword(static_cast<uint32_t>(std::stoul(pad, nullptr, 16)), 0) & 1;
      } catch (const std::out_of_range&) {
      }
    }
    p["now"] = now;
    list.push_back(std::move(p));
  }
  return list;
}

json SidebandDecisions(const sim::Board& board, const json& timeline) {
  const auto* pads = board.Find<sim::ChipsetPads>();
  const size_t completed = pads ? pads->Messages().size() : 0;
  json list = json::array();
  uint64_t address = 0, data = 0, ext = 0;
  for (const json& e : timeline) {
    if (e["kind"] != "access" || e["name"] != "mmio-write") continue;
    const std::string where = e["args"]["address"].get<std::string>();
    if (where == "0xE00F90D0") address = Value(e);
    if (where == "0xE00F90D4") data = Value(e);
    if (where == "0xE00F90DC") ext = Value(e);
    if (where != "0xE00F90D8" || !(Value(e) & 1)) continue;
    json m = json::object();
    const size_t n = list.size();
    m["port"] = Hex(address >> 24, 2);
    m["offset"] = Hex(ext << 16 | (address & 0xFFFF), 4);
    m["data"] = Hex(data, 8);
    m["opcode"] = Hex(Value(e) >> 8, 2);
    m["started_at"] = e["index"];
    if (n < completed) {
      const sim::SidebandMessage& done = pads->Messages()[n];
      m["outcome"] = done.applied ? "applied" : done.response != 0 ? "refused: response " + std::to_string(done.response)
                                                                    : "completed, not applied";
    } else {
      m["outcome"] = "timed out: the bridge stayed busy";
    }
    list.push_back(std::move(m));
  }
  return list;
}

json SmbusDecisions(const json& timeline) {
  const auto range = PhaseRange(timeline, "SMBus");
  json part = json::object();
  json reads = json::array();
  json devices = json::array();
  std::map<std::string, json> byDevice;
  bool ran = false;
  for (size_t i = range.first; i < range.second; ++i) {
    const json& e = timeline[i];
    if (IsAccess(e, "io-read", "0x0071") && reads.size() < 3) {
      for (uint64_t k = 0; k < e["args"]["count"].get<uint64_t>() && reads.size() < 3; ++k) reads.push_back(Value(e));
    }
    if (!IsCall(e, "SmbusExecute")) continue;
    ran = true;
    json& d = byDevice[e["args"]["device"].get<std::string>()];
    if (d.is_null()) d = {{"device", e["args"]["device"]}, {"operations", 0}, {"outcome", "tuned"}};
    d["operations"] = d["operations"].get<unsigned>() + 1;
    if (e["status"] != "EFI_SUCCESS" && d["outcome"] == "tuned") {
      d["outcome"] = "failed on " + e["args"]["operation"].get<std::string>() + " of register " +
                     e["args"]["command"].dump() + ": " + e["status"].get<std::string>() + "; tuning stopped";
    }
  }
  for (const char* device : {"0xF0", "0xF4", "0xF8", "0xFC"}) {
    if (byDevice.contains(device)) {
      devices.push_back(byDevice[device]);
    } else {
      devices.push_back({{"device", device}, {"operations", 0}, {"outcome", ran ? "not reached" : "not tuned"}});
    }
  }
  part["gate_reads"] = std::move(reads);
  part["tuning_ran"] = ran;
  part["devices"] = std::move(devices);
  return part;
}

json VariableReads(const json& timeline) {
  json list = json::array();
  for (const json& e : timeline) {
    if (!IsCall(e, "GetVariable")) continue;
    list.push_back({{"index", e["index"]}, {"name", e["args"]["name"]}, {"size_in", e["args"]["size_in"]},
                    {"size_out", e["args"]["size_out"]}, {"status", e["status"]}});
  }
  return list;
}

std::string LevelText(const json& v) { return v.is_null() ? "?" : v.dump(); }

}  // namespace

json AnalyseDecisions(const sim::Board& board, const json& timeline) {
  json part = json::object();
  part["switches"] = SwitchDecisions(board, timeline);
  part["output_pads"] = OutputPadDecisions(board, timeline);
  part["sideband"] = SidebandDecisions(board, timeline);
  part["smbus"] = SmbusDecisions(timeline);
  part["variables"] = VariableReads(timeline);
  return part;
}

Section DecisionsSection() {
  Section s;
  s.reportKey = "decisions";
  s.report = [](const sim::Board& board, const PassRun& run) {
    return AnalyseDecisions(board, BuildTimeline(board, run));
  };
  s.text = [](const json& part, std::ostream& out) {
    const json& sw = part["switches"];
    out << "== decisions ==\n";
    out << "  switch mode " << LevelText(sw["mode"]) << ": " << sw["why"].get<std::string>() << "\n";
    for (const auto& s : sw["switches"]) {
      out << "  " << s["switch"].get<std::string>() << ": found " << LevelText(s["found"]);
      if (!s["found_note"].get<std::string>().empty()) out << " (" << s["found_note"].get<std::string>() << ")";
      out << ", asked " << LevelText(s["asked"]) << (s["changed"].get<bool>() ? "  -> SwitchChanged" : "")
          << (s["refused"].get<bool>() ? "  (the write did not take: no change, no reset)" : "") << "\n";
    }
    for (const auto& p : part["output_pads"]) {
      out << "  output pad " << p["pad"].get<std::string>() << ": found " << LevelText(p["found"]) << ", asked "
          << LevelText(p["asked"]) << ", now " << LevelText(p["now"]) << "  -> PadLevelChanged\n";
    }
    size_t applied = 0;
    for (const auto& m : part["sideband"]) applied += m["outcome"] == "applied";
    if (!part["sideband"].empty()) {
      out << "  sideband messages: " << part["sideband"].size() << " started, " << applied << " applied\n";
    }
    for (const auto& m : part["sideband"]) {
      if (m["outcome"] == "applied") continue;
      out << "  sideband message (timeline " << m["started_at"].dump() << ") port " << m["port"].get<std::string>()
          << " offset " << m["offset"].get<std::string>() << " <- " << m["data"].get<std::string>() << ": "
          << m["outcome"].get<std::string>() << "\n";
    }
    const json& sm = part["smbus"];
    out << "  CMOS 0x68 reads:";
    for (const auto& r : sm["gate_reads"]) out << " " << r.dump();
    out << (sm["tuning_ran"].get<bool>() ? "  -> SMBus tuning ran\n" : "  -> no SMBus tuning\n");
    if (sm["tuning_ran"].get<bool>()) {
      for (const auto& d : sm["devices"]) {
        out << "    device " << d["device"].get<std::string>() << ": " << d["outcome"].get<std::string>() << " ("
            << d["operations"].dump() << " operations)\n";
      }
    }
    for (const auto& v : part["variables"]) {
      out << "  GetVariable(" << v["name"].get<std::string>() << ", size " << v["size_in"].dump() << ") -> "
          << v["status"].get<std::string>() << " (timeline " << v["index"].dump() << ")\n";
    }
  };
  return s;
}

}  // namespace flexio_sim
