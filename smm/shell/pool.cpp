#include "smm/shell/smm_shell.h"

VOID* PoolAllocate(UINTN Size) {
  // Allocation works from start-up step 2 on; before that there is no pool.
  if (DriverState.Smst == nullptr) {
    return nullptr;
  }
  VOID* block = nullptr;
  if (EFI_ERROR(DriverState.Smst->SmmAllocatePool(EfiRuntimeServicesData, Size, &block))) {
    return nullptr;
  }
  return block;
}

VOID* PoolAllocateCopy(UINTN Size, const VOID* Source) {
  VOID* block = PoolAllocate(Size);
  if (block != nullptr && Size != 0 && block != Source) {
    MemCopy(block, Source, Size);
  }
  return block;
}

VOID* PoolReallocate(UINTN OldSize, UINTN NewSize, VOID* OldBlock) {
  VOID* block = PoolAllocate(NewSize);
  if (block == nullptr) {
    return nullptr;
  }
  if (NewSize != 0) {
    MemZero(block, NewSize);
  }
  if (OldBlock != nullptr) {
    const UINTN keep = OldSize < NewSize ? OldSize : NewSize;
    if (keep != 0 && block != OldBlock) {
      MemCopy(block, OldBlock, keep);
    }
    PoolFree(OldBlock);
  }
  return block;
}

EFI_STATUS PoolFree(VOID* Block) {
  // An absent block lies in no range and would reach FreePool, which refuses
  // it; skip the call and give the same answer.
  if (Block == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Every block PoolAllocate hands out comes from the SMM pool. Without the
  // SMRAM ranges there is no telling a block handed in from outside, so the
  // block is taken for one of ours; with them, a block outside SMRAM came
  // from the boot-services pool.
  const bool smmBlock = DriverState.SmramRangeCount == 0
                            ? DriverState.Smst != nullptr
                            : SmramContains(reinterpret_cast<EFI_PHYSICAL_ADDRESS>(Block));
  if (smmBlock) {
    return DriverState.Smst->SmmFreePool(Block);
  }
  return DriverState.BootServices->FreePool(Block);
}

BOOLEAN SmramContains(EFI_PHYSICAL_ADDRESS Address) {
  for (UINTN i = 0; i < DriverState.SmramRangeCount; i++) {
    const EFI_SMRAM_DESCRIPTOR& range = DriverState.SmramRanges[i];
    // Compared as a distance from the start, so that a range reaching the top
    // of the address space does not overflow.
    if (Address >= range.CpuStart && Address - range.CpuStart < range.PhysicalSize) {
      return TRUE;
    }
  }
  return FALSE;
}
