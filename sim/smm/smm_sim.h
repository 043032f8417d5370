// Simulated SMM environment of BoardSmm on the host: the system table with its
// configuration table, the boot services, the SMM services table over a
// simulated SMRAM region, EFI_SMM_BASE2_PROTOCOL, EFI_SMM_ACCESS2_PROTOCOL,
// the HOB list, the ACPI power-management timer and the processor state
// behind the platform functions of smm_shell.h.
//
// One environment exists at a time; the EFIAPI entries and the platform
// functions act on it. Misuse that real firmware would not survive (a block
// freed twice or to the wrong pool, an unknown port, a foreign This pointer)
// is recorded as a fault; blocks still allocated are leaks. A test passes
// only with neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/smm/smram_pool.h"
#include "smm/shell/smm_shell.h"

namespace sim {

enum class PoolService { SmmAllocatePool, SmmFreePool, AllocatePool, FreePool };
// The service's name as the tables spell it ("SmmAllocatePool", ...).
const char* PoolServiceName(PoolService Service);

// One call of a pool service, in the order made.
struct PoolCall {
  PoolService Service;
  EFI_MEMORY_TYPE Type;  // allocations only
  UINTN Size;            // allocations only
  VOID* Block;
  EFI_STATUS Status;
};

// The HOB list the platform left: absent, or present with or without a
// TimerInfoHob among other HOBs.
struct HobListShape {
  bool Present = true;
  bool TimerInfoHob = false;
};

// ACPI PM timer at port 0x1808: each 32-bit read returns Count (24 bits);
// every ReadsPerStep-th read then advances it by Step, wrapping at 2^24.
// Step 0 is a timer that never ticks.
struct PmTimerModel {
  UINT32 Count = 0x123456;
  UINT32 Step = 1;
  UINT32 ReadsPerStep = 1;  // above 1: a timer slower than the reads
  std::vector<UINT32> Reads;             // values returned, in order
  std::vector<bool> InterruptsAtRead;    // interrupt flag at each read
};

// Processor state behind the platform functions.
struct CpuModel {
  bool InterruptFlag = true;
  UINT64 Cr4 = 0;
  UINT64 Ssp = 0;  // 0: shadow stacks off
  unsigned Pauses = 0;
  unsigned Cr4Reads = 0;
  unsigned ShadowStackOps = 0;  // RDSSPQ and INCSSPQ executed
};

class SmmEnvironment {
 public:
  // SMRAM region size of the simulated SMM pool, and the freed bytes it
  // holds back from reuse (see SmramPool).
  static constexpr size_t SmramSize = 64u << 20;
  static constexpr size_t SmramQuarantine = 4u << 20;

  SmmEnvironment();
  ~SmmEnvironment();
  SmmEnvironment(const SmmEnvironment&) = delete;
  SmmEnvironment& operator=(const SmmEnvironment&) = delete;

  // The environment the EFIAPI entries and platform functions act on.
  static SmmEnvironment& Current();
  // Whether an environment exists (there is at most one).
  static bool Active();

  // Tables and protocols handed to the driver.
  EFI_SYSTEM_TABLE* SystemTable() { return &systemTable_; }
  EFI_BOOT_SERVICES* BootServices() { return &bootServices_; }
  EFI_SMM_SYSTEM_TABLE2* Smst() { return &smst_; }
  EFI_SMM_BASE2_PROTOCOL* SmmBase2() { return &smmBase2_; }
  EFI_SMM_ACCESS2_PROTOCOL* SmmAccess2() { return &smmAccess2_; }
  EFI_HANDLE ImageHandle() { return &imageHandle_; }

  // --- Configuration, before the driver runs.

  // Installs or removes one of the two protocols (by GUID).
  void SetProtocolInstalled(const EFI_GUID& Protocol, bool Installed);
  // Descriptor array that GetCapabilities reports, followed by ExtraBytes of
  // padding in the reported size. The default is the SMRAM region as one range.
  void SetSmramMap(const std::vector<EFI_SMRAM_DESCRIPTOR>& Descriptors, size_t ExtraBytes = 0);
  // The map reported from the second GetCapabilities call on (a map that
  // changes between the size query and the copy).
  void SetSmramMapAfterFirstQuery(const std::vector<EFI_SMRAM_DESCRIPTOR>& Descriptors);
  // The simulated SMRAM region as one descriptor.
  EFI_SMRAM_DESCRIPTOR SmramRegion() const;
  // The part of the region that starts Offset bytes in and is Size bytes long.
  EFI_SMRAM_DESCRIPTOR SmramRegionPart(uint64_t Offset, uint64_t Size) const;
  // Rebuilds the HOB list and the configuration table.
  void SetHobList(HobListShape Shape);
  // The HOB list as the configuration table names it (absent when not present).
  VOID* HobList() { return hobPresent_ ? hobs_.data() : nullptr; }
  // The next Count SmmAllocatePool calls succeed, every later one fails with
  // EFI_OUT_OF_RESOURCES.
  void FailSmmAllocationsAfter(size_t Count) { smmAllocationsLeft_ = Count; }
  // Answer of InSmm.
  void SetInSmm(BOOLEAN Answer) { inSmm_ = Answer; }

