#include "sim/pei/low_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <mutex>

namespace sim {

namespace {

struct KeptBlock {
  void* pages;
  size_t bytes;
};

// A board holds two blocks (its services block and its HOB area); a few
// more leave room for the boards a test keeps side by side.
constexpr size_t kKeptBlocks = 8;

std::mutex keptLock;
KeptBlock kept[kKeptBlocks];
size_t keptCount = 0;

}  // namespace

void* TakeLowPages(size_t bytes) {
  {
    const std::lock_guard<std::mutex> hold(keptLock);
    for (size_t i = keptCount; i-- > 0;) {  // the last given back first: still in the caches
      if (kept[i].bytes == bytes) {
        void* pages = kept[i].pages;
        kept[i] = kept[--keptCount];
        std::memset(pages, 0, bytes);
        return pages;
      }
    }
  }
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  if (reinterpret_cast<uintptr_t>(pages) + bytes > 0x100000000ull) {
    munmap(pages, bytes);
    return nullptr;
  }
  return pages;
}

void GiveBackLowPages(void* pages, size_t bytes) {
  {
    const std::lock_guard<std::mutex> hold(keptLock);
    if (keptCount < kKeptBlocks) {
      kept[keptCount++] = {pages, bytes};
      return;
    }
  }
  munmap(pages, bytes);
}

}  // namespace sim
