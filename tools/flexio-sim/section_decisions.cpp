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
  return IsText(e["kind"], "access") && IsText(e["name"], op) && IsText(e["args"]["address"], address);
}
bool IsCall(const json& e, const char* name) { return IsText(e["kind"], "call") && IsText(e["name"], name); }
bool NoteIs(const json& e, const std::string& note) { return e["note"].get_ref<const std::string&>() == note; }

// [first, last) of a phase's entries; empty when the phase is not there.
std::pair<size_t, size_t> PhaseRange(const json& timeline, const char* phase) {
  size_t first = timeline.size();
  for (size_t i = 0; i < timeline.size(); ++i) {
    if (IsText(timeline[i]["kind"], "phase") && IsText(timeline[i]["name"], phase)) {
      first = i + 1;
      break;
    }
  }
  size_t last = first;
  while (last < timeline.size() && !IsText(timeline[last]["kind"], "phase")) ++last;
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
    if (!IsText(e["kind"], "access") || !NoteIs(e, note)) continue;
    const bool write = IsText(e["name"], "mmio-write");
    for (uint64_t k = 0; k < e["args"]["count"].get<uint64_t>(); ++k) ops.push_back({write, Value(e)});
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

// The store's record of the GetVariable call at timeline position `at`: the
// n-th GetVariable of the timeline is the store's n-th call.
const sim::VariableStore::Call* VariableCallAt(const sim::Board& board, const json& timeline, size_t at) {
  size_t n = 0;
  for (size_t i = 0; i < at; ++i) n += IsCall(timeline[i], "GetVariable");
  const auto& calls = board.variables.Calls();
  return n < calls.size() ? &calls[n] : nullptr;
}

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
  s["code"] = !asked ? "not_programmed" : differs ? (took ? "changed" : "refused") : "unchanged";
}

