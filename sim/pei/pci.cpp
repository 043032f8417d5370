/*
 * Models PCI configuration space as a device on the bus: PciEcam decodes an ECAM address into bus,
 * device, function and register, Route picks the function that answers, and that function's
 * ConfigRead or ConfigWrite acts on its 4 KiB byte array. Bus 0 functions come from the ECAM's own
 * map. Any other bus is reached through the first root port, in address order, whose programmed
 * bus range covers it, so routing depends on what was last written to that port's register 0x18.
 * Root ports count writes that change their bus numbers and can be set to hide their identity or
 * drop bus-number writes.
 */
#include "sim/pei/pci.h"

#include <cstdio>
#include <stdexcept>

namespace sim {

std::string PciAddress::ToString() const {
  char text[16];
  std::snprintf(text, sizeof text, "%u:%u.%u", bus, device, function);
  return text;
}

PciFunction::PciFunction(uint16_t vendorId, uint16_t deviceId, uint8_t baseClass,
                         uint8_t subClass, uint8_t headerType) {
  Poke(0x00, 2, vendorId);
  Poke(0x02, 2, deviceId);
  Poke(0x0A, 1, subClass);
  Poke(0x0B, 1, baseClass);
  Poke(0x0E, 1, headerType);
}

uint32_t PciFunction::Peek(uint16_t reg, unsigned width) const {
  uint32_t value = 0;
  // Bytes are assembled little-endian, and bytes past offset 0xFFF are left as zero, so a 4-byte
  // read at 0xFFE returns only two bytes.
  for (unsigned i = 0; i < width && reg + i < config_.size(); ++i) {
    value |= static_cast<uint32_t>(config_[reg + i]) << (8 * i);
  }
  return value;
}

void PciFunction::Poke(uint16_t reg, unsigned width, uint32_t value) {
  for (unsigned i = 0; i < width && reg + i < config_.size(); ++i) {
    config_[reg + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The check is per byte, so a 4-byte ConfigWrite at 0x0C changes 0x0C, 0x0D and 0x0F but not 0x0E.
bool PciFunction::Writable(uint16_t reg) const { return !(reg <= 0x0B || reg == 0x0E); }

uint32_t PciFunction::ConfigRead(uint16_t reg, unsigned width) { return Peek(reg, width); }

void PciFunction::ConfigWrite(uint16_t reg, unsigned width, uint32_t value) {
  for (unsigned i = 0; i < width && reg + i < config_.size(); ++i) {
    if (Writable(static_cast<uint16_t>(reg + i))) {
      config_[reg + i] = static_cast<uint8_t>(value >> (8 * i));
    }
  }
}

PciRootPort::PciRootPort(uint16_t vendorId, uint16_t deviceId, uint32_t busNumbers)
    : PciFunction(vendorId, deviceId, 0x06, 0x04, 0x01) {
  // busNumbers packs primary in the low byte, secondary at 0x19 and subordinate at 0x1A:
  // 0x00050100 gives primary 0, secondary 1 and subordinate 5.
  Poke(0x18, 4, busNumbers);
}

void PciRootPort::Attach(uint8_t device, uint8_t function, std::shared_ptr<PciFunction> endpoint) {
  endpoints_[{device, function}] = std::move(endpoint);
}

void PciRootPort::Detach(uint8_t device, uint8_t function) { endpoints_.erase({device, function}); }

bool PciRootPort::Forwards(uint8_t bus) const {
  uint8_t secondary = SecondaryBus();
  // A secondary bus of 0 means the port forwards nothing, whatever the subordinate byte holds.
  return secondary != 0 && bus >= secondary && bus <= SubordinateBus();
}

PciFunction* PciRootPort::Downstream(uint8_t bus, uint8_t device, uint8_t function) const {
  // Only the secondary bus is populated: no switches are modelled below a port.
  if (!Forwards(bus) || bus != SecondaryBus()) return nullptr;
  auto it = endpoints_.find({device, function});
  return it == endpoints_.end() ? nullptr : it->second.get();
}

uint32_t PciRootPort::ConfigRead(uint16_t reg, unsigned width) {
  // Any read starting below offset 4 answers all ones, whatever its width, so the vendor and
  // device id look like those of an absent function.
  if (idAllOnes && reg < 4) return 0xFFFFFFFFu;
  return PciFunction::ConfigRead(reg, width);
}

void PciRootPort::ConfigWrite(uint16_t reg, unsigned width, uint32_t value) {
  // The write is dropped when it touches any of bytes 0x18 to 0x1A; a 1-byte write at 0x1B alone
  // still lands.
  if (ignoresBusNumbers && reg < 0x1B && reg + width > 0x18) return;
  uint32_t before = BusNumbers();
  PciFunction::ConfigWrite(reg, width, value);
  // Comparing the whole register before and after counts only writes that change it; writing back
  // the same numbers is not counted.
  if (BusNumbers() != before) ++busNumberWrites_;
}

void PciEcam::Add(PciAddress address, std::shared_ptr<PciFunction> function) {
  if (address.bus != 0) throw std::logic_error("PCI functions are added on bus 0 only");
  functions_[address] = std::move(function);
}

void PciEcam::Remove(PciAddress address) { functions_.erase(address); }

PciFunction* PciEcam::At(PciAddress address) const {
  auto it = functions_.find(address);
  return it == functions_.end() ? nullptr : it->second.get();
}

PciFunction* PciEcam::Route(uint8_t bus, uint8_t device, uint8_t function) const {
  if (bus == 0) return At({0, device, function});
  for (const auto& [where, fn] : functions_) {
    // The first covering port decides: if it has nothing at that address, no other port is tried.
    if (auto* port = dynamic_cast<PciRootPort*>(fn.get()); port && port->Forwards(bus)) {
      return port->Downstream(bus, device, function);
    }
  }
  return nullptr;
}

static void Decode(uint64_t address, uint8_t& bus, uint8_t& device, uint8_t& function,
                   uint16_t& reg) {
  // Example: 0xE0108000 gives offset 0x108000, which decodes to bus 1, device 1, function 0,
  // register 0.
  uint64_t offset = address - PciEcam::kBase;
  bus = static_cast<uint8_t>(offset >> 20);
  device = static_cast<uint8_t>((offset >> 15) & 0x1F);
  function = static_cast<uint8_t>((offset >> 12) & 0x7);
  reg = static_cast<uint16_t>(offset & 0xFFF);
}

uint32_t PciEcam::Read(Space, uint64_t address, unsigned width) {
  uint8_t bus, device, function;
  uint16_t reg;
  Decode(address, bus, device, function, reg);
  PciFunction* fn = Route(bus, device, function);
  // No function answers (master abort): all ones whatever the width; the bus masks it down to the
  // width.
  if (!fn) return 0xFFFFFFFFu;
  return fn->ConfigRead(reg, width);
}

void PciEcam::Write(Space, uint64_t address, unsigned width, uint32_t value) {
  uint8_t bus, device, function;
  uint16_t reg;
  Decode(address, bus, device, function, reg);
  if (PciFunction* fn = Route(bus, device, function)) fn->ConfigWrite(reg, width, value);
}

}  // namespace sim
