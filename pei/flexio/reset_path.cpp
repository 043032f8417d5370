// Reset on configuration change. Depending on a strap bit and on the platform
// control PPI, the platform is reset at once through the reset control port, or
// a reset request is handed to the platform and the pass goes on.
#include "pei/flexio/flexio_config.h"

namespace {

constexpr UINTN kResetStrapRegister = 0xFE001024;  // 16-bit
constexpr UINT16 kImmediateResetStrap = 0x0004;
constexpr UINTN kResetControlRegister = 0xFE001048;  // 32-bit
constexpr UINT32 kResetControlBit = 0x00100000;
constexpr UINT16 kResetControlPort = 0xCF9;
constexpr UINT8 kFullPlatformReset = 0x0E;
constexpr UINT32 kCommandInterfaceIndex = PLATFORM_CONTROL_COMMAND_INTERFACE;
constexpr UINT32 kSettingsInterfaceIndex = PLATFORM_CONTROL_SETTINGS_INTERFACE;
constexpr UINT32 kCommandCodes[4] = {3, 4, 0, 2};
// Bits 1 and 3 of the block's little-endian third word (byte offset 8).
constexpr UINTN kResetRequestWordOffset = 8;
constexpr UINT8 kResetRequestBits = 0x0A;

EFI_STATUS LocatePlatformControl(const EFI_PEI_SERVICES** PeiServices, PLATFORM_CONTROL_PPI** Ppi) {
  VOID* ppi = NULL;
  EFI_STATUS status = (*PeiServices)->LocatePpi(PeiServices, &gPlatformControlPpiGuid, 0, NULL, &ppi);
  if (EFI_ERROR(status)) {
    return status;
  }
  if (ppi == NULL) {
    return EFI_NOT_FOUND;
  }
  *Ppi = (PLATFORM_CONTROL_PPI*)ppi;
  return status;
}

VOID FullPlatformReset() { IoWrite8(kResetControlPort, kFullPlatformReset); }

}  // namespace

EFI_STATUS SendControlSequence(const EFI_PEI_SERVICES** PeiServices) {
  PLATFORM_CONTROL_PPI* ppi = NULL;
  if (EFI_ERROR(LocatePlatformControl(PeiServices, &ppi))) {
    return EFI_SUCCESS;
  }
  PLATFORM_CONTROL_INTERFACE* commands = NULL;
  // An interface handed out as NULL counts as not available.
  if (EFI_ERROR(ppi->GetInterface(ppi, &commands, kCommandInterfaceIndex)) || commands == NULL) {
    return EFI_SUCCESS;
  }
  for (UINT32 code : kCommandCodes) {
    UINT32 value = code;
    commands->Command((UINT32)commands->Context, &value);
  }
  return EFI_SUCCESS;
}

VOID ResetOnConfigChange(const EFI_PEI_SERVICES** PeiServices) {
  if ((MmioRead16(kResetStrapRegister) & kImmediateResetStrap) != 0) {
    SendControlSequence(PeiServices);
    MmioWrite32(kResetControlRegister, MmioRead32(kResetControlRegister) | kResetControlBit);
    FullPlatformReset();
    // Execution only gets here on a platform that did not reset; it then asks
    // for the reset through the platform control PPI below.
  }

  PLATFORM_CONTROL_PPI* ppi = NULL;
  if (EFI_ERROR(LocatePlatformControl(PeiServices, &ppi))) {
    FullPlatformReset();
    return;
  }
  PLATFORM_CONTROL_INTERFACE* settings = NULL;
  if (EFI_ERROR(ppi->GetInterface(ppi, &settings, kSettingsInterfaceIndex)) || settings == NULL) {
    FullPlatformReset();
    return;
  }
  SendControlSequence(PeiServices);

  // The block is written back only when the read filled it: a failed read must
  // not push an unfilled block into the platform's settings. When the request
  // cannot be handed over (read or write refused), the board would boot on
  // with the changed configuration: reset it at once instead.
  SETTINGS_BLOCK block = {};
  if (EFI_ERROR(settings->SettingsRead((UINT32)settings->Context, &block))) {
    FullPlatformReset();
    return;
  }
  block.Bytes[kResetRequestWordOffset] |= kResetRequestBits;
  if (EFI_ERROR(settings->SettingsWrite((UINT32)settings->Context, &block))) {
    FullPlatformReset();
  }
}
