// "pci": the chipset's device id and the three root ports with their endpoints.
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

// Position i in the scenario's root_ports array selects kPorts[i], so the array order must match
// these three addresses.
static const sim::PciAddress kPorts[] = {sim::kRootPort0, sim::kRootPort1, sim::kRootPort2};

// Each key is optional; a missing key leaves that part of the board's port as it was.
static void LoadRootPort(const json& value, sim::Board& board, const std::string& path, int i) {
  ExpectObject(value, path, {"present", "vendor_id", "device_id", "bus_numbers", "endpoint", "id_all_ones",
                             "ignores_bus_numbers"});
  // "present": false removes the port from ECAM and returns at once, so no other key of this port
  // is applied; true or absent continues.
  if (auto it = value.find("present"); it != value.end() && !ParseBool(*it, Child(path, "present"))) {
    board.ecam.Remove(kPorts[i]);
    return;
  }
  sim::PciRootPort* port = board.RootPort(i);
  if (auto it = value.find("id_all_ones"); it != value.end()) port->idAllOnes = ParseBool(*it, Child(path, "id_all_ones"));
  // The port's own register 0x00: vendor id, then device id.
  if (auto it = value.find("vendor_id"); it != value.end()) {
    // ParseNumber is capped at 0xFFFF, so the id fits the 2-byte poke at offset 0x00.
    port->Poke(0x00, 2, static_cast<uint32_t>(ParseNumber(*it, Child(path, "vendor_id"), 0xFFFF)));
  }
  if (auto it = value.find("device_id"); it != value.end()) {
    port->Poke(0x02, 2, static_cast<uint32_t>(ParseNumber(*it, Child(path, "device_id"), 0xFFFF)));
  }
  if (auto it = value.find("ignores_bus_numbers"); it != value.end()) {
    port->ignoresBusNumbers = ParseBool(*it, Child(path, "ignores_bus_numbers"));
  }
  if (auto it = value.find("bus_numbers"); it != value.end()) {
    // Offset 0x18 is the bridge's bus-number dword, written whole as 4 bytes.
    port->Poke(0x18, 4, static_cast<uint32_t>(ParseNumber(*it, Child(path, "bus_numbers"), 0xFFFFFFFFu)));
  }
  if (auto it = value.find("endpoint"); it != value.end()) {
    std::string ep = Child(path, "endpoint");
    // A null endpoint detaches device 0 function 0; this is the last key handled, so the return
    // skips nothing.
    if (it->is_null()) {
      port->Detach(0, 0);
      return;
    }
    ExpectObject(*it, ep, {"vendor_id", "device_id", "base_class", "sub_class"});
    // Unlike the port's own keys, all four endpoint keys are required; a missing one fails with
    // its path.
    auto field = [&](const char* key, uint64_t max) -> uint64_t {
      auto f = it->find(key);
      if (f == it->end()) throw ScenarioError(Child(ep, key), "missing");
      return ParseNumber(*f, Child(ep, key), max);
    };
    // The endpoint always goes at device 0, function 0 behind the port.
    port->Attach(0, 0, std::make_shared<sim::PciFunction>(
                           static_cast<uint16_t>(field("vendor_id", 0xFFFF)),
                           static_cast<uint16_t>(field("device_id", 0xFFFF)),
                           static_cast<uint8_t>(field("base_class", 0xFF)),
                           static_cast<uint8_t>(field("sub_class", 0xFF))));
  }
}

Section PciSection() {
  Section s;
  // This section has only a scenario loader and no report.
  s.scenarioKey = "pci";
  s.load = [](const json& value, sim::Board& board, const std::string& path) {
    // The chipset's device id has one key, chipset.device_id: the pad
    // layout and the id the module reads must come from the same value.
    if (value.is_object() && value.contains("chipset_device_id")) {
      throw ScenarioError(Child(path, "chipset_device_id"),
                          "not a key any more: set the chipset's device id with chipset.device_id");
    }
    ExpectObject(value, path, {"root_ports"});
    if (auto it = value.find("root_ports"); it != value.end()) {
      std::string ports = Child(path, "root_ports");
      // Exactly three entries are accepted, one for each port in kPorts.
      if (!it->is_array() || it->size() != 3) {
        throw ScenarioError(ports, "expected an array of three root ports (0:29.0, 0:27.0, 0:27.4)");
      }
      // Each port's error path gets its index, e.g. "[1]" for the second port.
      for (int i = 0; i < 3; ++i) LoadRootPort((*it)[i], board, ports + "[" + std::to_string(i) + "]", i);
    }
  };
  return s;
}

}  // namespace flexio_sim
