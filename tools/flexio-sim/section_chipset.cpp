// "chipset": the chipset's pad hardware (device id, pad ownership, locks,
// input levels, initial configuration dwords, sideband bridge faults), and
// the report of every pad the module touched and every sideband message.
// Also the decoder of PadUnlockHob for the HOB report.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "pei/gpio/chipset_gpio.h"
#include "sim/pei/chipset_pads.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

namespace {

// A bridge wait: a number of busy status reads, or "stuck" (never clears).
int64_t ParseBusyReads(const json& value, const std::string& path) {
  // A string that is non-empty and does not start with a digit is taken as a word. Any other
  // value, including "12", "0x10", an empty string or a plain number, goes to ParseNumber.
  if (value.is_string() && !value.get_ref<const std::string&>().empty() &&
      !std::isdigit(static_cast<unsigned char>(value.get_ref<const std::string&>()[0]))) {
    if (value.get_ref<const std::string&>() != "stuck") {
      // Only the exact spellings "Stuck" and "STUCK" get the spelling hint. Any other word gets
      // just the general message.
      throw ScenarioError(path, (value.get<std::string>() == "Stuck" || value.get<std::string>() == "STUCK"
                                     ? "\"" + value.get<std::string>() + "\" is spelt \"stuck\"; "
                                     : std::string()) +
                                    "expected a number of status reads or \"stuck\" (the busy bit never clears)");
    }
    // The "never clears" case is carried as the bridge config's kStuck sentinel rather than as a
    // count.
    return sim::SidebandBridgeConfig::kStuck;
  }
  // The limit is the largest int64_t, so the cast to int64_t cannot turn an accepted count
  // negative.
  return static_cast<int64_t>(ParseNumber(value, path, 0x7FFFFFFFFFFFFFFFull));
}

// Builds a bridge fault description from a default SidebandBridgeConfig. Any key that is absent
// keeps that default.
sim::SidebandBridgeConfig ParseBridge(const json& value, const std::string& path) {
  ExpectObject(value, path, {"hidden", "busy_reads_before", "busy_reads_after", "response", "stuck_from_message",
                             "busy_reads_per_message", "response_per_message"});
  sim::SidebandBridgeConfig bridge;
  if (auto it = value.find("busy_reads_per_message"); it != value.end()) {
    const std::string p = Child(path, "busy_reads_per_message");
    // Only a non-array is rejected. An empty array is accepted and leaves the list empty.
    if (!it->is_array()) throw ScenarioError(p, "expected an array of busy reads (a number or \"stuck\") per message");
    for (size_t i = 0; i < it->size(); ++i) {
      // Entries are appended in array order, and each one is parsed like busy_reads_before. The
      // element's index is kept in the error path, for example "bridge.busy_reads_per_message[2]".
      bridge.busy_reads_per_message.push_back(ParseBusyReads((*it)[i], p + "[" + std::to_string(i) + "]"));
    }
  }
  if (auto it = value.find("response_per_message"); it != value.end()) {
    const std::string p = Child(path, "response_per_message");
    if (!it->is_array()) throw ScenarioError(p, "expected an array of response statuses (0 to 3) per message");
    for (size_t i = 0; i < it->size(); ++i) {
      // Each per-message response is limited to 0..3 by ParseNumber, so the narrowing to uint8_t
      // keeps the whole value.
      bridge.response_per_message.push_back(
          static_cast<uint8_t>(ParseNumber((*it)[i], p + "[" + std::to_string(i) + "]", 3)));
    }
  }
  if (auto it = value.find("stuck_from_message"); it != value.end()) {
    // This is parsed as an ordinal rather than a plain number, capped at 100000.
    bridge.stuck_from_message = static_cast<unsigned>(ParseOrdinal(*it, Child(path, "stuck_from_message"), 100000));
  }
  if (auto it = value.find("hidden"); it != value.end()) bridge.hidden = ParseBool(*it, Child(path, "hidden"));
  if (auto it = value.find("busy_reads_before"); it != value.end()) {
    bridge.busy_reads_before = ParseBusyReads(*it, Child(path, "busy_reads_before"));
  }
  if (auto it = value.find("busy_reads_after"); it != value.end()) {
    bridge.busy_reads_after = ParseBusyReads(*it, Child(path, "busy_reads_after"));
  }
  if (auto it = value.find("response"); it != value.end()) {
    bridge.response = static_cast<uint8_t>(ParseNumber(*it, Child(path, "response"), 3));
  }
  return bridge;
}

// Applies one pad's settings to the installed model in a fixed order: owner nibble, group register
// bits, scripted input reads, owner, input level, locks, then the four configuration dwords.
void LoadPad(const json& value, sim::ChipsetPads& pads, uint32_t pad, const std::string& path) {
  ExpectObject(value, path, {"owner", "owner_nibble", "host_own", "gpe_enable", "smi_enable", "nmi_enable", "input",
                             "input_reads", "cfg_lock", "tx_lock", "dw0", "dw1", "dw2", "dw3"});
  // Both keys address the same owner field, so giving both is rejected. The error is reported at
  // owner_nibble.
  if (value.contains("owner") && value.contains("owner_nibble")) {
    throw ScenarioError(Child(path, "owner_nibble"), "give owner (2 bits) or owner_nibble (the whole 4-bit field), not both");
  }
  if (auto it = value.find("owner_nibble"); it != value.end()) {
    pads.SetPadOwnerNibble(pad, static_cast<uint32_t>(ParseNumber(*it, Child(path, "owner_nibble"), 15)));
  }
  // The pad's bits in its group's registers, by register kind.
  for (auto [key, kind] : {std::pair{"host_own", 0u}, {"gpe_enable", 1u}, {"smi_enable", 3u}, {"nmi_enable", 5u}}) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    // SetPadGroupBit returns false when the pad's group has no register of that kind. That becomes
    // an error at the key's path.
    if (!pads.SetPadGroupBit(pad, kind, ParseBool(*it, Child(path, key)))) {
      throw ScenarioError(Child(path, key), "this pad's group has no such register");
    }
  }
  if (auto it = value.find("input_reads"); it != value.end()) {
    const std::string p = Child(path, "input_reads");
    // A non-array or an empty array is rejected.
    if (!it->is_array() || it->empty()) throw ScenarioError(p, "expected a non-empty array of levels (0 or 1)");
    std::vector<bool> levels;
    // Each level is limited to 0..1, and pushing it into a vector<bool> turns a nonzero value into
    // true.
    for (size_t i = 0; i < it->size(); ++i) levels.push_back(ParseNumber((*it)[i], p + "[" + std::to_string(i) + "]", 1));
    pads.ScriptPadInput(pad, std::move(levels));
  }
  if (auto it = value.find("owner"); it != value.end()) {
    pads.SetPadOwner(pad, static_cast<uint32_t>(ParseNumber(*it, Child(path, "owner"), 3)));
  }
  if (auto it = value.find("input"); it != value.end()) {
    pads.SetPadInput(pad, ParseNumber(*it, Child(path, "input"), 1) != 0);
  }
  // The current lock state is read first and only the given keys override it. SetPadLock writes
  // both bits together, so omitting a key must not clear that lock. For example, a pad with both
  // locks set that is given only "tx_lock": false keeps cfg locked.
  bool cfg = pads.PadCfgLocked(pad);
  bool tx = pads.PadTxLocked(pad);
  if (auto it = value.find("cfg_lock"); it != value.end()) cfg = ParseBool(*it, Child(path, "cfg_lock"));
  if (auto it = value.find("tx_lock"); it != value.end()) tx = ParseBool(*it, Child(path, "tx_lock"));
  pads.SetPadLock(pad, cfg, tx);
  // Keys dw0 to dw3 each take a full 32-bit value and are written last, after the locks.
  for (unsigned dw = 0; dw < 4; ++dw) {
    std::string key = "dw" + std::to_string(dw);
    if (auto it = value.find(key); it != value.end()) {
      pads.SetPadDword(pad, dw, static_cast<uint32_t>(ParseNumber(*it, Child(path, key), 0xFFFFFFFF)));
    }
  }
}

