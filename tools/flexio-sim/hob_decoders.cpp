// Decoders of the HOBs the configuration pass creates.
#include "pei/flexio/flexio_config.h"
#include "tools/flexio-sim/sections.h"

namespace flexio_sim {

// Reads four bytes at `at` as a little-endian value, or 0 when they would run past the end, so a
// short HOB decodes as zeros. The top byte is widened to uint32_t before the shift so it never
// lands in the sign bit of a promoted int.
static uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24 : 0;
}
// The two-byte form, also 0 when the field does not fit.
static uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}

// Each port has a 16-byte record from byte 24 (three signals, then the mode, four bytes each).
// Port 2, for example, starts at 24 + 2*16 = 56, with its mode at 68.
HobDecoder FlexIoConfigHobDecoder() {
  return {gFlexIoConfigHobGuid, "FlexIoConfigHob", [](const std::vector<uint8_t>& hob) {
            json ports = json::array();
            for (unsigned p = 0; p < PORT_COUNT; ++p) {
              size_t at = 24 + 16 * p;
              json j = json::object();
              j["port"] = p;
              // Signals and modes are 16-bit values (0xFFFF: unread or unresolved).
              j["signal0"] = Hex(Le32(hob, at), 4);
              j["signal1"] = Hex(Le32(hob, at + 4), 4);
              j["signal2"] = Hex(Le32(hob, at + 8), 4);
              const uint32_t mode = Le32(hob, at + 12);
              j["mode"] = Hex(mode, 4);
              j["mode_name"] = mode == PORT_MODE_UNRESOLVED ? "unresolved" : "mode " + std::to_string(mode);
              ports.push_back(std::move(j));
            }
            return ports;
          }};
}

// Entries are 6 bytes from byte 24 (vendor, device, base class, sub class). The
// bus:device.function label comes from kRootPorts, not from the HOB, so the entry at byte 30 is
// named after kRootPorts[1].
HobDecoder RootPortDeviceHobDecoder() {
  return {gRootPortDeviceHobGuid, "RootPortDeviceHob", [](const std::vector<uint8_t>& hob) {
            json entries = json::array();
            for (unsigned i = 0; i < ROOT_PORT_COUNT; ++i) {
              size_t at = 24 + 6 * i;
              const RootPortLocation& rp = kRootPorts[i];
              json j = json::object();
              j["root_port"] = std::to_string(rp.Bus) + ":" + std::to_string(rp.Device) + "." +
                               std::to_string(rp.Function);
              j["vendor_id"] = Hex(Le16(hob, at), 4);
              j["device_id"] = Hex(Le16(hob, at + 2), 4);
              j["base_class"] = Hex(at + 4 < hob.size() ? hob[at + 4] : 0, 2);
              j["sub_class"] = Hex(at + 5 < hob.size() ? hob[at + 5] : 0, 2);
              entries.push_back(std::move(j));
            }
            return entries;
          }};
}

}  // namespace flexio_sim
