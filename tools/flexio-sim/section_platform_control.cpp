// "platform_control": what PlatformControlPpi answers, and the calls it got.
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

static json BlockJson(const SETTINGS_BLOCK& block) { return BytesJson(block.Bytes, sizeof block.Bytes); }

Section PlatformControlSection() {
  Section s;
  s.scenarioKey = "platform_control";
  s.reportKey = "platform_control";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    ExpectObject(value, path, {"interfaces", "command_status", "settings_read_status",
                               "settings_write_status", "settings"});
    sim::PlatformControl& pc = board.platformControl;
    if (auto it = value.find("interfaces"); it != value.end()) {
      auto items = NumberedItems(*it, Child(path, "interfaces"), 0xFF, "index: status");
      pc.interfaceStatus.clear();
      for (const auto& item : items) {
        pc.interfaceStatus[static_cast<uint32_t>(item.number)] = ParseStatus(item.value, item.path);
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
    if (auto it = value.find("settings"); it != value.end()) {
      std::vector<uint8_t> bytes = ParseBytes(*it, Child(path, "settings"));
      if (bytes.size() != 16) throw ScenarioError(Child(path, "settings"), "expected 16 bytes");
      std::copy(bytes.begin(), bytes.end(), pc.settings.Bytes);
    }
  };
  s.report = [](const sim::Board& board, const PassRun&) {
    json calls = json::array();
    for (const auto& c : board.platformControl.Calls()) {
      json j = json::object();
      j["call"] = sim::CallKindName(c.kind);
      j["interface"] = c.index;
      if (c.kind == sim::PlatformControl::CallKind::Command) j["code"] = c.code;
      if (c.kind == sim::PlatformControl::CallKind::SettingsRead ||
          c.kind == sim::PlatformControl::CallKind::SettingsWrite) {
        j["block"] = BlockJson(c.block);
      }
      j["status"] = StatusName(c.status);
      calls.push_back(std::move(j));
    }
    return calls;
  };
  s.text = [](const json& calls, std::ostream& out) {
    out << "== platform control calls ==\n";
    if (calls.empty()) out << "  (none)\n";
    for (const auto& c : calls) {
      out << "  " << c["call"].get<std::string>() << "(" << c["interface"].get<uint32_t>();
      if (c.contains("code")) out << ", code " << c["code"].get<uint32_t>();
      out << ")";
      if (c.contains("block")) {
        out << " block";
        for (const auto& b : c["block"]) out << " " << Hex(b.get<uint32_t>(), 2).substr(2);
      }
      out << " -> " << c["status"].get<std::string>() << "\n";
    }
  };
  return s;
}

}  // namespace flexio_sim
