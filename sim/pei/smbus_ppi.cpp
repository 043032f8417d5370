/*
 * Models the SMBus2 host PPI over devices keyed by 7-bit address. Execute checks its arguments in
 * a fixed order and moves one byte for ReadByte or WriteByte only. ExecuteThunk recovers the host
 * from the PPI pointer and logs every operation, valid or not, with the length passed in, the byte
 * moved, the status and an event sequence number.
 */
#include "sim/pei/smbus_ppi.h"

#include "sim/pei/event_order.h"
#include "sim/pei/pei_foundation.h"

namespace sim {

SmbusHost::SmbusHost() {
  // Zeroing first leaves every member besides Execute and Identifier at zero.
  block_.ppi = {};
  block_.ppi.Execute = ExecuteThunk;
  block_.ppi.Identifier = gEfiPeiSmbus2PpiGuid;
  block_.owner = this;
  descriptor_ = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                 const_cast<EFI_GUID*>(&gEfiPeiSmbus2PpiGuid), &block_.ppi};
}

void SmbusHost::Attach(uint8_t address7, std::shared_ptr<SmbusDevice> device) {
  // Attaching at an address already in use replaces the earlier device.
  devices_[address7 & 0x7F] = std::move(device);
}

void SmbusHost::Detach(uint8_t address7) { devices_.erase(address7 & 0x7F); }

SmbusDevice* SmbusHost::DeviceAt(uint8_t address7) const {
  auto it = devices_.find(address7 & 0x7F);
  return it == devices_.end() ? nullptr : it->second.get();
}

void SmbusHost::Install(PeiFoundation& pei) { pei.Install(&descriptor_); }

EFI_STATUS SmbusHost::Execute(EFI_SMBUS_DEVICE_ADDRESS address, EFI_SMBUS_DEVICE_COMMAND command,
                              EFI_SMBUS_OPERATION operation, UINTN* length, VOID* buffer,
                              uint8_t& moved) {
  // The order of checks decides the status: a block read to an absent device gives
  // EFI_UNSUPPORTED, not EFI_DEVICE_ERROR, and a length of 0 gives EFI_BUFFER_TOO_SMALL.
  if (address > 0x7F || command > 0xFF) return EFI_INVALID_PARAMETER;
  if (operation != EfiSmbusReadByte && operation != EfiSmbusWriteByte) return EFI_UNSUPPORTED;
  if (length == nullptr || buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (*length < 1) return EFI_BUFFER_TOO_SMALL;
  SmbusDevice* device = DeviceAt(static_cast<uint8_t>(address));
  // No device at the address stands for no acknowledge.
  if (device == nullptr) return EFI_DEVICE_ERROR;
  auto* byte = static_cast<uint8_t*>(buffer);
  EFI_STATUS status;
  if (operation == EfiSmbusReadByte) {
    uint8_t value = 0;
    status = device->ReadByte(static_cast<uint8_t>(command), value);
    if (!EFI_ERROR(status)) *byte = value;
    // moved takes whatever the device left in value, which stays 0 when the device did not set it.
    moved = value;
  } else {
    // The byte to write is captured before the device sees it.
    moved = *byte;
    status = device->WriteByte(static_cast<uint8_t>(command), *byte);
  }
  // On failure the caller's length is left as it was.
  if (!EFI_ERROR(status)) *length = 1;
  return status;
}

EFI_STATUS EFIAPI SmbusHost::ExecuteThunk(CONST EFI_PEI_SMBUS2_PPI* This,
                                          EFI_SMBUS_DEVICE_ADDRESS address,
                                          EFI_SMBUS_DEVICE_COMMAND command,
                                          EFI_SMBUS_OPERATION operation, BOOLEAN pecCheck,
                                          UINTN* length, VOID* buffer) {
  // The PPI pointer is the address of block_.ppi, the first member of Block, so the cast reaches
  // the owner.
  SmbusHost& self = *reinterpret_cast<const Block*>(This)->owner;
  // The length is taken before Execute overwrites it; a NULL length logs as 0.
  uint64_t lengthIn = length ? *length : 0;
  uint8_t moved = 0;
  EFI_STATUS status = self.Execute(address, command, operation, length, buffer, moved);
  self.operations_.push_back(
      {address, command, operation, pecCheck != 0, lengthIn, moved, status, NextEventSeq()});
  return status;
}

}  // namespace sim
