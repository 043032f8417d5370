// PCI configuration space behind memory-mapped ECAM at 0xE0000000.
//
// Functions on bus 0 are registered at (device, function). Root ports are
// type 1 functions that forward configuration cycles only to the buses in
// their programmed secondary..subordinate range: the endpoints attached to a
// root port answer on its secondary bus, and every other bus of its range is
// empty. Reads of a function nobody answers for return all ones and writes to
// it are dropped, as on real hardware (these are not bus faults: the ECAM
// window itself is owned).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "sim/pei/hardware_bus.h"

namespace sim {

struct PciAddress {
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  auto operator<=>(const PciAddress&) const = default;
  std::string ToString() const;
};

// One PCI function's 4 KiB configuration space. Derived models override
// ConfigRead/ConfigWrite to give registers behaviour; the defaults store
// bytes, keeping the identity registers (0x00-0x0B, 0x0E) read-only.
class PciFunction {
 public:
  PciFunction(uint16_t vendorId, uint16_t deviceId, uint8_t baseClass, uint8_t subClass,
              uint8_t headerType = 0x00);
  virtual ~PciFunction() = default;

  virtual uint32_t ConfigRead(uint16_t reg, unsigned width);
  virtual void ConfigWrite(uint16_t reg, unsigned width, uint32_t value);

  // Direct access to the stored bytes, without side effects (set-up, checks).
  uint32_t Peek(uint16_t reg, unsigned width) const;
  void Poke(uint16_t reg, unsigned width, uint32_t value);

  uint16_t VendorId() const { return static_cast<uint16_t>(Peek(0x00, 2)); }
  uint16_t DeviceId() const { return static_cast<uint16_t>(Peek(0x02, 2)); }

 protected:
  virtual bool Writable(uint16_t reg) const;
  std::array<uint8_t, 4096> config_{};
};

// A PCIe root port (type 1 header). Register 0x18 holds primary, secondary
// and subordinate bus numbers and the secondary latency timer.
class PciRootPort : public PciFunction {
 public:
  PciRootPort(uint16_t vendorId, uint16_t deviceId, uint32_t busNumbers = 0);

  // Puts an endpoint at (device, function) of the port's secondary bus.
  void Attach(uint8_t device, uint8_t function, std::shared_ptr<PciFunction> endpoint);
  void Detach(uint8_t device, uint8_t function);

  uint32_t BusNumbers() const { return Peek(0x18, 4); }
  uint8_t SecondaryBus() const { return static_cast<uint8_t>(Peek(0x19, 1)); }
  uint8_t SubordinateBus() const { return static_cast<uint8_t>(Peek(0x1A, 1)); }

  // True when a configuration cycle for `bus` is forwarded through this port.
  bool Forwards(uint8_t bus) const;
  // The function answering (bus, device, function) below this port, or null.
  PciFunction* Downstream(uint8_t bus, uint8_t device, uint8_t function) const;
  // Number of writes that changed register 0x18 (to check probes restore it).
  unsigned BusNumberWrites() const { return busNumberWrites_; }

  void ConfigWrite(uint16_t reg, unsigned width, uint32_t value) override;
  uint32_t ConfigRead(uint16_t reg, unsigned width) override;

  bool idAllOnes = false;          // its vendor and device id read all ones
  bool ignoresBusNumbers = false;  // writes to the bus-number register are dropped

 private:
  std::map<std::pair<uint8_t, uint8_t>, std::shared_ptr<PciFunction>> endpoints_;
  unsigned busNumberWrites_ = 0;
};

class PciEcam : public Device {
 public:
  static constexpr uint64_t kBase = 0xE0000000u;
  static constexpr uint64_t kSize = 0x10000000u;  // buses 0-255

  // Registers a function at `address`; bus 0 only (buses behind root ports are
  // reached through the ports). Replaces whatever was there.
  void Add(PciAddress address, std::shared_ptr<PciFunction> function);
  void Remove(PciAddress address);
  PciFunction* At(PciAddress address) const;
  template <class T>
  T* AtAs(PciAddress address) const {
    return dynamic_cast<T*>(At(address));
  }

  // The function a configuration cycle reaches, or null (master abort).
  PciFunction* Route(uint8_t bus, uint8_t device, uint8_t function) const;

  uint32_t Read(Space space, uint64_t address, unsigned width) override;
  void Write(Space space, uint64_t address, unsigned width, uint32_t value) override;

 private:
  std::map<PciAddress, std::shared_ptr<PciFunction>> functions_;
};

}  // namespace sim
