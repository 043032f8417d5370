// The PEI Foundation stores the services pointer in the 32-bit word just
// below the interrupt descriptor table, so code without a services argument
// can still reach the PEI services.
#include "pei/platform/pei_platform.h"

CONST EFI_PEI_SERVICES** PeiServicesFromIdt(VOID) {
  const volatile UINT32* Slot = (const volatile UINT32*)(ReadIdtBase() - sizeof(UINT32));
  return (CONST EFI_PEI_SERVICES**)(UINTN)*Slot;
}
