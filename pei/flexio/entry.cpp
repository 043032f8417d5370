// Module entry: arm the notification on the trigger PPI and nothing more; the
// configuration runs when the platform installs ConfigTriggerPpi.
#include "pei/flexio/flexio_config.h"

EFI_PEI_NOTIFY_DESCRIPTOR gFlexIoNotifyDescriptor = {
    FLEXIO_NOTIFY_FLAGS,
    const_cast<EFI_GUID*>(&gConfigTriggerPpiGuid),
    FlexIoConfigure,
};

extern "C" EFI_STATUS EFIAPI FlexIoPeiEntry(EFI_PEI_FILE_HANDLE FileHandle,
                                            CONST EFI_PEI_SERVICES** PeiServices) {
  // A configuration read of the SMBus controller (0:31.4) before anything
  // else; its value is not needed.
  (VOID) MmioRead32(FLEXIO_ENTRY_PROBE_ADDRESS);

  // If registration fails the pass never runs; the entry still succeeds.
  (VOID)(*PeiServices)->NotifyPpi(PeiServices, &gFlexIoNotifyDescriptor);
  return EFI_SUCCESS;
}
