// The Setup variable: the user's board options, read whole by the switch and
// SMBus steps.
#include "pei/flexio/flexio_config.h"

EFI_STATUS LocateVariablePpi(const EFI_PEI_SERVICES** PeiServices,
                             const EFI_PEI_READ_ONLY_VARIABLE2_PPI** Variable) {
  VOID* ppi = NULL;
  EFI_STATUS status =
      (*PeiServices)->LocatePpi(PeiServices, &gEfiPeiReadOnlyVariable2PpiGuid, 0, NULL, &ppi);
  if (EFI_ERROR(status)) {
    return status;
  }
  if (ppi == NULL) {
    return EFI_NOT_FOUND;
  }
  *Variable = (const EFI_PEI_READ_ONLY_VARIABLE2_PPI*)ppi;
  return EFI_SUCCESS;
}

UINTN ReadSetupVariable(const EFI_PEI_SERVICES** PeiServices,
                        const EFI_PEI_READ_ONLY_VARIABLE2_PPI* Variable, UINT8* Buffer) {
  // Zero-filled first so that no byte the store did not deliver is ever used.
  (*PeiServices)->SetMem(Buffer, SETUP_VARIABLE_SIZE, 0);
  UINTN size = SETUP_VARIABLE_SIZE;
  EFI_STATUS status = Variable->GetVariable(Variable, SETUP_VARIABLE_NAME, &gSetupVariableGuid, NULL, &size, Buffer);
  if (EFI_ERROR(status)) {
    return 0;
  }
  return size < SETUP_VARIABLE_SIZE ? size : SETUP_VARIABLE_SIZE;
}