// The pad's bit in a group register of a kind, or null when its group has no
// such block.
json PadRegBit(const sim::ChipsetPads& pads, unsigned kind, uint32_t pad) {
  // The pad id carries the group in bits 16..23 and the pad index in the low 16 bits. The index
  // divided by 32 picks the register and its low 5 bits pick the bit. For example, pad 0x030A0027
  // is group 0x0A, index 39, register 1, bit 7.
  auto where = pads.GroupReg(kind, (pad >> 16) & 0xFF, (pad & 0xFFFF) >> 5);
  // A null result reaches the text report as "-".
  if (!where) return nullptr;
  return (pads.Peek(where->first, where->second) >> (pad & 31)) & 1;
}

}  // namespace

Section ChipsetSection() {
  Section s;
  s.scenarioKey = "chipset";
  s.reportKey = "chipset";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    // The device id is optional, and a missing bridge object leaves a default-constructed config.
    // Both have to be known before InstallChipsetPads, since the pad model is created with them.
    ExpectObject(value, path, {"device_id", "bridge", "pads", "silent_communities"});
    std::optional<uint16_t> device_id;
    if (auto it = value.find("device_id"); it != value.end()) {
      device_id = static_cast<uint16_t>(ParseNumber(*it, Child(path, "device_id"), 0xFFFF));
    }
    sim::SidebandBridgeConfig bridge;
    if (auto it = value.find("bridge"); it != value.end()) bridge = ParseBridge(*it, Child(path, "bridge"));
    sim::ChipsetPads& pads = sim::InstallChipsetPads(board, device_id, bridge);
    if (auto it = value.find("silent_communities"); it != value.end()) {
      const std::string p = Child(path, "silent_communities");
      if (!it->is_array()) throw ScenarioError(p, "expected an array of community port ids (\"0x6B\")");
      // Port ids are checked against the chipset just installed. This is why silent_communities is
      // handled after the install.
      const std::vector<uint8_t> known = pads.PortIds();
      for (size_t i = 0; i < it->size(); ++i) {
        const std::string ip = p + "[" + std::to_string(i) + "]";
        const auto port = static_cast<uint8_t>(ParseNumber((*it)[i], ip, 0xFF));
        if (std::find(known.begin(), known.end(), port) == known.end()) {
          throw ScenarioError(ip, "no community with this port id on chipset series " + std::to_string(pads.Series()));
        }
        pads.silentPorts.push_back(port);
      }
    }
    if (auto it = value.find("pads"); it != value.end()) {
      std::string p = Child(path, "pads");
      // Each item's number, up to 32 bits, is the pad id. The item's path is used in every error
      // about that pad.
      for (const auto& item : NumberedItems(*it, p, 0xFFFFFFFF, "pad id: settings")) {
        const std::string& pp = item.path;
        auto pad = static_cast<uint32_t>(item.number);
        try {
          LoadPad(item.value, pads, pad, pp);
        } catch (const std::out_of_range&) {
          throw ScenarioError(pp, "no such pad on chipset series " + std::to_string(pads.Series()));
        }
      }
    }
  };
  s.report = [](const sim::Board& board, const PassRun&) -> json {
    const sim::ChipsetPads* pads = board.Find<sim::ChipsetPads>();
    // Without an installed ChipsetPads the section reports null.
    if (!pads) return nullptr;
    json part = json::object();
    part["device_id"] = Hex(pads->DeviceId(), 4);
    part["series"] = pads->Series();
    json touched = json::array();
    for (uint32_t pad : pads->TouchedPads()) {
      json j = json::object();
      j["pad"] = Hex(pad, 8);
      j["dw0"] = Hex(pads->PadDword(pad, 0), 8);
      j["dw1"] = Hex(pads->PadDword(pad, 1), 8);
      // Kinds 6 and 7 read the cfg and tx lock registers, which LoadPad sets through SetPadLock
      // rather than SetPadGroupBit.
      j["host_own"] = PadRegBit(*pads, 0, pad);
      j["gpe_enable"] = PadRegBit(*pads, 1, pad);
      j["smi_enable"] = PadRegBit(*pads, 3, pad);
      j["nmi_enable"] = PadRegBit(*pads, 5, pad);
      j["cfg_lock"] = PadRegBit(*pads, 6, pad);
      j["tx_lock"] = PadRegBit(*pads, 7, pad);
      touched.push_back(std::move(j));
    }
    part["pads"] = std::move(touched);
    json messages = json::array();
    for (const sim::SidebandMessage& m : pads->Messages()) {
      json j = json::object();
      j["port"] = Hex(m.port, 2);
      j["offset"] = Hex(m.offset, 4);
      j["data"] = Hex(m.data, 8);
      j["opcode"] = Hex(m.opcode, 2);
      // The response and applied flag are reported exactly as the model recorded them for each
      // completed message.
      j["response"] = m.response;
      j["applied"] = m.applied;
      messages.push_back(std::move(j));
    }
    part["sideband"] = std::move(messages);
    part["busy_polls"] = pads->BusyPolls();
    part["blocked_writes"] = pads->BlockedWrites();
    json faults = json::array();
    for (const std::string& f : pads->Faults()) faults.push_back(f);
    part["faults"] = std::move(faults);
    return part;
  };
  s.text = [](const json& part, std::ostream& out) {
    out << "== chipset pads (device id " << part["device_id"].get<std::string>() << ", series "
        << part["series"].get<int>() << ") ==\n";
    // A register bit that is null, because the group has no such block, prints as "-".
    auto bit = [](const json& v) { return v.is_null() ? std::string("-") : std::to_string(v.get<int>()); };
    if (part["pads"].empty()) out << "  (no pad touched)\n";
    for (const auto& p : part["pads"]) {
      out << "  pad " << p["pad"].get<std::string>() << "  dw0 " << p["dw0"].get<std::string>() << "  dw1 "
          << p["dw1"].get<std::string>() << "  host-own " << bit(p["host_own"]) << "  gpe/smi/nmi "
          << bit(p["gpe_enable"]) << "/" << bit(p["smi_enable"]) << "/" << bit(p["nmi_enable"])
          << "  lock cfg/tx " << bit(p["cfg_lock"]) << "/" << bit(p["tx_lock"]) << "\n";
    }
    out << "== sideband messages ==\n";
    if (part["sideband"].empty()) {
      // No completed message, but some busy polls, means the module's attempts never completed.
      // The decisions report lists them, so the text points there.
      out << (part["busy_polls"].get<uint64_t>() != 0 ? "  (none completed: the module's messages are in the decisions)\n"
                                                      : "  (none)\n");
    }
    for (const auto& m : part["sideband"]) {
      out << "  port " << m["port"].get<std::string>() << " offset " << m["offset"].get<std::string>() << " <- "
          << m["data"].get<std::string>() << "  opcode " << m["opcode"].get<std::string>() << "  response "
          << m["response"].get<int>() << (m["applied"].get<bool>() ? "" : "  (not applied)") << "\n";
    }
    // The busy poll and blocked write counters are printed only when nonzero.
    if (part["busy_polls"].get<uint64_t>() != 0) {
      out << "  busy polls: " << part["busy_polls"].get<uint64_t>() << "\n";
    }
    if (part["blocked_writes"].get<uint64_t>() != 0) {
      out << "  writes stopped by a lock: " << part["blocked_writes"].get<uint64_t>() << "\n";
    }
    for (const auto& f : part["faults"]) out << "  FAULT: " << f.get<std::string>() << "\n";
  };
  return s;
}

