// The two pools of the simulated environment: the SMM pool over the SMRAM
// region (SmramPool: reuse after a quarantine, red zones, poisoning) and the
// boot-services pool over the host heap. Every call is recorded; misuse is a
// fault.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/smm/smm_sim.h"

namespace sim {
namespace {

// New boot-services blocks hold this instead of zeros, as SMRAM blocks do.
constexpr UINT8 GarbageByte = 0xAF;
// Freed boot-services blocks remembered for the second-free message.
constexpr size_t BootFreedKept = 4096;

// Used for fault and leak messages, with the block printed by %p.
std::string Describe(const char* What, const VOID* Block) {
  char text[160];
  std::snprintf(text, sizeof(text), "%s %p", What, Block);
  return text;
}

}  // namespace

EFI_STATUS SmmEnvironment::Allocate(PoolService Service, EFI_MEMORY_TYPE Type, UINTN Size, VOID** Buffer) {
  // Every call, rejected or not, is appended to poolCalls_ with the block handed out and its
  // status.
  PoolCall call{Service, Type, Size, nullptr, EFI_SUCCESS};
  if (Buffer == nullptr || Type >= EfiMaxMemoryType) {
    Fault(std::string(PoolServiceName(Service)) + " with no output pointer or an invalid memory type");
    call.Status = EFI_INVALID_PARAMETER;
  } else if (Service == PoolService::SmmAllocatePool) {
    // At zero allocations left, each SMM allocation fails with EFI_OUT_OF_RESOURCES, and SIZE_MAX
    // is never decremented. So a limit of 2 lets two allocations through and fails the third.
    call.Block = smmAllocationsLeft_ == 0 ? nullptr : smram_.Allocate(Size);
    if (call.Block == nullptr) {
      call.Status = EFI_OUT_OF_RESOURCES;
    } else if (smmAllocationsLeft_ != SIZE_MAX) {
      smmAllocationsLeft_--;
    }
  } else {
    // Never zero bytes, so that every block has an address of its own.
    call.Block = std::malloc(std::max<size_t>(Size, 1));
    if (call.Block == nullptr) {
      call.Status = EFI_OUT_OF_RESOURCES;
    } else {
      // Only the requested Size bytes are filled and recorded, so a zero-byte request records 0.
      std::memset(call.Block, GarbageByte, Size);
      bootLive_[call.Block] = Size;
    }
  }
  // Buffer receives the block, or null when the allocation failed.
  if (Buffer != nullptr) {
    *Buffer = call.Block;
  }
  poolCalls_.push_back(call);
  return call.Status;
}

EFI_STATUS SmmEnvironment::Free(PoolService Service, VOID* Buffer) {
  const bool smm = Service == PoolService::SmmFreePool;
  PoolCall call{Service, 0, 0, Buffer, EFI_SUCCESS};
  bool freed = false;
  if (smm) {
    freed = smram_.Free(Buffer);
  } else if (const auto it = bootLive_.find(Buffer); it != bootLive_.end()) {
    std::free(Buffer);
    bootLive_.erase(it);
    bootFreed_.push_back(Buffer);
    // Once more than BootFreedKept addresses are remembered, the oldest drops off, and a second
    // free of it is reported as an unknown block.
    if (bootFreed_.size() > BootFreedKept) {
      bootFreed_.pop_front();
    }
    freed = true;
  }
  if (!freed) {
    call.Status = EFI_INVALID_PARAMETER;
    // The fault names the most specific cause: a block of the other pool, a recent free, or an
    // unknown block. The status is EFI_INVALID_PARAMETER for all three.
    const bool otherPool = smm ? bootLive_.count(Buffer) != 0 : smram_.LiveBlocks().count(Buffer) != 0;
    if (otherPool) {
      Fault(Describe(smm ? "SmmFreePool of a boot-services block" : "FreePool of an SMRAM block", Buffer));
    } else if (RecentlyFreed(Buffer)) {
      Fault(Describe(smm ? "SmmFreePool of a block already freed" : "FreePool of a block already freed", Buffer));
    } else {
      Fault(Describe(smm ? "SmmFreePool of an unknown block" : "FreePool of an unknown block", Buffer));
    }
  }
  poolCalls_.push_back(call);
  return call.Status;
}

bool SmmEnvironment::RecentlyFreed(const VOID* Block) const {
  // Checks the recent frees of both pools, whichever service is asking.
  return smram_.IsQuarantined(Block) ||
         std::find(bootFreed_.begin(), bootFreed_.end(), Block) != bootFreed_.end();
}

std::optional<size_t> SmmEnvironment::LiveBlockSize(const VOID* Block) const {
  // SMRAM blocks are looked up first; the size returned is the one requested at allocation.
  if (const auto it = smram_.LiveBlocks().find(Block); it != smram_.LiveBlocks().end()) {
    return it->second;
  }
  if (const auto it = bootLive_.find(Block); it != bootLive_.end()) {
    return it->second;
  }
  return std::nullopt;
}

bool SmmEnvironment::IsSmramBlock(const VOID* Block) const {
  return smram_.Contains(Block);
}

VOID* SmmEnvironment::BootAllocate(size_t Size) {
  VOID* block = nullptr;
  // Goes through Allocate, so the call is recorded like a driver call and yields null on failure.
  Allocate(PoolService::AllocatePool, EfiRuntimeServicesData, Size, &block);
  return block;
}

// One message per live block, SMRAM blocks before boot-services blocks.
std::vector<std::string> SmmEnvironment::Leaks() const {
  std::vector<std::string> leaks;
  for (const auto& [block, size] : smram_.LiveBlocks()) {
    leaks.push_back(Describe("SMRAM block never freed:", block) + " (" + std::to_string(size) + " bytes)");
  }
  for (const auto& [block, size] : bootLive_) {
    leaks.push_back(Describe("boot-services block never freed:", block) + " (" + std::to_string(size) + " bytes)");
  }
  return leaks;
}

const char* PoolServiceName(PoolService Service) {
  switch (Service) {
    case PoolService::SmmAllocatePool: return "SmmAllocatePool";
    case PoolService::SmmFreePool: return "SmmFreePool";
    case PoolService::AllocatePool: return "AllocatePool";
    case PoolService::FreePool: return "FreePool";
  }
  // Reached only for a value outside the four named services.
  return "?";
}

}  // namespace sim
