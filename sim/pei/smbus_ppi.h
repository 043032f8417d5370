// The SMBus2 PPI over simulated devices. A device model implements
// SmbusDevice and is attached at its 7-bit address; Execute supports the
// byte read and byte write operations and records every call, answered or
// not. An address with no device does not acknowledge: EFI_DEVICE_ERROR.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "pei/platform/pei_platform.h"

namespace sim {

class PeiFoundation;

class SmbusDevice {
 public:
  virtual ~SmbusDevice() = default;
  // Read one byte from register/command `command`; a failing status is
  // returned by Execute unchanged.
  virtual EFI_STATUS ReadByte(uint8_t command, uint8_t& value) = 0;
  virtual EFI_STATUS WriteByte(uint8_t command, uint8_t value) = 0;
};

class SmbusHost {
 public:
  SmbusHost();

  // `address7` is the 7-bit device address (the 8-bit bus address >> 1).
  void Attach(uint8_t address7, std::shared_ptr<SmbusDevice> device);
  void Detach(uint8_t address7);
  SmbusDevice* DeviceAt(uint8_t address7) const;

  struct Operation {
    uint64_t address;     // SlaveAddress as passed (7-bit address in bits 6:0)
    uint64_t command;
    uint32_t operation;   // EfiSmbusReadByte, EfiSmbusWriteByte, ...
    bool pecCheck;
    uint64_t length;      // *Length on entry
    uint8_t value;        // byte read or written
    EFI_STATUS status;
    uint64_t seq = 0;     // position in the simulator's event order
  };
  const std::vector<Operation>& Operations() const { return operations_; }

  void Install(PeiFoundation& pei);
  const EFI_PEI_SMBUS2_PPI* Ppi() const { return &block_.ppi; }

 private:
  static EFI_STATUS EFIAPI ExecuteThunk(CONST EFI_PEI_SMBUS2_PPI* This,
                                        EFI_SMBUS_DEVICE_ADDRESS address,
                                        EFI_SMBUS_DEVICE_COMMAND command,
                                        EFI_SMBUS_OPERATION operation, BOOLEAN pecCheck,
                                        UINTN* length, VOID* buffer);
  EFI_STATUS Execute(EFI_SMBUS_DEVICE_ADDRESS address, EFI_SMBUS_DEVICE_COMMAND command,
                     EFI_SMBUS_OPERATION operation, UINTN* length, VOID* buffer, uint8_t& moved);

  struct Block {
    EFI_PEI_SMBUS2_PPI ppi;
    SmbusHost* owner;
  } block_;
  EFI_PEI_PPI_DESCRIPTOR descriptor_;
  std::map<uint8_t, std::shared_ptr<SmbusDevice>> devices_;
  std::vector<Operation> operations_;
};

}  // namespace sim
