#include "smm/shell/smm_shell.h"

namespace {

constexpr UINT32 PmTimerMask = 0x00FFFFFF;
// Bit 23 of (target - now) turns on once the count has passed the target;
// the subtraction in 32 bits keeps this right across the 24-bit wrap.
constexpr UINT32 PmTimerPassedBit = 1u << 23;

// Interface of the only instance of a protocol; absent when none is installed.
VOID* LocateInterface(const EFI_GUID* Protocol) {
  VOID* interface = nullptr;
  DriverState.BootServices->LocateProtocol(Protocol, nullptr, &interface);
  return interface;
}

}  // namespace

VOID LocateSmst(VOID) {
  auto* smmBase2 = static_cast<EFI_SMM_BASE2_PROTOCOL*>(LocateInterface(&gEfiSmmBase2ProtocolGuid));
  if (smmBase2 != nullptr) {
    smmBase2->GetSmstLocation(smmBase2, &DriverState.Smst);
  }
}

VOID CacheSmramRanges(VOID) {
  auto* access = static_cast<EFI_SMM_ACCESS2_PROTOCOL*>(LocateInterface(&gEfiSmmAccess2ProtocolGuid));
  if (access == nullptr) {
    return;
  }
  UINTN size = 0;
  access->GetCapabilities(access, &size, nullptr);
  const UINTN allocated = size;
  auto* ranges = static_cast<EFI_SMRAM_DESCRIPTOR*>(PoolAllocate(allocated));
  if (ranges == nullptr) {
    return;
  }
  // A map that grew between the two calls is refused with its new size and
  // nothing copied. The buffer then holds no descriptors, and routing frees by
  // it could hand SMRAM blocks to the boot services: keep no ranges instead.
  // A map without one whole descriptor covers no address, not even the
  // buffer's own: PoolFree would give it to the boot services' pool, so it
  // goes back to the SMM pool now and no ranges are kept either.
  if (EFI_ERROR(access->GetCapabilities(access, &size, ranges)) || size > allocated ||
      (size >> 5) == 0) {
    DriverState.Smst->SmmFreePool(ranges);
    return;
  }
  DriverState.SmramRanges = ranges;
  DriverState.SmramRangeCount = size >> 5;
}

VOID RunTimerStep(VOID) {
  // Without a HOB list there is no TimerInfoHob either: wait.
  const VOID* hobList = FindHobList();
  if (hobList != nullptr && HobListHasGuidHob(hobList, &gTimerInfoHobGuid)) {
    return;
  }
  const BOOLEAN wasEnabled = SaveAndDisableInterrupts();
  UINT32 last = IoRead32(PmTimerPort) & PmTimerMask;
  const UINT32 target = last + StartupWaitTicks;
  // A timer that is disabled, decoded at another ACPI base or not there at
  // all never moves (a missing one reads all ones): give up after
  // PmTimerStallReads reads in a row that show no progress, rather than spin
  // in SMM with interrupts off for ever. A slow but working timer resets the
  // count at each tick.
  UINT32 readsWithoutProgress = 0;
  for (;;) {
    const UINT32 now = IoRead32(PmTimerPort) & PmTimerMask;
    if (((target - now) & PmTimerPassedBit) != 0) {
      break;
    }
    if (now != last) {
      last = now;
      readsWithoutProgress = 0;
    } else if (++readsWithoutProgress == PmTimerStallReads) {
      break;
    }
    CpuPause();
  }
  RestoreInterrupts(wasEnabled);
}

bool QuerySmmState(VOID) {
  if (DriverState.SmmBase2 == nullptr) {
    VOID* interface = nullptr;
    const EFI_STATUS status =
        DriverState.BootServices->LocateProtocol(&gEfiSmmBase2ProtocolGuid, nullptr, &interface);
    if (EFI_ERROR(status) || interface == nullptr) {
      return false;
    }
    DriverState.SmmBase2 = static_cast<EFI_SMM_BASE2_PROTOCOL*>(interface);
  }
  DriverState.SmmBase2->InSmm(DriverState.SmmBase2, &DriverState.InSmm);
  return true;
}

namespace {

// A start-up step; FALSE ends the chain.
typedef bool (*StartupStep)(VOID);

bool StepLocateSmst(VOID) {
  LocateSmst();
  return true;
}

bool StepCacheSmramRanges(VOID) {
  CacheSmramRanges();
  return true;
}

bool StepFindHobList(VOID) {
  FindHobList();
  return true;
}

bool StepWaitForTimer(VOID) {
  RunTimerStep();
  return true;
}

// Steps 2 to 6, in order; the first keeps the tables and is not listed.
const StartupStep StartupSteps[] = {
    StepLocateSmst, StepCacheSmramRanges, StepFindHobList, StepWaitForTimer, QuerySmmState,
};

}  // namespace

VOID RunStartupChain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  DriverState.SystemTable = SystemTable;
  DriverState.BootServices = SystemTable->BootServices;
  for (const StartupStep step : StartupSteps) {
    if (!step()) {
      return;
    }
  }
}
