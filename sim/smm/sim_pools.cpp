// The two pools of the simulated environment. The SMM pool carves blocks from
// the SMRAM region and never reuses an address, so a second free of a block is
// always recognised; ASan poisons the gaps between blocks and every freed
// block, so an overrun or a use after free stops the test where it happens.
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/smm/smm_sim.h"

namespace sim {
namespace {

// Gap left poisoned after every SMRAM block; blocks start 16-byte aligned.
constexpr size_t RedZone = 32;
// New blocks hold this instead of zeros, so code that relies on zeroed pool
// memory shows up.
constexpr UINT8 GarbageByte = 0xAF;

std::string Describe(const char* What, const VOID* Block) {
  char text[160];
  std::snprintf(text, sizeof(text), "%s %p", What, Block);
  return text;
}

}  // namespace

void SmmEnvironment::MapSmram() {
  void* region = mmap(nullptr, SmramSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) {
    std::perror("mmap of the simulated SMRAM");
    std::abort();
  }
  smram_ = static_cast<UINT8*>(region);
}

void SmmEnvironment::ReleaseSmram() {
  ASAN_UNPOISON_MEMORY_REGION(smram_, SmramSize);
  munmap(smram_, SmramSize);
  smram_ = nullptr;
}

EFI_STATUS SmmEnvironment::Allocate(PoolService Service, EFI_MEMORY_TYPE Type, UINTN Size, VOID** Buffer) {
  PoolCall call{Service, Type, Size, nullptr, EFI_SUCCESS};
  if (Buffer == nullptr || Type >= EfiMaxMemoryType) {
    Fault(std::string(PoolServiceName(Service)) + " with no output pointer or an invalid memory type");
    call.Status = EFI_INVALID_PARAMETER;
  } else if (Service == PoolService::SmmAllocatePool) {
    const size_t start = (smramUsed_ + 15) & ~size_t{15};
    if (smmAllocationsLeft_ == 0 || Size > SmramSize || start + Size + RedZone > SmramSize) {
      call.Status = EFI_OUT_OF_RESOURCES;
    } else {
      if (smmAllocationsLeft_ != SIZE_MAX) {
        smmAllocationsLeft_--;
      }
      call.Block = smram_ + start;
      smramUsed_ = start + Size + RedZone;
      std::memset(call.Block, GarbageByte, Size);
      ASAN_POISON_MEMORY_REGION(smram_ + start + Size, RedZone);
      smramLive_[call.Block] = Size;
    }
  } else {
    // Never zero bytes, so that every block has an address of its own.
    call.Block = std::malloc(std::max<size_t>(Size, 1));
    if (call.Block == nullptr) {
      call.Status = EFI_OUT_OF_RESOURCES;
    } else {
      std::memset(call.Block, GarbageByte, Size);
      bootLive_[call.Block] = Size;
    }
  }
  if (Buffer != nullptr) {
    *Buffer = call.Block;
  }
  poolCalls_.push_back(call);
  return call.Status;
}

EFI_STATUS SmmEnvironment::Free(PoolService Service, VOID* Buffer) {
  const bool smm = Service == PoolService::SmmFreePool;
  auto& own = smm ? smramLive_ : bootLive_;
  auto& other = smm ? bootLive_ : smramLive_;
  PoolCall call{Service, 0, 0, Buffer, EFI_SUCCESS};
  if (const auto it = own.find(Buffer); it != own.end()) {
    if (smm) {
      ASAN_POISON_MEMORY_REGION(Buffer, it->second);
    } else {
      std::free(Buffer);
    }
    own.erase(it);
    freed_.push_back(Buffer);
  } else {
    call.Status = EFI_INVALID_PARAMETER;
    if (other.count(Buffer) != 0) {
      Fault(Describe(smm ? "SmmFreePool of a boot-services block" : "FreePool of an SMRAM block", Buffer));
    } else if (std::find(freed_.begin(), freed_.end(), Buffer) != freed_.end()) {
      Fault(Describe(smm ? "SmmFreePool of a block already freed" : "FreePool of a block already freed", Buffer));
    } else {
      Fault(Describe(smm ? "SmmFreePool of an unknown block" : "FreePool of an unknown block", Buffer));
    }
  }
  poolCalls_.push_back(call);
  return call.Status;
}

std::optional<size_t> SmmEnvironment::LiveBlockSize(const VOID* Block) const {
  if (const auto it = smramLive_.find(Block); it != smramLive_.end()) {
    return it->second;
  }
  if (const auto it = bootLive_.find(Block); it != bootLive_.end()) {
    return it->second;
  }
  return std::nullopt;
}

bool SmmEnvironment::IsSmramBlock(const VOID* Block) const {
  const auto* byte = static_cast<const UINT8*>(Block);
  return byte >= smram_ && byte < smram_ + SmramSize;
}

VOID* SmmEnvironment::BootAllocate(size_t Size) {
  VOID* block = nullptr;
  Allocate(PoolService::AllocatePool, EfiRuntimeServicesData, Size, &block);
  return block;
}

std::vector<std::string> SmmEnvironment::Leaks() const {
  std::vector<std::string> leaks;
  for (const auto& [block, size] : smramLive_) {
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
  return "?";
}

}  // namespace sim
