// "smbus_devices": the four tunable SMBus devices (8-bit addresses 0xF0,
// 0xF4, 0xF8, 0xFC): register values, absence, failure from the n-th
// transfer. Report "smbus": every SMBus2 Execute call in order, and the
// devices' control and tuning registers after the pass.
#include "sim/pei/smbus_devices.h"

#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

namespace {

// Settings are applied in order: registers, then fail_from, then fail_status. A device marked
// absent is removed last, after its settings have already been written.
void LoadDevice(const json& value, sim::BoardSmbusDevices& devices, uint8_t address8, const std::string& path) {
  ExpectObject(value, path, {"absent", "fail_from", "fail_status", "registers"});
  sim::TunableSmbusDevice& device = devices.At(address8);
  if (auto it = value.find("registers"); it != value.end()) {
    // Register numbers and values are both limited to 0xFF, so the casts to uint8_t lose nothing.
    for (const auto& item : NumberedItems(*it, Child(path, "registers"), 0xFF, "register: value")) {
      device.registers[item.number] = static_cast<uint8_t>(ParseNumber(item.value, item.path, 0xFF));
    }
  }
  if (auto it = value.find("fail_from"); it != value.end()) {
    device.failFrom = static_cast<unsigned>(ParseOrdinal(*it, Child(path, "fail_from"), 0xFFFFFFFF));
  }
  if (auto it = value.find("fail_status"); it != value.end()) {
    device.failStatus = ParseStatus(*it, Child(path, "fail_status"));
  }
  // "absent": false changes nothing; only a true value removes the device.
  if (auto it = value.find("absent"); it != value.end() && ParseBool(*it, Child(path, "absent"))) {
    devices.Remove(address8);
  }
}

// Only byte reads and byte writes are named; every other SMBus operation reports as "other".
const char* OperationName(uint32_t operation) {
  switch (operation) {
    case EfiSmbusReadByte: return "read";
    case EfiSmbusWriteByte: return "write";
    default: return "other";
  }
}

}  // namespace

Section SmbusSection() {
  Section s;
  s.scenarioKey = "smbus_devices";
  s.reportKey = "smbus";
  s.phase = "SMBus";  // the SMBus step is the pass's last
  s.title = "SMBus operations";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    sim::BoardSmbusDevices& devices = sim::SmbusDevicesOf(board);
    for (const auto& item : NumberedItems(value, path, 0xFF, "device address: settings")) {
      // Only the four 8-bit addresses of the board's devices are accepted. Any other key in range
      // is rejected with the list of valid ones.
      if (item.number != 0xF0 && item.number != 0xF4 && item.number != 0xF8 && item.number != 0xFC) {
        throw ScenarioError(item.path, "no SMBus device there; the board's devices are 0xF0, 0xF4, 0xF8 and 0xFC");
      }
      LoadDevice(item.value, devices, static_cast<uint8_t>(item.number), item.path);
    }
  };
  s.report = [](const sim::Board& board, const PassRun&) -> json {
    json part = json::object();
    json ops = json::array();
    for (const auto& o : board.smbus.Operations()) {
      json j = json::object();
      j["op"] = OperationName(o.operation);
      // The operation records the 7-bit address, and shifting it left by one gives the 8-bit form
      // used in scenarios. For example, 0x78 << 1 = 0xF0.
      j["device"] = Hex(o.address << 1, 2);
      j["register"] = o.command;
      j["value"] = Hex(o.value, 2);
      j["status"] = StatusName(o.status);
      ops.push_back(std::move(j));
    }
    part["operations"] = std::move(ops);
    // The device list appears only when the board carries the device model. Otherwise the
    // "devices" key is absent, and the text checks for it with contains.
    if (const sim::BoardSmbusDevices* devices = board.Find<sim::BoardSmbusDevices>()) {
      json list = json::array();
      for (uint8_t address8 : sim::BoardSmbusDevices::kAddresses) {
        json j = json::object();
        j["device"] = Hex(address8, 2);
        j["present"] = devices->Present(address8);
        json regs = json::array();
        // Registers 2 through 6 inclusive: five values per device, each as two hex digits.
        for (int reg = 2; reg <= 6; ++reg) regs.push_back(Hex(devices->At(address8).registers[reg], 2));
        j["registers_2_to_6"] = std::move(regs);
        list.push_back(std::move(j));
      }
      part["devices"] = std::move(list);
    }
    return part;
  };
  s.text = [](const json& part, std::ostream& out) {
    out << "== SMBus operations ==\n";
    if (part["operations"].empty()) out << "  (none)\n";
    for (const auto& o : part["operations"]) {
      out << "  " << o["op"].get<std::string>() << " device " << o["device"].get<std::string>() << " register "
          << o["register"].get<unsigned>() << " " << (o["op"] == "write" ? "<- " : "-> ")
          << o["value"].get<std::string>() << "  " << o["status"].get<std::string>() << "\n";
    }
    if (part.contains("devices")) {
      out << "== SMBus devices (registers 2..6) ==\n";
      for (const auto& d : part["devices"]) {
        out << "  " << d["device"].get<std::string>() << (d["present"].get<bool>() ? "" : " (absent)");
        for (const auto& r : d["registers_2_to_6"]) out << " " << r.get<std::string>();
        out << "\n";
      }
    }
  };
  return s;
}

}  // namespace flexio_sim
