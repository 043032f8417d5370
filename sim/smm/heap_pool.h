// The host heap as the SMM pool: behind an SMM services table, with one
// SMRAM range covering every address so that each block goes back to it.
// The simulated SMRAM pool checks every call (live blocks, quarantine, red
// zones) at a cost above that of the work done between the calls; the heap
// stands in for what a real pool costs, for the benchmarks and for the host
// tools that convert many paths in a row (AddressSanitizer still watches
// every block in a test build). The calls are counted, so that a benchmark
// can report them beside its time.
#pragma once

#include <malloc.h>

#include <cstdint>
#include <cstdlib>

#include "smm/shell/smm_shell.h"

struct HeapPoolCounts {
  uint64_t Allocations = 0;
  uint64_t Frees = 0;
};

inline HeapPoolCounts& HeapPoolCalls() {
  static HeapPoolCounts counts;
  return counts;
}

inline EFI_STATUS EFIAPI HeapAllocatePool(EFI_MEMORY_TYPE, UINTN Size, VOID** Buffer) {
  HeapPoolCalls().Allocations++;
  *Buffer = std::malloc(Size == 0 ? 1 : Size);
  return *Buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

inline EFI_STATUS EFIAPI HeapFreePool(VOID* Buffer) {
  HeapPoolCalls().Frees++;
  std::free(Buffer);
  return EFI_SUCCESS;
}

inline EFI_SMM_SYSTEM_TABLE2* HeapPoolTable() {
  static EFI_SMM_SYSTEM_TABLE2 smst = [] {
    EFI_SMM_SYSTEM_TABLE2 table = {};
    table.SmmAllocatePool = HeapAllocatePool;
    table.SmmFreePool = HeapFreePool;
    return table;
  }();
  return &smst;
}

// Whether the driver's pool services are the heap's.
inline bool HeapPoolInUse() { return DriverState.Smst == HeapPoolTable(); }

// Points the driver's pool services at the heap.
inline void UseHeapPool() {
  // Keep large blocks in the heap as SMRAM would: no fresh mapping and page
  // faults for every long text.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  static EFI_SMRAM_DESCRIPTOR everywhere = {0, 0, ~0ull, 0};
  DriverState = {};
  DriverState.Smst = HeapPoolTable();
  DriverState.SmramRanges = &everywhere;
  DriverState.SmramRangeCount = 1;
}