json SwitchDecisions(const sim::Board& board, const json& timeline) {
  const auto range = PhaseRange(timeline, "switches");
  json part = json::object();

  // Setup as each switch step read it: the pin step reads it first (the
  // mode byte), the pad step a second time (the pad switch byte); a store
  // whose contents change between reads gives each step its own.
  std::vector<size_t> setupReads;
  for (size_t i = range.first; i < range.second; ++i) {
    if (IsCall(timeline[i], "GetVariable") && IsText(timeline[i]["args"]["name"], "Setup")) setupReads.push_back(i);
  }
  auto setupByte = [&](size_t read, size_t offset) -> std::optional<uint64_t> {
    if (read >= setupReads.size()) return std::nullopt;
    const sim::VariableStore::Call* call = VariableCallAt(board, timeline, setupReads[read]);
    if (!call || EFI_ERROR(call->status) || call->data.size() <= offset) return std::nullopt;
    return call->data[offset];
  };
  const json setupStatus = setupReads.empty() ? json(nullptr) : timeline[setupReads[0]]["status"];
  const std::optional<uint64_t> setupMode = setupByte(0, 0x6E4), setupPad = setupByte(1, 0x6E7);
  auto readIndex = [&](size_t read) { return read < setupReads.size() ? timeline[setupReads[read]]["index"] : json(nullptr); };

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
    if (!IsText(e["kind"], "access")) continue;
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
      if (IsText(e["name"], "mmio-read") && NoteIs(e, std::string("pad ") + gate + " dw0") && !gates.contains(gate)) {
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
  part["setup_read_at"] = readIndex(0);
  part["setup_mode"] = Level(setupMode);
  part["gate_pads"] = std::move(gateList);
  const bool ranSwitches = range.first < range.second;
  std::optional<uint64_t> mode = gateLow ? std::optional<uint64_t>(2) : setupMode;
  part["mode"] = Level(ranSwitches ? mode : std::nullopt);
  std::string why, whyCode;
  if (HangPhase(timeline) == "switches" && !mode) {
    whyCode = "hung", why = "the switch step hung at `" + HangLocation(timeline) + "` before it chose a mode";
  } else if (!ranSwitches) {
    whyCode = "step_not_run", why = "the switch step did not run";
  } else if (setupStatus.is_null()) {
    whyCode = "no_variable_ppi", why = "Setup was not read (no variable PPI): no switch is touched";
  } else if (gateLow) {
    whyCode = "gate_pad_low", why = "gate pad " + lowGate + " read low: mode forced to 2";
  } else if (setupMode) {
    whyCode = "setup_byte";
    why = std::string(gates.size() == 2 ? "both gate pads high" : "gate pads high or unreadable (counted as high)") +
          ": Setup byte 0x6E4 holds " + std::to_string(*setupMode) + " (read at timeline " + readIndex(0).dump() + ")";
  } else {
    whyCode = "setup_unreadable";
    why = "Setup could not be read (" + setupStatus.get<std::string>() + "): the option bytes are undefined";
  }
  part["why_code"] = whyCode;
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
  part["setup_pad_switch_read_at"] = readIndex(1);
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

uint32_t HobWord(const std::vector<uint8_t>& hob, size_t at) {
  return at + 4 <= hob.size() ? hob[at] | hob[at + 1] << 8 | hob[at + 2] << 16 | static_cast<uint32_t>(hob[at + 3]) << 24
                              : 0;
}

std::string SignalsText(const std::vector<uint32_t>& signals) {
  std::string text;
  for (uint32_t v : signals) text += (text.empty() ? "(" : ", ") + (v <= 1 ? std::to_string(v) : Hex(v, 4));
  return text + ")";
}

// A pass that hung while it resolved the ports: the port whose detect pads
// it was reading says so, and the ports after it were not reached (their
// words in the HOB are still the zeros it was created with).
void MarkPortsAfterHang(const json& timeline, json& ports) {
  if (HangPhase(timeline) != "HOB") return;
  const std::string where = "`" + HangLocation(timeline) + "`";
  size_t last = 0;  // the last port with a detect pad read
  for (size_t port = 0; port < ports.size(); ++port) {
    for (const json& pin : ports[port]["pins"]) {
      if (!pin["read"].is_null()) last = port;
    }
  }
  for (size_t port = last; port < ports.size(); ++port) {
    json& p = ports[port];
    bool allRead = port == last;
    for (const json& pin : p["pins"]) allRead = allRead && !pin["read"].is_null();
    if (port == last && allRead) continue;
    p["code"] = port == last ? "hung" : "not_reached";
    p["why"] = port == last ? "the pass hung at " + where + " while it read this port's detect pads"
                            : "not reached: the pass hung at " + where;
  }
}

// Each port as the pass resolved it into FlexIoConfigHob: the detect pads'
// levels it read, the signals it recorded, the row of the port's signal
// table they matched, or why the port stayed unresolved.
json PortDecisions(const sim::Board& board, const json& timeline) {
  const auto hobs = board.pei.GuidHobs(gFlexIoConfigHobGuid);
  const auto range = PhaseRange(timeline, "HOB");
  // Dword 0 reads of the HOB phase, in order: the ports read their pads one
  // after another, port 0 first.
  std::vector<std::pair<std::string, const json*>> reads;
  for (size_t i = range.first; i < range.second; ++i) {
    const std::string note = timeline[i]["note"].get<std::string>();
    if (IsText(timeline[i]["name"], "mmio-read") && note.size() > 4 && note.substr(note.size() - 4) == " dw0") {
      reads.push_back({note.substr(4, 10), &timeline[i]});
    }
  }
  size_t cursor = 0;
  json ports = json::array();
  for (uint8_t port = 0; port < PORT_COUNT; ++port) {
    json p = json::object();
    p["port"] = port;
    const DetectPinRecord* pins = FindDetectPins(port);
    const SignalRow* rows = FindSignalTable(port);
    json pinList = json::array();
    for (unsigned k = 0; pins != nullptr && k < 3; ++k) {
      const std::string pad = Hex(pins->Pin[k], 8);
      json read = nullptr;
      for (size_t r = cursor; r < reads.size(); ++r) {
        if (reads[r].first == pad) {
          read = (*reads[r].second)["args"]["value"];
          cursor = r + 1;
          break;
        }
      }
      const json level = read.is_null() ? json(nullptr) : json((std::stoull(read.get<std::string>(), nullptr, 16) >> 1) & 1);
      pinList.push_back({{"pad", pad}, {"read", read}, {"level", level}});
    }
    p["pins"] = std::move(pinList);
    std::vector<uint32_t> signals;
    uint32_t mode = PORT_MODE_UNRESOLVED;
    if (!hobs.empty()) {
      const std::vector<uint8_t>& hob = hobs.front().bytes;
      const size_t at = sizeof(EFI_HOB_GUID_TYPE) + 16 * port;
      signals = {HobWord(hob, at), HobWord(hob, at + 4), HobWord(hob, at + 8)};
      mode = HobWord(hob, at + 12);
    }
    json signalJson = json::array();
    for (uint32_t v : signals) signalJson.push_back(Hex(v, 4));
    p["signals"] = hobs.empty() ? json(nullptr) : std::move(signalJson);
    json row = nullptr;
    for (size_t r = 0; rows != nullptr && !signals.empty() && rows[r].Mode != kSignalRowEnd; ++r) {
      if (rows[r].Signal0 == signals[0] && rows[r].Signal1 == signals[1] && rows[r].Signal2 == signals[2]) {
        row = r;
        break;
      }
    }
    p["row"] = row;
    p["mode"] = Hex(mode, 4);
    p["mode_name"] = mode == PORT_MODE_UNRESOLVED ? "unresolved" : "mode " + std::to_string(mode);
    std::string code, why;
    if (hobs.empty()) {
      code = "no_hob", why = "no FlexIoConfigHob: the pass did not record the ports";
    } else if (pins == nullptr || rows == nullptr || rows[0].Mode == kSignalRowEnd) {
      code = "no_detect_pins", why = "the board gives this port no detect pins: it stays unresolved";
    } else if (std::find(signals.begin(), signals.end(), SIGNAL_READ_FAILED) != signals.end()) {
      std::string unread;
      for (unsigned k = 0; k < 3; ++k) {
        if (signals[k] == SIGNAL_READ_FAILED && unread.find(Hex(pins->Pin[k], 8)) == std::string::npos) {
          unread += (unread.empty() ? "" : ", ") + Hex(pins->Pin[k], 8);
        }
      }
      code = "pad_unreadable", why = "pad " + unread + " could not be read (signal 0xFFFF), so no row matches";
    } else if (row.is_null()) {
      code = "no_row_matches", why = "signals " + SignalsText(signals) + " match no row of the port's table";
    } else {
      code = "matched";
      why = "signals " + SignalsText(signals) + " match row " + row.dump() + " of the port's table: mode " +
            std::to_string(rows[row.get<size_t>()].Mode);
    }
    p["code"] = code;
    p["why"] = why;
    ports.push_back(std::move(p));
  }
  MarkPortsAfterHang(timeline, ports);
  return ports;
}

// The sideband bridge's registers in PCI configuration space (0:31.1).
constexpr const char* kBridgeId = "0xE00F9000";
constexpr const char* kBridgeAddress = "0xE00F90D0";
constexpr const char* kBridgeData = "0xE00F90D4";
constexpr const char* kBridgeStatus = "0xE00F90D8";
constexpr const char* kBridgeExtAddress = "0xE00F90DC";

bool IsLockRegisterNote(const std::string& note) {
  return note.rfind("cfg-lock of ", 0) == 0 || note.rfind("tx-lock of ", 0) == 0;
}

// The pads of a lock register whose bits `bits` names: "pad 0x030A0007".
std::string LockPads(const std::string& note, uint64_t bits) {
  // note: "<kind> of group 0x30A, pads 0-23"
  const size_t group = note.find("group 0x");
  const size_t pads = note.find(", pads ");
  if (group == std::string::npos || pads == std::string::npos || bits == 0) return "no pad";
  const uint32_t groupId = static_cast<uint32_t>(std::stoul(note.substr(group + 6, pads - group - 6), nullptr, 16));
  const unsigned first = static_cast<unsigned>(std::stoul(note.substr(pads + 7)));
  std::string list;
  for (unsigned bit = 0; bit < 32; ++bit) {
    if (bits >> bit & 1) list += (list.empty() ? "pad " : ", pad ") + Hex(groupId << 16 | (first + bit), 8);
  }
  return list;
}

// One message the module set out to send, read from the accesses that carry
// it: the identifier read that starts SidebandSend, the waits, the address,
// data and start writes.
struct SidebandAttempt {
  json at;                // timeline index of the identifier read
  bool hidden = false;    // the identifier read 0xFFFF: nothing was sent
  json startedAt;         // timeline index of the start write, null when never started
  bool idleAfterStart = false;  // a status read after the start saw the busy bit clear
  uint64_t address = 0, data = 0, ext = 0;
  std::string lockNote;   // the lock register read just before: what the message is for
  uint64_t lockBefore = 0;
  json nextWrite;         // the window write that followed (the write the unlock opens the way for)
  bool cutOff = false;    // the image hung while it still waited for the bridge
};

std::vector<SidebandAttempt> SidebandAttempts(const json& timeline) {
  std::vector<SidebandAttempt> attempts;
  std::string lockNote;
  uint64_t lockValue = 0;
  for (const json& e : timeline) {
    if (!IsText(e["kind"], "access")) continue;
    const std::string where = e["args"]["address"].get<std::string>();
    const std::string note = e["note"].get<std::string>();
    const bool read = IsText(e["name"], "mmio-read");
    if (read && IsLockRegisterNote(note)) {
      lockNote = note;
      lockValue = Value(e);
    }
    if (!read && IsText(e["name"], "mmio-write") && where.rfind("0xFD", 0) == 0 && !attempts.empty() &&
        attempts.back().nextWrite.is_null()) {
      attempts.back().nextWrite = {{"index", e["index"]}, {"what", note}};
    }
    if (read && where == kBridgeId) {
      SidebandAttempt a;
      a.at = e["index"];
      a.hidden = Value(e) == 0xFFFF;
      a.lockNote = lockNote;
      a.lockBefore = lockValue;
      attempts.push_back(std::move(a));
      continue;
    }
    if (attempts.empty()) continue;
    SidebandAttempt& a = attempts.back();
    if (!read && where == kBridgeAddress) a.address = Value(e);
    if (!read && where == kBridgeData) a.data = Value(e);
    if (!read && where == kBridgeExtAddress) a.ext = Value(e);
    if (!read && where == kBridgeStatus && (Value(e) & 1)) a.startedAt = e["index"];
    if (read && where == kBridgeStatus && !a.startedAt.is_null() && !(Value(e) & 1)) a.idleAfterStart = true;
  }
  // A hang right after the last message's own accesses, with nothing else in
  // between, stopped the module inside its wait for the bridge.
  if (!attempts.empty() && !HangLocation(timeline).empty()) {
    bool onlyBridge = true;
    const size_t last = attempts.back().at.get<size_t>();
    for (size_t i = last; i < timeline.size() && !IsText(timeline[i]["kind"], "hang"); ++i) {
      const json& e = timeline[i];
      onlyBridge = onlyBridge && IsText(e["kind"], "access") &&
                   e["args"]["address"].get_ref<const std::string&>().starts_with("0xE00F90");
    }
    attempts.back().cutOff = onlyBridge && !attempts.back().idleAfterStart;
  }
  return attempts;
}

// What the message was for: which lock bits it clears or sets, for which
// pads. A message is compared with the lock as the module read it, or, right
// after an unlock of the same register, with what that unlock wrote (the
// unlock may not have taken effect yet when the relock is sent).
void DescribePurpose(const SidebandAttempt& a, const SidebandAttempt* unlock, json& m) {
  m["register"] = a.lockNote.empty() ? json(nullptr) : json(a.lockNote);
  if (a.startedAt.is_null()) {
    m["purpose"] = nullptr;
    m["why"] = a.lockNote.empty() ? "" : "a change of " + a.lockNote;
    return;
  }
  const uint64_t before = unlock ? unlock->data : a.lockBefore;
  const uint64_t cleared = before & ~a.data, set = a.data & ~before;
  if (cleared != 0) {
    m["purpose"] = "unlock";
    std::string why = "opens " + a.lockNote.substr(0, a.lockNote.find(" of ")) + " of " + LockPads(a.lockNote, cleared);
    if (a.nextWrite.is_object()) {
      why += " for the write of " + a.nextWrite["what"].get<std::string>() + " (timeline " +
             a.nextWrite["index"].dump() + ")";
    }
    m["why"] = why;
  } else {
    m["purpose"] = set != 0 ? "relock" : "lock";
    m["why"] = (set != 0 ? "closes " : "writes unchanged ") + a.lockNote.substr(0, a.lockNote.find(" of ")) +
               " of " + LockPads(a.lockNote, set != 0 ? set : a.data) + (set != 0 ? " again" : "");
  }
}

json SidebandDecisions(const sim::Board& board, const json& timeline) {
  const auto* pads = board.Find<sim::ChipsetPads>();
  const size_t completed = pads ? pads->Messages().size() : 0;
  json list = json::array();
  size_t started = 0;
  const SidebandAttempt* lastStarted = nullptr;
  for (const SidebandAttempt& a : SidebandAttempts(timeline)) {
    json m = json::object();
    m["attempted_at"] = a.at;
    m["started_at"] = a.startedAt;
    const bool wasStarted = !a.startedAt.is_null();
    m["port"] = wasStarted ? json(Hex(a.address >> 24, 2)) : json(nullptr);
    m["offset"] = wasStarted ? json(Hex(a.ext << 16 | (a.address & 0xFFFF), 4)) : json(nullptr);
    m["data"] = wasStarted ? json(Hex(a.data, 8)) : json(nullptr);
    m["opcode"] = wasStarted ? json("0x13") : json(nullptr);
    const bool sameRegister = lastStarted && lastStarted->address == a.address && lastStarted->ext == a.ext;
    const bool afterUnlock = sameRegister && (lastStarted->lockBefore & ~lastStarted->data) != 0;
    DescribePurpose(a, afterUnlock ? lastStarted : nullptr, m);
    if (wasStarted) lastStarted = &a;
    std::string code, outcome;
    if (a.hidden) {
      code = "bridge_hidden", outcome = "not sent: the bridge does not answer (its identifier reads 0xFFFF)";
    } else if (a.cutOff) {
      code = "cut_off_by_budget";
      outcome = std::string("cut off by the instruction budget ") + (wasStarted ? "while" : "before it started, while") +
                " the module waited for the bridge";
      if (wasStarted) ++started;
    } else if (!wasStarted) {
      code = "timed_out_before_start", outcome = "timed out before it started: the bridge stayed busy";
    } else {
      const size_t n = started++;
      const sim::SidebandMessage* done = n < completed ? &pads->Messages()[n] : nullptr;
      const std::string result = !done              ? ""
                                 : done->applied     ? "applied"
                                 : done->response != 0 ? "refused: response " + std::to_string(done->response)
                                                       : "completed, not applied";
      if (a.idleAfterStart) {
        code = !done ? "timed_out" : done->applied ? "applied" : done->response != 0 ? "refused" : "not_applied";
        outcome = done ? result : "timed out: the bridge stayed busy";
      } else if (done) {
        code = "timed_out_completed_later";
        outcome = "timed out: the bridge stayed busy for the whole wait, then completed the message on its own (" +
                  result + ")";
      } else {
        code = "timed_out", outcome = "timed out: the bridge stayed busy";
      }
    }
    m["outcome_code"] = code;
    m["outcome"] = outcome;
    list.push_back(std::move(m));
  }
  return list;
}

json SmbusDecisions(const json& timeline, bool passEndedByReset) {
  const auto range = PhaseRange(timeline, "SMBus");
  const std::string hungAt = HangPhase(timeline) == "SMBus" ? HangLocation(timeline) : "";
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
    if (d.is_null()) d = {{"device", e["args"]["device"]}, {"operations", 0}, {"outcome_code", "tuned"}, {"outcome", "tuned"}};
    d["operations"] = d["operations"].get<unsigned>() + 1;
    if (!IsText(e["status"], "EFI_SUCCESS") && IsText(d["outcome_code"], "tuned")) {
      d["outcome_code"] = "failed";
      d["outcome"] = "failed on " + e["args"]["operation"].get<std::string>() + " of register " +
                     e["args"]["command"].dump() + ": " + e["status"].get<std::string>() + "; tuning stopped";
    }
  }
  // A device the pass did not tune: after another device failed, because
  // the pass ended with the reset before the SMBus step, or because CMOS
  // 0x68 did not ask for tuning.
  const bool reached = range.first < range.second;
  for (const char* device : {"0xF0", "0xF4", "0xF8", "0xFC"}) {
    if (byDevice.contains(device)) {
      devices.push_back(byDevice[device]);
    } else if (!hungAt.empty()) {
      devices.push_back({{"device", device}, {"operations", 0}, {"outcome_code", "not_reached"},
                         {"outcome", "not reached: the pass hung at `" + hungAt + "`"}});
    } else if (ran) {
      devices.push_back({{"device", device}, {"operations", 0}, {"outcome_code", "not_reached"}, {"outcome", "not reached"}});
    } else if (!reached && passEndedByReset) {
      devices.push_back({{"device", device}, {"operations", 0}, {"outcome_code", "pass_ended_by_reset"},
                         {"outcome", "not reached: the pass ended with the reset"}});
    } else {
      devices.push_back({{"device", device}, {"operations", 0}, {"outcome_code", "not_tuned"}, {"outcome", "not tuned"}});
    }
  }
  part["gate_reads"] = std::move(reads);
  part["tuning_ran"] = ran;
  part["hung_at"] = hungAt.empty() ? json(nullptr) : json(hungAt);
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

const json& DecisionsOf(const sim::Board& board, const PassRun& run, json* Built) {
  const auto analyse = [&] {
    json timeline;
    return AnalyseDecisions(board, TimelineOf(board, run, &timeline));
  };
  if (!run.decisions) {
    *Built = analyse();
    return *Built;
  }
  if (!*run.decisions) *run.decisions = analyse();
  return **run.decisions;
}

json AnalyseDecisions(const sim::Board& board, const json& timeline) {
  json part = json::object();
  // After a hang, the parts of steps the pass never got to say so.
  const std::string hungAt = HangLocation(timeline);
  auto reached = [&](const char* phase, auto analyse) {
    return PhaseReached(timeline, phase) ? json(analyse()) : NotReachedJson(hungAt);
  };
  part["switches"] = reached("switches", [&] { return SwitchDecisions(board, timeline); });
  part["ports"] = reached("HOB", [&] { return PortDecisions(board, timeline); });
  part["output_pads"] = reached("HOB", [&] { return OutputPadDecisions(board, timeline); });
  part["sideband"] = SidebandDecisions(board, timeline);
  bool endedByReset = false;
  for (const auto& e : board.reset.Events()) endedByReset = endedByReset || e.endedPass;
  part["smbus"] = reached("SMBus", [&] { return SmbusDecisions(timeline, endedByReset); });
  part["variables"] = VariableReads(timeline);
  return part;
}

Section DecisionsSection() {
  Section s;
  s.reportKey = "decisions";
  s.phase = "switches";  // the steps before only read
  s.title = "decisions";
  s.report = [](const sim::Board& board, const PassRun& run) {
    json built;
    return DecisionsOf(board, run, &built);
  };
  s.text = [](const json& part, std::ostream& out) {
    const json& sw = part["switches"];
    out << "== decisions ==\n";
    out << "  switch mode " << LevelText(sw["mode"]) << ": " << sw["why"].get<std::string>() << "\n";
    for (const auto& s : sw["switches"]) {
      out << "  " << s["switch"].get<std::string>() << ": found " << LevelText(s["found"]);
      if (!s["found_note"].get<std::string>().empty()) out << " (" << s["found_note"].get<std::string>() << ")";
      out << ", asked " << LevelText(s["asked"]);
      // The pins' levels come from the mode line above; the pad's from its own byte.
      if (s["switch"].get<std::string>().rfind("switch pad", 0) == 0 && !sw["setup_pad_switch"].is_null()) {
        out << " (Setup byte 0x6E7 holds " << sw["setup_pad_switch"].dump() << ")";
      }
      out << (s["changed"].get<bool>() ? "  -> SwitchChanged" : "")
          << (s["refused"].get<bool>() ? "  (the write did not take: no change, no reset)" : "") << "\n";
    }
    if (IsNotReached(part["ports"])) {
      out << "  ports and output pads: " << part["ports"]["text"].get<std::string>() << "\n";
    }
    for (const auto& p : IsNotReached(part["output_pads"]) ? json::array() : part["output_pads"]) {
      out << "  output pad " << p["pad"].get<std::string>() << ": found " << LevelText(p["found"]) << ", asked "
          << LevelText(p["asked"]) << ", now " << LevelText(p["now"]) << "  -> PadLevelChanged\n";
    }
    for (const auto& p : IsNotReached(part["ports"]) ? json::array() : part["ports"]) {
      out << "  port " << p["port"].dump() << ": " << p["mode_name"].get<std::string>();
      std::string levels;
      for (const auto& pin : p["pins"]) {
        levels += (levels.empty() ? "" : ", ") + pin["pad"].get<std::string>() + " " + LevelText(pin["level"]);
      }
      if (!levels.empty()) out << " (levels read: " << levels << ")";
      out << ": " << p["why"].get<std::string>() << "\n";
    }
    size_t applied = 0;
    for (const auto& m : part["sideband"]) applied += IsText(m["outcome_code"], "applied");
    if (!part["sideband"].empty()) {
      out << "  sideband messages: " << part["sideband"].size() << " attempted, " << applied << " applied\n";
    }
    for (const auto& m : part["sideband"]) {
      out << "    timeline " << (m["started_at"].is_null() ? m["attempted_at"] : m["started_at"]).dump();
      if (!m["port"].is_null()) {
        out << " port " << m["port"].get<std::string>() << " offset " << m["offset"].get<std::string>() << " <- "
            << m["data"].get<std::string>();
      }
      if (!m["why"].get<std::string>().empty()) out << ": " << m["why"].get<std::string>();
      out << ": " << m["outcome"].get<std::string>() << "\n";
    }
    const json& sm = part["smbus"];
    if (IsNotReached(sm)) {
      out << "  SMBus tuning: " << sm["text"].get<std::string>() << "\n";
    } else if (IsText(sm["devices"][0]["outcome_code"], "pass_ended_by_reset")) {
      out << "  SMBus tuning: not reached: the pass ended with the reset\n";
    } else {
      out << "  CMOS 0x68 reads:";
      for (const auto& r : sm["gate_reads"]) out << " " << r.dump();
      out << (sm["tuning_ran"].get<bool>()  ? "  -> SMBus tuning ran\n"
              : !sm["hung_at"].is_null()    ? "  -> the pass hung at `" + sm["hung_at"].get<std::string>() + "`\n"
                                            : "  -> no SMBus tuning\n");
    }
    if (!IsNotReached(sm) && sm["tuning_ran"].get<bool>()) {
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