// Decodes a PadUnlockHob's bytes into one row per entry after a 24-byte header. A HOB shorter than
// 24 bytes yields no rows.
HobDecoder PadUnlockHobDecoder() {
  return {PadUnlockHobGuid, "PadUnlockHob", [](const std::vector<uint8_t>& hob) {
            // One entry per 32-pad register of every group; the entry count
            // tells the series the HOB was sized for.
            size_t count = hob.size() >= 24 ? (hob.size() - 24) / sizeof(PadUnlockEntry) : 0;
            // 18 entries select GroupTable1 (chipset 3), and 16 select GroupTable2 (chipset 4).
            // Any other count has no table, so its rows carry only the two masks.
            const PadGroupDesc* table = count == 18 ? GroupTable1 : count == 16 ? GroupTable2 : nullptr;
            uint32_t chipset = count == 16 ? 4 : 3;
            json rows = json::array();
            unsigned group = 0, reg = 0;
            for (size_t i = 0; i < count; ++i) {
              PadUnlockEntry e;
              // Each entry is copied out with memcpy, so the byte buffer's alignment does not
              // matter.
              std::memcpy(&e, hob.data() + 24 + i * sizeof e, sizeof e);
              json j = json::object();
              j["entry"] = i;
              if (table) {
                // The group label puts the chipset number above the group number. For example,
                // chipset 3, group 2 gives "0x302".
                j["group"] = Hex(chipset << 8 | group, 3);
                j["register"] = reg;
                // A group with PadCount pads spans (PadCount >> 5) + 1 entries before the next
                // group starts. For example, 40 pads give registers 0 and 1.
                if (++reg > (table[group].PadCount >> 5)) ++group, reg = 0;
              }
              j["cfg_unlock"] = Hex(e.CfgUnlockMask, 8);
              j["tx_unlock"] = Hex(e.TxUnlockMask, 8);
              rows.push_back(std::move(j));
            }
            return rows;
          }};
}

}  // namespace flexio_sim
