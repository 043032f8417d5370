// "platform_control": what PlatformControlPpi answers, and the calls it got.
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

// The whole Bytes array is reported, one JSON number per byte.
static json BlockJson(const SETTINGS_BLOCK& block) { return BytesJson(block.Bytes, sizeof block.Bytes); }

Section PlatformControlSection() {
  Section s;
  s.scenarioKey = "platform_control";
  s.reportKey = "platform_control";
  s.phase = "reset decision";  // only the reset path calls the PPI
  s.title = "platform control calls";
  // Every key is optional; only keys present change board.platformControl.
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    ExpectObject(value, path, {"interfaces", "command_status", "settings_read_status",
                               "settings_write_status", "settings", "entry_fails", "contexts"});
    if (auto it = value.find("contexts"); it != value.end()) {
      // Indexes run 0 to 0xFF, and each context word is parsed as a 32-bit value.
      for (const auto& item : NumberedItems(*it, Child(path, "contexts"), 0xFF, "index: context word")) {
        board.platformControl.SetContext(static_cast<uint32_t>(item.number), static_cast<uint32_t>(ParseNumber(item.value, item.path, 0xFFFFFFFF)));
      }
    }
    sim::PlatformControl& pc = board.platformControl;
    if (auto it = value.find("interfaces"); it != value.end()) {
      auto items = NumberedItems(*it, Child(path, "interfaces"), 0xFF, "index: status");
      // Giving "interfaces" replaces the whole status table, so indexes not listed here lose any
      // status set earlier.
      pc.interfaceStatus.clear();
      for (const auto& item : items) {
        const auto index = static_cast<uint32_t>(item.number);
        // The string "null" is special: GetInterface reports success, but the index is also
        // recorded in nullInterfaces.
        if (item.value.is_string() && item.value.get<std::string>() == "null") {
          pc.interfaceStatus[index] = EFI_SUCCESS;  // success, but the interface is NULL
          pc.nullInterfaces.insert(index);
        } else {
          pc.interfaceStatus[index] = ParseStatus(item.value, item.path);
        }
      }
    }
    if (auto it = value.find("command_status"); it != value.end()) {
      pc.commandStatus = ParseStatus(*it, Child(path, "command_status"));
    }
    if (auto it = value.find("settings_read_status"); it != value.end()) {
      pc.settingsReadStatus = ParseStatus(*it, Child(path, "settings_read_status"));
    }
    if (auto it = value.find("settings_write_status"); it != value.end()) {
      pc.settingsWriteStatus = ParseStatus(*it, Child(path, "settings_write_status"));
    }
    if (auto it = value.find("entry_fails"); it != value.end()) {
      // {"Command": {"on_call": 2, "status": "EFI_DEVICE_ERROR"}}: that entry fails on its n-th call only.
      const std::string p = Child(path, "entry_fails");
      ExpectObject(*it, p, {"GetInterface", "Command", "SettingsRead", "SettingsWrite"});
      using Kind = sim::PlatformControl::CallKind;
      // Kinds are handled in this fixed order, and each kind can appear only once as an object
      // key, so each kind adds at most one fault.
      for (Kind kind : {Kind::GetInterface, Kind::Command, Kind::SettingsRead, Kind::SettingsWrite}) {
        auto f = it->find(sim::CallKindName(kind));
        if (f == it->end()) continue;
        const std::string fp = Child(p, sim::CallKindName(kind));
        ExpectObject(*f, fp, {"on_call", "status"});
        // on_call is required and counts from 1, while status defaults to EFI_DEVICE_ERROR when
        // omitted.
        if (!f->contains("on_call")) throw ScenarioError(Child(fp, "on_call"), "missing: which call fails (1 = the first)");
        EFI_STATUS status = EFI_DEVICE_ERROR;
        if (f->contains("status")) status = ParseStatus((*f)["status"], Child(fp, "status"));
        pc.entryFaults.push_back(
            {kind, static_cast<unsigned>(ParseOrdinal((*f)["on_call"], Child(fp, "on_call"), 1000)), status});
      }
    }
    if (auto it = value.find("settings"); it != value.end()) {
      std::vector<uint8_t> bytes = ParseBytes(*it, Child(path, "settings"));
      // The block must be exactly 16 bytes; a shorter or longer list is rejected, not padded or
      // cut.
      if (bytes.size() != 16) throw ScenarioError(Child(path, "settings"), "expected 16 bytes");
      std::copy(bytes.begin(), bytes.end(), pc.settings.Bytes);
    }
  };
  s.report = [](const sim::Board& board, const PassRun&) {
    json calls = json::array();
    // One JSON entry is made per recorded call, in the order the calls were recorded.
    for (const auto& c : board.platformControl.Calls()) {
      json j = json::object();
      j["call"] = sim::CallKindName(c.kind);
      j["interface"] = c.index;
      j["context"] = Hex(c.context, 8);
      // code is set only for Command and block only for the two settings calls; all others get
      // null, which the text printer skips.
      j["code"] = c.kind == sim::PlatformControl::CallKind::Command ? json(c.code) : json(nullptr);
      const bool settings = c.kind == sim::PlatformControl::CallKind::SettingsRead ||
                            c.kind == sim::PlatformControl::CallKind::SettingsWrite;
      j["block"] = settings ? BlockJson(c.block) : json(nullptr);
      j["status"] = StatusName(c.status);
      calls.push_back(std::move(j));
    }
    return calls;
  };
  s.text = [](const json& calls, std::ostream& out) {
    out << "== platform control calls ==\n";
    if (calls.empty()) out << "  (none)\n";
    for (const auto& c : calls) {
      // A Command call on interface 1 with code 5 prints as "Command(1, code 5) -> " followed by
      // its status name.
      out << "  " << c["call"].get<std::string>() << "(" << c["interface"].get<uint32_t>();
      if (!c["code"].is_null()) out << ", code " << c["code"].get<uint32_t>();
      out << ")";
      if (!c["block"].is_null()) {
        out << " block";
        // Each block byte prints as two hex digits.
        for (const auto& b : c["block"]) out << " " << Hex(b.get<uint32_t>(), 2).substr(2);
      }
      out << " -> " << c["status"].get<std::string>() << "\n";
    }
  };
  return s;
}

}  // namespace flexio_sim
