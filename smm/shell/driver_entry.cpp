/*
 * Runs the entry body inside a saved jump context, so it may return or leave from any depth, and
 * frees the cached SMRAM ranges on an error outcome; BoardSmmEntry runs the start-up chain first,
 * which fills DriverState.
 */
#include "smm/shell/smm_shell.h"

namespace {

// The driver installs nothing and registers no handler.
EFI_STATUS RunDriverBody(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS RunEntryInContext(EntryBody Body, EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  // Stays the result only if the body leaves without reporting.
  DriverState.DriverStatus = EFI_LOAD_ERROR;
  if (SaveJumpContext(&DriverState.EntryContext) == 0) {
    const EFI_STATUS status = Body(ImageHandle, SystemTable);
    if (EFI_ERROR(status) || EFI_ERROR(DriverState.DriverStatus)) {
      DriverState.DriverStatus = status;
    }
    // A returning and an escaping body both land here: the non-zero value makes SaveJumpContext
    // return again, which skips this block.
    ResumeJumpContext(&DriverState.EntryContext, ~static_cast<UINTN>(0));
  }
  if (EFI_ERROR(DriverState.DriverStatus)) {
    PoolFree(DriverState.SmramRanges);
    DriverState.SmramRanges = nullptr;
    DriverState.SmramRangeCount = 0;
  }
  return DriverState.DriverStatus;
}

extern "C" EFI_STATUS EFIAPI BoardSmmEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  RunStartupChain(ImageHandle, SystemTable);
  return RunEntryInContext(RunDriverBody, ImageHandle, SystemTable);
}
