// Pool memory of BoardSmm: blocks from the SMM pool and the byte copy and
// fill used throughout the image. The SMM shell provides these (it knows the
// SMM services table and the SMRAM ranges); the libraries need only this
// contract, not the shell's start-up chain or driver state.
#pragma once

#include "smm/base/uefi_types.h"

// Every block comes from SmmAllocatePool as EfiRuntimeServicesData and
// belongs to the caller, who releases it with PoolFree.

// New uninitialised block of Size bytes; absent when the SMM pool refuses or
// the SMM services table is not known.
VOID* PoolAllocate(UINTN Size);
// New block holding the first Size bytes of Source; absent on failure.
VOID* PoolAllocateCopy(UINTN Size, const VOID* Source);
// New zeroed block of NewSize bytes holding the first min(OldSize, NewSize)
// bytes of OldBlock, which is then released. Absent on failure, OldBlock kept.
VOID* PoolReallocate(UINTN OldSize, UINTN NewSize, VOID* OldBlock);
// Gives Block back to SmmFreePool when it lies in an SMRAM range, else to the
// boot services' FreePool; returns that status. With no SMRAM ranges cached
// every block goes to SmmFreePool (the pool PoolAllocate takes from), or to
// FreePool while the SMM services table is not known either. An absent Block
// is ignored (EFI_INVALID_PARAMETER).
EFI_STATUS PoolFree(VOID* Block);

// Overlap-safe copy: forwards in quadwords then bytes, or backwards byte by
// byte when the source starts below an overlapping destination. Returns dst.
VOID* MemCopy(VOID* Destination, const VOID* Source, UINTN Length);
// Zero fill in quadwords then bytes. Returns the buffer.
VOID* MemZero(VOID* Buffer, UINTN Length);