  PmTimerModel Timer;
  CpuModel Cpu;

  // --- Observation.

  const std::vector<PoolCall>& PoolCalls() const { return poolCalls_; }
  // Forgets the calls recorded so far (a long run keeps no history).
  void ClearPoolCalls() { poolCalls_.clear(); }
  // Number of LocateProtocol calls for a protocol; of GetCapabilities calls.
  unsigned LocateCalls(const EFI_GUID& Protocol) const;
  unsigned GetCapabilitiesCalls() const { return getCapabilitiesCalls_; }
  // Size of a live block of either pool; absent when the block is not live.
  std::optional<size_t> LiveBlockSize(const VOID* Block) const;
  // Blocks allocated and not yet freed, in both pools.
  size_t LiveBlockCount() const { return smram_.LiveBlocks().size() + bootLive_.size(); }
  bool IsSmramBlock(const VOID* Block) const;
  // A block of the boot-services pool, as code outside SMRAM would hand in.
  VOID* BootAllocate(size_t Size);

  // Faults recorded so far; TakeFaults also clears them.
  const std::vector<std::string>& Faults() const { return faults_; }
  std::vector<std::string> TakeFaults();
  // One line per block still allocated in either pool.
  std::vector<std::string> Leaks() const;

  // --- Used by the EFIAPI entries and platform functions.
  void Fault(std::string What);
  EFI_STATUS LocateProtocol(const EFI_GUID* Protocol, VOID** Interface);
  EFI_STATUS GetCapabilities(const EFI_SMM_ACCESS2_PROTOCOL* This, UINTN* Size, EFI_SMRAM_DESCRIPTOR* Map);
  EFI_STATUS InSmm(const EFI_SMM_BASE2_PROTOCOL* This, BOOLEAN* Answer);
  EFI_STATUS GetSmstLocation(const EFI_SMM_BASE2_PROTOCOL* This, EFI_SMM_SYSTEM_TABLE2** Smst);
  EFI_STATUS Allocate(PoolService Service, EFI_MEMORY_TYPE Type, UINTN Size, VOID** Buffer);
  EFI_STATUS Free(PoolService Service, VOID* Buffer);

 private:
  void BuildTables();
  bool RecentlyFreed(const VOID* Block) const;

  EFI_SYSTEM_TABLE systemTable_{};
  EFI_BOOT_SERVICES bootServices_{};
  EFI_SMM_SYSTEM_TABLE2 smst_{};
  EFI_SMM_BASE2_PROTOCOL smmBase2_{};
  EFI_SMM_ACCESS2_PROTOCOL smmAccess2_{};
  UINT64 imageHandle_ = 0;
  bool base2Installed_ = true;
  bool access2Installed_ = true;
  BOOLEAN inSmm_ = TRUE;

  std::vector<UINT8> smramMap_;
  std::optional<std::vector<UINT8>> smramMapLater_;
  unsigned getCapabilitiesCalls_ = 0;
  std::map<std::string, unsigned> locateCalls_;

  std::vector<UINT64> hobs_;  // 8-byte aligned HOB list storage
  bool hobPresent_ = false;
  std::vector<EFI_CONFIGURATION_TABLE> configTable_;
  UINT64 decoyTable_ = 0;

  SmramPool smram_{SmramSize, SmramQuarantine};
  size_t smmAllocationsLeft_ = SIZE_MAX;
  std::map<const VOID*, size_t> bootLive_;
  // The boot-services pool is the host heap, which reuses at will; its last
  // freed blocks are kept to tell a second free from a stray pointer.
  std::deque<const VOID*> bootFreed_;
  std::vector<PoolCall> poolCalls_;
  std::vector<std::string> faults_;
};

// The SMM dispatcher's side of the driver's life: LoadBoardSmm gives the
// driver zeroed state and runs its start-up chain in Env, so the pool services
// work; UnloadBoardSmm releases what the driver keeps for the life of SMM (the
// SMRAM range list) and zeroes the state again.
inline void LoadBoardSmm(SmmEnvironment& Env) {
  DriverState = {};
  RunStartupChain(Env.ImageHandle(), Env.SystemTable());
}

inline void UnloadBoardSmm() {
  if (DriverState.SmramRanges != nullptr) {
    PoolFree(DriverState.SmramRanges);
  }
  DriverState = {};
}

}  // namespace sim
