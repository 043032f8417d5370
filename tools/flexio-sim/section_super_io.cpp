// "super_io": the Super I/O chip's GPIO registers (logical device 7), board
// levels and output latches before the pass. Report "super_io": the switch
// pins 0x81 and 0x83 as the pass found and left them, and the configuration
// mode bookkeeping.
#include "sim/pei/super_io.h"

#include <optional>

#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

namespace {

constexpr uint32_t kSwitchPins[] = {0x81, 0x83};

unsigned LevelPortIndex(const json& key, const std::string& path) {
  const uint64_t port = ParseNumber(key, path, 0xFFFF);
  if (port < sim::SuperIo::kLevelPortFirst || port > sim::SuperIo::kLevelPortLast) {
    throw ScenarioError(path, "not a level port (0xA00 to 0xA08)");
  }
  return static_cast<unsigned>(port - sim::SuperIo::kLevelPortFirst);
}

template <class Apply>
void ForEachItem(const json& value, const std::string& path, const char* what, Apply apply) {
  // Keys are read as numbers first, so "0x2B" and "43" count as the same key.
  for (const auto& item : NumberedItems(value, path, 0xFFFF, what)) {
    apply(item.path.substr(path.size() + 1), item.value, item.path);
  }
}

// Makes `code` a driving GPIO (multiplex, enable and direction bits set)
// whose latch holds `level`, or with no level puts it back in its reset
// function (those bits and its latch bit clear).
void DrivePin(sim::SuperIo& sio, uint32_t code, std::optional<uint8_t> level) {
  const unsigned set = code >> 4, bit = code & 7, k = set - 1;
  const uint8_t mask = static_cast<uint8_t>(1u << bit);
  const uint8_t muxReg = code == 0x81 || code == 0x83 ? 0x2B : static_cast<uint8_t>(0x24 + set);
  const uint8_t muxMask = code == 0x81 ? 0x10 : code == 0x83 ? 0x20 : mask;
  auto setBits = [&](uint8_t reg, uint8_t bits) {
    sio.SetGpioRegister(reg, static_cast<uint8_t>(level ? sio.GpioRegister(reg) | bits : sio.GpioRegister(reg) & ~bits));
  };
  setBits(muxReg, muxMask);
  setBits(static_cast<uint8_t>(0xC0 + k), mask);
  setBits(static_cast<uint8_t>(0xC8 + k), mask);
  sio.SetLatch(k, static_cast<uint8_t>((sio.Latch(k) & ~mask) | (level.value_or(0) << bit)));
}

json PinJson(const sim::SuperIo::PinState& p) {
  json j = json::object();
  j["gpio"] = p.multiplexed;
  j["enabled"] = p.enabled;
  j["direction"] = p.drives ? "drive" : "sense";
  j["output"] = p.isOutput;
  j["level"] = p.level;
  return j;
}

// One wording for a pin that does not drive, here and in the decisions.
std::string PinText(const json& p) {
  if (p["output"].get<bool>()) return "drives " + std::to_string(p["level"].get<int>());
  return "not a driving GPIO: counts as 1 (its level bit reads " + std::to_string(p["level"].get<int>()) + ")";
}

}  // namespace

Section SuperIoSection() {
  Section s;
  s.scenarioKey = "super_io";
  s.reportKey = "super_io";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    ExpectObject(value, path, {"chip", "registers", "board_levels", "latches", "driving"});
    sim::SuperIo& sio = sim::SuperIoOf(board);
    if (auto it = value.find("chip"); it != value.end()) {
      const std::string chip = ParseWord(*it, Child(path, "chip"), {"present", "absent", "ignores_entry_key"});
      if (chip == "absent") sio.Detach();  // nothing answers: every access is reported as a fault
      sio.ignoresEntryKey = chip == "ignores_entry_key";
    }
    if (auto it = value.find("registers"); it != value.end()) {
      ForEachItem(*it, Child(path, "registers"), "index: value", [&](const std::string& key, const json& v,
                                                                      const std::string& p) {
        const auto index = static_cast<uint8_t>(ParseNumber(json(key), p, 0xFF));
        if (index == 0x07 || index == 0x02) throw ScenarioError(p, "index 0x02 and 0x07 are not registers");
        sio.SetGpioRegister(index, static_cast<uint8_t>(ParseNumber(v, p, 0xFF)));
      });
    }
    if (auto it = value.find("board_levels"); it != value.end()) {
      ForEachItem(*it, Child(path, "board_levels"), "port: levels",
                  [&](const std::string& key, const json& v, const std::string& p) {
                    sio.SetBoardLevels(LevelPortIndex(json(key), p), static_cast<uint8_t>(ParseNumber(v, p, 0xFF)));
                  });
    }
    if (auto it = value.find("latches"); it != value.end()) {
      ForEachItem(*it, Child(path, "latches"), "port: levels",
                  [&](const std::string& key, const json& v, const std::string& p) {
                    sio.SetLatch(LevelPortIndex(json(key), p), static_cast<uint8_t>(ParseNumber(v, p, 0xFF)));
                  });
    }
    if (auto it = value.find("driving"); it != value.end()) {
      ForEachItem(*it, Child(path, "driving"), "pin: level", [&](const std::string& key, const json& v,
                                                                  const std::string& p) {
        const uint64_t code = ParseNumber(json(key), p, 0xFF);
        if (code < 0x10 || code > 0x9F || (code & 0x0F) > 7) {
          throw ScenarioError(p, "not a Super I/O pin of sets 1 to 9 with a bit number 0 to 7");
        }
        // false: the pin is back in its reset function (not a GPIO, not driving).
        const std::optional<uint8_t> level =
            v.is_boolean() && !v.get<bool>() ? std::nullopt : std::optional(static_cast<uint8_t>(ParseNumber(v, p, 1)));
        DrivePin(sio, static_cast<uint32_t>(code), level);
      });
    }
  };
  s.report = [](const sim::Board& board, const PassRun&) -> json {
    const sim::SuperIo* sio = board.Find<sim::SuperIo>();
    if (!sio) return nullptr;
    json part = json::object();
    json pins = json::array();
    for (uint32_t code : kSwitchPins) {
      json j = json::object();
      j["pin"] = Hex(code, 2);
      j["found"] = PinJson(sio->InitialPin(code));
      j["now"] = PinJson(sio->Pin(code));
      pins.push_back(std::move(j));
    }
    part["pins"] = std::move(pins);
    part["config_entries"] = sio->Entries();
    part["config_exits"] = sio->Exits();
    part["left_in_config_mode"] = sio->InConfigMode();
    part["delay_writes"] = board.delay.writes;
    return part;
  };
  s.text = [](const json& part, std::ostream& out) {
    out << "== Super I/O pins ==\n";
    for (const auto& p : part["pins"]) {
      out << "  pin " << p["pin"].get<std::string>() << "  found: " << PinText(p["found"])
          << "  now: " << PinText(p["now"]) << "\n";
    }
    out << "  configuration mode entered " << part["config_entries"].get<unsigned>() << " times, left "
        << part["config_exits"].get<unsigned>() << " times"
        << (part["left_in_config_mode"].get<bool>() ? " (STILL IN CONFIGURATION MODE)" : "") << "; "
        << part["delay_writes"].get<unsigned>() << " delay writes to port 0xED\n";
  };
  return s;
}

}  // namespace flexio_sim
