// The simulated SMRAM region as a pool that reuses what is freed, as a real
// SMM pool does, while still catching the faults a test is there to find.
//
// Blocks are carved best-fit from free space and start 16-byte aligned; a
// red zone follows every block. A freed block and its red zone wait in a
// quarantine, oldest first, until the quarantined bytes pass a limit; only
// then does their space join the free space (merged with its neighbours) and
// come back in later blocks. So a block freed a moment ago is never the next
// one handed out, and a second free of it is told apart from a free of an
// address the pool never gave. Under AddressSanitizer every byte that is not
// inside a live block is poisoned: an overrun into a red zone or a use after
// free stops the test where it happens.
//
// The quarantine never makes an allocation fail: when no free space is large
// enough, the quarantine is emptied, oldest first, until one is.
//
// The pool's own records (live blocks, quarantine, free space) come from a
// memory resource that keeps what it is given back and hands it out again,
// so that once a run has reached its largest number of blocks, allocating
// and freeing pool blocks takes nothing more from the host heap. A fuzzer
// that counts each input's host allocations against its frees then sees a
// balanced count for an input that gave back every block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory_resource>
#include <optional>
#include <set>
#include <utility>

namespace sim {

class SmramPool {
 public:
  // Unaddressable gap after every block.
  static constexpr size_t RedZone = 32;

  // Maps Size bytes of fresh memory; QuarantineLimit bytes of freed blocks
  // (with their red zones) are held back from reuse.
  SmramPool(size_t Size, size_t QuarantineLimit);
  ~SmramPool();
  SmramPool(const SmramPool&) = delete;
  SmramPool& operator=(const SmramPool&) = delete;

  uint8_t* Base() const { return base_; }
  size_t Size() const { return size_; }
  bool Contains(const void* Address) const;

  // New block of Size bytes holding garbage, never at an address of a live
  // or quarantined block; nullptr when no free space can hold it.
  void* Allocate(size_t Size);

  // Puts a live block into the quarantine; false, changing nothing, for
  // any other address.
  bool Free(const void* Block);
  // Whether Block was freed and its space is still held back.
  bool IsQuarantined(const void* Block) const;

  // Live blocks by address, with their sizes.
  const std::pmr::map<const void*, size_t>& LiveBlocks() const { return live_; }

 private:
  struct Span {
    size_t Offset;
    size_t Length;
  };
  static size_t SpanLength(size_t BlockSize);
  void ReleaseOldestQuarantined();
  void AddFreeSpan(Span Free);
  void RemoveFreeSpan(Span Free);

  uint8_t* base_ = nullptr;
  size_t size_ = 0;
  size_t quarantineLimit_ = 0;
  std::pmr::unsynchronized_pool_resource records_;
  std::pmr::map<const void*, size_t> live_{&records_};
  std::pmr::deque<Span> quarantine_{&records_};  // oldest first
  size_t quarantineBytes_ = 0;
  // Free space, merged: by offset (to find neighbours) and by length (best fit).
  std::pmr::map<size_t, size_t> freeByOffset_{&records_};
  std::pmr::set<std::pair<size_t, size_t>> freeByLength_{&records_};
};

}  // namespace sim
