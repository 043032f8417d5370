// Tuning of the four SMBus devices from Setup: one control bit in register 2 of
// every device, and one tuning value in registers 3 to 6 of each device of a
// group whose override option is set. Transfers go through the SMBus2 PPI.
#include "pei/flexio/flexio_config.h"

namespace {

constexpr UINT8 kSmbusDevices[4] = {0xF0, 0xF4, 0xF8, 0xFC};
constexpr UINT8 kGroup1Devices[2] = {0xF0, 0xF4};
constexpr UINT8 kGroup2Devices[2] = {0xF8, 0xFC};
constexpr UINT8 kControlRegister = 2;
constexpr UINT8 kControlBit = 0x01;
constexpr UINT8 kFirstTuningRegister = 3;
constexpr UINT8 kLastTuningRegister = 6;

EFI_STATUS SmbusByteTransfer(UINT8 Address, UINT8 Register, EFI_SMBUS_OPERATION Operation, UINT8* Byte) {
  const EFI_PEI_SERVICES** services = PeiServicesFromIdt();
  VOID* ppi = NULL;
  EFI_STATUS status = (*services)->LocatePpi(services, &gEfiPeiSmbus2PpiGuid, 0, NULL, &ppi);
  if (EFI_ERROR(status)) {
    return status;
  }
  if (ppi == NULL) {
    return EFI_NOT_FOUND;
  }
  const EFI_PEI_SMBUS2_PPI* smbus = (const EFI_PEI_SMBUS2_PPI*)ppi;
  UINTN length = 1;
  return smbus->Execute(smbus, (UINTN)(Address >> 1), Register, Operation, FALSE, &length, Byte);
}

// Writes the group's tuning value to registers 3..6 of both devices, reading
// each register back after its write.
EFI_STATUS TuneGroup(const UINT8 Devices[2], UINT8 Value) {
  for (UINTN d = 0; d < 2; ++d) {
    for (UINT8 reg = kFirstTuningRegister; reg <= kLastTuningRegister; ++reg) {
      EFI_STATUS status = SmbusByteWrite(Devices[d], reg, Value);
      if (EFI_ERROR(status)) {
        return status;
      }
      UINT8 readBack = 0;
      status = SmbusByteRead(Devices[d], reg, &readBack);
      if (EFI_ERROR(status)) {
        return status;
      }
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

UINT8 SmbusTuningValue(UINT8 High, UINT8 Mid, UINT8 Low) {
  return (UINT8)((((High << 2) | Mid) << 2) | Low);
}

EFI_STATUS SmbusByteRead(UINT8 Address, UINT8 Register, UINT8* Value) {
  return SmbusByteTransfer(Address, Register, EfiSmbusReadByte, Value);
}

EFI_STATUS SmbusByteWrite(UINT8 Address, UINT8 Register, UINT8 Value) {
  UINT8 byte = Value;
  return SmbusByteTransfer(Address, Register, EfiSmbusWriteByte, &byte);
}

EFI_STATUS TuneSmbusDevices(const EFI_PEI_SERVICES** PeiServices) {
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI* variable = NULL;
  if (EFI_ERROR(LocateVariablePpi(PeiServices, &variable))) {
    return EFI_UNSUPPORTED;
  }
  UINT8 setup[SETUP_VARIABLE_SIZE];
  // Every option byte must have been delivered; otherwise no device is touched.
  if (ReadSetupVariable(PeiServices, variable, setup) <= SetupSmbusGroup2FieldLow) {
    return EFI_UNSUPPORTED;
  }

  const bool setControl = setup[SetupSmbusDeviceControl] == 0;
  for (UINT8 address : kSmbusDevices) {
    UINT8 control = 0;
    EFI_STATUS status = SmbusByteRead(address, kControlRegister, &control);
    if (EFI_ERROR(status)) {
      return status;
    }
    control = setControl ? (UINT8)(control | kControlBit) : (UINT8)(control & (UINT8)~kControlBit);
    status = SmbusByteWrite(address, kControlRegister, control);
    if (EFI_ERROR(status)) {
      return status;
    }
  }

  if (setup[SetupSmbusGroup1Override] == 1) {
    EFI_STATUS status = TuneGroup(kGroup1Devices,
                                  SmbusTuningValue(setup[SetupSmbusGroup1FieldHigh], setup[SetupSmbusGroup1FieldMid],
                                                   setup[SetupSmbusGroup1FieldLow]));
    if (EFI_ERROR(status)) {
      return status;
    }
  }
  if (setup[SetupSmbusGroup2Override] == 1) {
    EFI_STATUS status = TuneGroup(kGroup2Devices,
                                  SmbusTuningValue(setup[SetupSmbusGroup2FieldHigh], setup[SetupSmbusGroup2FieldMid],
                                                   setup[SetupSmbusGroup2FieldLow]));
    if (EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}
